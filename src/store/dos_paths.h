#pragma once

#include <optional>
#include <string>

namespace tl {

// Maps a Windows path ("C:\Games\Tolvane\") to a Linux path through the prefix's dosdevices,
// matching each component without regard to case as Wine does. Without a prefix the text is
// taken as a Linux path. Components that do not exist are kept as written.
// With a prefix: the drive's dosdevices link is followed once (c: -> <prefix>/drive_c); a
// prefix without a dosdevices folder gets Wine's defaults (c: = drive_c, z: = /). "." and ".."
// are resolved as Windows does before the lookup. A path without a drive letter ("\Games",
// "Games", "/home/a") is taken on drive C:, where the game runs, as Wine would take it. UNC
// paths (\\server\share\x, \\?\UNC\...) go through <prefix>/dosdevices/unc/server/share
// as in Wine; \\?\ and \\.\ in front of a drive path are dropped. A trailing separator is
// kept as a trailing slash. 8.3 short names (PROGRA~1) are not resolved.
std::string Map_Windows_Path(const std::optional<std::string>& prefixDir,
                             const std::string& windowsPath);

}  // namespace tl
