/*
 * Converts text between UTF-8, UTF-16 code units and little-endian byte strings, and folds case
 * for name comparison. It also writes and reads the backslash-escaped form of UTF-16 strings.
 * Decode_Utf8 is shared by From_Utf8 and Parse_Escaped_Into, and Push_Code_Point splits code
 * points above the BMP into surrogate pairs. Append_Escaped picks escape forms that
 * Parse_Escaped_Into reads back to the same units. Case folding uses a 65536-entry table built
 * once from QChar::toLower.
 */
#include "store/text16.h"

#include <QChar>
#include <algorithm>
#include <array>

namespace tl::text16 {

namespace {

constexpr char16_t Replacement = 0xFFFD;

// Example: U+1F600 minus 0x10000 gives 0xF600. The high unit is 0xD800 + 0x3D = 0xD83D and the low
// unit is 0xDC00 + 0x200 = 0xDE00.
void Push_Code_Point(std::u16string& out, char32_t cp) {
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(cp));
    }
}

bool Is_Hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int Hex_Value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    // Callers check Is_Hex first; any other character would give a meaningless value here.
    return c - 'A' + 10;
}

// Built on first use, from one lookup per UTF-16 unit; each unit folds on its own, so surrogate
// halves map as single units.
const std::array<char16_t, 65536>& Lower_Table() {
    static const auto table = [] {
        auto* t = new std::array<char16_t, 65536>;
        for (std::uint32_t u = 0; u < 65536; ++u) {
            const char16_t lower = QChar(static_cast<char16_t>(u)).toLower().unicode();
            (*t)[u] = lower;
        }
        return t;
    }();
    return *table;
}

}  // namespace

// Requires i < s.size(). Returns the sequence length, or 0 for a bad lead or continuation byte, a
// truncated sequence, an overlong form, a surrogate, or anything past U+10FFFF. Example: C3 A9
// gives 0x03, then (0x03 << 6) | 0x29 = 0xE9, length 2. C0 80 gives 0, below its minimum of 0x80,
// so it is rejected.
std::size_t Decode_Utf8(std::string_view s, std::size_t i, char32_t& cp) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    std::size_t len;
    char32_t min;
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    } else if ((b0 & 0xE0) == 0xC0) {
        len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (i + len > s.size()) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

std::u16string From_Utf8(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t cp;
        const std::size_t len = Decode_Utf8(utf8, i, cp);
        // A byte that starts no valid sequence becomes one U+FFFD, and decoding resumes at the
        // next byte.
        if (len == 0) {
            out.push_back(Replacement);
            ++i;
        } else {
            Push_Code_Point(out, cp);
            i += len;
        }
    }
    return out;
}

std::string To_Utf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        // A high surrogate followed by a low one is joined into one code point. A surrogate
        // without its partner is written as U+FFFD, so the output is always valid UTF-8.
        char32_t cp = utf16[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = Replacement;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

// Low byte first; for example u'A' gives 41 00. `terminate` adds a two-byte zero unit.
std::string To_Le_Bytes(std::u16string_view units, bool terminate) {
    std::string bytes;
    bytes.reserve((units.size() + (terminate ? 1 : 0)) * 2);
    for (char16_t u : units) {
        bytes.push_back(static_cast<char>(u & 0xFF));
        bytes.push_back(static_cast<char>(u >> 8));
    }
    if (terminate) bytes.append(2, '\0');
    return bytes;
}

// An odd final byte is ignored.
std::u16string From_Le_Bytes(std::string_view bytes) {
    std::u16string units(bytes.size() / 2, u'\0');
    for (std::size_t k = 0; k < units.size(); ++k)
        units[k] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * k]) |
                                         static_cast<unsigned char>(bytes[2 * k + 1]) << 8);
    return units;
}

char16_t Fold_Wide(char16_t unit) {
    return Lower_Table()[unit];
}

std::u16string Fold(std::u16string_view name) {
    std::u16string out(name);
    for (auto& unit : out) unit = Fold(unit);
    return out;
}

// Compares names after case folding, unit by unit. When one name is a prefix of the other, the
// shorter one sorts first, and equal lengths give 0.
int Compare_Names(std::u16string_view a, std::u16string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t x = Fold(a[i]), y = Fold(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

// Non-ASCII units become \x with hex digits, and control units become a letter escape or octal.
// Backslash and the two delimiters get a backslash. Because the reader takes up to 4 hex or 3
// octal digits, the full width is written only when the next unit is such a digit. For example,
// U+00E9 before 'a' becomes \x00e9a, while before 'z' it becomes \xe9.
void Append_Escaped(std::string& out, std::u16string_view units, char delimA, char delimB) {
    static constexpr char Letters[33] = ".......abtnvfr.............e....";
    static constexpr char Digits[] = "0123456789abcdef";
    char buffer[16];
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t u = units[i];
        const bool more = i + 1 < units.size();
        if (u > 127) {
            const bool hexNext =
                more && units[i + 1] < 128 && Is_Hex(static_cast<char>(units[i + 1]));
            int len = 0;
            if (hexNext) {
                for (int shift = 12; shift >= 0; shift -= 4)
                    buffer[len++] = Digits[(u >> shift) & 0xF];
            } else {
                bool started = false;
                for (int shift = 12; shift >= 0; shift -= 4) {
                    const int d = (u >> shift) & 0xF;
                    if (d || started || shift == 0) {
                        buffer[len++] = Digits[d];
                        started = true;
                    }
                }
            }
            out += "\\x";
            out.append(buffer, len);
            continue;
        }
        // Control units without a letter in Letters use octal. 0x01 before '5' is written \0015,
        // and before 'z' it is \1; since u < 32, u >> 3 is a single digit.
        if (u < 32) {
            // Only a final zero unit is dropped; a zero inside the text is written as \0.
            if (u == 0 && !more) continue;  // the terminator is implied
            if (Letters[u] != '.') {
                out += '\\';
                out += Letters[u];
            } else if (more && units[i + 1] >= '0' && units[i + 1] <= '7') {
                out += '\\';
                out += static_cast<char>('0' + ((u >> 6) & 7));
                out += static_cast<char>('0' + ((u >> 3) & 7));
                out += static_cast<char>('0' + (u & 7));
            } else {
                out += '\\';
                if (u >= 8) out += static_cast<char>('0' + (u >> 3));
                out += static_cast<char>('0' + (u & 7));
            }
            continue;
        }
        const char c = static_cast<char>(u);
        if (c == '\\' || c == delimA || c == delimB) out += '\\';
        out += c;
    }
}

std::optional<std::u16string> Parse_Escaped(std::string_view s, std::size_t& pos, char delim) {
    std::u16string out;
    if (!Parse_Escaped_Into(s, pos, delim, out)) return std::nullopt;
    return out;
}

// Reads from `pos` up to the unescaped `delim` and leaves `pos` just past it. It returns false,
// with `pos` unchanged, when the text ends first or ends right after a backslash; `out` then holds
// whatever was read.
bool Parse_Escaped_Into(std::string_view s, std::size_t& pos, char delim, std::u16string& out) {
    out.clear();
    std::size_t i = pos;
    while (i < s.size()) {
        const char c = s[i];
        if (c == delim) {
            pos = i + 1;
            return true;
        }
        if (c == '\\') {
            if (++i >= s.size()) break;
            const char e = s[i];
            switch (e) {
                case 'a':
                    out.push_back(0x07);
                    ++i;
                    continue;
                case 'b':
                    out.push_back(0x08);
                    ++i;
                    continue;
                case 'e':
                    out.push_back(0x1B);
                    ++i;
                    continue;
                case 'f':
                    out.push_back(0x0C);
                    ++i;
                    continue;
                case 'n':
                    out.push_back(0x0A);
                    ++i;
                    continue;
                case 'r':
                    out.push_back(0x0D);
                    ++i;
                    continue;
                case 't':
                    out.push_back(0x09);
                    ++i;
                    continue;
                case 'v':
                    out.push_back(0x0B);
                    ++i;
                    continue;
                case 'x': {
                    ++i;
                    // A \x with no hex digit after it yields a plain 'x'.
                    if (i >= s.size() || !Is_Hex(s[i])) {
                        out.push_back(u'x');
                        continue;
                    }
                    char16_t v = 0;
                    // Up to four hex digits are taken, so at most 0xFFFF fits in one unit; a fifth
                    // digit is left as text.
                    for (int k = 0; k < 4 && i < s.size() && Is_Hex(s[i]); ++k, ++i)
                        v = static_cast<char16_t>(v * 16 + Hex_Value(s[i]));
                    out.push_back(v);
                    continue;
                }
                default:
                    if (e >= '0' && e <= '7') {
                        char16_t v = 0;
                        // Up to three octal digits are taken; \777 gives 511, which still fits in
                        // one unit.
                        for (int k = 0; k < 3 && i < s.size() && s[i] >= '0' && s[i] <= '7';
                             ++k, ++i)
                            v = static_cast<char16_t>(v * 8 + (s[i] - '0'));
                        out.push_back(v);
                        continue;
                    }
                    // Any other escaped character stands for itself; raw UTF-8 decodes below.
                    if (static_cast<unsigned char>(e) < 0x80) {
                        out.push_back(static_cast<unsigned char>(e));
                        ++i;
                        continue;
                    }
                    // A backslash before a non-ASCII byte is dropped, and the byte is decoded as
                    // UTF-8 below.
                    break;
            }
        }
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        }
        char32_t cp;
        const std::size_t len = Decode_Utf8(s, i, cp);
        if (len == 0) {
            ++i;  // Wine drops bytes that are not UTF-8
        } else {
            Push_Code_Point(out, cp);
            i += len;
        }
    }
    return false;
}

}  // namespace tl::text16
