/*
 * Decides which registry file the program reads and writes, and explains that choice to the
 * player. Choose_Registry tries its sources in a fixed order and returns at the first that
 * applies: --registry, --prefix, STEAM_COMPAT_DATA_PATH, WINEPREFIX, the remembered install, a
 * scan of installs, ~/.wine, and finally the program's own file under the XDG config home. Named
 * folders pass through Use_Named, which checks that the folder is a prefix, probes it, and may
 * call Scan. Scan fills the shared Registry_Choice at most once, guarded by its scanned flag.
 * Choice_Warning then turns the finished choice into one paragraph for the player.
 */
#include "store/location.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "store/install_choice.h"
#include "store/os_env.h"

namespace tl {

namespace fs = std::filesystem;

namespace {

using os::Env;
using os::Is_Dir;

// True only for an existing regular file; stat follows links, so a link to a regular file counts,
// while a missing path, a folder or a FIFO gives false.
bool Regular_File(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A folder is taken for a Wine prefix when it has what Wine makes in every prefix.
bool Looks_Like_Prefix(const std::string& dir) {
    // Either entry is enough, so a prefix that lacks one of the two still counts.
    return Is_Dir(dir + "/dosdevices") || Is_Dir(dir + "/drive_c");
}

std::string Xdg_Dir(const char* variable, const char* fallback) {
    std::string dir = Env(variable);
    // An unset or relative value falls back to the home folder plus the fallback. For example,
    // XDG_CONFIG_HOME=cfg with HOME=/home/a gives /home/a/.config.
    if (dir.empty() || dir[0] != '/') return Home_Dir() + fallback;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    // Trailing slashes have been trimmed, so "/x/cfg//" becomes "/x/cfg", while "/" stays "/".
    return dir;
}

// Only dir and source are set; every other field keeps Install's defaults.
Install Named(std::string dir, Install_Source source) {
    Install install;
    install.dir = std::move(dir);
    install.source = source;
    return install;
}

// The form every message here uses for an install: the folder as Tilde_Path shows it, followed by
// its origin in brackets.
std::string Described(const Install& install) {
    return Tilde_Path(install.dir) + " (" + install.Origin() + ")";
}

// Looks for the installs, for the rules that need them, and keeps what was found.
void Scan(Registry_Choice& choice) {
    // The flag makes later calls do nothing, so Use_Named and Choose_Registry can both call this
    // without scanning twice.
    if (choice.scanned) return;
    Install_Scan scan = Find_Installs();
    choice.scanned = true;
    choice.found = std::move(scan.installs);
    // Notes are appended, so any already recorded, such as a remembered-install problem, are kept.
    for (std::string& note : scan.skipped) choice.skipped.push_back(std::move(note));
    // Folders are compared with Same_Folder rather than as strings, so the prefix in use is left
    // out of others even when it is spelled differently.
    for (const Install& install : choice.found)
        if (!choice.prefix || !Same_Folder(install.dir, *choice.prefix))
            choice.others.push_back(install.dir);
}

// A prefix that a rule names: it must be one, and whether it holds the game decides whether
// the others are looked for.
void Use_Named(Registry_Choice& choice, Choice_Rule rule, Install install, const std::string& what,
               std::string reason) {
    choice.rule = rule;
    // The path is made absolute before anything is stored, so prefix, file and install all name
    // the same full path.
    install.dir = Absolute_Path(install.dir);
    choice.prefix = install.dir;
    // The file is set even when the folder fails the check below, so the choice still names the
    // file that would be used.
    choice.file = install.Registry_File();
    choice.reason = std::move(reason);
    const Prefix_Check check = Check_Prefix(install.dir);
    if (!check.ok) {
        choice.notPrefix = Not_Prefix_Message(what, check);
        // Only --prefix and a remembered choice are refused. A folder named by the environment is
        // kept, and the scan runs so that the warning can point to where the settings are.
        choice.refused = rule == Choice_Rule::Prefix_Option || rule == Choice_Rule::Remembered;
        choice.install = std::move(install);
        if (!choice.refused) Scan(choice);
        return;
    }
    Install probed = Probe_Install(install.dir, install.source);
    // The probe is given only dir and source, so the name and app id of the named install are
    // copied back onto its result.
    probed.name = install.name;
    probed.appId = install.appId;
    choice.holdsGame = probed.holdsGame;
    choice.install = std::move(probed);
    // A prefix that holds the game costs no scan.
    if (!choice.holdsGame) Scan(choice);
}

}  // namespace

std::string Home_Dir() {
    // HOME comes first, then the password entry of the real user id, then "/", so the result is
    // never empty.
    std::string home = Env("HOME");
    if (home.empty()) {
        if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) home = pw->pw_dir;
    }
    // Trailing slashes are then trimmed: "/home/a/" gives "/home/a", while "/" stays.
    if (home.empty()) home = "/";
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    return home;
}

std::string Xdg_Config_Home() {
    // With HOME=/home/a and XDG_CONFIG_HOME unset or relative, this gives /home/a/.config.
    return Xdg_Dir("XDG_CONFIG_HOME", "/.config");
}

std::string Xdg_Data_Home() {
    return Xdg_Dir("XDG_DATA_HOME", "/.local/share");
}

std::string Xdg_Cache_Home() {
    return Xdg_Dir("XDG_CACHE_HOME", "/.cache");
}

Registry_Choice Choice_For(const Install& install) {
    Registry_Choice choice;
    // Passing through Use_Named means a folder that is no longer a prefix is marked refused rather
    // than used.
    Use_Named(choice, Choice_Rule::Remembered, install, install.dir,
              "the install you chose: " + Described(install));
    return choice;
}

Registry_Choice Choose_Registry(const Location_Request& request) {
    Registry_Choice choice;

    // An empty option or variable names nothing and is passed over, as Wine passes over an
    // empty WINEPREFIX.
    if (request.registryFile && !request.registryFile->empty()) {
        // --registry skips every other rule and the scan; the file need not exist.
        choice.rule = Choice_Rule::Registry_Option;
        choice.file = Absolute_Path(*request.registryFile);
        fs::path file(choice.file);
        std::string dir = file.parent_path().string();
        // Only a file named system.reg whose folder looks like a prefix is tied to that prefix.
        // For example, /p/user.reg or /tmp/system.reg leaves prefix empty and install unset.
        if (file.filename() == "system.reg" && Looks_Like_Prefix(dir)) {
            choice.prefix = dir;
            choice.reason = "from --registry " + choice.file +
                            " (the system.reg of the Wine prefix " + dir + ")";
            // The prefix is probed only when the file exists, so holdsGame stays false for a file
            // not made yet.
            if (Regular_File(choice.file))
                choice.holdsGame = Probe_Install(dir, Install_Source::Chosen).holdsGame;
        } else {
            choice.reason = "from --registry " + choice.file;
        }
        return choice;
    }

    if (request.prefixDir && !request.prefixDir->empty()) {
        const std::string dir = Absolute_Path(*request.prefixDir);
        Use_Named(choice, Choice_Rule::Prefix_Option, Named(dir, Install_Source::Prefix_Option),
                  "--prefix " + dir, "from --prefix " + dir);
        return choice;
    }

    // What Steam (and Heroic with Proton) hands the commands it starts before the game: Proton
    // keeps the prefix in its pfx folder, and takes it over WINEPREFIX.
    if (std::string compat = Env("STEAM_COMPAT_DATA_PATH"); !compat.empty()) {
        // The prefix is the pfx folder inside the compat path. This rule is tried before
        // WINEPREFIX, so it wins when both are set.
        Install install = Named(compat + "/pfx", Install_Source::Steam_Compat);
        // The app id is empty when STEAM_COMPAT_APP_ID is unset.
        install.appId = Env("STEAM_COMPAT_APP_ID");
        Use_Named(choice, Choice_Rule::Steam_Compat, std::move(install),
                  "STEAM_COMPAT_DATA_PATH=" + compat + " (its pfx folder)",
                  "from STEAM_COMPAT_DATA_PATH=" + compat + " (its pfx folder)");
        return choice;
    }

    if (std::string wineprefix = Env("WINEPREFIX"); !wineprefix.empty()) {
        Use_Named(choice, Choice_Rule::Wineprefix, Named(wineprefix, Install_Source::Wineprefix),
                  "WINEPREFIX=" + wineprefix, "from WINEPREFIX=" + wineprefix);
        return choice;
    }

    // The player's choice holds while it is a prefix, whichever file Wine changed last.
    const Remembered_Install remembered = Read_Remembered_Install();
    // A problem reading the remembered install is kept as a note, and the rules go on.
    if (!remembered.problem.empty())
        choice.skipped.push_back("the remembered install: " + remembered.problem);
    if (remembered.install) {
        const Prefix_Check check = Check_Prefix(remembered.install->dir);
        // Only a remembered install that still passes Check_Prefix is used. Otherwise the reason
        // is kept, askToChoose is set, and the scan below picks the install.
        if (check.ok) {
            choice = Choice_For(*remembered.install);
            return choice;
        }
        choice.rememberedGone = "the install you chose, " + Described(*remembered.install) +
                                ", is passed over: " + check.problem;
        choice.askToChoose = true;
    }

    Scan(choice);
    // found is taken with the install to use first. holdsGame is set without a probe, since the
    // scan keeps only installs that hold the game.
    if (!choice.found.empty()) {
        const Install& chosen = choice.found.front();
        choice.prefix = chosen.dir;
        choice.file = chosen.Registry_File();
        choice.install = chosen;
        choice.holdsGame = true;
        // others is rebuilt from found, because Scan filled it while no prefix was chosen yet.
        choice.others.clear();
        for (std::size_t i = 1; i < choice.found.size(); ++i)
            choice.others.push_back(choice.found[i].dir);
        // One install gives Found. Three give Found_Newest with "in 3 Wine prefixes" and
        // askToChoose set.
        if (choice.found.size() == 1) {
            choice.rule = Choice_Rule::Found;
            choice.reason = "the game's settings are in the Wine prefix " + Described(chosen);
        } else {
            choice.rule = Choice_Rule::Found_Newest;
            choice.askToChoose = true;
            choice.reason = "the game's settings are in " + std::to_string(choice.found.size()) +
                            " Wine prefixes; " + Described(chosen) +
                            " was changed most recently, and is used until you choose one "
                            "('tlconfig use DIR', or \"Game install…\" in the window)";
        }
        return choice;
    }

    std::string defaultPrefix = Home_Dir() + "/.wine";
    // ~/.wine is used only when its system.reg is a regular file; a bare ~/.wine folder falls
    // through to the program's own file.
    if (Regular_File(defaultPrefix + "/system.reg")) {
        choice.rule = Choice_Rule::Dot_Wine;
        choice.prefix = defaultPrefix;
        choice.file = defaultPrefix + "/system.reg";
        choice.install = Probe_Install(defaultPrefix, Install_Source::Dot_Wine);
        choice.holdsGame = choice.install->holdsGame;
        choice.reason =
            "~/.wine/system.reg exists (Wine's default prefix; no prefix holds the "
            "game's settings yet)";
        return choice;
    }

    choice.rule = Choice_Rule::Own_File;
    // For HOME=/home/a and no XDG_CONFIG_HOME, this is /home/a/.config/tlconfig/system.reg; prefix
    // and install stay unset.
    choice.file = Xdg_Config_Home() + "/tlconfig/system.reg";
    choice.reason = "no Wine prefix was named or found, so the program keeps its own file";
    return choice;
}

std::string Choice_Warning(const Registry_Choice& choice) {
    std::string text;
    // The sentence about a gone remembered install opens the text, and every later branch appends
    // to it.
    if (!choice.rememberedGone.empty()) {
        text = choice.rememberedGone;
        // The char is passed to toupper as unsigned char, since a negative value other than EOF is
        // undefined there.
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
        text += ". ";
    }
    // A folder that is not a prefix ends the text here; rule and holdsGame are not looked at.
    if (!choice.notPrefix.empty()) {
        text += choice.notPrefix;
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
        text += ". Nothing can be read there, nor saved";
        if (!choice.found.empty())
            text += "; Tolvane's settings are in " + Described(choice.found.front());
        return text + ". Choose the game's install.";
    }
    std::string where;
    // The switch sets where for each rule that names a folder; Found sets nothing.
    switch (choice.rule) {
        case Choice_Rule::Registry_Option:
            return text;  // a file named outright is the user's to know
        case Choice_Rule::Own_File:
            return text +
                   "No Wine prefix holds Tolvane's settings (TLConfig looked in ~/.wine and in "
                   "the prefixes of Steam, Heroic, Lutris, Bottles, PlayOnLinux and winetricks). "
                   "Settings saved now go to TLConfig's own file " +
                   Tilde_Path(choice.file) +
                   ", which the game does not read. Choose the game's install, or start the game "
                   "once so that it makes its settings.";
        case Choice_Rule::Found_Newest:
            return text + "Tolvane's settings are in " + std::to_string(choice.found.size()) +
                   " installs; until you choose one, TLConfig uses the one changed most "
                   "recently, " +
                   Described(*choice.install) + ".";
        case Choice_Rule::Prefix_Option:
            where = "--prefix names " + Tilde_Path(*choice.prefix) + ", which";
            break;
        case Choice_Rule::Steam_Compat:
            where =
                "STEAM_COMPAT_DATA_PATH names the prefix " + Tilde_Path(*choice.prefix) + ", which";
            break;
        case Choice_Rule::Wineprefix:
            where = "WINEPREFIX names " + Tilde_Path(*choice.prefix) + ", which";
            break;
        case Choice_Rule::Remembered:
            where = "The install you chose, " + Described(*choice.install) + ",";
            break;
        case Choice_Rule::Dot_Wine:
            where = "Wine's default prefix ~/.wine";
            break;
        case Choice_Rule::Found:
            break;
    }
    // No warning is given when the file holds the game, or for Found, which leaves where empty.
    if (choice.holdsGame || where.empty()) return text;
    text += where + " does not hold Tolvane's settings.";
    if (!choice.found.empty()) {
        text += " They are in " + Described(choice.found.front());
        // For three installs found this adds " and 2 other installs"; for two it adds " and 1
        // other install".
        if (choice.found.size() > 1)
            text += " and " + std::to_string(choice.found.size() - 1) + " other install" +
                    (choice.found.size() > 2 ? "s" : "");
        text += ": choose that install to change the settings the game reads.";
    } else {
        // Nothing was found, so the only advice is about the named folder itself.
        text +=
            " Settings saved now go there, and the game reads them only if it runs in that "
            "prefix.";
    }
    return text;
}

}  // namespace tl
