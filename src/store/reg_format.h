#pragma once
// What reading and writing .reg files share.

#include <cstdint>
#include <optional>
#include <string_view>

namespace tl {

// The two .reg formats regedit reads: "Windows Registry Editor Version 5.00" (UTF-16LE with a
// byte-order mark) and REGEDIT4 (Windows-1252). Both are written with CRLF line ends.
enum class Reg_Format { Version5, Regedit4 };

namespace reg_format {

inline constexpr std::u16string_view Header_5 = u"Windows Registry Editor Version 5.00";
inline constexpr std::u16string_view Header_4 = u"REGEDIT4";

// Windows-1252, the code page of REGEDIT4 files: the byte of a UTF-16 unit, none when the code
// page lacks it; and the unit of a byte.
std::optional<char> To_Cp1252(char16_t unit);
char16_t From_Cp1252(unsigned char byte);

// The value types whose data is text: a REGEDIT4 file holds their hex data as Windows-1252.
bool Is_Text_Type(std::uint32_t type);

}  // namespace reg_format

}  // namespace tl
