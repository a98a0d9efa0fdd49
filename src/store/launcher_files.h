#pragma once
// Small readers for the settings files in which launchers name a game's Wine prefix: Lutris'
// and Bottles' YAML, Heroic's JSON, PlayOnLinux's shortcuts. Each reads only what finding the
// game needs, and nothing it reads can make it fail: a broken file gives what could be read.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tl {

// A launcher's settings file read whole, or why not.
struct Small_File {
    bool exists = false;
    std::string text;
    std::string error;  // empty when it was read; "permission denied", "larger than 1 MiB"...
};

// Reads a regular file of at most `limit` bytes. A missing file is not an error.
Small_File Read_Launcher_File(const std::string& path, std::size_t limit = 1 << 20);

// The plain mappings of a YAML text, two levels deep: "name" for a top-level key, and
// "game.prefix" for a key one level under a top-level one. Scalars may be plain or quoted; lists,
// flow collections, anchors and block texts are passed over. The first of repeated keys wins.
std::map<std::string, std::string> Read_Yaml_Fields(std::string_view text);

// "~" or "~/x" with the home folder put in, as Lutris and Heroic do (only a leading "~").
std::string Expand_Home(const std::string& path, const std::string& home);

// What Heroic's GamesConfig/<appName>.json says of the game's prefix.
struct Heroic_Game {
    std::string winePrefix;  // as written, "~" not expanded; empty when not set
    bool proton = false;     // wineVersion.type "proton": the prefix may be <winePrefix>/pfx
};

// Reads a GamesConfig file's text; the settings object is the one keyed by `appName`, else the
// first object in the file. None when the text is not a JSON object.
std::optional<Heroic_Game> Parse_Heroic_Game(std::string_view json, const std::string& appName);

// defaultSettings.winePrefix of Heroic's config.json text, empty when none.
std::string Heroic_Default_Prefix(std::string_view json);

// Titles by appName from one of Heroic's library files: legendary's installed.json (an object
// keyed by app name), a store cache or sideload library ({"games": [{app_name, title}]}), or
// store/game-overrides.json ({"overrides": {app: {title}}}).
std::map<std::string, std::string> Heroic_Titles(std::string_view json);

// The WINEPREFIX a PlayOnLinux shortcut exports (the line `export WINEPREFIX="..."`), empty
// when it has none.
std::string Shortcut_Wine_Prefix(std::string_view script);

}  // namespace tl
