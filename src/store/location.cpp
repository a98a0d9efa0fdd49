#include "store/location.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "store/os_env.h"
#include "store/prefix_scan.h"

namespace tl {

namespace fs = std::filesystem;

namespace {

using os::Env;
using os::Is_Dir;

// Absolute, without "." or ".." and without a trailing slash; symlinks are kept as written,
// because the user may recognise the path they typed.
std::string Absolute(const std::string& path) {
    std::error_code ec;
    fs::path absolute = fs::absolute(fs::path(path), ec);
    if (ec) absolute = fs::path(path);
    std::string text = absolute.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

bool Exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// A folder is taken for a Wine prefix when it has what Wine makes in every prefix.
bool Looks_Like_Prefix(const std::string& dir) {
    return Is_Dir(dir + "/dosdevices") || Is_Dir(dir + "/drive_c");
}

// "~/x" for paths under the home folder, so that the reason stays readable.
std::string Tilde(const std::string& path) {
    std::string home = Home_Dir();
    if (home.size() > 1 && path.size() > home.size() && path.compare(0, home.size(), home) == 0 &&
        path[home.size()] == '/')
        return "~" + path.substr(home.size());
    return path;
}

}  // namespace

std::string Home_Dir() {
    std::string home = Env("HOME");
    if (home.empty()) {
        if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) home = pw->pw_dir;
    }
    if (home.empty()) home = "/";
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    return home;
}

std::string Xdg_Config_Home() {
    std::string dir = Env("XDG_CONFIG_HOME");
    if (dir.empty() || dir[0] != '/') return Home_Dir() + "/.config";
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

std::string Xdg_Data_Home() {
    std::string dir = Env("XDG_DATA_HOME");
    if (dir.empty() || dir[0] != '/') return Home_Dir() + "/.local/share";
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

Registry_Choice Choose_Registry(const Location_Request& request) {
    Registry_Choice choice;

    // An empty option or variable names nothing and is passed over, as Wine passes over an
    // empty WINEPREFIX.
    if (request.registryFile && !request.registryFile->empty()) {
        choice.file = Absolute(*request.registryFile);
        fs::path file(choice.file);
        std::string dir = file.parent_path().string();
        if (file.filename() == "system.reg" && Looks_Like_Prefix(dir)) {
            choice.prefix = dir;
            choice.reason = "from --registry " + choice.file +
                            " (the system.reg of the Wine prefix " + dir + ")";
        } else {
            choice.reason = "from --registry " + choice.file;
        }
        return choice;
    }

    if (request.prefixDir && !request.prefixDir->empty()) {
        choice.prefix = Absolute(*request.prefixDir);
        choice.file = *choice.prefix + "/system.reg";
        choice.reason = "from --prefix " + *choice.prefix;
        return choice;
    }

    // What Steam (and Heroic with Proton) hands the commands it starts before the game: Proton
    // keeps the prefix in its pfx folder.
    if (std::string compat = Env("STEAM_COMPAT_DATA_PATH"); !compat.empty()) {
        choice.prefix = Absolute(compat + "/pfx");
        choice.file = *choice.prefix + "/system.reg";
        choice.reason = "from STEAM_COMPAT_DATA_PATH=" + compat + " (its pfx folder)";
        return choice;
    }

    if (std::string wineprefix = Env("WINEPREFIX"); !wineprefix.empty()) {
        choice.prefix = Absolute(wineprefix);
        choice.file = *choice.prefix + "/system.reg";
        choice.reason = "from WINEPREFIX=" + wineprefix;
        return choice;
    }

    std::vector<Found_Prefix> found = Find_Game_Prefixes();
    if (!found.empty()) {
        const Found_Prefix& chosen = found.front();
        choice.prefix = chosen.dir;
        choice.file = chosen.dir + "/system.reg";
        for (std::size_t i = 1; i < found.size(); ++i) choice.others.push_back(found[i].dir);
        if (found.size() == 1)
            choice.reason = "the game's settings are in the Wine prefix " + Tilde(chosen.dir) +
                            " (" + chosen.source + ")";
        else
            choice.reason = "the game's settings are in " + std::to_string(found.size()) +
                            " Wine prefixes; " + Tilde(chosen.dir) + " (" + chosen.source +
                            ") was changed most recently";
        return choice;
    }

    std::string defaultPrefix = Home_Dir() + "/.wine";
    if (Exists(defaultPrefix + "/system.reg")) {
        choice.prefix = defaultPrefix;
        choice.file = defaultPrefix + "/system.reg";
        choice.reason =
            "~/.wine/system.reg exists (Wine's default prefix; no prefix holds the "
            "game's settings yet)";
        return choice;
    }

    choice.file = Xdg_Config_Home() + "/tlconfig/system.reg";
    choice.reason = "no Wine prefix was named or found, so the program keeps its own file";
    return choice;
}

}  // namespace tl
