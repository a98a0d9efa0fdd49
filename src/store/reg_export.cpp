/*
 * Exports a player's control groups from the registry as a .reg file, and imports such a file as a
 * player. On export, Player_Reg_Text finds the player's spelling, then Exporter walks its Keys,
 * MOUSE and JOYSTICK groups depth first, building UTF-16 text in regedit's syntax. Bytes encodes
 * that text as BOM-led UTF-16LE for Version 5 or as Windows-1252 for REGEDIT4, and Export_Player
 * writes it. On import, Parser decodes the bytes, splits them into lines and checks the header,
 * accepting only keys below the game's Users\<player> for one player. Import_Player writes the
 * result inside a Scope whose Commit is its last step, and any failure stops the whole export or
 * import.
 */
#include "store/reg_export.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>

#include "store/catalogue.h"
#include "store/hive_file.h"
#include "store/text16.h"

namespace tl {

namespace {

namespace fs = std::filesystem;

// Header matches this line exactly, case included, after trimming trailing blanks only.
constexpr std::u16string_view Header_5 = u"Windows Registry Editor Version 5.00";
constexpr std::u16string_view Header_4 = u"REGEDIT4";
constexpr std::u16string_view Crlf = u"\r\n";
// regedit breaks hex data once a line reaches this many characters.
constexpr std::size_t Hex_Wrap = 77;
// A player's file is a few kilobytes; anything this big was picked by mistake.
constexpr std::uintmax_t Max_File_Bytes = 32u << 20;

// Windows-1252 from 0x80 to 0x9F; the bytes Windows leaves undefined map to the same code.
constexpr char16_t Cp1252_High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Code units below 0x80 and from 0xA0 to 0xFF keep their value as the byte; the others are looked
// up in the table. U+20AC gives 0x80 and U+0081 gives 0x81, but U+0080 and any surrogate give
// nothing.
std::optional<char> To_Cp1252(char16_t unit) {
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) return static_cast<char>(unit);
    for (int i = 0; i < 32; ++i)
        if (Cp1252_High[i] == unit) return static_cast<char>(0x80 + i);
    return std::nullopt;
}

// The inverse of To_Cp1252: byte 0x80 gives U+20AC, and bytes outside 0x80 to 0x9F keep their
// value.
char16_t From_Cp1252(unsigned char byte) {
    return byte >= 0x80 && byte < 0xA0 ? Cp1252_High[byte - 0x80] : byte;
}

// True only when every unit has a byte, so the text survives a REGEDIT4 round trip.
bool Fits_Cp1252(std::u16string_view text) {
    return std::all_of(text.begin(), text.end(), [](char16_t u) { return To_Cp1252(u); });
}

std::u16string U16(std::string_view utf8) {
    return text16::From_Utf8(utf8);
}

std::string U8(std::u16string_view units) {
    return text16::To_Utf8(units);
}

bool Same_Name(std::u16string_view a, std::u16string_view b) {
    return text16::Compare_Names(a, b) == 0;
}

// ---- Export ----------------------------------------------------------------------------------

// regedit escapes only these four in names and string data.
void Append_Quoted(std::u16string& out, std::u16string_view text) {
    out += u'"';
    // Only backslash, quote, LF and CR are escaped: a"b\c becomes "a\"b\\c". A tab or any other
    // control character is written as it is.
    for (char16_t u : text) {
        switch (u) {
            case u'\\':
                out += u"\\\\";
                break;
            case u'"':
                out += u"\\\"";
                break;
            case u'\n':
                out += u"\\n";
                break;
            case u'\r':
                out += u"\\r";
                break;
            default:
                out += u;
        }
    }
    out += u'"';
}

// String data that the quoted form carries exactly: one final NUL and no other.
bool Plain_String(const std::string& data) {
    // The data must be whole UTF-16 units ending in their only NUL. "h\0i\0\0\0" qualifies;
    // "a\0\0\0b\0\0\0" has an inner NUL and goes out as hex(1).
    if (data.size() < 2 || data.size() % 2 != 0) return false;
    const std::u16string units = text16::From_Le_Bytes(data);
    return units.back() == 0 && units.find(u'\0') == units.size() - 1;
}

bool Is_Text_Type(std::uint32_t type) {
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// Two lowercase digits: 0x3C gives "3c".
void Append_Hex_Byte(std::u16string& out, unsigned char byte) {
    static constexpr char16_t digits[] = u"0123456789abcdef";
    out += digits[byte >> 4];
    out += digits[byte & 0xF];
}

// Builds the file's text in UTF-16 whatever the format. Each Add_ method returns false after Fail
// records the reason, and callers stop at the first false.
struct Exporter {
    Registry& registry;
    Reg_Format format;
    std::u16string text;
    Status failure;

    bool Fail(std::string why) {
        failure = Status::Failure(std::move(why));
        return false;
    }

    bool Add_Value(const std::string& fileKey, const std::string& name, const Reg_Value& value) {
        const std::u16string name16 = U16(name);
        const bool ansi = format == Reg_Format::Regedit4;
        const std::string where = "the value \"" + name + "\" of " + fileKey;
        const std::string notAnsi =
            " holds characters that a REGEDIT4 file cannot hold; export "
            "in the default format instead.";
        if (ansi && !Fits_Cp1252(name16)) return Fail("The name of " + where + notAnsi);

        // The line start is kept so that the hex wrap column counts the name and the "=" too.
        const std::size_t lineStart = text.size();
        if (name16.empty()) {
            text += u'@';
        } else {
            Append_Quoted(text, name16);
        }
        text += u'=';
        // For "Fire"= the name part is 7 units.
        const std::size_t nameLength = text.size() - lineStart;

        // REG_SZ data that Plain_String accepts is written quoted, without its final NUL. Anything
        // else falls through to the hex form.
        if (value.type == REG_SZ && Plain_String(value.data)) {
            std::u16string units = text16::From_Le_Bytes(value.data);
            units.pop_back();
            if (ansi && !Fits_Cp1252(units)) return Fail("The text of " + where + notAnsi);
            Append_Quoted(text, units);
            text += Crlf;
            return true;
        }
        // The little-endian data is printed most significant byte first: bytes 01 00 00 00 give
        // "dword:00000001". A DWORD of any other size goes out as hex(4).
        if (value.type == REG_DWORD && value.data.size() == 4) {
            text += u"dword:";
            for (int k = 3; k >= 0; --k)
                Append_Hex_Byte(text, static_cast<unsigned char>(value.data[k]));
            text += Crlf;
            return true;
        }

        // A REGEDIT4 file carries text types as one Windows-1252 byte a character.
        std::string bytes = value.data;
        // In REGEDIT4 text types are re-encoded as one byte per unit. Odd-length data cannot be
        // UTF-16, so it is refused.
        if (ansi && Is_Text_Type(value.type)) {
            if (bytes.size() % 2 != 0) return Fail("The data of " + where + notAnsi);
            bytes.clear();
            for (char16_t u : text16::From_Le_Bytes(value.data)) {
                const auto byte = To_Cp1252(u);
                if (!byte) return Fail("The text of " + where + notAnsi);
                bytes.push_back(*byte);
            }
        }
        // REG_BINARY is written as "hex:". Every other type gets its number in lowercase hex:
        // REG_MULTI_SZ (7) gives "hex(7):".
        std::u16string prefix = u"hex:";
        if (value.type != REG_BINARY) {
            char type[16];
            std::snprintf(type, sizeof type, "hex(%x):", static_cast<unsigned>(value.type));
            prefix = U16(type);
        }
        text += prefix;
        // Counts the units on the current line; each byte written with its comma adds 3. With a
        // 7-unit name and "hex:" the count starts at 11, and the line wraps after 22 bytes, when
        // it reaches 77. The wrap writes a backslash, CRLF and two spaces, so the next line starts
        // at column 2.
        std::size_t column = nameLength + prefix.size();
        for (std::size_t k = 0; k < bytes.size(); ++k) {
            Append_Hex_Byte(text, static_cast<unsigned char>(bytes[k]));
            // The last byte gets no comma, so the data never ends in a continuation.
            if (k + 1 == bytes.size()) break;
            text += u',';
            column += 3;
            if (column >= Hex_Wrap) {
                text += u"\\\r\n  ";
                column = 2;
            }
        }
        text += Crlf;
        return true;
    }

    // Writes the key line, then its values, then each subkey in turn, recursing. registryPath and
    // fileKey grow by the same subkey names.
    bool Add_Key(const std::string& registryPath, const std::string& fileKey) {
        if (!Add_Key_Line(fileKey)) return false;
        for (const std::string& name : registry.List_Value_Names(registryPath)) {
            const auto value = registry.Read_Value(registryPath, name);
            // A value that Read_Value cannot return is skipped without failing the export.
            if (value && !Add_Value(fileKey, name, *value)) return false;
        }
        for (const std::string& sub : registry.ListSubkeys(HKEY_LOCAL_MACHINE, registryPath))
            if (!Add_Key(registryPath + "\\" + sub, fileKey + "\\" + sub)) return false;
        return true;
    }

    // Each key line is preceded by an empty line, as regedit lays keys out.
    bool Add_Key_Line(const std::string& fileKey) {
        const std::u16string key16 = U16(fileKey);
        if (key16.find_first_of(u"\r\n") != std::u16string::npos)
            return Fail("The key " + fileKey +
                        " has a line break in its name, which a .reg file "
                        "cannot hold.");
        if (format == Reg_Format::Regedit4 && !Fits_Cp1252(key16))
            return Fail("The name of the key " + fileKey +
                        " holds characters that a REGEDIT4 file cannot hold; export in the "
                        "default format instead.");
        text += Crlf;
        text += u'[';
        text += key16;
        text += u']';
        text += Crlf;
        return true;
    }

    // Version 5 gets the FF FE byte-order mark, then the UTF-16LE text. REGEDIT4 gets one byte per
    // unit, with '?' for any unit that has no byte.
    std::string Bytes() const {
        std::string bytes;
        if (format == Reg_Format::Version5) {
            bytes = "\xFF\xFE";
            bytes += text16::To_Le_Bytes(text);
        } else {
            bytes.reserve(text.size());
            for (char16_t u : text) bytes.push_back(To_Cp1252(u).value_or('?'));
        }
        return bytes;
    }
};

// ---- Import ----------------------------------------------------------------------------------

bool Valid_Utf8(std::string_view bytes) {
    // Accepts only lead bytes 00–7F, C2–DF, E0–EF and F0–F4, and checks only that each following
    // byte has the form 10xxxxxx. C3 A9 passes; a lone C3 at the end fails.
    for (std::size_t k = 0; k < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[k]);
        std::size_t more;
        if (lead < 0x80)
            more = 0;
        else if (lead >= 0xC2 && lead < 0xE0)
            more = 1;
        else if (lead >= 0xE0 && lead < 0xF0)
            more = 2;
        else if (lead >= 0xF0 && lead < 0xF5)
            more = 3;
        else
            return false;
        // A sequence that runs past the end of the bytes fails.
        if (k + more >= bytes.size() && more > 0) return false;
        for (std::size_t m = 1; m <= more; ++m)
            if ((static_cast<unsigned char>(bytes[k + m]) & 0xC0) != 0x80) return false;
        k += more + 1;
    }
    return true;
}

bool Starts_With(std::string_view bytes, std::string_view start) {
    return bytes.substr(0, start.size()) == start;
}

bool Blank(char16_t u) {
    return u == u' ' || u == u'\t';
}

std::size_t Skip_Blanks(std::u16string_view line, std::size_t pos) {
    while (pos < line.size() && Blank(line[pos])) ++pos;
    return pos;
}

// Nothing but blanks, or a comment, from `pos` on.
bool Line_Ends(std::u16string_view line, std::size_t pos) {
    pos = Skip_Blanks(line, pos);
    return pos == line.size() || line[pos] == u';';
}

int Hex_Digit(char16_t u) {
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (u >= u'a' && u <= u'f') return u - u'a' + 10;
    if (u >= u'A' && u <= u'F') return u - u'A' + 10;
    return -1;
}

// Compares the folded characters of `line` with `word` as given, so callers pass `word` already in
// folded form ("dword:", "hex").
bool Starts_Folded(std::u16string_view line, std::size_t pos, std::u16string_view word) {
    if (line.size() - pos < word.size()) return false;
    for (std::size_t k = 0; k < word.size(); ++k)
        if (text16::Fold(line[pos + k]) != word[k]) return false;
    return true;
}

// Parses one file's lines into `out`. `failure` holds the first error, and every error makes Run
// return false.
struct Parser {
    Parser(const std::string& name, Player_File& file) : fileName(name), out(file) {}

    const std::string& fileName;
    Player_File& out;
    bool wide = false;  // UTF-16 text: hex string data is UTF-16 too, else Windows-1252
    std::vector<std::u16string> lines;
    std::size_t index = 0;  // the line being read, from 0
    // The first player's name, folded. Later keys must fold to the same name.
    std::u16string playerFolded;
    std::size_t playerLine = 0;
    // The key that values attach to. It is set right after each push_back, so it never points at
    // an element that a push_back has moved.
    Player_File_Key* key = nullptr;
    Status failure;

    bool Fail(std::string why) {
        failure = Status::Failure(fileName + ": " + std::move(why) + " Nothing was imported.");
        return false;
    }
    // Reports `index` counted from 1, as an editor numbers lines.
    bool Fail_Line(const std::string& why) {
        return Fail("line " + std::to_string(index + 1) + " " + why + ".");
    }

    // Splits at CRLF, LF or CR; says whether the last line had its line break.
    bool Split(std::u16string_view text) {
        // CRLF counts as one break. "a\r\nb" gives "a" and "b" and returns false; "a\n" gives just
        // "a" and returns true; empty text gives no lines.
        std::u16string line;
        bool ended = true;
        for (std::size_t k = 0; k < text.size(); ++k) {
            const char16_t u = text[k];
            if (u == u'\r' || u == u'\n') {
                if (u == u'\r' && k + 1 < text.size() && text[k + 1] == u'\n') ++k;
                lines.push_back(std::move(line));
                line.clear();
                ended = true;
            } else {
                line += u;
                ended = false;
            }
        }
        if (!ended) lines.push_back(std::move(line));
        return ended;
    }

    // The order is: BOM-led UTF-16LE, then BOM-led UTF-8, then UTF-8 that starts with the Version
    // 5 header, and finally Windows-1252.
    bool Decode(std::string_view bytes, std::u16string& text) {
        if (Starts_With(bytes, "\xFF\xFE")) {
            // The size includes the 2-byte mark, so an odd size leaves half a code unit.
            if (bytes.size() % 2 != 0)
                return Fail("the file ends in the middle of a character; it looks cut short.");
            wide = true;
            text = text16::From_Le_Bytes(bytes.substr(2));
            return true;
        }
        if (Starts_With(bytes, "\xEF\xBB\xBF")) {
            text = U16(bytes.substr(3));
            return true;
        }
        // Without a byte-order mark the header tells: REGEDIT4 is Windows-1252; a Version 5.00
        // header here means an editor re-saved the file, most likely as UTF-8.
        if (Starts_With(bytes, "Windows Registry Editor Version 5.00") && Valid_Utf8(bytes)) {
            text = U16(bytes);
            return true;
        }
        // Every byte has a code unit, so this fallback never fails.
        text.reserve(bytes.size());
        for (char c : bytes) text += From_Cp1252(static_cast<unsigned char>(c));
        return true;
    }

    bool Header() {
        // A file with no lines fails, because the empty first line matches neither header.
        std::u16string_view first = lines.empty() ? std::u16string_view() : lines[0];
        while (!first.empty() && Blank(first.back())) first.remove_suffix(1);
        if (first == Header_5) {
            out.format = Reg_Format::Version5;
        } else if (first == Header_4) {
            out.format = Reg_Format::Regedit4;
        } else {
            return Fail(
                "this is not a .reg file: its first line is neither \"Windows Registry Editor "
                "Version 5.00\" nor \"REGEDIT4\".");
        }
        return true;
    }

    bool Key_Line(std::u16string_view line, std::size_t pos) {
        ++pos;
        if (pos < line.size() && line[pos] == u'-')
            return Fail_Line("deletes a key; TLConfig imports no deletions");
        // The last ']' closes the key, so an earlier ']' stays part of the path.
        const std::size_t close = line.rfind(u']');
        if (close == std::u16string_view::npos || close < pos)
            return Fail_Line("starts a key but has no closing \"]\"");
        if (!Line_Ends(line, close + 1)) return Fail_Line("has text after the key's \"]\"");
        const std::u16string_view path = line.substr(pos, close - pos);

        // Splits at each backslash and keeps empty parts. For
        // [HKEY_LOCAL_MACHINE\SOFTWARE\Brightmoor Entertainment Company\Tolvane\Users\Ann\Keys]
        // the player "Ann" is at k = 5 and the subpath is "Keys".
        std::vector<std::u16string_view> parts;
        for (std::size_t start = 0;;) {
            const std::size_t end = path.find(u'\\', start);
            parts.push_back(path.substr(start, end - start));
            if (end == std::u16string_view::npos) break;
            start = end + 1;
        }
        // HKEY_LOCAL_MACHINE\SOFTWARE[\Wow6432Node]\Brightmoor ...\Tolvane\Users\<player>
        static const std::vector<std::u16string> game = {u"Brightmoor Entertainment Company",
                                                         u"Tolvane", u"Users"};
        // The root must be HKEY_LOCAL_MACHINE or HKLM, then SOFTWARE, an optional Wow6432Node, and
        // then the three game names in order.
        bool inside =
            parts.size() > 1 &&
            (Same_Name(parts[0], u"HKEY_LOCAL_MACHINE") || Same_Name(parts[0], u"HKLM")) &&
            Same_Name(parts[1], u"SOFTWARE");
        std::size_t k = 2;
        if (inside && k < parts.size() && Same_Name(parts[k], u"Wow6432Node")) ++k;
        for (const auto& name : game) {
            if (!inside) break;
            inside = k < parts.size() && Same_Name(parts[k], name);
            ++k;
        }
        // A part must follow Users: that part is the player.
        inside = inside && k < parts.size();
        if (!inside)
            return Fail("it reaches outside the game's players: line " + std::to_string(index + 1) +
                        " names the key [" + U8(path) +
                        "], and only keys below HKEY_LOCAL_MACHINE\\" + Game_Key +
                        "\\Users\\<player> are imported.");
        // The player part is checked too, so "Users\\Ann", with its doubled backslash, fails here.
        for (std::size_t p = k; p < parts.size(); ++p)
            if (parts[p].empty()) return Fail_Line("names a key with an empty part");

        const std::u16string player(parts[k]);
        const std::u16string folded = text16::Fold(player);
        // Empty parts were rejected above, so playerFolded is empty only before the first key.
        if (playerFolded.empty()) {
            playerFolded = folded;
            playerLine = index + 1;
            out.player = U8(player);
        } else if (folded != playerFolded) {
            return Fail("it holds more than one player (\"" + out.player + "\" on line " +
                        std::to_string(playerLine) + ", \"" + U8(player) + "\" on line " +
                        std::to_string(index + 1) + "); import one player at a time.");
        }
        std::u16string sub;
        for (std::size_t p = k + 1; p < parts.size(); ++p) {
            if (!sub.empty()) sub += u'\\';
            sub += parts[p];
        }
        // The player's own key gets an empty subpath.
        out.keys.push_back({U8(sub), {}});
        key = &out.keys.back();
        return true;
    }

    // A quoted text from just after its opening quote; `pos` ends past the closing quote.
    std::optional<std::u16string> Quoted(std::u16string_view line, std::size_t& pos) {
        std::u16string text;
        while (pos < line.size()) {
            char16_t u = line[pos++];
            if (u == u'"') return text;
            if (u == u'\\') {
                if (pos == line.size()) break;
                u = line[pos++];
                if (u == u'n')
                    u = u'\n';
                else if (u == u'r')
                    u = u'\r';
                else if (u == u'0')
                    return std::nullopt;  // regedit refuses an embedded NUL as well
            }
            text += u;
        }
        return std::nullopt;
    }

    // Hex bytes, continued on the next lines after a backslash.
    bool Hex_Bytes(std::u16string_view line, std::size_t pos, std::string& bytes) {
        for (;;) {
            pos = Skip_Blanks(line, pos);
            if (pos == line.size() || line[pos] == u';') return true;
            // A backslash continues the data on a later line. Only blanks or a comment may follow
            // it.
            if (line[pos] == u'\\') {
                if (!Line_Ends(line, pos + 1))
                    return Fail_Line("has text after the \"\\\" that continues hex data");
                // Blank lines and comments may sit between the continued lines, as regedit
                // allows.
                do {
                    // `index` moves past the continued lines, so Run's loop goes on after them and
                    // Fail_Line names the right line.
                    if (++index >= lines.size())
                        return Fail(
                            "the file ends inside the hex data of a value; it looks "
                            "cut short.");
                    line = lines[index];
                    pos = Skip_Blanks(line, 0);
                } while (pos == line.size() || line[pos] == u';');
                continue;
            }
            // At most two digits per byte: "1ff" fails on its third digit.
            int value = 0, digits = 0;
            while (pos < line.size() && Hex_Digit(line[pos]) >= 0) {
                value = value * 16 + Hex_Digit(line[pos++]);
                if (++digits > 2) return Fail_Line("has a hex byte above ff");
            }
            if (digits == 0) return Fail_Line("has hex data that is not a list of bytes");
            bytes.push_back(static_cast<char>(value));
            pos = Skip_Blanks(line, pos);
            // A comma leads to the next byte; "0a 0b" fails for lack of one. A trailing comma
            // before the line's end, or before the continuing backslash, is accepted.
            if (pos < line.size() && line[pos] == u',') {
                ++pos;
            } else if (!Line_Ends(line, pos) && line[pos] != u'\\') {
                return Fail_Line("has hex data that is not a list of bytes");
            }
        }
    }

    bool Value_Line(std::u16string_view line, std::size_t pos) {
        if (!key) return Fail_Line("holds a value before any key");
        std::u16string name;
        // "@" is the default value, which has an empty name.
        if (line[pos] == u'@') {
            ++pos;
        } else {
            ++pos;
            auto quoted = Quoted(line, pos);
            if (!quoted) return Fail_Line("has a value name without its closing quote");
            name = std::move(*quoted);
        }
        const std::string name8 = U8(name);
        const std::string what = "the value \"" + name8 + "\"";
        pos = Skip_Blanks(line, pos);
        if (pos == line.size() || line[pos] != u'=')
            return Fail_Line("has " + what + " without \"=\"");
        pos = Skip_Blanks(line, pos + 1);

        Reg_Value value;
        if (pos < line.size() && line[pos] == u'-') {
            return Fail_Line("deletes " + what + "; TLConfig imports no deletions");
        } else if (pos < line.size() && line[pos] == u'"') {
            ++pos;
            auto text = Quoted(line, pos);
            if (!text) return Fail_Line("has " + what + " with an unfinished or NUL-holding text");
            if (!Line_Ends(line, pos)) return Fail_Line("has text after " + what);
            value.type = REG_SZ;
            value.data = text16::To_Le_Bytes(*text, true);
        } else if (Starts_Folded(line, pos, u"dword:")) {
            // Takes 1 to 8 hex digits, stored little-endian: "dword:1f" gives bytes 1f 00 00 00.
            pos = Skip_Blanks(line, pos + 6);
            std::uint32_t number = 0;
            int digits = 0;
            while (pos < line.size() && Hex_Digit(line[pos]) >= 0) {
                number = number << 4 | static_cast<std::uint32_t>(Hex_Digit(line[pos++]));
                ++digits;
            }
            if (digits == 0 || digits > 8 || !Line_Ends(line, pos))
                return Fail_Line("has " + what + " with a dword that is not 1 to 8 hex digits");
            value.type = REG_DWORD;
            for (int k = 0; k < 4; ++k) value.data.push_back(static_cast<char>(number >> (8 * k)));
        } else if (Starts_Folded(line, pos, u"hex")) {
            pos += 3;
            value.type = REG_BINARY;
            if (pos < line.size() && line[pos] == u'(') {
                std::uint64_t type = 0;
                int digits = 0;
                // Reads at most 9 digits. A type above 0xFFFFFFFF, or a tenth digit where ')'
                // should be, fails the line.
                while (++pos < line.size() && Hex_Digit(line[pos]) >= 0 && digits < 9) {
                    type = type << 4 | static_cast<std::uint64_t>(Hex_Digit(line[pos]));
                    ++digits;
                }
                if (digits == 0 || type > 0xFFFFFFFFu || pos >= line.size() || line[pos] != u')')
                    return Fail_Line("has " + what + " with a type that is not hex(N)");
                value.type = static_cast<std::uint32_t>(type);
                ++pos;
            }
            if (pos >= line.size() || line[pos] != u':')
                return Fail_Line("has " + what + " with data that TLConfig cannot read");
            std::string bytes;
            if (!Hex_Bytes(line, pos + 1, bytes)) return false;
            // Hex text data in a file that is not UTF-16 is Windows-1252, so it is widened to
            // UTF-16LE. Byte 0x80 becomes U+20AC, stored as ac 20.
            if (!wide && Is_Text_Type(value.type)) {
                std::u16string units;
                for (char c : bytes) units += From_Cp1252(static_cast<unsigned char>(c));
                bytes = text16::To_Le_Bytes(units);
            }
            value.data = std::move(bytes);
        } else {
            return Fail_Line("has " + what + " with data that TLConfig cannot read");
        }
        key->values.emplace_back(name8, std::move(value));
        return true;
    }

    bool Run(std::string_view bytes) {
        std::u16string text;
        if (!Decode(bytes, text)) return false;
        const bool ended = Split(text);
        if (!Header()) return false;
        // A line cut off in the middle could still read as a good value ("dword:0000").
        if (!ended && lines.size() > 1 && !Line_Ends(lines.back(), 0)) {
            index = lines.size() - 1;
            return Fail("the file ends in the middle of line " + std::to_string(index + 1) +
                        "; it looks cut short.");
        }
        for (index = 1; index < lines.size(); ++index) {
            const std::u16string_view line = lines[index];
            const std::size_t pos = Skip_Blanks(line, 0);
            if (pos == line.size() || line[pos] == u';') continue;
            bool ok;
            if (line[pos] == u'[')
                ok = Key_Line(line, pos);
            else if (line[pos] == u'@' || line[pos] == u'"')
                ok = Value_Line(line, pos);
            else
                ok = Fail_Line("is not a key, a value or a comment");
            if (!ok) return false;
        }
        if (out.keys.empty())
            return Fail("it holds no player: there is no key below HKEY_LOCAL_MACHINE\\" +
                        std::string(Game_Key) + "\\Users.");
        return true;
    }
};

}  // namespace

std::string Exported_Player_Key(const std::string& name) {
    return "HKEY_LOCAL_MACHINE\\" + std::string(Game_Key) + "\\Users\\" + name;
}

Status Player_Reg_Text(Mdl_TL& store, const std::string& name, Reg_Format format,
                       std::string& bytes) {
    Registry& registry = store.Reg();
    if (Status s = registry.Read_Status(); !s) return s;
    if (!store.Player_Exists(name))
        return Status::Failure("There is no player named \"" + name + "\" in " +
                               registry.File_Path() + "; nothing was exported.");
    // The key as the registry spells it, not as it was typed.
    std::string spelled = name;
    // Takes the registry's spelling of the name; if several subkeys match, the last one wins.
    for (const std::string& player : registry.ListSubkeys(HKEY_LOCAL_MACHINE, store.Users_Path))
        if (Same_Name(U16(player), U16(name))) spelled = player;

    Exporter exporter{registry, format, {}, {}};
    exporter.text = format == Reg_Format::Version5 ? Header_5 : Header_4;
    exporter.text += Crlf;
    const std::string fileKey = Exported_Player_Key(spelled);
    if (!exporter.Add_Key_Line(fileKey))
        return Status::Failure(exporter.failure.message + " Nothing was exported.");
    const std::string playerPath = store.Player_Path(spelled);
    // Only the Keys, MOUSE and JOYSTICK groups are exported. The player's key gets its line but
    // none of its own values.
    for (const std::string& group : registry.ListSubkeys(HKEY_LOCAL_MACHINE, playerPath)) {
        const std::u16string group16 = U16(group);
        if (!Same_Name(group16, u"Keys") && !Same_Name(group16, u"MOUSE") &&
            !Same_Name(group16, u"JOYSTICK"))
            continue;
        if (!exporter.Add_Key(playerPath + "\\" + group, fileKey + "\\" + group))
            return Status::Failure(exporter.failure.message + " Nothing was exported.");
    }
    // The file ends with an empty line.
    exporter.text += Crlf;
    bytes = exporter.Bytes();
    return Status::Success();
}

Status Export_Player(Mdl_TL& store, const std::string& name, const std::string& file,
                     Reg_Format format) {
    std::string bytes;
    if (Status s = Player_Reg_Text(store, name, format, bytes); !s) return s;
    std::error_code ec;
    const fs::path target = fs::absolute(file, ec);
    const fs::path folder = target.parent_path();
    if (!fs::is_directory(folder, ec))
        return Status::Failure("cannot export to " + file + ": the folder " + folder.string() +
                               " does not exist.");
    // Writing the export over the registry file itself would wreck the prefix.
    if (fs::equivalent(target, store.Reg().File_Path(), ec))
        return Status::Failure("cannot export to " + file +
                               ": that is the registry file in use; choose another file.");
    hive_file::Stamp written;
    if (Status s = hive_file::Replace(file, bytes, written); !s)
        return Status::Failure("cannot export to " + file + ": " + s.message);
    return Status::Success();
}

Status Parse_Player_File(std::string_view bytes, const std::string& fileName, Player_File& out) {
    // `out` is cleared before parsing and again on failure, so the caller never sees a half-filled
    // file.
    out = {};
    Parser parser(fileName, out);
    if (!parser.Run(bytes)) {
        out = {};
        return parser.failure;
    }
    return Status::Success();
}

Status Read_Player_File(const std::string& file, Player_File& out) {
    std::error_code ec;
    if (fs::is_directory(file, ec)) return Status::Failure(file + " is a folder, not a .reg file.");
    const std::uintmax_t size = fs::file_size(file, ec);
    // The size limit is checked only when file_size succeeded; a failure there is left to
    // hive_file::Read.
    if (!ec && size > Max_File_Bytes)
        return Status::Failure(file +
                               " is too large to be a player's .reg file; nothing was "
                               "imported.");
    std::string bytes;
    hive_file::Stamp stamp;
    if (Status s = hive_file::Read(file, bytes, stamp); !s)
        return Status::Failure("cannot read " + file + ": " + s.message);
    if (!stamp.exists) return Status::Failure("cannot read " + file + ": there is no such file.");
    return Parse_Player_File(bytes, file, out);
}

Status Import_Player(Mdl_TL& store, const Player_File& file, const std::string& newName,
                     bool overwrite) {
    // An empty newName keeps the player name found in the file.
    const std::string target = newName.empty() ? file.player : newName;
    if (Status s = Mdl_TL::Check_Player_Name(target); !s)
        return Status::Failure(s.message + " Nothing was imported.");
    Registry& registry = store.Reg();
    if (Status s = registry.Read_Status(); !s) return s;
    const bool exists = store.Player_Exists(target);
    if (exists && !overwrite)
        return Status::Failure("A player named \"" + target + "\" already exists in " +
                               registry.File_Path() + "; nothing was imported.");
    // The current player, taken from the "Default User" value under Config; empty when that value
    // is not there.
    const std::string current =
        registry.ReadStringValue(HKEY_LOCAL_MACHINE, store.Reg_Paths.Config, "Default User", "");
    const std::string player = store.Player_Path(target);

    Scope scope(registry);
    if (exists) {
        // The file's groups replace the player's whole, so no stale value survives in them.
        std::set<std::u16string> replaced;
        for (const Player_File_Key& key : file.keys) {
            const std::string group = key.subPath.substr(0, key.subPath.find('\\'));
            // Each top-level group is deleted once, matched by its folded name. Keys at the
            // player's own level give an empty group and delete nothing.
            if (!group.empty() && replaced.insert(text16::Fold(U16(group))).second)
                registry.DeleteKeyPath(HKEY_LOCAL_MACHINE, player + "\\" + group);
        }
    }
    // The player key is created even when the file only holds keys below it.
    registry.CreateKeyPath(HKEY_LOCAL_MACHINE, player);
    for (const Player_File_Key& key : file.keys) {
        const std::string path = key.subPath.empty() ? player : player + "\\" + key.subPath;
        registry.CreateKeyPath(HKEY_LOCAL_MACHINE, path);
        for (const auto& [name, value] : key.values) registry.Write_Value(path, name, value);
    }
    // The game reads the current player's controls from "Default User" only.
    const bool isCurrent = !current.empty() && Same_Name(U16(current), U16(target));
    // When the replaced player is the current one, and is not Default User itself, Activate_Player
    // runs again for it. A failure there returns before Commit.
    if (exists && isCurrent && !Same_Name(U16(target), U16(Default_Player))) {
        if (Status s = store.Activate_Player(current); !s) return s;
    }
    // Commit is the last step, so every write above goes through it.
    return scope.Commit();
}

// Reads and parses the file first, so a file that cannot be parsed writes nothing.
Status Import_Player(Mdl_TL& store, const std::string& file, const std::string& newName,
                     bool overwrite) {
    Player_File parsed;
    if (Status s = Read_Player_File(file, parsed); !s) return s;
    return Import_Player(store, parsed, newName, overwrite);
}

}  // namespace tl
