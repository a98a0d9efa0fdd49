#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tl::text16 {

// UTF-8 to UTF-16; an invalid byte becomes U+FFFD.
std::u16string From_Utf8(std::string_view utf8);
// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string To_Utf8(std::u16string_view utf16);

// Decodes the UTF-8 sequence at s[i] into `cp`; returns its length, or 0 when the bytes there
// are not UTF-8 (a stray byte, an overlong form, a surrogate, beyond U+10FFFF, cut short).
std::size_t Decode_Utf8(std::string_view s, std::size_t i, char32_t& cp);

// UTF-16 units as little-endian bytes, the form of the registry's string data and of a
// Version 5.00 .reg file; `terminate` adds the NUL unit that ends registry strings.
std::string To_Le_Bytes(std::u16string_view units, bool terminate = false);
// Little-endian bytes as UTF-16 units; an odd last byte is dropped.
std::u16string From_Le_Bytes(std::string_view bytes);

// Wine compares names one UTF-16 unit at a time after lowering each unit.
char16_t Fold_Wide(char16_t unit);
inline char16_t Fold(char16_t unit) {
    if (unit < 0x80) return (unit >= 'A' && unit <= 'Z') ? unit + ('a' - 'A') : unit;
    return Fold_Wide(unit);
}
std::u16string Fold(std::u16string_view name);
// Wine's name order: by lowered unit, a prefix before the longer name.
int Compare_Names(std::u16string_view a, std::u16string_view b);
inline bool Same_Name(std::u16string_view a, std::u16string_view b) {
    return Compare_Names(a, b) == 0;
}

// Appends `units` escaped the way Wine writes names and strings: \x for units above 0x7F
// (four digits before a hex digit), C or octal escapes below 0x20, a backslash before `\` and
// both delimiters. One final NUL is dropped, as Wine 8 does.
void Append_Escaped(std::string& out, std::u16string_view units, char delimA, char delimB);

// Reads an escaped string starting at `pos` up to the first unescaped `delim`, decoding raw
// bytes above 0x7F as UTF-8. On success `pos` is just past the delimiter. None when the
// delimiter never comes.
std::optional<std::u16string> Parse_Escaped(std::string_view line, std::size_t& pos, char delim);
// The same into a buffer the caller reuses; returns false when the delimiter never comes.
bool Parse_Escaped_Into(std::string_view line, std::size_t& pos, char delim, std::u16string& out);

}  // namespace tl::text16
