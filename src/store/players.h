#pragma once
// The players' own names and limits. Activate_Player, Create_Player, Delete_Player and the
// name checks are Mdl_TL's (catalogue.h), defined in players.cpp.

#include <cstddef>

namespace tl {

// The player whose controls the game reads; it always exists and cannot be deleted.
inline constexpr const char* Default_Player = "Default User";

// Windows lists subkey names of up to 254 characters; a longer player could never be listed.
inline constexpr std::size_t Max_Player_Name = 254;

}  // namespace tl
