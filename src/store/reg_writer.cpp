/*
 * Builds a .reg file in memory as UTF-16 text and encodes it only when Bytes is called. The
 * constructor writes the header line, Add_Key_Line appends a bracketed key line, and Add_Key
 * writes a Registry key's line, then its values, then each subkey in turn, stopping at the first
 * refusal. Add_Value picks the quoted string form, the dword form or a hex form from the value's
 * type and data. In the REGEDIT4 format it refuses names and text that have no Windows-1252 byte.
 */
#include "store/reg_writer.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "store/text16.h"

namespace tl {

namespace {

using reg_format::To_Cp1252;

constexpr std::u16string_view Crlf = u"\r\n";
// regedit breaks hex data once a line reaches this many characters.
constexpr std::size_t Hex_Wrap = 77;

// True only when every UTF-16 unit has a Windows-1252 byte; empty text fits.
bool Fits_Cp1252(std::u16string_view text) {
    return std::all_of(text.begin(), text.end(), [](char16_t u) { return To_Cp1252(u); });
}

// regedit escapes only these four in names and string data.
void Append_Quoted(std::u16string& out, std::u16string_view text) {
    out += u'"';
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
    // Data under two bytes or of odd length cannot be a NUL-ended UTF-16 string. Such data, or
    // data with an inner NUL such as 61 00 00 00 62 00 00 00, is written in hex form instead.
    if (data.size() < 2 || data.size() % 2 != 0) return false;
    const std::u16string units = text16::From_Le_Bytes(data);
    return units.back() == 0 && units.find(u'\0') == units.size() - 1;
}

// Writes two lowercase digits, high nibble first, so 0x3c gives "3c".
void Append_Hex_Byte(std::u16string& out, unsigned char byte) {
    static constexpr char16_t digits[] = u"0123456789abcdef";
    out += digits[byte >> 4];
    out += digits[byte & 0xF];
}

}  // namespace

Reg_Writer::Reg_Writer(Reg_Format format) : format_(format) {
    // The header ends in one CRLF, and each key line starts with another, which leaves the blank
    // line before the first key.
    text_ = format == Reg_Format::Version5 ? reg_format::Header_5 : reg_format::Header_4;
    text_ += Crlf;
}

Status Reg_Writer::Add_Value(const std::string& fileKey, const std::string& name,
                             const Reg_Value& value) {
    const std::u16string name16 = text16::From_Utf8(name);
    const bool ansi = format_ == Reg_Format::Regedit4;
    const std::string where = "the value \"" + name + "\" of " + fileKey;
    const std::string notAnsi =
        " holds characters that a REGEDIT4 file cannot hold; export "
        "in the default format instead.";
    if (ansi && !Fits_Cp1252(name16)) return Status::Failure("The name of " + where + notAnsi);

    // nameLength is the width of the name and '=' on this line, so hex wrapping measures from the
    // true start of the line.
    const std::size_t lineStart = text_.size();
    if (name16.empty()) {
        text_ += u'@';
    } else {
        Append_Quoted(text_, name16);
    }
    text_ += u'=';
    const std::size_t nameLength = text_.size() - lineStart;

    if (value.type == REG_SZ && Plain_String(value.data)) {
        std::u16string units = text16::From_Le_Bytes(value.data);
        // Drops the final NUL, which the quoted form implies.
        units.pop_back();
        if (ansi && !Fits_Cp1252(units)) return Status::Failure("The text of " + where + notAnsi);
        Append_Quoted(text_, units);
        text_ += Crlf;
        return Status::Success();
    }
    // dword data is stored little-endian and printed as eight digits, most significant first, so
    // bytes 78 56 34 12 give dword:12345678. Other sizes fall through to hex(4).
    if (value.type == REG_DWORD && value.data.size() == 4) {
        text_ += u"dword:";
        for (int k = 3; k >= 0; --k)
            Append_Hex_Byte(text_, static_cast<unsigned char>(value.data[k]));
        text_ += Crlf;
        return Status::Success();
    }

    // A REGEDIT4 file carries text types as one Windows-1252 byte a character.
    std::string bytes = value.data;
    if (ansi && reg_format::Is_Text_Type(value.type)) {
        // Text data in REGEDIT4 is re-encoded unit by unit. An odd byte count cannot be split into
        // units, so it is refused.
        if (bytes.size() % 2 != 0) return Status::Failure("The data of " + where + notAnsi);
        bytes.clear();
        for (char16_t u : text16::From_Le_Bytes(value.data)) {
            const auto byte = To_Cp1252(u);
            if (!byte) return Status::Failure("The text of " + where + notAnsi);
            bytes.push_back(*byte);
        }
    }
    std::u16string prefix = u"hex:";
    // Only REG_BINARY uses bare "hex:". Other types carry their number in lowercase hex, so type 7
    // gives "hex(7):" and a REG_SZ that failed Plain_String gives "hex(1):".
    if (value.type != REG_BINARY) {
        char type[16];
        std::snprintf(type, sizeof type, "hex(%x):", static_cast<unsigned>(value.type));
        prefix = text16::From_Utf8(type);
    }
    text_ += prefix;
    std::size_t column = nameLength + prefix.size();
    // Each byte after the first adds three columns ("xx,"). Once the line reaches Hex_Wrap, it
    // ends in a backslash and continues after two spaces at column 2. The last byte skips the
    // comma and the wrap check, so no line ends in a dangling backslash. Empty data leaves the
    // prefix alone.
    for (std::size_t k = 0; k < bytes.size(); ++k) {
        Append_Hex_Byte(text_, static_cast<unsigned char>(bytes[k]));
        if (k + 1 == bytes.size()) break;
        text_ += u',';
        column += 3;
        if (column >= Hex_Wrap) {
            text_ += u"\\\r\n  ";
            column = 2;
        }
    }
    text_ += Crlf;
    return Status::Success();
}

Status Reg_Writer::Add_Key(Registry& registry, const std::string& registryPath,
                           const std::string& fileKey) {
    // The key line goes first; a refused key name stops before any of its values.
    if (Status s = Add_Key_Line(fileKey); !s) return s;
    for (const std::string& name : registry.List_Value_Names(registryPath)) {
        const auto value = registry.Read_Value(registryPath, name);
        // A value that is listed but cannot be read is skipped rather than failing the export.
        if (!value) continue;
        if (Status s = Add_Value(fileKey, name, *value); !s) return s;
    }
    // The registry path and the file key gain the same subkey name, so the file mirrors the tree
    // below `registryPath`.
    for (const std::string& sub : registry.ListSubkeys(HKEY_LOCAL_MACHINE, registryPath))
        if (Status s = Add_Key(registry, registryPath + "\\" + sub, fileKey + "\\" + sub); !s)
            return s;
    return Status::Success();
}

Status Reg_Writer::Add_Key_Line(const std::string& fileKey) {
    const std::u16string key16 = text16::From_Utf8(fileKey);
    // A key line must fit on one line between brackets, so any CR or LF in the name is refused.
    if (key16.find_first_of(u"\r\n") != std::u16string::npos)
        return Status::Failure("The key " + fileKey +
                               " has a line break in its name, which a .reg file "
                               "cannot hold.");
    if (format_ == Reg_Format::Regedit4 && !Fits_Cp1252(key16))
        return Status::Failure("The name of the key " + fileKey +
                               " holds characters that a REGEDIT4 file cannot hold; export in "
                               "the default format instead.");
    text_ += Crlf;
    text_ += u'[';
    text_ += key16;
    text_ += u']';
    text_ += Crlf;
    return Status::Success();
}

std::string Reg_Writer::Bytes() const {
    // regedit ends the file with a blank line.
    std::u16string text = text_;
    text += Crlf;
    std::string bytes;
    if (format_ == Reg_Format::Version5) {
        bytes = "\xFF\xFE";
        bytes += text16::To_Le_Bytes(text);
    } else {
        bytes.reserve(text.size());
        // Text admitted by Add_Key_Line and Add_Value was already checked for Windows-1252, so '?'
        // only stands in for anything unchecked.
        for (char16_t u : text) bytes.push_back(To_Cp1252(u).value_or('?'));
    }
    return bytes;
}

}  // namespace tl
