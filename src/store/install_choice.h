#pragma once
// The game install the player chose, remembered in the program's own settings file so that
// the next start uses it, whatever Wine touched meanwhile.

#include <optional>
#include <string>

#include "store/installs.h"
#include "store/status.h"

namespace tl {

// $XDG_CONFIG_HOME/tlconfig/tlconfig.conf (else ~/.config/tlconfig/tlconfig.conf).
std::string Settings_File();

// What the settings file says. `install` has the folder and where it came from as they were
// when chosen; nothing of the prefix itself is checked here.
struct Remembered_Install {
    std::optional<Install> install;
    std::string problem;  // the settings file exists but cannot be read
};
Remembered_Install Read_Remembered_Install();

// Remembers the install (its folder, source and names). Refuses, writing nothing, a folder that
// is not a Wine prefix. The failure says which file could not be written and why.
Status Remember_Install(const Install& install);

// Forgets the choice: the next start finds the install by itself again.
Status Forget_Install();

}  // namespace tl
