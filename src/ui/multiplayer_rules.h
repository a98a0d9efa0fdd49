#pragma once
// The rules behind the multiplayer dialog: its on/off texts and the start options.

#include <QString>

namespace tl::multiplayer {

// "End Game After N ..." rows: cleared only by exactly "N".
bool Yes_From_Text(const QString& text);
QString Yes_Text(bool ticked);

// "Start Options": character 2 is "X" for friendly fire, character 3 for cheats.
bool Friendly_Fire(const QString& startOptions);
bool Cheats_Allowed(const QString& startOptions);
// The value written: a space, the two flags, and the last four characters of the value as it
// was loaded (all of it when shorter).
QString Start_Options(bool friendlyFire, bool cheats, const QString& loaded);

}  // namespace tl::multiplayer
