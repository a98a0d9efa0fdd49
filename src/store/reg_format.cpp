/*
 * Converts between UTF-16 units and Windows-1252 bytes for REGEDIT4 files, and tells which
 * registry value types hold text.
 */
#include "store/reg_format.h"

#include "store/value.h"

namespace tl::reg_format {

namespace {

// Windows-1252 from 0x80 to 0x9F; the bytes Windows leaves undefined map to the same code.
constexpr char16_t Cp1252_High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

std::optional<char> To_Cp1252(char16_t unit) {
    // Below 0x80 and from 0xA0 to 0xFF a unit equals its byte; any other unit is found by a linear
    // search of the 32-entry table, or none.
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) return static_cast<char>(unit);
    for (int i = 0; i < 32; ++i)
        if (Cp1252_High[i] == unit) return static_cast<char>(0x80 + i);
    return std::nullopt;
}

char16_t From_Cp1252(unsigned char byte) {
    // Only bytes 0x80 to 0x9F go through the table.
    return byte >= 0x80 && byte < 0xA0 ? Cp1252_High[byte - 0x80] : byte;
}

bool Is_Text_Type(std::uint32_t type) {
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

}  // namespace tl::reg_format
