#pragma once
// How the command line shows names and texts: on a terminal one item is one line and no name
// can drive the terminal; for scripts the exact bytes.

#include <string>
#include <string_view>

namespace tl::app {

// Well-formed UTF-8: no stray or missing continuation bytes, overlong forms, surrogates or
// code points past U+10FFFF.
bool Valid_Utf8(std::string_view bytes);

// For a message on one line: control characters and bytes that are not UTF-8 as \xHH.
std::string Escaped(std::string_view bytes);

// What an item is, for the rule of when it is quoted.
enum class Item_Kind {
    Name,  // a player, key or value name: also quoted when it starts or ends with a space
    Text,  // a value's text
};

// The item as plain output shows it: as it is, unless it holds a control character (U+0000 to
// U+001F, U+007F to U+009F) or starts and ends with '"'; a name also when it starts or ends
// with a space, and any item when `quote` asks for it. Then it is shown in double quotes, with
// \" for '"', \\ for '\' and \xHH for the control character U+00HH.
std::string Shown(std::string_view utf8, Item_Kind kind, bool quote = false);

// Bytes as hexadecimal digits, two a byte, no separators.
std::string Hex(std::string_view bytes, bool upper);

}  // namespace tl::app
