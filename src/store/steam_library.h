#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tl {

// A text VDF file (Valve's KeyValues) as a tree. Steam writes keys in varying case, so lookups
// ignore it.
struct Vdf_Node {
    std::string key;
    std::string value;               // a leaf's text
    std::vector<Vdf_Node> children;  // a block's entries, in file order
    bool block = false;

    // The first entry of a block named `name`, without regard to ASCII case; null when none.
    const Vdf_Node* Child(std::string_view name) const;
    // The text of a leaf entry, empty when there is none.
    std::string Text(std::string_view name) const;
};

// Reads a text VDF. The result is a block holding the file's top-level entries. A broken file
// gives what could be read before the break; nesting deeper than any Steam file is cut off.
Vdf_Node Parse_Vdf(std::string_view text);

// The folders a libraryfolders.vdf text names as Steam libraries: in the newer layout the
// "path" of every numbered block (except one marked "mounted" "0"), in the older layout the
// numbered entries' texts ("1" "/mnt/games/Lib").
std::vector<std::string> Vdf_Library_Paths(const std::string& vdfText);

// The libraries a Steam installation lists, and what was passed over and why.
struct Steam_Libraries {
    std::vector<std::string> libraries;  // as listed; the installation's own folder not added
    std::vector<std::string> skipped;    // one line each, for `where`
};

// Reads <root>/steamapps/libraryfolders.vdf and <root>/config/libraryfolders.vdf (Steam keeps
// one or both); a file that exists but cannot be read is noted.
Steam_Libraries List_Steam_Libraries(const std::string& steamRoot);

// What an appmanifest_<appid>.acf says of a game.
struct Steam_App {
    std::string appId;
    std::string name;        // the display name; older files keep it under UserConfig
    std::string installDir;  // folder under steamapps/common
    bool uninstalled = false;
};

// Reads the text of an appmanifest; none when it is not one.
std::optional<Steam_App> Parse_App_Manifest(std::string_view text);

}  // namespace tl
