/*
 * Checks and shows UTF-8 text for the command line. Sequence_Length decides whether one
 * well-formed UTF-8 sequence starts at a byte, and Valid_Utf8 and Escaped walk the text with it.
 * Control_At finds C0 controls, DEL and the two-byte C1 controls; Escaped and Shown turn these
 * into \xHH. Shown quotes only when its rules call for it, and Hex spells bytes as digits.
 */
#include "app/text_out.h"

namespace tl::app {

namespace {

// The length of the well-formed UTF-8 sequence at `i`, or 0 when there is none.
std::size_t Sequence_Length(std::string_view s, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) return 1;
    std::size_t length;
    // The second byte's range narrows for some lead bytes: after E0 it must be at least A0, so E0
    // 9F BF, an overlong form, gives 0.
    unsigned char low = 0x80, high = 0xBF;  // bounds of the second byte
    // C0 and C1 are left out as leads because they could only start overlong two-byte forms.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // overlong
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;   // overlong
        if (lead == 0xF4) high = 0x8F;  // past U+10FFFF
    } else {
        return 0;
    }
    // A sequence cut short by the end of the text counts as malformed.
    if (i + length > s.size()) return 0;
    if (byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    return length;
}

// The control character at `i` (C0, DEL or C1), if there is one, and its length in bytes.
std::size_t Control_At(std::string_view s, std::size_t i, unsigned& code) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x20 || b == 0x7F) {
        code = b;
        return 1;
    }
    // C1 controls U+0080 to U+009F are encoded as C2 80 to C2 9F, so the second byte equals the
    // code point: C2 85 is reported as code 0x85 with length 2.
    if (b == 0xC2 && i + 1 < s.size()) {
        const auto next = static_cast<unsigned char>(s[i + 1]);
        if (next >= 0x80 && next <= 0x9F) {
            code = next;
            return 2;
        }
    }
    return 0;
}

void Append_Hex_Byte(std::string& out, unsigned value) {
    static constexpr char Digits[] = "0123456789abcdef";
    out += "\\x";
    out += Digits[(value >> 4) & 0xF];
    out += Digits[value & 0xF];
}

}  // namespace

bool Valid_Utf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t length = Sequence_Length(bytes, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

std::string Escaped(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        unsigned code = 0;
        // Controls are checked first, so a well-formed C1 sequence is escaped rather than copied;
        // a byte that starts no valid sequence is escaped alone, and the walk moves on one byte.
        if (const std::size_t control = Control_At(bytes, i, code)) {
            Append_Hex_Byte(out, code);
            i += control;
        } else if (const std::size_t length = Sequence_Length(bytes, i)) {
            out.append(bytes, i, length);
            i += length;
        } else {
            Append_Hex_Byte(out, static_cast<unsigned char>(bytes[i]));
            ++i;
        }
    }
    return out;
}

std::string Shown(std::string_view utf8, Item_Kind kind, bool quote) {
    if (!quote && utf8.size() >= 2 && utf8.front() == '"' && utf8.back() == '"') quote = true;
    if (!quote && kind == Item_Kind::Name && !utf8.empty() &&
        (utf8.front() == ' ' || utf8.back() == ' '))
        quote = true;
    unsigned code = 0;
    // Scans every byte index, so a C2 followed by a C1 byte anywhere triggers quoting; the scan
    // stops as soon as one rule already asks for quotes.
    for (std::size_t i = 0; !quote && i < utf8.size(); ++i)
        if (Control_At(utf8, i, code)) quote = true;
    if (!quote) return std::string(utf8);

    std::string out = "\"";
    for (std::size_t i = 0; i < utf8.size();) {
        if (const std::size_t control = Control_At(utf8, i, code)) {
            Append_Hex_Byte(out, code);
            i += control;
            continue;
        }
        // Bytes other than controls are copied one by one, unchecked as UTF-8; only '"' and '\'
        // get a backslash, so a"b followed by a tab is shown as "a\"b\x09".
        if (utf8[i] == '"' || utf8[i] == '\\') out += '\\';
        out += utf8[i++];
    }
    out += '"';
    return out;
}

// High nibble first, so the byte 0xAB gives "AB" or "ab"; empty input gives an empty string.
std::string Hex(std::string_view bytes, bool upper) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out += digits[b >> 4];
        out += digits[b & 0xF];
    }
    return out;
}

}  // namespace tl::app
