#pragma once

#include <string>
#include <vector>

namespace tl {

// The folders a libraryfolders.vdf text names as Steam libraries: every "path" value, and, in
// the older layout, the numbered entries directly under the root ("1" "/mnt/games/Lib").
// A broken file gives what could be read before the break.
std::vector<std::string> Vdf_Library_Paths(const std::string& vdfText);

// The other libraries a Steam installation lists, from its steamapps/libraryfolders.vdf and
// config/libraryfolders.vdf, in that order (the installation's own library is not included).
std::vector<std::string> Listed_Steam_Libraries(const std::string& steamRoot);

}  // namespace tl
