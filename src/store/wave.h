#pragma once

#include <string>

namespace tl {

// Starts playing a wave file and returns at once; a sound still playing stops first. A file
// that cannot be played (missing, not a regular file, not a wave file, a sample format the
// decoder does not know) plays nothing, no default sound either. Needs the application's event
// loop: called without a QCoreApplication, or from another thread, it plays nothing. Without a
// sound device it returns just the same and nothing is heard.
void Play_Wave(const std::string& file);

// Stops the sound that Play_Wave started, if any.
void Stop_Wave();

// Whether Play_Wave would start the file: a regular file whose RIFF/WAVE header names a sample
// format the decoder knows. Reads the header only and never blocks on a pipe or device.
bool Is_Playable_Wave(const std::string& file);

// What the last Play_Wave call did, for tests and diagnostics.
enum class Wave_Result { Nothing_Yet, Started, Not_Playable, No_Event_Loop };
Wave_Result Last_Wave_Result();

}  // namespace tl
