#pragma once

#include <string>

namespace tl {

// Starts playing a wave file and returns at once. A file that cannot be played plays nothing.
void Play_Wave(const std::string& file);

}  // namespace tl
