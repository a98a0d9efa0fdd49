#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/hive_file.h"
#include "store/status.h"

namespace tl {

class Hive;

enum class Root { LocalMachine };
inline constexpr Root HKEY_LOCAL_MACHINE = Root::LocalMachine;

// Registry value types, as Windows numbers them.
enum : std::uint32_t {
    REG_NONE = 0,
    REG_SZ = 1,
    REG_EXPAND_SZ = 2,
    REG_BINARY = 3,
    REG_DWORD = 4,
    REG_MULTI_SZ = 7,
};

// A value as the registry holds it: its type and its raw data (UTF-16LE for string types).
struct RegValue {
    std::uint32_t type = REG_NONE;
    std::string data;
    bool operator==(const RegValue&) const = default;
};

// Asked around every commit, so that no commit lands while someone else owns the file
// (a running wineserver). begin() may refuse; end() always follows a successful begin().
class CommitGuard {
  public:
    virtual ~CommitGuard() = default;
    virtual Status begin() = 0;
    virtual void end() = 0;
};

enum class FileArch { Win32, Win64 };

struct RegistryOptions {
    // The #arch line of a file that does not exist yet.
    FileArch newFileArch = FileArch::Win32;
    // A prefix's system.reg is Wine's to create: one made here would fix the prefix's
    // architecture, and a mistyped --prefix would silently get a registry of its own.
    bool createIfMissing = true;
};

// HKEY_LOCAL_MACHINE kept in a Wine registry file (system.reg). Every operation sees the
// file's current state; changes reach the disk at the end of the outermost Scope, or at once
// when no Scope is open. Paths are backslash-separated below the root; texts are UTF-8.
class Registry {
  public:
    explicit Registry(std::string filePath, RegistryOptions options = {});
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
    bool KeyExists(std::string_view keyPath);
    std::vector<std::string> ListValueNames(std::string_view keyPath);
    std::optional<RegValue> ReadValue(std::string_view keyPath, std::string_view valueName);
    void WriteValue(std::string_view keyPath, std::string_view valueName, const RegValue& value);

    const std::string& filePath() const { return path_; }
    // Whether paths are redirected to the 32-bit view (a win64 file).
    bool redirects32();
    // The problem met when the file was last read, if any (the file stays readable as empty).
    Status readStatus();
    // The result of the last write made outside a Scope.
    Status lastStatus() const { return last_; }

    void setCommitGuard(std::shared_ptr<CommitGuard> guard) { guard_ = std::move(guard); }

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
    RegistryOptions options_;
    std::unique_ptr<Hive> hive_;
    std::vector<Op> pending_;
    bool changed_ = false;  // whether the pending writes changed anything
    Status pendingError_;
    Status last_;
    int depth_ = 0;
    std::shared_ptr<CommitGuard> guard_;
    hive_file::Stamp stamp_;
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
    Status commit();

  private:
    Registry& registry_;
    bool done_ = false;
};

}  // namespace tl
