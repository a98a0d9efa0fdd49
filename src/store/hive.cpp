#include "store/hive.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "store/text16.h"

namespace tl {

namespace {

constexpr std::string_view Header_Line = "WINE REGISTRY Version 2";
constexpr std::uint64_t Ticks_1601_To_1970 = 116444736000000000ULL;

std::string_view Strip_Cr(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

std::size_t Skip_Blanks(std::string_view s, std::size_t i) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    return i;
}

bool Is_Hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

Key_Path Split_Path(const std::u16string& path) {
    Key_Path out;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == u'\\') {
            if (i > start) out.emplace_back(path.substr(start, i - start));
            start = i + 1;
        }
    }
    return out;
}

// The lookup form of an unescaped path: parts lowered unit by unit, joined by NUL so that a
// plain comparison gives Wine's tree order.
void Fold_Path(std::u16string_view spelled, std::u16string& folded) {
    folded.clear();
    bool pendingSeparator = false;
    for (char16_t u : spelled) {
        if (u == u'\\') {
            pendingSeparator = !folded.empty();
            continue;
        }
        if (pendingSeparator) folded.push_back(u'\0');
        pendingSeparator = false;
        folded.push_back(text16::Fold(u));
    }
}

std::string To_Bytes(std::u16string_view units, bool terminate) {
    std::string bytes;
    bytes.reserve((units.size() + 1) * 2);
    for (char16_t u : units) {
        bytes.push_back(static_cast<char>(u & 0xFF));
        bytes.push_back(static_cast<char>(u >> 8));
    }
    if (terminate) bytes.append(2, '\0');
    return bytes;
}

// One line of a block: [start, end) without its newline; a hex value's continuation lines
// belong to it.
struct Block_Line {
    enum Kind { Blank, Key, Time, Option, Value, Other } kind = Other;
    std::size_t start = 0, end = 0;
    std::u16string name;   // value name
    std::size_t data = 0;  // offset of the value's data
};

// Reads hex bytes starting at `i`, following continuation lines. Returns false when malformed.
bool Parse_Hex(std::string_view s, std::size_t& i, std::string& bytes) {
    for (;;) {
        i = Skip_Blanks(s, i);
        if (i >= s.size() || s[i] == '\n' || s[i] == '\r') {
            if (i < s.size() && s[i] == '\r') ++i;
            return i >= s.size() || s[i] == '\n';
        }
        if (s[i] == '\\') {
            // Continue on the next line; the rest of this one is ignored.
            const auto nl = s.find('\n', i);
            if (nl == std::string_view::npos) {
                i = s.size();
                return true;
            }
            i = Skip_Blanks(s, nl + 1);
            continue;
        }
        if (!Is_Hex(s[i])) return false;
        unsigned value = 0;
        while (i < s.size() && Is_Hex(s[i])) {
            const char c = s[i++];
            value = value * 16 + (c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
            if (value > 0xFF) return false;
        }
        bytes.push_back(static_cast<char>(value));
        i = Skip_Blanks(s, i);
        if (i < s.size() && s[i] == ',') ++i;
    }
}

// Parses the data of a value line at `i` as Wine does; a malformed line gives an empty
// REG_NONE, as Wine leaves it. `i` ends at the end of the value's last line.
Reg_Value Parse_Data(std::string_view s, std::size_t& i) {
    Reg_Value v;
    auto line_end = [&](std::size_t from) {
        const auto nl = s.find('\n', from);
        return nl == std::string_view::npos ? s.size() : nl;
    };
    auto string_value = [&](std::uint32_t type, std::size_t from) {
        std::size_t p = from;
        const auto end = line_end(from);
        auto text = text16::Parse_Escaped(s.substr(0, end), p, '"');
        i = end;
        if (!text) return Reg_Value{REG_NONE, {}};
        return Reg_Value{type, To_Bytes(*text, true)};
    };
    const std::string_view rest = s.substr(i);
    if (rest.starts_with("\"")) return string_value(REG_SZ, i + 1);
    if (rest.starts_with("str:\"")) return string_value(REG_SZ, i + 5);
    if (rest.starts_with("str(2):\"")) return string_value(REG_EXPAND_SZ, i + 8);
    if (rest.starts_with("str(7):\"")) return string_value(REG_MULTI_SZ, i + 8);
    if (rest.starts_with("dword:")) {
        const auto end = line_end(i);
        std::string digits(s.substr(i + 6, end - i - 6));
        const unsigned long long n = std::strtoull(digits.c_str(), nullptr, 16);
        const auto dw = static_cast<std::uint32_t>(n);
        v.type = REG_DWORD;
        v.data.assign(reinterpret_cast<const char*>(&dw), 4);
        i = end;
        return v;
    }
    std::size_t p = i;
    if (rest.starts_with("hex:")) {
        v.type = REG_BINARY;
        p += 4;
    } else if (rest.starts_with("hex(")) {
        p += 4;
        std::uint32_t type = 0;
        bool any = false;
        while (p < s.size() && Is_Hex(s[p])) {
            const char c = s[p++];
            type = type * 16 + (c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
            any = true;
        }
        if (!any || s.substr(p, 2) != "):") {
            i = line_end(i);
            return Reg_Value{REG_NONE, {}};
        }
        p += 2;
        v.type = type;
    } else {
        i = line_end(i);
        return Reg_Value{REG_NONE, {}};
    }
    if (p < s.size() && (s[p] == ' ' || s[p] == '\t')) {
        i = line_end(i);
        return Reg_Value{REG_NONE, {}};
    }
    if (!Parse_Hex(s, p, v.data)) {
        i = line_end(p);
        return Reg_Value{REG_NONE, {}};
    }
    i = p;  // at the newline that ends the value's last line
    return v;
}

std::vector<Block_Line> Split_Block(std::string_view s) {
    std::vector<Block_Line> lines;
    std::size_t pos = 0;
    bool seenKey = false;
    while (pos < s.size()) {
        Block_Line line;
        line.start = pos;
        auto nl = s.find('\n', pos);
        line.end = nl == std::string_view::npos ? s.size() : nl;
        const std::string_view text = Strip_Cr(s.substr(pos, line.end - pos));
        const std::size_t first = Skip_Blanks(text, 0);
        if (first >= text.size()) {
            line.kind = Block_Line::Blank;
        } else if (!seenKey && text[first] == '[') {
            line.kind = Block_Line::Key;
            seenKey = true;
        } else if (text[first] == '#') {
            line.kind =
                text.substr(first).starts_with("#time=") ? Block_Line::Time : Block_Line::Option;
        } else if (text[first] == '@' || text[first] == '"') {
            std::size_t p = pos + first;
            bool ok = true;
            if (s[p] == '@') {
                ++p;
            } else {
                ++p;
                auto name = text16::Parse_Escaped(s.substr(0, line.end), p, '"');
                if (name)
                    line.name = std::move(*name);
                else
                    ok = false;
            }
            if (ok) {
                p = Skip_Blanks(s, p);
                ok = p < line.end && s[p] == '=';
            }
            if (ok) {
                line.kind = Block_Line::Value;
                line.data = Skip_Blanks(s, p + 1);
                // Hex data may run on over continuation lines.
                std::size_t q = line.data;
                Parse_Data(s, q);
                line.end = std::max(line.end, q);
            }
        }
        lines.push_back(std::move(line));
        pos = lines.back().end + 1;
    }
    return lines;
}

std::string Time_Line(std::uint64_t ticks) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "#time=%x%08x", static_cast<unsigned>(ticks >> 32),
                  static_cast<unsigned>(ticks & 0xFFFFFFFFu));
    return buffer;
}

}  // namespace

struct Hive::Block {
    std::u16string folded;      // new blocks only: their place in Wine's order
    std::size_t keyLine = 0;    // offset of the key line within the block's text
    Block* nextSame = nullptr;  // the next block of the same key
    std::size_t off = 0, len = 0;
    std::string owned;
    bool isOwned = false;
    bool dead = false;
    bool keyless = false;  // a malformed key line: kept as text, holds no key
    std::size_t gap = 0;   // for a new block: written before base_[gap]
};

namespace {

// Names are written whole: Append_Escaped drops one final NUL, which only string data carries.
void Append_Name(std::string& out, std::u16string_view name, char delimA, char delimB) {
    text16::Append_Escaped(out, name, delimA, delimB);
    if (!name.empty() && name.back() == u'\0') out += "\\0";
}

}  // namespace

namespace hive_format {

std::u16string Folded_Key(const Key_Path& path) {
    std::u16string out;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (i) out.push_back(u'\0');
        for (char16_t u : path[i]) out.push_back(text16::Fold(u));
    }
    return out;
}

std::string Value_Line(std::u16string_view name, const Reg_Value& value) {
    std::string out;
    if (name.empty()) {
        out = "@=";
    } else {
        out = "\"";
        Append_Name(out, name, '"', '"');
        out += "\"=";
    }
    const std::string& d = value.data;
    const bool stringType =
        value.type == REG_SZ || value.type == REG_EXPAND_SZ || value.type == REG_MULTI_SZ;
    if (stringType && d.size() >= 2 && d.size() % 2 == 0 && d[d.size() - 1] == 0 &&
        d[d.size() - 2] == 0) {
        if (value.type != REG_SZ) out += value.type == REG_EXPAND_SZ ? "str(2):" : "str(7):";
        std::u16string units(d.size() / 2, u'\0');
        for (std::size_t k = 0; k < units.size(); ++k)
            units[k] = static_cast<char16_t>(static_cast<unsigned char>(d[2 * k]) |
                                             static_cast<unsigned char>(d[2 * k + 1]) << 8);
        out += '"';
        text16::Append_Escaped(out, units, '"', '"');
        out += '"';
        return out;
    }
    if (value.type == REG_DWORD && d.size() == 4) {
        std::uint32_t dw;
        std::memcpy(&dw, d.data(), 4);
        char buffer[24];
        std::snprintf(buffer, sizeof buffer, "dword:%08x", dw);
        return out + buffer;
    }
    char buffer[24];
    if (value.type == REG_BINARY)
        std::snprintf(buffer, sizeof buffer, "hex:");
    else
        std::snprintf(buffer, sizeof buffer, "hex(%x):", value.type);
    out += buffer;
    std::size_t count = out.size();
    static constexpr char Digits[] = "0123456789abcdef";
    for (std::size_t k = 0; k < d.size(); ++k) {
        const auto b = static_cast<unsigned char>(d[k]);
        out += Digits[b >> 4];
        out += Digits[b & 0xF];
        count += 2;
        if (k + 1 < d.size()) {
            out += ',';
            if (++count > 76) {
                out += "\\\n  ";
                count = 2;
            }
        }
    }
    return out;
}

std::string Key_Line(const Key_Path& path, std::uint64_t ticks) {
    std::string out = "[";
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (i) out += "\\\\";
        Append_Name(out, path[i], '[', ']');
    }
    out += "] ";
    out += std::to_string(static_cast<unsigned>((ticks - Ticks_1601_To_1970) / 10000000ULL));
    return out;
}

std::uint64_t Now_Ticks() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return Ticks_1601_To_1970 + static_cast<std::uint64_t>(now.tv_sec) * 10000000ULL +
           static_cast<std::uint64_t>(now.tv_nsec) / 100;
}

}  // namespace hive_format

using hive_format::Folded_Key;

Hive::~Hive() = default;

namespace {

constexpr std::uint8_t Slot_Empty = 0, Slot_Used = 1, Slot_Erased = 2;

// Between parts it adds Separator, a value no unit has: a name holding a NUL is not two names.
struct Hasher {
    static constexpr std::uint32_t Separator = 0x10000;
    std::uint64_t a = 0xcbf29ce484222325ULL, b = 0x9e3779b97f4a7c15ULL;
    void Add(std::uint32_t unit) {
        a = (a ^ unit) * 0x100000001b3ULL;
        b = (b + unit + 1) * 0xff51afd7ed558ccdULL;
        b ^= b >> 29;
    }
};

// Splits an unescaped path at its backslashes, skipping empty parts as Wine's loader does.
template <class F>
void For_Each_Part(std::u16string_view spelled, F&& f) {
    std::size_t start = 0;
    for (std::size_t i = 0; i <= spelled.size(); ++i) {
        if (i == spelled.size() || spelled[i] == u'\\') {
            if (i > start) f(spelled.substr(start, i - start));
            start = i + 1;
        }
    }
}

}  // namespace

std::unique_ptr<Hive> Hive::Empty(File_Arch arch) {
    std::unique_ptr<Hive> hive(new Hive);
    hive->text_ = std::string(Header_Line) + "\n;; All keys relative to REGISTRY\\\\Machine\n\n" +
                  (arch == File_Arch::Win64 ? "#arch=win64\n" : "#arch=win32\n");
    hive->headerLen_ = hive->text_.size();
    hive->arch_ = arch;
    hive->slots_.resize(64);
    hive->Index_Key(nullptr, u"");
    return hive;
}

std::unique_ptr<Hive> Hive::Parse(std::string text, Status& status) {
    std::unique_ptr<Hive> hive(new Hive);
    hive->text_ = std::move(text);
    const std::string_view s = hive->text_;
    status = Status::Success();

    std::size_t nl = s.find('\n');
    const std::string_view first =
        Strip_Cr(s.substr(0, nl == std::string_view::npos ? s.size() : nl));
    if (first != Header_Line) {
        status = Status::Failure(s.empty() ? "the file is empty"
                                           : "its first line is not \"WINE REGISTRY Version 2\"");
        return nullptr;
    }
    std::size_t pos = nl == std::string_view::npos ? s.size() : nl + 1;
    std::size_t lineNo = 1;
    std::size_t prevStart = 0;
    bool prevBlank = false;
    bool inHeader = true;
    std::vector<Block>& blocks = hive->base_;
    // Blocks are indexed as they are read, so their addresses must never move.
    std::size_t keyLines = 0;  // at most one per '['
    for (const char* at = s.data();
         (at = static_cast<const char*>(std::memchr(at, '[', s.data() + s.size() - at))); ++at)
        ++keyLines;
    blocks.reserve(keyLines);
    std::size_t capacity = 64;
    while (capacity < keyLines * 2) capacity *= 2;
    hive->slots_.resize(capacity);
    hive->Index_Key(nullptr, u"");
    std::u16string spelled, folded, previous;

    while (pos < s.size()) {
        ++lineNo;
        const char* hit =
            static_cast<const char*>(std::memchr(s.data() + pos, '\n', s.size() - pos));
        const std::size_t end = hit ? static_cast<std::size_t>(hit - s.data()) : s.size();
        std::size_t first = pos;
        while (first < end && (s[first] == ' ' || s[first] == '\t')) ++first;
        const bool blank = first == end || (first + 1 == end && s[first] == '\r');
        if (!blank && s[first] == '[') {
            Block block;
            block.off = prevBlank ? prevStart : pos;
            block.keyLine = first - block.off;
            std::size_t p = first + 1;
            block.keyless = !text16::Parse_Escaped_Into(s.substr(0, end), p, ']', spelled);
            if (!blocks.empty())
                blocks.back().len = block.off - blocks.back().off;
            else
                hive->headerLen_ = block.off;
            blocks.push_back(block);
            if (!block.keyless) {
                hive->Index_Key(&blocks.back(), spelled, &folded);
                if (previous > folded) hive->sorted_ = false;
                previous.swap(folded);
            }
            inHeader = false;
        } else if (inHeader && !blank && s[first] == '#') {
            const std::string_view line = Strip_Cr(s.substr(first, end - first));
            if (line.starts_with("#arch=")) {
                const std::string_view arch = line.substr(6);
                if (arch == "win32")
                    hive->arch_ = File_Arch::Win32;
                else if (arch == "win64")
                    hive->arch_ = File_Arch::Win64;
                else {
                    status = Status::Failure("line " + std::to_string(lineNo) +
                                             " names an unknown architecture");
                    return nullptr;
                }
            }
        }
        prevBlank = blank;
        prevStart = pos;
        pos = end + 1;
    }
    if (!blocks.empty())
        blocks.back().len = s.size() - blocks.back().off;
    else
        hive->headerLen_ = s.size();

    return hive;
}

Hive::Key_Id Hive::Id_Of(const Key_Path& path) {
    Hasher h;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (i) h.Add(Hasher::Separator);
        for (char16_t u : path[i]) h.Add(text16::Fold(u));
    }
    return {h.a, h.b};
}

std::size_t Hive::Find(const Key_Id& id) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = id.a & mask;; i = (i + 1) & mask) {
        const Key_Entry& slot = slots_[i];
        if (slot.state == Slot_Empty) return std::string::npos;
        if (slot.state == Slot_Used && slot.id == id) return i;
    }
}

std::pair<std::size_t, bool> Hive::Insert(const Key_Id& id) {
    if (const std::size_t found = Find(id); found != std::string::npos) return {found, false};
    if ((filled_ + 1) * 3 > slots_.size() * 2) Grow();
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = id.a & mask;
    while (slots_[i].state == Slot_Used) i = (i + 1) & mask;
    if (slots_[i].state == Slot_Empty) ++filled_;
    slots_[i] = Key_Entry{};
    slots_[i].id = id;
    slots_[i].state = Slot_Used;
    return {i, true};
}

void Hive::Grow() {
    std::vector<Key_Entry> old;
    old.swap(slots_);
    slots_.resize(std::max<std::size_t>(64, old.size() * 2));
    filled_ = 0;
    const std::size_t mask = slots_.size() - 1;
    for (auto& entry : old) {
        if (entry.state != Slot_Used) continue;
        std::size_t i = entry.id.a & mask;
        while (slots_[i].state != Slot_Empty) i = (i + 1) & mask;
        slots_[i] = entry;
        ++filled_;
    }
}

const Hive::Key_Entry* Hive::Entry(const Key_Path& path) const {
    const std::size_t i = Find(Id_Of(path));
    return i == std::string::npos ? nullptr : &slots_[i];
}

Hive::Key_Entry* Hive::Entry(const Key_Path& path) {
    const std::size_t i = Find(Id_Of(path));
    return i == std::string::npos ? nullptr : &slots_[i];
}

void Hive::Index_Key(Block* block, std::u16string_view spelled, std::u16string* folded) {
    // The ids of the root, then of each longer prefix of the path.
    thread_local std::vector<Key_Id> ids;
    ids.clear();
    Hasher h;
    ids.push_back({h.a, h.b});
    bool firstPart = true;
    if (folded) folded->clear();
    For_Each_Part(spelled, [&](std::u16string_view part) {
        if (!firstPart) {
            h.Add(Hasher::Separator);
            if (folded) folded->push_back(0);
        }
        firstPart = false;
        for (char16_t u : part) {
            const char16_t f = text16::Fold(u);
            h.Add(f);
            if (folded) folded->push_back(f);
        }
        ids.push_back({h.a, h.b});
    });
    std::size_t depth = ids.size() - 1;
    auto [slot, inserted] = Insert(ids[depth]);
    if (block) {
        Key_Entry& entry = slots_[slot];
        block->nextSame = nullptr;
        if (entry.last)
            entry.last->nextSame = block;
        else
            entry.first = block;
        entry.last = block;
    }
    // Each new level takes its spelling from the key that brought it in.
    while (inserted) {
        Key_Entry& entry = slots_[slot];
        entry.spell = block;
        entry.depth = static_cast<std::uint32_t>(depth);
        if (depth == 0) break;
        entry.parent = ids[depth - 1];
        --depth;
        std::tie(slot, inserted) = Insert(ids[depth]);
        ++slots_[slot].children;
    }
}

std::u16string Hive::Name_Of(const Key_Entry& entry) const {
    if (!entry.spell || entry.depth == 0) return {};
    const std::string_view text = Block_Text(*entry.spell);
    std::size_t p = entry.spell->keyLine + 1;
    std::u16string spelled, name;
    text16::Parse_Escaped_Into(text, p, ']', spelled);
    std::uint32_t part = 0;
    For_Each_Part(spelled, [&](std::u16string_view s) {
        if (++part == entry.depth) name = s;
    });
    return name;
}

std::u16string Hive::Folded_Of(const Block& block) const {
    if (!block.folded.empty()) return block.folded;
    std::size_t p = block.keyLine + 1;
    std::u16string spelled, folded;
    if (text16::Parse_Escaped_Into(Block_Text(block), p, ']', spelled)) Fold_Path(spelled, folded);
    return folded;
}

std::string_view Hive::Block_Text(const Block& block) const {
    if (block.isOwned) return block.owned;
    return std::string_view(text_).substr(block.off, block.len);
}

std::vector<Hive::Block*> Hive::Blocks_Of(const Key_Path& path) const {
    std::vector<Block*> blocks;
    if (const Key_Entry* entry = Entry(path))
        for (Block* block = entry->first; block; block = block->nextSame)
            if (!block->dead) blocks.push_back(block);
    return blocks;
}

bool Hive::Key_Exists(const Key_Path& path) const {
    return Entry(path) != nullptr;
}

bool Hive::Has_Child(const Key_Path& path, std::u16string_view child) const {
    Key_Path longer = path;
    longer.emplace_back(child);
    return Entry(longer) != nullptr;
}

Key_Path Hive::Canonical(const Key_Path& path) const {
    Key_Path out;
    out.reserve(path.size());
    bool known = true;
    for (const auto& part : path) {
        out.push_back(part);
        if (!known) continue;
        const Key_Entry* entry = Entry(out);
        if (!entry)
            known = false;
        else if (entry->spell)
            out.back() = Name_Of(*entry);
    }
    return out;
}

std::vector<std::u16string> Hive::Subkeys(const Key_Path& path) const {
    const Key_Entry* self = Entry(path);
    if (!self || self->children == 0) return {};
    const Key_Id id = self->id;
    std::vector<std::u16string> names;
    for (const auto& entry : slots_)
        if (entry.state == Slot_Used && entry.depth == path.size() + 1 && entry.parent == id)
            names.push_back(Name_Of(entry));
    std::sort(names.begin(), names.end(),
              [](const auto& a, const auto& b) { return text16::Compare_Names(a, b) < 0; });
    return names;
}

std::optional<Reg_Value> Hive::Value(const Key_Path& path, std::u16string_view name) const {
    std::optional<Reg_Value> found;
    for (const Block* block : Blocks_Of(path)) {
        const std::string_view text = Block_Text(*block);
        for (const auto& line : Split_Block(text)) {
            if (line.kind != Block_Line::Value || text16::Compare_Names(line.name, name) != 0)
                continue;
            std::size_t p = line.data;
            found = Parse_Data(text, p);
        }
    }
    return found;
}

std::vector<std::u16string> Hive::Value_Names(const Key_Path& path) const {
    std::vector<std::u16string> names;
    for (const Block* block : Blocks_Of(path)) {
        for (const auto& line : Split_Block(Block_Text(*block))) {
            if (line.kind != Block_Line::Value) continue;
            const bool known = std::any_of(names.begin(), names.end(), [&](const auto& n) {
                return text16::Compare_Names(n, line.name) == 0;
            });
            if (!known) names.push_back(line.name);
        }
    }
    std::sort(names.begin(), names.end(),
              [](const auto& a, const auto& b) { return text16::Compare_Names(a, b) < 0; });
    return names;
}

Hive::Block* Hive::Add_Block(const Key_Path& path, std::uint64_t ticks) {
    Block block;
    block.folded = Folded_Key(path);
    block.isOwned = true;
    block.keyLine = 1;
    block.owned = "\n" + hive_format::Key_Line(path, ticks) + "\n" + Time_Line(ticks) + "\n";
    if (sorted_) {
        const auto at = std::upper_bound(
            base_.begin(), base_.end(), block.folded,
            [this](const std::u16string& key, const Block& b) { return key < Folded_Of(b); });
        block.gap = static_cast<std::size_t>(at - base_.begin());
    } else {
        block.gap = base_.size();
    }
    added_.push_back(std::move(block));
    Block* added = &added_.back();
    std::u16string spelled;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (i) spelled.push_back(u'\\');
        spelled += path[i];
    }
    Index_Key(added, spelled);
    return added;
}

void Hive::Rewrite_Block(Block& block, std::uint64_t ticks, const std::u16string* setName,
                         const Reg_Value* setValue) {
    const std::string_view text = Block_Text(block);
    const auto lines = Split_Block(text);
    std::string out;
    out.reserve(text.size() + 64);
    // A name without a value removes that value.
    bool haveTime = false, placed = setName == nullptr || setValue == nullptr;
    Key_Path path;
    auto emit_set = [&] {
        // The block's last line may have had no newline (the end of the file).
        if (!out.empty() && out.back() != '\n') out += '\n';
        out += hive_format::Value_Line(*setName, *setValue);
        out += '\n';
        placed = true;
    };
    // New values go before the first value that sorts after them, else after the last value.
    std::size_t insertBefore = lines.size();
    std::size_t lastValueOrHeader = 0;
    bool replaces = false;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const auto& line = lines[k];
        if (line.kind == Block_Line::Key || line.kind == Block_Line::Time ||
            line.kind == Block_Line::Option || line.kind == Block_Line::Value)
            lastValueOrHeader = k;
        if (setName && line.kind == Block_Line::Value) {
            const int c = text16::Compare_Names(line.name, *setName);
            if (c == 0) replaces = true;
            if (c > 0 && insertBefore == lines.size()) insertBefore = k;
        }
    }
    if (insertBefore == lines.size()) insertBefore = lastValueOrHeader + 1;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const auto& line = lines[k];
        if (setName && !replaces && !placed && k == insertBefore) emit_set();
        const std::string_view raw = text.substr(line.start, line.end - line.start);
        switch (line.kind) {
            case Block_Line::Key: {
                std::size_t p = raw.find('[') + 1;
                if (auto spelled = text16::Parse_Escaped(raw, p, ']')) path = Split_Path(*spelled);
                out += hive_format::Key_Line(path, ticks);
                out += '\n';
                if (!(k + 1 < lines.size() && lines[k + 1].kind == Block_Line::Time)) {
                    out += Time_Line(ticks);
                    out += '\n';
                    haveTime = true;
                }
                continue;
            }
            case Block_Line::Time:
                if (!haveTime) {
                    out += Time_Line(ticks);
                    out += '\n';
                    haveTime = true;
                }
                continue;
            case Block_Line::Value:
                if (setName && text16::Compare_Names(line.name, *setName) == 0) {
                    if (setValue) {
                        out += hive_format::Value_Line(line.name, *setValue);
                        out += '\n';
                    }
                    placed = true;
                    continue;
                }
                break;
            default:
                break;
        }
        out += raw;
        if (line.end < text.size()) out += '\n';
    }
    if (setName && !placed) emit_set();
    block.owned = std::move(out);
    block.isOwned = true;
    block.keyLine = block.owned.find('[');
}

void Hive::Touch(const Key_Path& path, std::uint64_t ticks) {
    const auto blocks = Blocks_Of(path);
    if (!blocks.empty()) Rewrite_Block(*blocks.front(), ticks, nullptr, nullptr);
}

// Wine writes a key's block only when it has values, a class or a link, or no subkeys.
void Hive::Settle_Block(const Key_Path& path, std::uint64_t ticks) {
    if (path.empty()) return;
    const Key_Entry* entry = Entry(path);
    if (!entry) return;
    const bool leaf = entry->children == 0;
    const auto blocks = Blocks_Of(path);
    if (blocks.empty()) {
        if (leaf) Add_Block(path, ticks);
        return;
    }
    if (leaf) return;
    for (Block* block : blocks) {
        for (const auto& line : Split_Block(Block_Text(*block)))
            if (line.kind == Block_Line::Value || line.kind == Block_Line::Option ||
                line.kind == Block_Line::Other)
                return;
    }
    for (Block* block : blocks) block->dead = true;
}

bool Hive::Create_Key(const Key_Path& path, std::uint64_t ticks) {
    if (path.empty() || Key_Exists(path)) return false;
    // The deepest key that exists already is the one whose subkey list changes.
    Key_Path existing = path;
    do existing.pop_back();
    while (!existing.empty() && !Key_Exists(existing));
    Add_Block(path, ticks);
    Settle_Block(existing, ticks);
    Touch(existing, ticks);
    return true;
}

bool Hive::Delete_Key(const Key_Path& path, std::uint64_t ticks) {
    if (path.empty()) return false;
    Key_Entry* self = Entry(path);
    if (!self) return false;
    // Erase the key and, level by level, everything below it.
    std::vector<Key_Id> level{self->id};
    const Key_Id parent = self->parent;
    std::vector<std::size_t> doomed{static_cast<std::size_t>(self - slots_.data())};
    while (!level.empty()) {
        std::vector<Key_Id> next;
        for (std::size_t i = 0; i < slots_.size(); ++i) {
            const Key_Entry& entry = slots_[i];
            if (entry.state != Slot_Used) continue;
            if (std::find(level.begin(), level.end(), entry.parent) == level.end()) continue;
            next.push_back(entry.id);
            doomed.push_back(i);
        }
        level.swap(next);
    }
    for (std::size_t i : doomed) {
        for (Block* block = slots_[i].first; block; block = block->nextSame) block->dead = true;
        slots_[i].state = Slot_Erased;
    }
    if (const std::size_t up = Find(parent); up != std::string::npos) --slots_[up].children;
    Key_Path above = path;
    above.pop_back();
    Settle_Block(above, ticks);
    Touch(above, ticks);
    return true;
}

bool Hive::Set_Value(const Key_Path& path, std::u16string_view name, const Reg_Value& value,
                     std::uint64_t ticks) {
    if (path.empty()) return false;
    const auto current = Value(path, name);
    if (current && *current == value) return false;
    if (!Key_Exists(path)) Create_Key(path, ticks);
    auto blocks = Blocks_Of(path);
    if (blocks.empty()) blocks.push_back(Add_Block(path, ticks));
    const std::u16string key(name);
    bool anywhere = false;
    for (Block* block : blocks) {
        for (const auto& line : Split_Block(Block_Text(*block))) {
            if (line.kind == Block_Line::Value && text16::Compare_Names(line.name, key) == 0) {
                Rewrite_Block(*block, ticks, &key, &value);
                anywhere = true;
                break;
            }
        }
    }
    if (!anywhere) Rewrite_Block(*blocks.front(), ticks, &key, &value);
    return true;
}

bool Hive::Delete_Value(const Key_Path& path, std::u16string_view name, std::uint64_t ticks) {
    if (path.empty() || !Value(path, name)) return false;
    const std::u16string key(name);
    for (Block* block : Blocks_Of(path)) {
        for (const auto& line : Split_Block(Block_Text(*block))) {
            if (line.kind == Block_Line::Value && text16::Compare_Names(line.name, key) == 0) {
                Rewrite_Block(*block, ticks, &key, nullptr);
                break;
            }
        }
    }
    // A key left with subkeys and nothing else has no block of its own, as Wine writes it.
    Settle_Block(path, ticks);
    return true;
}

std::string Hive::Serialize() const {
    std::vector<const Block*> extra;
    for (const auto& block : added_)
        if (!block.dead) extra.push_back(&block);
    std::sort(extra.begin(), extra.end(), [](const Block* a, const Block* b) {
        return a->gap != b->gap ? a->gap < b->gap : a->folded < b->folded;
    });
    std::string out;
    out.reserve(text_.size() + 4096);
    out.append(text_, 0, headerLen_);
    auto emit = [&](const Block& block) {
        if (!out.empty() && out.back() != '\n') out += '\n';
        out += Block_Text(block);
    };
    std::size_t next = 0;
    for (std::size_t i = 0; i <= base_.size(); ++i) {
        while (next < extra.size() && extra[next]->gap == i) emit(*extra[next++]);
        if (i < base_.size() && !base_[i].dead) emit(base_[i]);
    }
    return out;
}

}  // namespace tl
