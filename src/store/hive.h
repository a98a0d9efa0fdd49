#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/status.h"
#include "store/value.h"

namespace tl {

// A key path as UTF-16 components below the hive root.
using Key_Path = std::vector<std::u16string>;

// The keys of one Wine registry file, kept as the file's own text. Blocks that nothing changed
// are written back byte for byte; a changed block is rewritten as Wine would write it, keeping
// any line it does not understand.
class Hive {
  public:
    // Parses Wine's registry text. Fails, naming the line, when Wine itself would refuse it.
    static std::unique_ptr<Hive> Parse(std::string text, Status& status);
    // A hive with no keys, as a file of that architecture would start.
    static std::unique_ptr<Hive> Empty(File_Arch arch);

    ~Hive();

    File_Arch Arch() const { return arch_; }

    bool Key_Exists(const Key_Path& path) const;
    // Direct subkeys, spelled as first created, in Wine's enumeration order.
    std::vector<std::u16string> Subkeys(const Key_Path& path) const;
    std::optional<Reg_Value> Value(const Key_Path& path, std::u16string_view name) const;
    std::vector<std::u16string> Value_Names(const Key_Path& path) const;

    // Mutations return whether anything changed; `ticks` is the FILETIME stamped on the keys
    // they touch.
    bool Create_Key(const Key_Path& path, std::uint64_t ticks);
    bool Delete_Key(const Key_Path& path, std::uint64_t ticks);
    bool Set_Value(const Key_Path& path, std::u16string_view name, const Reg_Value& value,
                   std::uint64_t ticks);
    bool Delete_Value(const Key_Path& path, std::u16string_view name, std::uint64_t ticks);

    // The whole file as it now stands.
    std::string Serialize() const;

    bool Has_Child(const Key_Path& path, std::u16string_view child) const;
    // The path with each existing key spelled as it was first created.
    Key_Path Canonical(const Key_Path& path) const;

    struct Block;

  private:
    // A key's identity: two independent 64-bit hashes of its folded path. Equal paths give
    // equal ids; different paths colliding in both halves is not a practical concern.
    struct Key_Id {
        std::uint64_t a = 0, b = 0;
        bool operator==(const Key_Id&) const = default;
    };
    struct Key_Entry {
        Key_Id id, parent;
        Block* first = nullptr;  // the blocks that hold the key, in file order
        Block* last = nullptr;
        const Block* spell = nullptr;  // a block whose key line spells the key
        std::uint32_t depth = 0;       // parts in its path
        std::uint32_t children = 0;
        std::uint8_t state = 0;  // empty, used or erased slot
    };

    Hive() = default;
    std::string_view Block_Text(const Block& block) const;
    std::vector<Block*> Blocks_Of(const Key_Path& path) const;
    Block* Add_Block(const Key_Path& path, std::uint64_t ticks);
    void Rewrite_Block(Block& block, std::uint64_t ticks, const std::u16string* setName,
                       const Reg_Value* setValue);
    void Touch(const Key_Path& path, std::uint64_t ticks);
    void Settle_Block(const Key_Path& path, std::uint64_t ticks);
    std::u16string Folded_Of(const Block& block) const;
    std::u16string Name_Of(const Key_Entry& entry) const;

    // The index: an open-addressed table of every key, those that only have subkeys included.
    static Key_Id Id_Of(const Key_Path& path);
    // Indexes a key and its missing parents; `folded` receives the key's folded path.
    void Index_Key(Block* block, std::u16string_view spelled, std::u16string* folded = nullptr);
    std::size_t Find(const Key_Id& id) const;
    std::pair<std::size_t, bool> Insert(const Key_Id& id);
    const Key_Entry* Entry(const Key_Path& path) const;
    Key_Entry* Entry(const Key_Path& path);
    void Grow();

    std::string text_;
    std::size_t headerLen_ = 0;
    File_Arch arch_ = File_Arch::Win32;
    std::vector<Block> base_;
    std::deque<Block> added_;
    std::vector<Key_Entry> slots_;
    std::size_t filled_ = 0;  // used and erased slots
    bool sorted_ = true;
};

// Helpers shared with the tools that read and write registry text.
namespace hive_format {
std::u16string Folded_Key(const Key_Path& path);
// The value line Wine writes for `name` = `value`, without the newline.
std::string Value_Line(std::u16string_view name, const Reg_Value& value);
std::string Key_Line(const Key_Path& path, std::uint64_t ticks);
std::uint64_t Now_Ticks();
}  // namespace hive_format

}  // namespace tl
