#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "store/status.h"
#include "store/value.h"

namespace tl {

// A key path as UTF-16 components below the hive root.
using Key_Path = std::vector<std::u16string>;

// The keys of one Wine registry file, kept as the file's own text. Blocks that nothing changed
// are written back byte for byte; a changed block is rewritten as Wine would write it, keeping
// any line it does not understand.
//
// Loading only finds where the key lines are. A file in Wine's order (as Wine writes it) is
// then searched by halving, and a key's block is parsed the first time something reads or
// changes it; a file in any other order has every key line read at once. Reads fill caches,
// so a Hive is not to be shared between threads.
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
    // The same as pieces to write one after the other: the unchanged runs of the text as read,
    // and the blocks rewritten since. They stay valid until the next change.
    std::vector<std::string_view> Pieces() const;

    bool Has_Child(const Key_Path& path, std::u16string_view child) const;
    // The path with each existing key spelled as it was first created.
    Key_Path Canonical(const Key_Path& path) const;
    // The path as a 32-bit program reaches it when `redirect32` (wherever a key has a
    // Wow6432Node child, the next part is looked up inside it), each existing key spelled as
    // first created.
    Key_Path Resolve(Key_Path path, bool redirect32) const;

    // Whether the key lines stood in Wine's order, so that keys are found by halving.
    bool In_Wine_Order() const { return sorted_; }

    struct Block;
    struct Node;

  private:
    // Where one key line's block starts in the text, and where its '[' is.
    struct Base_Line {
        std::size_t off = 0;
        std::size_t key = 0;
    };
    enum : std::uint8_t { Line_Dead = 1, Line_Changed = 2, Line_Keyless = 4 };

    Hive();
    std::size_t Base_End(std::size_t i) const;
    std::string_view Base_Text(std::size_t i) const;
    bool Scan(Status& status);
    void Build_All() const;
    void Make_Root() const;

    // The key path of base line i, decoded into `spelled`, as (offset, length) parts of it;
    // a keyless line takes the path of the keyed line before it.
    void Line_Path(std::size_t i, std::u16string& spelled,
                   std::vector<std::pair<std::size_t, std::size_t>>& parts) const;
    int Compare_Line(std::size_t i, const std::vector<std::u16string>& folded,
                     std::size_t depth) const;
    std::size_t Lower_Bound(std::size_t lo, std::size_t hi,
                            const std::vector<std::u16string>& folded) const;
    std::size_t Span_End(std::size_t lo, std::size_t hi,
                         const std::vector<std::u16string>& folded) const;

    Node* Find(const Key_Path& path) const;
    Node* Child(Node& node, std::u16string_view name) const;
    Node* Found_Child(Node& node, std::size_t lb, std::u16string folded) const;
    void List(Node& node) const;
    std::size_t Live_Children(Node& node) const;
    std::vector<std::u16string> Folded_Path(const Node& node) const;

    Block& Parsed(std::size_t line) const;
    std::vector<Block*> Blocks_Of(Node& node) const;
    Block* Add_Block(const Key_Path& path, std::uint64_t ticks);
    void Rewrite(Block& block, std::uint64_t ticks, const std::u16string* setName,
                 const Reg_Value* setValue);
    void Kill(Block& block);
    void Kill_Tree(Node& node);
    void Touch(const Key_Path& path, std::uint64_t ticks);
    void Settle_Block(const Key_Path& path, std::uint64_t ticks);
    std::string_view Render(const Block& block) const;

    std::string text_;
    std::size_t headerLen_ = 0;
    File_Arch arch_ = File_Arch::Win32;
    std::vector<Base_Line> base_;
    mutable std::vector<std::uint8_t> flags_;
    bool sorted_ = true;
    mutable std::unique_ptr<Node> root_;
    mutable std::unordered_map<std::size_t, std::unique_ptr<Block>> parsed_;
    std::deque<Block> added_;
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
