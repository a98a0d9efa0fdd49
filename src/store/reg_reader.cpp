/*
 * Reads one player's .reg file into a Player_File, checking it line by line, so that a bad file
 * yields a failure naming the line and leaves the output empty. Read_Player_File checks the file's
 * size and existence, then hands the bytes to Parse_Player_File, which runs a Parser. Decode picks
 * the encoding from a byte-order mark or the header, Split cuts the text into lines and Header
 * sets the format. Each later line is then a key, a value or a comment. Key_Line appends a key and
 * points `key` at it, and Value_Line adds to that key, so a value before any key fails; Hex_Bytes
 * may move `index` over continued lines.
 */
#include "store/reg_reader.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>

#include "store/catalogue.h"
#include "store/hive_file.h"
#include "store/text16.h"

namespace tl {

namespace {

namespace fs = std::filesystem;

// A player's file is a few kilobytes; anything this big was picked by mistake.
constexpr std::uintmax_t Max_File_Bytes = 32u << 20;

// Shaped as UTF-8: every lead byte followed by its continuation bytes. A malformed sequence
// inside (an overlong form, a surrogate) still reads as UTF-8, as U+FFFD.
bool Valid_Utf8(std::string_view bytes) {
    // A lead byte from 0xC2 to 0xDF takes one continuation byte, 0xE0 to 0xEF two, and 0xF0 to
    // 0xF4 three; 0x80 to 0xC1 and 0xF5 up refuse the whole text. Example: C3 A9 passes, but a
    // lone C3 at the end fails.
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
        // With k at the last index and more 1, k + more equals the size: the continuation would
        // lie past the end, so the text counts as cut inside a character.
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
    // A ';' starts a comment only after blanks here; callers pass the position just past what they
    // have already read.
    pos = Skip_Blanks(line, pos);
    return pos == line.size() || line[pos] == u';';
}

// -1 marks a unit that is not a hex digit; callers stop their digit loops on it.
int Hex_Digit(char16_t u) {
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (u >= u'a' && u <= u'f') return u - u'a' + 10;
    if (u >= u'A' && u <= u'F') return u - u'A' + 10;
    return -1;
}

// Compares each unit of the line, after text16::Fold, with the unit of `word` as given, so `word`
// must already be in folded form; false when fewer than word.size() units remain after `pos`.
bool Starts_Folded(std::u16string_view line, std::size_t pos, std::u16string_view word) {
    if (line.size() - pos < word.size()) return false;
    for (std::size_t k = 0; k < word.size(); ++k)
        if (text16::Fold(line[pos + k]) != word[k]) return false;
    return true;
}

// Holds the state of one parse: the decoded lines, the line in hand, the player seen first and the
// key that values go to. `out` is written as lines are read; Parse_Player_File clears it when Run
// fails.
struct Parser {
    Parser(const std::string& name, Player_File& file) : fileName(name), out(file) {}

    const std::string& fileName;
    Player_File& out;
    bool wide = false;  // UTF-16 text: hex string data is UTF-16 too, else Windows-1252
    std::vector<std::u16string> lines;
    std::size_t index = 0;  // the line being read, from 0
    // The player's name folded, so later keys match it case-insensitively; empty until the first
    // key, which works because Key_Line refuses an empty player part.
    std::u16string playerFolded;
    std::size_t playerLine = 0;
    // Points at the last element of out.keys; taken again after each push_back, since a push can
    // move the elements.
    Player_File_Key* key = nullptr;
    // Set by Fail; Parse_Player_File reads it only when Run returns false.
    Status failure;

    // Always returns false, so callers can return its result directly.
    bool Fail(std::string why) {
        failure = Status::Failure(fileName + ": " + std::move(why) + " Nothing was imported.");
        return false;
    }
    bool Fail_Line(const std::string& why) {
        // `index` counts from 0, while the message counts from 1.
        return Fail("line " + std::to_string(index + 1) + " " + why + ".");
    }

    // Splits at CRLF, LF or CR; says whether the last line had its line break.
    bool Split(std::u16string_view text) {
        std::u16string line;
        bool ended = true;
        for (std::size_t k = 0; k < text.size(); ++k) {
            const char16_t u = text[k];
            if (u == u'\r' || u == u'\n') {
                // CR followed by LF counts as one break; a lone CR or LF is a break of its own, so
                // CR, CR, LF gives an empty line between.
                if (u == u'\r' && k + 1 < text.size() && text[k + 1] == u'\n') ++k;
                lines.push_back(std::move(line));
                line.clear();
                ended = true;
            } else {
                line += u;
                ended = false;
            }
        }
        // Text after the last break becomes a line and makes the result false; an empty text gives
        // no lines and true.
        if (!ended) lines.push_back(std::move(line));
        return ended;
    }

    bool Decode(std::string_view bytes, std::u16string& text) {
        // FF FE is the UTF-16LE byte-order mark; only then is `wide` set, so the hex text data of
        // a UTF-8 file is still read as Windows-1252.
        if (Starts_With(bytes, "\xFF\xFE")) {
            if (bytes.size() % 2 != 0)
                return Fail("the file ends in the middle of a character; it looks cut short.");
            wide = true;
            text = text16::From_Le_Bytes(bytes.substr(2));
            return true;
        }
        if (Starts_With(bytes, "\xEF\xBB\xBF")) {
            text = text16::From_Utf8(bytes.substr(3));
            return true;
        }
        // Without a byte-order mark the header tells: REGEDIT4 is Windows-1252; a Version 5.00
        // header here means an editor re-saved the file, most likely as UTF-8.
        if (Starts_With(bytes, "Windows Registry Editor Version 5.00") && Valid_Utf8(bytes)) {
            text = text16::From_Utf8(bytes);
            return true;
        }
        // Any other bytes, including a Version 5.00 header not shaped as UTF-8, are read one byte
        // per unit as Windows-1252, which cannot fail; Header then decides whether the text is a
        // .reg file.
        text.reserve(bytes.size());
        for (char c : bytes) text += reg_format::From_Cp1252(static_cast<unsigned char>(c));
        return true;
    }

    bool Header() {
        std::u16string_view first = lines.empty() ? std::u16string_view() : lines[0];
        while (!first.empty() && Blank(first.back())) first.remove_suffix(1);
        if (first == reg_format::Header_5) {
            out.format = Reg_Format::Version5;
        } else if (first == reg_format::Header_4) {
            out.format = Reg_Format::Regedit4;
        } else {
            return Fail(
                "this is not a .reg file: its first line is neither \"Windows Registry Editor "
                "Version 5.00\" nor \"REGEDIT4\".");
        }
        return true;
    }

    bool Key_Line(std::u16string_view line, std::size_t pos) {
        // Steps over the '['; a '-' right after it is the form that deletes a key.
        ++pos;
        if (pos < line.size() && line[pos] == u'-')
            return Fail_Line("deletes a key; TLConfig imports no deletions");
        // The last ']' closes the path, so the path itself may hold ']'.
        const std::size_t close = line.rfind(u']');
        if (close == std::u16string_view::npos || close < pos)
            return Fail_Line("starts a key but has no closing \"]\"");
        if (!Line_Ends(line, close + 1)) return Fail_Line("has text after the key's \"]\"");
        const std::u16string_view path = line.substr(pos, close - pos);

        // Splits at every backslash and keeps empty parts; those after the Users part are refused
        // below.
        std::vector<std::u16string_view> parts;
        for (std::size_t start = 0;;) {
            const std::size_t end = path.find(u'\\', start);
            parts.push_back(path.substr(start, end - start));
            if (end == std::u16string_view::npos) break;
            start = end + 1;
        }
        // HKEY_LOCAL_MACHINE\SOFTWARE[\Wow6432Node[\Wow6432Node]]\Brightmoor
        // ...\Tolvane\Users\<player>: a 64-bit regedit's export says Wow6432Node once; a 32-bit
        // regedit on a 64-bit system redirects that a second time, and both mean the key the 32-bit
        // game reads.
        static const std::vector<std::u16string> game = {u"Brightmoor Entertainment Company",
                                                         u"Tolvane", u"Users"};
        // Trace: HKLM\SOFTWARE\Wow6432Node\Brightmoor Entertainment
        // Company\Tolvane\Users\P1\Keys\Attack gives k 3 after the Wow6432Node step and 6 after
        // the game's names, so parts[6] is the player and the subkey is Keys\Attack.
        bool inside = parts.size() > 1 &&
                      (text16::Same_Name(parts[0], u"HKEY_LOCAL_MACHINE") ||
                       text16::Same_Name(parts[0], u"HKLM")) &&
                      text16::Same_Name(parts[1], u"SOFTWARE");
        std::size_t k = 2;
        // At most two Wow6432Node parts are skipped, each only where it directly follows SOFTWARE
        // or the first one.
        for (int twice = 0; twice < 2; ++twice)
            if (inside && k < parts.size() && text16::Same_Name(parts[k], u"Wow6432Node")) ++k;
        for (const auto& name : game) {
            if (!inside) break;
            inside = k < parts.size() && text16::Same_Name(parts[k], name);
            ++k;
        }
        // A key that ends at Users names no player and is refused as outside.
        inside = inside && k < parts.size();
        if (!inside)
            return Fail("it reaches outside the game's players: line " + std::to_string(index + 1) +
                        " names the key [" + text16::To_Utf8(path) +
                        "], and only keys below HKEY_LOCAL_MACHINE\\" + Game_Key +
                        "\\Users\\<player> are imported.");
        for (std::size_t p = k; p < parts.size(); ++p)
            if (parts[p].empty()) return Fail_Line("names a key with an empty part");

        const std::u16string player(parts[k]);
        const std::u16string folded = text16::Fold(player);
        // The first key fixes the player as it is spelled there; later keys must match only after
        // folding, so names differing in case count as one player.
        if (playerFolded.empty()) {
            playerFolded = folded;
            playerLine = index + 1;
            out.player = text16::To_Utf8(player);
        } else if (folded != playerFolded) {
            return Fail("it holds more than one player (\"" + out.player + "\" on line " +
                        std::to_string(playerLine) + ", \"" + text16::To_Utf8(player) +
                        "\" on line " + std::to_string(index + 1) +
                        "); import one player at a time.");
        }
        // The parts after the player, joined again with backslashes; empty for the player's own
        // key.
        std::u16string sub;
        for (std::size_t p = k + 1; p < parts.size(); ++p) {
            if (!sub.empty()) sub += u'\\';
            sub += parts[p];
        }
        // A key named twice gets two entries, in file order.
        out.keys.push_back({text16::To_Utf8(sub), {}});
        key = &out.keys.back();
        return true;
    }

    // A quoted text from just after its opening quote; `pos` ends past the closing quote.
    std::optional<std::u16string> Quoted(std::u16string_view line, std::size_t& pos) {
        // A backslash keeps the unit after it, so an escaped quote or backslash yields that
        // character, while n and r yield line breaks; a backslash at the end of the line, or no
        // closing quote, gives none.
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
        // Each pass skips blanks, then reads a continuation, one byte or the end; a ';' ends the
        // data just as the end of the line does.
        for (;;) {
            pos = Skip_Blanks(line, pos);
            if (pos == line.size() || line[pos] == u';') return true;
            if (line[pos] == u'\\') {
                if (!Line_Ends(line, pos + 1))
                    return Fail_Line("has text after the \"\\\" that continues hex data");
                // Blank lines and comments may sit between the continued lines, as regedit
                // allows.
                do {
                    // Moves `index` itself, so Run resumes after the last continued line and each
                    // failure names the line it is on.
                    if (++index >= lines.size())
                        return Fail(
                            "the file ends inside the hex data of a value; it looks "
                            "cut short.");
                    line = lines[index];
                    pos = Skip_Blanks(line, 0);
                } while (pos == line.size() || line[pos] == u';');
                continue;
            }
            // Example: "0a, ff" gives bytes 0a and ff; "100" fails on its third digit, and a lone
            // "," fails for having no digits.
            int value = 0, digits = 0;
            while (pos < line.size() && Hex_Digit(line[pos]) >= 0) {
                value = value * 16 + Hex_Digit(line[pos++]);
                if (++digits > 2) return Fail_Line("has a hex byte above ff");
            }
            if (digits == 0) return Fail_Line("has hex data that is not a list of bytes");
            bytes.push_back(static_cast<char>(value));
            pos = Skip_Blanks(line, pos);
            // After a byte comes a comma, the line's end, a comment or the continuing backslash,
            // which the next pass handles; a trailing comma before the end is accepted.
            if (pos < line.size() && line[pos] == u',') {
                ++pos;
            } else if (!Line_Ends(line, pos) && line[pos] != u'\\') {
                return Fail_Line("has hex data that is not a list of bytes");
            }
        }
    }

    bool Value_Line(std::u16string_view line, std::size_t pos) {
        // `key` stays null until Key_Line has accepted a key.
        if (!key) return Fail_Line("holds a value before any key");
        std::u16string name;
        // Run calls this only when line[pos] is '@' or '"'; '@' names the default value, stored as
        // the empty name, just as a quoted empty name is.
        if (line[pos] == u'@') {
            ++pos;
        } else {
            ++pos;
            auto quoted = Quoted(line, pos);
            if (!quoted) return Fail_Line("has a value name without its closing quote");
            name = std::move(*quoted);
        }
        const std::string name8 = text16::To_Utf8(name);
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
            // A quoted text becomes REG_SZ in either format, its data the UTF-16LE bytes from
            // text16::To_Le_Bytes with true as the second argument.
            value.type = REG_SZ;
            value.data = text16::To_Le_Bytes(*text, true);
        } else if (Starts_Folded(line, pos, u"dword:")) {
            pos = Skip_Blanks(line, pos + 6);
            std::uint32_t number = 0;
            int digits = 0;
            while (pos < line.size() && Hex_Digit(line[pos]) >= 0) {
                // More than 8 digits is refused below, so the bits shifted out never reach a
                // stored value. Example: dword:0000001f gives bytes 1f 00 00 00, least significant
                // first.
                number = number << 4 | static_cast<std::uint32_t>(Hex_Digit(line[pos++]));
                ++digits;
            }
            if (digits == 0 || digits > 8 || !Line_Ends(line, pos))
                return Fail_Line("has " + what + " with a dword that is not 1 to 8 hex digits");
            value.type = REG_DWORD;
            for (int k = 0; k < 4; ++k) value.data.push_back(static_cast<char>(number >> (8 * k)));
        } else if (Starts_Folded(line, pos, u"hex")) {
            pos += 3;
            // Plain hex gives REG_BINARY; hex(N) takes N, read in hex, as the type, so hex(7)
            // gives type 7.
            value.type = REG_BINARY;
            if (pos < line.size() && line[pos] == u'(') {
                std::uint64_t type = 0;
                int digits = 0;
                // Reads at most 9 digits into 64 bits, enough to catch any type above 0xFFFFFFFF;
                // a tenth digit stops the loop and then fails the ')' check.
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
            // Without the UTF-16 mark, the bytes of the text types are Windows-1252 and are
            // widened unit by unit to UTF-16LE; in a UTF-16 file they are kept as read.
            if (!wide && reg_format::Is_Text_Type(value.type)) {
                std::u16string units;
                for (char c : bytes)
                    units += reg_format::From_Cp1252(static_cast<unsigned char>(c));
                bytes = text16::To_Le_Bytes(units);
            }
            value.data = std::move(bytes);
        } else {
            return Fail_Line("has " + what + " with data that TLConfig cannot read");
        }
        // Values keep file order, and a name given twice is kept twice.
        key->values.emplace_back(name8, std::move(value));
        return true;
    }

    bool Run(std::string_view bytes) {
        std::u16string text;
        if (!Decode(bytes, text)) return false;
        // Split runs before Header so that Header can look at the first line.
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
        // A value cannot be stored without a key, so no keys means the file held only comments and
        // blank lines.
        if (out.keys.empty())
            return Fail("it holds no player: there is no key below HKEY_LOCAL_MACHINE\\" +
                        std::string(Game_Key) + "\\Users.");
        return true;
    }
};

}  // namespace

Status Parse_Player_File(std::string_view bytes, const std::string& fileName, Player_File& out) {
    // Cleared first and again on failure, so `out` holds either a whole player or nothing.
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
    // A size that cannot be read leaves ec set and skips the limit; Max_File_Bytes is 32 << 20,
    // which is 33,554,432 bytes.
    if (fs::is_directory(file, ec)) return Status::Failure(file + " is a folder, not a .reg file.");
    const std::uintmax_t size = fs::file_size(file, ec);
    if (!ec && size > Max_File_Bytes)
        return Status::Failure(file +
                               " is too large to be a player's .reg file; nothing was "
                               "imported.");
    std::string bytes;
    hive_file::Stamp stamp;
    // A Read that succeeds may still report the file as absent through stamp.exists; that case
    // gets its own message.
    if (Status s = hive_file::Read(file, bytes, stamp); !s)
        return Status::Failure("cannot read " + file + ": " + s.message);
    if (!stamp.exists) return Status::Failure("cannot read " + file + ": there is no such file.");
    return Parse_Player_File(bytes, file, out);
}

}  // namespace tl
