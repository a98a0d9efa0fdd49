#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "store/registry.h"
#include "store/status.h"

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
    static std::unique_ptr<Hive> Empty(FileArch arch);

    ~Hive();

    FileArch Arch() const { return arch_; }

    bool Key_Exists(const Key_Path& path) const;
    // Direct subkeys, spelled as first created, in Wine's enumeration order.
    std::vector<std::u16string> Subkeys(const Key_Path& path) const;
    std::optional<RegValue> Value(const Key_Path& path, std::u16string_view name) const;
    std::vector<std::u16string> Value_Names(const Key_Path& path) const;

    // Mutations return whether anything changed; `ticks` is the FILETIME stamped on the keys
    // they touch.
    bool Create_Key(const Key_Path& path, std::uint64_t ticks);
    bool Delete_Key(const Key_Path& path, std::uint64_t ticks);
    bool Set_Value(const Key_Path& path, std::u16string_view name, const RegValue& value,
                   std::uint64_t ticks);

    // The whole file as it now stands.
    std::string Serialize() const;
    std::size_t Text_Size() const { return text_.size(); }

    bool Has_Child(const Key_Path& path, std::u16string_view child) const;
    // The path with each existing key spelled as it was first created.
    Key_Path Canonical(const Key_Path& path) const;

    struct Block;

  private:
    Hive() = default;
    struct Line;
    std::string_view Block_Text(const Block& block) const;
    std::vector<Block*> Blocks_Of(const std::u16string& folded) const;
    Block* Add_Block(const Key_Path& path, std::uint64_t ticks);
    void Rewrite_Block(Block& block, std::uint64_t ticks, const std::u16string* setName,
                       const RegValue* setValue);
    void Touch(const Key_Path& path, std::uint64_t ticks);
    void Index_Key(Block* block, const std::u16string& folded, std::u16string_view spelled);
    std::u16string Folded_Of(const Block& block) const;
    void Settle_Block(const Key_Path& path, std::uint64_t ticks);
    bool Has_Subkeys(const std::u16string& folded) const;

    std::string text_;
    std::size_t headerLen_ = 0;
    FileArch arch_ = FileArch::Win32;
    std::vector<Block> base_;
    std::deque<Block> added_;
    // Every key by its folded path, with the blocks that hold it (none for a key that only has
    // subkeys).
    struct Key_Entry {
        std::vector<Block*> blocks;
        std::u16string name;  // the last part, spelled as first created
        int children = 0;
    };
    struct Name_Hash {
        using is_transparent = void;
        std::size_t operator()(std::u16string_view s) const noexcept {
            return std::hash<std::u16string_view>{}(s);
        }
    };
    std::unordered_map<std::u16string, Key_Entry, Name_Hash, std::equal_to<>> index_;
    bool sorted_ = true;
};

// Helpers shared with the tools that read and write registry text.
namespace hive_format {
std::u16string Folded_Key(const Key_Path& path);
// The value line Wine writes for `name` = `value`, without the newline.
std::string Value_Line(std::u16string_view name, const RegValue& value);
std::string Key_Line(const Key_Path& path, std::uint64_t ticks);
std::uint64_t Now_Ticks();
}  // namespace hive_format

}  // namespace tl
