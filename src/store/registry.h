#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/hive_file.h"
#include "store/status.h"
#include "store/value.h"

namespace tl {

class Hive;

enum class Root { LocalMachine };
inline constexpr Root HKEY_LOCAL_MACHINE = Root::LocalMachine;

// Asked around every commit, so that no commit lands while someone else owns the file
// (a running wineserver). Begin() may refuse; End() always follows a successful Begin().
class Commit_Guard {
  public:
    virtual ~Commit_Guard() = default;
    virtual Status Begin() = 0;
    virtual void End() = 0;
    // What keeps the old file when a commit replaces it (a backup), or null. Asked under the
    // writers' lock, only by a commit that writes.
    virtual hive_file::Old_File_Keeper* Old_File() { return nullptr; }
};

struct Registry_Options {
    // The #arch line of a file that does not exist yet.
    File_Arch newFileArch = File_Arch::Win32;
    // A prefix's system.reg is Wine's to create: one made here would fix the prefix's
    // architecture, and a mistyped --prefix would silently get a registry of its own.
    bool createIfMissing = true;
};

// HKEY_LOCAL_MACHINE kept in a Wine registry file (system.reg). Every operation sees the
// file's current state; changes reach the disk at the end of the outermost Scope, or at once
// when no Scope is open. Paths are backslash-separated below the root; texts are UTF-8.
class Registry {
  public:
    explicit Registry(std::string filePath, Registry_Options options = {});
    ~Registry();
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    void CreateKeyPath(Root root, std::string_view keyPath);
    void DeleteKeyPath(Root root, std::string_view keyPath);
    std::string ReadStringValue(Root root, std::string_view keyPath, std::string_view valueName,
                                std::string_view defaultText);
    void WriteStringValue(Root root, std::string_view keyPath, std::string_view valueName,
                          std::string_view text);
    std::vector<std::string> ListSubkeys(Root root, std::string_view keyPath);

    // Typed access, for copying values whole (export and import).
    bool Key_Exists(std::string_view keyPath);
    std::vector<std::string> List_Value_Names(std::string_view keyPath);
    std::optional<Reg_Value> Read_Value(std::string_view keyPath, std::string_view valueName);
    void Write_Value(std::string_view keyPath, std::string_view valueName, const Reg_Value& value);
    // Removes one value; a value that is not there changes nothing.
    void Delete_Value(std::string_view keyPath, std::string_view valueName);

    const std::string& File_Path() const { return path_; }
    // Whether paths are redirected to the 32-bit view (a win64 file).
    bool Redirects_32();
    // The problem met when the file was last read, if any (the file stays readable as empty).
    Status Read_Status();
    // The result of the last write made outside a Scope.
    Status Last_Status() const { return last_; }
    // The file as this registry last wrote it (not `exists` before its first write), so that a
    // watcher can tell this program's saves from another program's.
    const hive_file::Stamp& Written_Stamp() const { return written_; }

    void Set_Commit_Guard(std::shared_ptr<Commit_Guard> guard) { guard_ = std::move(guard); }

  private:
    friend class Scope;
    struct Op;
    void Refresh();
    bool Apply(const Op& op);
    Status Commit_Pending();
    void Discard_Pending();
    Status Write_Op(Op op);
    Status Check_Write(std::string_view keyPath);
    std::optional<std::vector<std::u16string>> Map_Path(std::string_view keyPath);

    std::string path_;
    Registry_Options options_;
    std::unique_ptr<Hive> hive_;
    std::vector<Op> pending_;
    bool changed_ = false;  // whether the pending writes changed anything
    Status pendingError_;
    Status last_;
    int depth_ = 0;
    std::shared_ptr<Commit_Guard> guard_;
    hive_file::Stamp stamp_;
    hive_file::Stamp written_;
    Status readStatus_;
    bool loaded_ = false;
};

// One user action: every write inside lands in the file at once, or not at all. Scopes nest;
// only the outermost writes. A scope that ends without commit() discards its changes.
class Scope {
  public:
    explicit Scope(Registry& registry);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

    // Writes the file (outermost scope) and says whether it worked.
    Status Commit();

  private:
    Registry& registry_;
    bool done_ = false;
};

}  // namespace tl
