#pragma once

#include <cstdint>
#include <string>

namespace tl {

// Registry value types, as Windows numbers them.
enum : std::uint32_t {
    REG_NONE = 0,
    REG_SZ = 1,
    REG_EXPAND_SZ = 2,
    REG_BINARY = 3,
    REG_DWORD = 4,
    REG_MULTI_SZ = 7,
};

// A value as the registry holds it: its type and its raw data (UTF-16LE for string types).
struct Reg_Value {
    std::uint32_t type = REG_NONE;
    std::string data;
    bool operator==(const Reg_Value&) const = default;
};

// Whether a registry file belongs to a 32-bit or a 64-bit prefix (its #arch line).
enum class File_Arch { Win32, Win64 };

}  // namespace tl
