#include "store/hive.h"

#include <algorithm>
#include <bit>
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
}  // namespace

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

namespace {

constexpr std::size_t None = static_cast<std::size_t>(-1);

// One line of a parsed block. Lines as read point into the hive's text; lines written here
// (or regenerated: the key and #time lines of a rewritten block) hold their own.
struct Line {
    Block_Line::Kind kind = Block_Line::Other;
    std::size_t start = 0, end = 0;  // in the hive's text, for a line as read
    std::string own;
    bool owned = false;
    bool newline = true;   // whether a newline follows it
    std::u16string name;   // value name
    std::size_t data = 0;  // where the value's data starts, from the line's start
};

std::string_view Raw(const std::string& text, const Line& line) {
    if (line.owned) return line.own;
    return std::string_view(text).substr(line.start, line.end - line.start);
}

// A value line written here: its text, and its name and data found as a reader finds them.
Line Value_Line_Of(std::u16string_view name, const Reg_Value& value) {
    Line line;
    line.own = hive_format::Value_Line(name, value);
    line.owned = true;
    const auto split = Split_Block(line.own);
    line.kind = Block_Line::Value;
    line.name = std::u16string(name);
    if (!split.empty()) line.data = split.front().data;
    return line;
}

Line Regenerated(Block_Line::Kind kind) {
    Line line;
    line.kind = kind;
    line.owned = true;
    return line;
}

using Parts = std::vector<std::pair<std::size_t, std::size_t>>;

// The parts of an unescaped path, as (offset, length); empty parts are skipped as Wine's
// loader does.
void Split_Parts(std::u16string_view spelled, Parts& parts) {
    parts.clear();
    std::size_t start = 0;
    for (std::size_t i = 0; i <= spelled.size(); ++i) {
        if (i == spelled.size() || spelled[i] == u'\\') {
            if (i > start) parts.emplace_back(start, i - start);
            start = i + 1;
        }
    }
}

// Decodes the path of a key line; `name` starts just after its '['. Names as Wine writes most
// of them (ASCII, no escape but the separator) are widened as they are; others are unescaped.
bool Decode_Key(std::string_view name, std::u16string& spelled, Parts& parts) {
    spelled.resize(name.size());
    std::size_t n = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c == ']') {
            spelled.resize(n);
            Split_Parts(spelled, parts);
            return true;
        }
        if (c >= 0x80 || (c == '\\' && (i + 1 >= name.size() || name[++i] != '\\'))) break;
        spelled[n++] = c;
    }
    std::size_t p = 0;
    if (!text16::Parse_Escaped_Into(name, p, ']', spelled)) {
        spelled.clear();
        parts.clear();
        return false;
    }
    Split_Parts(spelled, parts);
    return true;
}

// Wine's order of two decoded paths: part by part, each as Compare_Names orders names.
int Compare_Paths(std::u16string_view a, const Parts& pa, std::u16string_view b, const Parts& pb) {
    const std::size_t n = std::min(pa.size(), pb.size());
    for (std::size_t k = 0; k < n; ++k) {
        const int c = text16::Compare_Names(a.substr(pa[k].first, pa[k].second),
                                            b.substr(pb[k].first, pb[k].second));
        if (c) return c;
    }
    if (pa.size() == pb.size()) return 0;
    return pa.size() < pb.size() ? -1 : 1;
}

// The first ']' of a key line that no backslash escapes, or null; `from` is just after '['.
const char* Name_End(const char* from, const char* lineEnd) {
    for (const char* c = from;; ++c) {
        c = static_cast<const char*>(std::memchr(c, ']', static_cast<std::size_t>(lineEnd - c)));
        if (!c) return nullptr;
        const char* b = c;
        while (b > from && b[-1] == '\\') --b;
        if (((c - b) & 1) == 0) return c;
    }
}

// Where two byte strings first differ, from `i` on, within their first `n` bytes.
std::size_t Common_Prefix(const char* a, const char* b, std::size_t i, std::size_t n) {
    if constexpr (std::endian::native == std::endian::little) {
        while (i + 8 <= n) {
            std::uint64_t x, y;
            std::memcpy(&x, a + i, 8);
            std::memcpy(&y, b + i, 8);
            if (x != y) return i + static_cast<std::size_t>(std::countr_zero(x ^ y)) / 8;
            i += 8;
        }
    }
    while (i < n && a[i] == b[i]) ++i;
    return i;
}

// Whether a decoded unit starts at byte i of an escaped name: no escape or UTF-8 sequence
// that began before i reaches it.
bool At_Unit_Start(const char* s, std::size_t i) {
    std::size_t run = 0;
    while (run < i && s[i - 1 - run] == '\\') ++run;
    if (run % 2) return false;
    // \x takes up to four digits and octal up to three: look back over five bytes.
    for (std::size_t j = i; j > 0 && i - j < 5; --j) {
        const auto c = static_cast<unsigned char>(s[j - 1]);
        if (c >= 0x80) return false;
        if (c != '\\') continue;
        std::size_t back = 1;
        while (back < j && s[j - 1 - back] == '\\') ++back;
        if (back % 2 == 0) return true;  // escaped backslashes: nothing runs on past them
        const char e = s[j];             // j < i: the run right before i is even
        return !(e == 'x' || (e >= '0' && e <= '7'));
    }
    return true;
}

enum class Order { Before_Or_Same, After, Unknown };

// Compares two escaped key names in Wine's order without decoding them, as far as their bytes
// allow: the common start is skipped fast and only the first difference is looked at. Says
// Unknown where an escape, a non-ASCII byte or an empty part makes that unsafe.
Order Quick_Order(const char* a, std::size_t la, const char* b, std::size_t lb) {
    const std::size_t n = std::min(la, lb);
    std::size_t i = 0;
    for (;;) {
        i = Common_Prefix(a, b, i, n);
        if (i == n) {
            if (la == lb) return Order::Before_Or_Same;
            // The shorter ends where the longer goes on: it is a prefix, so it sorts first.
            if (la < lb) return At_Unit_Start(b, i) ? Order::Before_Or_Same : Order::Unknown;
            return Order::Unknown;
        }
        if (!At_Unit_Start(a, i)) return Order::Unknown;
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (x >= 0x80 || y >= 0x80) return Order::Unknown;
        if (x == '\\' || y == '\\') {
            // An escaped backslash ends the part, which then sorts before the other's longer
            // part; an empty part, or another escape, needs decoding.
            if (i == 0 || a[i - 1] == '\\') return Order::Unknown;
            const char* s = x == '\\' ? a : b;
            const std::size_t ls = x == '\\' ? la : lb;
            if (i + 1 >= ls || s[i + 1] != '\\') return Order::Unknown;
            return x == '\\' ? Order::Before_Or_Same : Order::After;
        }
        const char16_t fx = text16::Fold(x), fy = text16::Fold(y);
        if (fx != fy) return fx < fy ? Order::Before_Or_Same : Order::After;
        ++i;  // the same letter in another case
    }
}

}  // namespace

struct Hive::Block {
    std::vector<Line> lines;
    Key_Path path;  // as its key line spells it
    std::uint64_t ticks = 0;
    bool rewritten = false;              // the key and #time lines are written anew with `ticks`
    bool dead = false;                   // for added blocks; a base block's flags say it
    std::size_t line = None;             // its base line, or None for a block added here
    std::vector<std::u16string> folded;  // added blocks: their place in Wine's order
    std::size_t gap = 0;                 // added blocks: written before base line `gap`
    mutable std::string rendered;
};

// A key. Keys are made as they are first looked up; in a file in Wine's order a key's base
// lines and those of everything below it form one run, [first, spanEnd), searched by halving.
struct Hive::Node {
    std::u16string name;  // spelled as first created
    Node* parent = nullptr;
    std::size_t depth = 0;
    std::vector<std::size_t> lines;  // its base blocks, in file order
    std::vector<Block*> added;       // blocks added here, in order
    // By folded name. A key looked up in vain, or deleted, stays as `gone`.
    std::map<std::u16string, std::unique_ptr<Node>, std::less<>> children;
    std::size_t first = 0, spanEnd = 0;
    bool lazy = false;   // children not in `children` may still be found in the run
    bool listed = true;  // `children` holds every child
    bool gone = false;
};

Hive::Hive() = default;
Hive::~Hive() = default;

std::unique_ptr<Hive> Hive::Empty(File_Arch arch) {
    std::unique_ptr<Hive> hive(new Hive);
    hive->text_ = std::string(Header_Line) + "\n;; All keys relative to REGISTRY\\\\Machine\n\n" +
                  (arch == File_Arch::Win64 ? "#arch=win64\n" : "#arch=win32\n");
    hive->headerLen_ = hive->text_.size();
    hive->arch_ = arch;
    return hive;
}

std::unique_ptr<Hive> Hive::Parse(std::string text, Status& status) {
    std::unique_ptr<Hive> hive(new Hive);
    hive->text_ = std::move(text);
    status = Status::Success();
    if (!hive->Scan(status)) return nullptr;
    return hive;
}

// Finds the key lines (a line whose first character after blanks is '['), where their blocks
// start, and whether they stand in Wine's order. Nothing else is read until it is asked for.
bool Hive::Scan(Status& status) {
    const std::string_view s = text_;
    const std::size_t nl = s.find('\n');
    const std::string_view first =
        Strip_Cr(s.substr(0, nl == std::string_view::npos ? s.size() : nl));
    if (first != Header_Line) {
        status = Status::Failure(s.empty() ? "the file is empty"
                                           : "its first line is not \"WINE REGISTRY Version 2\"");
        return false;
    }
    const std::size_t body = nl == std::string_view::npos ? s.size() : nl + 1;
    const char* const begin = s.data();
    const char* const end = begin + s.size();
    const char* prevName = nullptr;  // the name of the last key line with one
    std::size_t prevLen = 0;
    std::u16string spelledA, spelledB;
    Parts partsA, partsB;
    for (const char* p = begin + body; p < end;) {
        const char* open = static_cast<const char*>(std::memchr(p, '[', end - p));
        if (!open) break;
        const char* q = open;
        while (q > begin && (q[-1] == ' ' || q[-1] == '\t')) --q;
        if (q > begin && q[-1] != '\n') {
            p = open + 1;  // a '[' inside a line
            continue;
        }
        const std::size_t lineStart = static_cast<std::size_t>(q - begin);
        const char* lineEnd = static_cast<const char*>(std::memchr(open, '\n', end - open));
        if (!lineEnd) lineEnd = end;
        // A blank line just before a key line belongs to its block.
        std::size_t blockStart = lineStart;
        std::size_t j = lineStart - 1;  // the newline that ends the line before
        if (j > 0 && s[j - 1] == '\r') --j;
        while (j > 0 && (s[j - 1] == ' ' || s[j - 1] == '\t')) --j;
        if (j > 0 && s[j - 1] == '\n') blockStart = j;
        if (base_.empty()) headerLen_ = blockStart;
        base_.push_back({blockStart, static_cast<std::size_t>(open - begin)});
        const char* name = open + 1;
        const char* close = Name_End(name, lineEnd);
        if (!close) {
            flags_.push_back(Line_Keyless);  // kept as text; it holds no key
        } else {
            flags_.push_back(0);
            const auto len = static_cast<std::size_t>(close - name);
            if (sorted_ && prevName) {
                Order order = Quick_Order(prevName, prevLen, name, len);
                if (order == Order::Unknown) {
                    Decode_Key({prevName, prevLen + 1}, spelledA, partsA);
                    Decode_Key({name, len + 1}, spelledB, partsB);
                    order = Compare_Paths(spelledA, partsA, spelledB, partsB) <= 0
                                ? Order::Before_Or_Same
                                : Order::After;
                }
                if (order == Order::After) sorted_ = false;
            }
            prevName = name;
            prevLen = len;
        }
        p = lineEnd + 1;
    }
    if (base_.empty()) headerLen_ = s.size();

    // #arch counts only before the first key line.
    std::size_t lineNo = 1;
    const std::size_t headerEnd = base_.empty() ? s.size() : base_.front().key;
    for (std::size_t pos = body; pos < headerEnd;) {
        ++lineNo;
        std::size_t lineEnd = s.find('\n', pos);
        if (lineEnd == std::string_view::npos) lineEnd = s.size();
        const std::size_t firstChar = Skip_Blanks(s.substr(0, lineEnd), pos);
        if (firstChar < lineEnd && s[firstChar] == '#') {
            const std::string_view line = Strip_Cr(s.substr(firstChar, lineEnd - firstChar));
            if (line.starts_with("#arch=")) {
                const std::string_view arch = line.substr(6);
                if (arch == "win32") {
                    arch_ = File_Arch::Win32;
                } else if (arch == "win64") {
                    arch_ = File_Arch::Win64;
                } else {
                    status = Status::Failure("line " + std::to_string(lineNo) +
                                             " names an unknown architecture");
                    return false;
                }
            }
        }
        pos = lineEnd + 1;
    }
    return true;
}

std::size_t Hive::Base_End(std::size_t i) const {
    return i + 1 < base_.size() ? base_[i + 1].off : text_.size();
}

std::string_view Hive::Base_Text(std::size_t i) const {
    return std::string_view(text_).substr(base_[i].off, Base_End(i) - base_[i].off);
}

void Hive::Line_Path(std::size_t i, std::u16string& spelled, Parts& parts) const {
    while (i > 0 && (flags_[i] & Line_Keyless)) --i;
    if (flags_[i] & Line_Keyless) {
        spelled.clear();
        parts.clear();
        return;
    }
    const std::string_view s(text_);
    Decode_Key(s.substr(base_[i].key + 1, Base_End(i) - base_[i].key - 1), spelled, parts);
}

// Base line i's path (cut to `depth` parts) against a folded path.
int Hive::Compare_Line(std::size_t i, const std::vector<std::u16string>& folded,
                       std::size_t depth) const {
    thread_local std::u16string spelled;
    thread_local Parts parts;
    Line_Path(i, spelled, parts);
    const std::size_t have = std::min(parts.size(), depth);
    const std::size_t n = std::min(have, folded.size());
    for (std::size_t k = 0; k < n; ++k) {
        const int c = text16::Compare_Names(
            std::u16string_view(spelled).substr(parts[k].first, parts[k].second), folded[k]);
        if (c) return c;
    }
    if (have == folded.size()) return 0;
    return have < folded.size() ? -1 : 1;
}

std::size_t Hive::Lower_Bound(std::size_t lo, std::size_t hi,
                              const std::vector<std::u16string>& folded) const {
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (Compare_Line(mid, folded, None) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// The end of the run of lines at or below the folded path.
std::size_t Hive::Span_End(std::size_t lo, std::size_t hi,
                           const std::vector<std::u16string>& folded) const {
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (Compare_Line(mid, folded, folded.size()) <= 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

void Hive::Make_Root() const {
    root_ = std::make_unique<Node>();
    if (!sorted_) {
        Build_All();
        return;
    }
    Node& root = *root_;
    root.lazy = true;
    root.listed = false;
    root.first = 0;
    root.spanEnd = base_.size();
    // Lines of the root itself ("[]") come first.
    const std::vector<std::u16string> none;
    for (std::size_t i = 0; i < base_.size() && Compare_Line(i, none, None) == 0; ++i)
        if (!(flags_[i] & Line_Keyless)) root.lines.push_back(i);
}

// A file out of Wine's order: every key line is read now.
void Hive::Build_All() const {
    Node& root = *root_;
    std::u16string spelled;
    Parts parts;
    for (std::size_t i = 0; i < base_.size(); ++i) {
        if (flags_[i] & Line_Keyless) continue;
        Line_Path(i, spelled, parts);
        Node* node = &root;
        for (const auto& [at, len] : parts) {
            const std::u16string_view part = std::u16string_view(spelled).substr(at, len);
            std::u16string folded = text16::Fold(part);
            auto& slot = node->children[folded];
            if (!slot) {
                slot = std::make_unique<Node>();
                slot->name = std::u16string(part);
                slot->parent = node;
                slot->depth = node->depth + 1;
            }
            node = slot.get();
        }
        node->lines.push_back(i);
    }
}

std::vector<std::u16string> Hive::Folded_Path(const Node& node) const {
    std::vector<std::u16string> out(node.depth);
    for (const Node* n = &node; n->parent; n = n->parent) out[n->depth - 1] = text16::Fold(n->name);
    return out;
}

// The child whose run starts at base line `lb` of a lazy node's run.
Hive::Node* Hive::Found_Child(Node& node, std::size_t lb, std::u16string folded) const {
    std::vector<std::u16string> path = Folded_Path(node);
    path.push_back(folded);
    auto child = std::make_unique<Node>();
    child->parent = &node;
    child->depth = node.depth + 1;
    child->first = lb;
    child->spanEnd = Span_End(lb, node.spanEnd, path);
    child->lazy = true;
    child->listed = false;
    std::u16string spelled;
    Parts parts;
    Line_Path(lb, spelled, parts);
    const auto [at, len] = parts[node.depth];
    child->name = spelled.substr(at, len);
    for (std::size_t i = lb; i < child->spanEnd && Compare_Line(i, path, None) == 0; ++i)
        if (!(flags_[i] & Line_Keyless)) child->lines.push_back(i);
    auto& slot = node.children[std::move(folded)];
    slot = std::move(child);
    return slot.get();
}

Hive::Node* Hive::Child(Node& node, std::u16string_view name) const {
    thread_local std::u16string folded;
    folded.assign(name);
    for (char16_t& unit : folded) unit = text16::Fold(unit);
    if (const auto it = node.children.find(folded); it != node.children.end())
        return it->second->gone ? nullptr : it->second.get();
    if (!node.lazy || node.listed) return nullptr;
    std::vector<std::u16string> path = Folded_Path(node);
    path.push_back(folded);
    const std::size_t lb = Lower_Bound(node.first, node.spanEnd, path);
    if (lb < node.spanEnd && Compare_Line(lb, path, path.size()) == 0)
        return Found_Child(node, lb, path.back());
    // Remembered, so that asking again (as every Wow6432Node check does) costs no search.
    auto gone = std::make_unique<Node>();
    gone->gone = true;
    node.children.emplace(path.back(), std::move(gone));
    return nullptr;
}

void Hive::List(Node& node) const {
    if (node.listed) return;
    std::u16string spelled;
    Parts parts;
    for (std::size_t i = node.first; i < node.spanEnd;) {
        if (flags_[i] & Line_Dead) {
            ++i;
            continue;
        }
        Line_Path(i, spelled, parts);
        if (parts.size() <= node.depth) {
            ++i;  // the key's own block, or a keyless one after it
            continue;
        }
        const auto [at, len] = parts[node.depth];
        std::u16string folded = text16::Fold(std::u16string_view(spelled).substr(at, len));
        if (const auto it = node.children.find(folded); it != node.children.end()) {
            const Node& known = *it->second;
            i = !known.gone && known.lazy ? known.spanEnd : i + 1;
            continue;
        }
        i = Found_Child(node, i, std::move(folded))->spanEnd;
    }
    node.listed = true;
}

std::size_t Hive::Live_Children(Node& node) const {
    List(node);
    std::size_t n = 0;
    for (const auto& [folded, child] : node.children) n += !child->gone;
    return n;
}

Hive::Node* Hive::Find(const Key_Path& path) const {
    if (!root_) Make_Root();
    Node* node = root_.get();
    for (const auto& part : path) {
        node = Child(*node, part);
        if (!node) return nullptr;
    }
    return node;
}

Hive::Block& Hive::Parsed(std::size_t i) const {
    auto& slot = parsed_[i];
    if (slot) return *slot;
    slot = std::make_unique<Block>();
    Block& block = *slot;
    block.line = i;
    const std::string_view text = Base_Text(i);
    const std::size_t off = base_[i].off;
    for (const Block_Line& split : Split_Block(text)) {
        Line line;
        line.kind = split.kind;
        line.start = off + split.start;
        line.end = off + split.end;
        line.newline = split.end < text.size();
        line.name = split.name;
        if (split.kind == Block_Line::Value) line.data = split.data - split.start;
        if (split.kind == Block_Line::Key) {
            const std::string_view raw = text.substr(split.start, split.end - split.start);
            std::size_t p = raw.find('[') + 1;
            if (auto spelled = text16::Parse_Escaped(raw, p, ']'))
                block.path = Split_Path(*spelled);
        }
        block.lines.push_back(std::move(line));
    }
    return block;
}

std::vector<Hive::Block*> Hive::Blocks_Of(Node& node) const {
    std::vector<Block*> blocks;
    for (std::size_t i : node.lines)
        if (!(flags_[i] & Line_Dead)) blocks.push_back(&Parsed(i));
    for (Block* block : node.added)
        if (!block->dead) blocks.push_back(block);
    return blocks;
}

bool Hive::Key_Exists(const Key_Path& path) const {
    return Find(path) != nullptr;
}

bool Hive::Has_Child(const Key_Path& path, std::u16string_view child) const {
    Node* node = Find(path);
    return node && Child(*node, child);
}

Key_Path Hive::Canonical(const Key_Path& path) const {
    return Resolve(path, false);
}

Key_Path Hive::Resolve(Key_Path path, bool redirect32) const {
    static const std::u16string Wow = u"Wow6432Node";
    if (!root_) Make_Root();
    Key_Path out;
    out.reserve(path.size() + 2);
    Node* node = root_.get();
    for (auto& part : path) {
        if (redirect32 && node && text16::Compare_Names(part, Wow) != 0) {
            if (Node* wow = Child(*node, Wow)) {
                out.push_back(wow->name);
                node = wow;
            }
        }
        node = node ? Child(*node, part) : nullptr;
        out.push_back(node ? node->name : std::move(part));
    }
    return out;
}

std::vector<std::u16string> Hive::Subkeys(const Key_Path& path) const {
    Node* node = Find(path);
    if (!node) return {};
    List(*node);
    std::vector<std::u16string> names;
    for (const auto& [folded, child] : node->children)
        if (!child->gone) names.push_back(child->name);
    return names;
}

std::optional<Reg_Value> Hive::Value(const Key_Path& path, std::u16string_view name) const {
    Node* node = Find(path);
    if (!node) return std::nullopt;
    std::optional<Reg_Value> found;
    for (const Block* block : Blocks_Of(*node)) {
        for (const Line& line : block->lines) {
            if (line.kind != Block_Line::Value || text16::Compare_Names(line.name, name) != 0)
                continue;
            const std::string_view raw = Raw(text_, line);
            std::size_t p = line.data;
            found = Parse_Data(raw, p);
        }
    }
    return found;
}

std::vector<std::u16string> Hive::Value_Names(const Key_Path& path) const {
    Node* node = Find(path);
    if (!node) return {};
    std::vector<std::u16string> names;
    for (const Block* block : Blocks_Of(*node)) {
        for (const Line& line : block->lines) {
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
    block.path = path;
    block.ticks = ticks;
    block.rewritten = true;
    Line blank;
    blank.owned = true;
    blank.kind = Block_Line::Blank;
    block.lines.push_back(std::move(blank));
    block.lines.push_back(Regenerated(Block_Line::Key));
    block.lines.push_back(Regenerated(Block_Line::Time));
    for (const auto& part : path) block.folded.push_back(text16::Fold(part));
    if (sorted_) {
        // Before the first base line that sorts after it.
        std::size_t lo = 0, hi = base_.size();
        while (lo < hi) {
            const std::size_t mid = lo + (hi - lo) / 2;
            if (Compare_Line(mid, block.folded, None) <= 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        block.gap = lo;
    } else {
        block.gap = base_.size();
    }
    added_.push_back(std::move(block));
    Block* added = &added_.back();

    if (!root_) Make_Root();
    Node* node = root_.get();
    for (const auto& part : path) {
        Node* child = Child(*node, part);
        if (!child) {
            auto& slot = node->children[text16::Fold(part)];
            if (!slot) slot = std::make_unique<Node>();
            Node fresh;
            fresh.name = part;
            fresh.parent = node;
            fresh.depth = node->depth + 1;
            *slot = std::move(fresh);
            child = slot.get();
        }
        node = child;
    }
    node->added.push_back(added);
    return added;
}

void Hive::Rewrite(Block& block, std::uint64_t ticks, const std::u16string* setName,
                   const Reg_Value* setValue) {
    auto& lines = block.lines;
    if (setName) {
        // New values go before the first value that sorts after them, else after the last
        // value or header line; a name without a value removes that value.
        std::size_t insertBefore = None, lastValueOrHeader = 0;
        bool replaces = false;
        for (std::size_t k = 0; k < lines.size(); ++k) {
            const Line& line = lines[k];
            if (line.kind == Block_Line::Key || line.kind == Block_Line::Time ||
                line.kind == Block_Line::Option || line.kind == Block_Line::Value)
                lastValueOrHeader = k;
            if (line.kind == Block_Line::Value) {
                const int c = text16::Compare_Names(line.name, *setName);
                if (c == 0) replaces = true;
                if (c > 0 && insertBefore == None) insertBefore = k;
            }
        }
        if (replaces) {
            std::vector<Line> kept;
            kept.reserve(lines.size());
            for (Line& line : lines) {
                if (line.kind == Block_Line::Value &&
                    text16::Compare_Names(line.name, *setName) == 0) {
                    if (setValue) kept.push_back(Value_Line_Of(line.name, *setValue));
                } else {
                    kept.push_back(std::move(line));
                }
            }
            lines = std::move(kept);
        } else if (setValue) {
            if (insertBefore == None) insertBefore = lastValueOrHeader + 1;
            Line fresh = Value_Line_Of(*setName, *setValue);
            if (insertBefore >= lines.size()) {
                // The block's last line may have had no newline (the end of the file).
                if (!lines.empty()) lines.back().newline = true;
                lines.push_back(std::move(fresh));
            } else {
                lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertBefore),
                             std::move(fresh));
            }
        }
    }
    // One #time line, right after the key line: the first one if it stands there, else a new
    // one; any other goes.
    std::size_t key = 0;
    while (key < lines.size() && lines[key].kind != Block_Line::Key) ++key;
    if (key < lines.size()) {
        lines[key] = Regenerated(Block_Line::Key);
        if (key + 1 < lines.size() && lines[key + 1].kind == Block_Line::Time)
            lines[key + 1] = Regenerated(Block_Line::Time);
        else
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(key + 1),
                         Regenerated(Block_Line::Time));
        std::size_t out = 0;
        for (std::size_t k = 0; k < lines.size(); ++k) {
            if (lines[k].kind == Block_Line::Time && k != key + 1) continue;
            if (out != k) lines[out] = std::move(lines[k]);
            ++out;
        }
        lines.resize(out);
    }
    block.ticks = ticks;
    block.rewritten = true;
    if (block.line != None) flags_[block.line] |= Line_Changed;
}

std::string_view Hive::Render(const Block& block) const {
    std::string& out = block.rendered;
    out.clear();
    for (const Line& line : block.lines) {
        if (block.rewritten && line.kind == Block_Line::Key && line.owned) {
            out += hive_format::Key_Line(block.path, block.ticks);
            out += '\n';
        } else if (block.rewritten && line.kind == Block_Line::Time && line.owned) {
            out += Time_Line(block.ticks);
            out += '\n';
        } else {
            out += Raw(text_, line);
            if (line.newline) out += '\n';
        }
    }
    return out;
}

void Hive::Kill(Block& block) {
    if (block.line != None)
        flags_[block.line] |= Line_Dead;
    else
        block.dead = true;
}

void Hive::Kill_Tree(Node& node) {
    for (std::size_t i : node.lines) flags_[i] |= Line_Dead;
    for (Block* block : node.added) block->dead = true;
    // Everything below a lazy key is in its run, found or not; a keyless block there holds
    // no key and stays.
    if (node.lazy)
        for (std::size_t i = node.first; i < node.spanEnd; ++i)
            if (!(flags_[i] & Line_Keyless)) flags_[i] |= Line_Dead;
    for (auto& [folded, child] : node.children)
        if (!child->gone) Kill_Tree(*child);
    node.children.clear();
    node.lines.clear();
    node.added.clear();
    node.lazy = false;
    node.listed = true;
    node.gone = true;
}

void Hive::Touch(const Key_Path& path, std::uint64_t ticks) {
    Node* node = Find(path);
    if (!node) return;
    const auto blocks = Blocks_Of(*node);
    if (!blocks.empty()) Rewrite(*blocks.front(), ticks, nullptr, nullptr);
}

// Wine writes a key's block only when it has values, a class or a link, or no subkeys.
void Hive::Settle_Block(const Key_Path& path, std::uint64_t ticks) {
    if (path.empty()) return;
    Node* node = Find(path);
    if (!node) return;
    const bool leaf = Live_Children(*node) == 0;
    const auto blocks = Blocks_Of(*node);
    if (blocks.empty()) {
        if (leaf) Add_Block(path, ticks);
        return;
    }
    if (leaf) return;
    for (const Block* block : blocks)
        for (const Line& line : block->lines)
            if (line.kind == Block_Line::Value || line.kind == Block_Line::Option ||
                line.kind == Block_Line::Other)
                return;
    for (Block* block : blocks) Kill(*block);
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
    Node* node = Find(path);
    if (!node) return false;
    Kill_Tree(*node);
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
    auto blocks = Blocks_Of(*Find(path));
    if (blocks.empty()) blocks.push_back(Add_Block(path, ticks));
    const std::u16string key(name);
    bool anywhere = false;
    for (Block* block : blocks) {
        for (const Line& line : block->lines) {
            if (line.kind == Block_Line::Value && text16::Compare_Names(line.name, key) == 0) {
                Rewrite(*block, ticks, &key, &value);
                anywhere = true;
                break;
            }
        }
    }
    if (!anywhere) Rewrite(*blocks.front(), ticks, &key, &value);
    return true;
}

bool Hive::Delete_Value(const Key_Path& path, std::u16string_view name, std::uint64_t ticks) {
    if (path.empty() || !Value(path, name)) return false;
    const std::u16string key(name);
    for (Block* block : Blocks_Of(*Find(path))) {
        for (const Line& line : block->lines) {
            if (line.kind == Block_Line::Value && text16::Compare_Names(line.name, key) == 0) {
                Rewrite(*block, ticks, &key, nullptr);
                break;
            }
        }
    }
    // A key left with subkeys and nothing else has no block of its own, as Wine writes it.
    Settle_Block(path, ticks);
    return true;
}

std::vector<std::string_view> Hive::Pieces() const {
    std::vector<const Block*> extra;
    for (const auto& block : added_)
        if (!block.dead) extra.push_back(&block);
    std::sort(extra.begin(), extra.end(), [](const Block* a, const Block* b) {
        if (a->gap != b->gap) return a->gap < b->gap;
        return std::lexicographical_compare(a->folded.begin(), a->folded.end(), b->folded.begin(),
                                            b->folded.end());
    });
    std::vector<std::string_view> pieces;
    const std::string_view text(text_);
    char last = '\n';
    auto emit = [&](std::string_view piece) {
        if (piece.empty()) return;
        pieces.push_back(piece);
        last = piece.back();
    };
    // Every block starts on a line of its own, even after a last line without a newline.
    auto block_start = [&] {
        if (last != '\n' && !pieces.empty()) emit("\n");
    };
    emit(text.substr(0, headerLen_));
    std::size_t run = None;  // start of unchanged text not yet emitted
    auto flush = [&](std::size_t upTo) {
        if (run == None) return;
        emit(text.substr(run, upTo - run));
        run = None;
    };
    std::size_t next = 0;
    for (std::size_t i = 0; i <= base_.size(); ++i) {
        const std::size_t at = i < base_.size() ? base_[i].off : text.size();
        while (next < extra.size() && extra[next]->gap == i) {
            flush(at);
            block_start();
            emit(Render(*extra[next++]));
        }
        if (i == base_.size()) break;
        if (flags_[i] & Line_Dead) {
            flush(at);
        } else if (flags_[i] & Line_Changed) {
            flush(at);
            block_start();
            emit(Render(*parsed_.at(i)));
        } else if (run == None) {
            block_start();
            run = at;
        }
    }
    flush(text.size());
    return pieces;
}

std::string Hive::Serialize() const {
    const auto pieces = Pieces();
    std::size_t size = 0;
    for (const auto piece : pieces) size += piece.size();
    std::string out;
    out.reserve(size);
    for (const auto piece : pieces) out += piece;
    return out;
}

}  // namespace tl
