/*
 * Finds the Wine prefixes that game launchers and the usual folders point at, learns which of them
 * hold the game, and turns the result into Install records. Scanner::Run walks each launcher's
 * settings in a fixed order, each handing folders to Try, which keeps the first subfolder
 * candidate that has a regular system.reg and drops any prefix met before, by device and inode.
 * Probe takes each candidate's facts from the prefix cache keyed by system.reg's Stamp, reads the
 * rest on up to four threads and saves the cache. Settings naming a prefix that is unusable go
 * into the scan's skipped notes. The free functions check a folder given by hand, map sources to
 * stable keys and tidy paths.
 */
#include "store/installs.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

#include "store/hive_file.h"
#include "store/launcher_files.h"
#include "store/location.h"
#include "store/os_env.h"
#include "store/prefix_cache.h"
#include "store/prefix_scan.h"
#include "store/steam_library.h"

namespace tl {

namespace fs = std::filesystem;

namespace {

using os::Is_Dir;
using os::List_Dir;

// strerror's text with its first letter lowered so it reads within a sentence, e.g. "Permission
// denied" becomes "permission denied".
std::string Why(int error) {
    std::string text = std::strerror(error);
    if (!text.empty())
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

// stat follows links, so a link to a regular file counts.
bool Regular_File(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Lutris' slug from a game settings file's name: "tolvane-1700000000.yml" -> "tolvane".
std::string Slug_Of(std::string name) {
    if (name.ends_with(".yml")) name.resize(name.size() - 4);
    // The suffix is cut only when at least one character follows the last dash and all of them are
    // digits, so "my-game.yml" stays "my-game".
    const std::size_t dash = name.rfind('-');
    if (dash != std::string::npos && dash + 1 < name.size() &&
        std::all_of(name.begin() + static_cast<long>(dash) + 1, name.end(),
                    [](char c) { return c >= '0' && c <= '9'; }))
        name.resize(dash);
    return name;
}

// One prefix met by the scan; stamp is that of its system.reg and is the key into the prefix
// cache.
struct Candidate {
    Install install;
    hive_file::Stamp stamp;
    Prefix_Facts facts;
    bool known = false;  // facts from the cache
};

// The state of one scan: the folders it starts from, the cache, device-inode sets that stop a
// folder reached by two routes from being visited twice, the candidates in the order met, and
// notes on settings that were skipped.
class Scanner {
  public:
    // cache_ gets the given cache file, the default one when none is given, or an empty path when
    // options.useCache is false.
    explicit Scanner(const Scan_Options& options)
        : home_(Home_Dir()),
          data_(Xdg_Data_Home()),
          config_(Xdg_Config_Home()),
          cache_(options.useCache
                     ? (options.cacheFile.empty() ? Default_Prefix_Cache() : options.cacheFile)
                     : std::string()) {}

    // Launchers are walked before the catch-all folders and ~/.wine, so a prefix reached both ways
    // keeps the launcher's source and name: Try drops the later sighting.
    Install_Scan Run() {
        Steam();
        Heroic();
        Lutris();
        Bottles();
        Play_On_Linux();
        Winetricks();
        Games_Folder();
        Try(home_ + "/.wine", Install_Source::Dot_Wine);
        Probe(candidates_, cache_);
        cache_.Save();

        Install_Scan scan;
        // Only prefixes whose facts say they hold the game are returned.
        for (Candidate& candidate : candidates_)
            if (candidate.facts.holdsGame) scan.installs.push_back(std::move(candidate.install));
        // Newest system.reg first; stable_sort keeps the order met among equal times.
        std::stable_sort(
            scan.installs.begin(), scan.installs.end(),
            [](const Install& a, const Install& b) { return a.modifiedNs > b.modifiedNs; });
        // Names are looked up only for the installs returned.
        Name_Steam_Games(scan.installs);
        scan.skipped = std::move(skipped_);
        return scan;
    }

    // Reads the facts the cache does not have, on a few threads: on a cold disk the reads
    // overlap, on a warm one the work spreads over the cores.
    static void Probe(std::vector<Candidate>& candidates, Prefix_Cache& cache) {
        // Candidates the cache knows by their Stamp take its facts; the indices of the rest are
        // collected for reading.
        std::vector<std::size_t> unknown;
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            Candidate& c = candidates[i];
            if (std::optional<Prefix_Facts> facts = cache.Find(c.stamp)) {
                c.facts = *facts;
                c.known = true;
            } else {
                unknown.push_back(i);
            }
        }
        std::atomic<std::size_t> next{0};
        auto work = [&] {
            // Each worker claims the next unread index with fetch_add until none are left, so each
            // candidate is read by exactly one thread and each thread writes only the Candidate it
            // claimed; no lock is needed.
            for (std::size_t k; (k = next.fetch_add(1)) < unknown.size();) {
                Candidate& c = candidates[unknown[k]];
                try {
                    c.facts = Read_Prefix_Facts(c.install.Registry_File());
                } catch (const std::exception&) {
                    c.facts = {};  // out of memory for the buffer: taken as not the game's
                }
            }
        };
        // The thread count is the least of the unread count, 4 and the core count (at least 1);
        // e.g. 10 unread on 2 cores gives 2, one started below plus the calling thread. With
        // nothing unread, no thread starts and work returns at once.
        const std::size_t threads = std::min<std::size_t>(
            {unknown.size(), 4, std::max(1u, std::thread::hardware_concurrency())});
        std::vector<std::thread> workers;
        try {
            for (std::size_t t = 1; t < threads; ++t) workers.emplace_back(work);
        } catch (const std::system_error&) {
            // No more threads: the ones there are, and this one, do the rest.
        }
        work();
        for (std::thread& worker : workers) worker.join();
        // Runs only after every worker has joined: facts just read go into the cache, and each
        // Install takes its facts; bits is 0 when the registry could not be read.
        for (Candidate& c : candidates) {
            if (!c.known) cache.Put(c.install.Registry_File(), c.stamp, c.facts);
            c.install.holdsGame = c.facts.holdsGame;
            c.install.bits = c.facts.readable ? c.facts.bits : 0;
            c.install.modifiedNs = c.stamp.mtimeNs;
        }
    }

    // Adds the prefix at `dir`, at `dir`/pfx (Proton; umu's pfx links back to `dir`), or, for
    // Lutris' installer scripts, at `dir`/prefix. `named` says that a launcher's settings name
    // it, so that a prefix that is not there is worth a note.
    void Try(const std::string& dir, Install_Source source, const std::string& name = {},
             const std::string& appId = {}, const std::string& namedBy = {}) {
        struct stat st;
        // Only a prefix named by settings earns a note; folders met by listing are passed over
        // without one.
        if (::stat(dir.c_str(), &st) != 0) {
            if (!namedBy.empty())
                skipped_.push_back(namedBy + " names the prefix " + dir + ", which " +
                                   (errno == ENOENT ? "does not exist" : Why(errno)));
            return;
        }
        if (!S_ISDIR(st.st_mode)) {
            if (!namedBy.empty())
                skipped_.push_back(namedBy + " names the prefix " + dir +
                                   ", which is not a folder");
            return;
        }
        const bool lutris = source == Install_Source::Lutris;
        // Looks at dir itself, then its pfx, then, only for the Lutris source, its prefix
        // subfolder; the first that is a folder with a regular system.reg is taken.
        for (const char* sub : {"", "/pfx", "/prefix"}) {
            if (!lutris && std::strcmp(sub, "/prefix") == 0) continue;
            const std::string prefix = dir + sub;
            const std::string reg = prefix + "/system.reg";
            struct stat ps;
            if (::stat(prefix.c_str(), &ps) != 0 || !S_ISDIR(ps.st_mode)) continue;
            hive_file::Stamp stamp = hive_file::Stat(reg);
            if (!stamp.exists || !Regular_File(reg)) continue;
            // The prefix folder's device and inode, not its path, tell whether it was met before,
            // so a link or a second route to the same prefix adds nothing and ends the search.
            if (!seen_.insert({ps.st_dev, ps.st_ino}).second) return;
            Candidate c;
            c.install.dir = prefix;
            c.install.source = source;
            c.install.name = name;
            c.install.appId = appId;
            c.stamp = stamp;
            candidates_.push_back(std::move(c));
            return;
        }
        if (!namedBy.empty())
            skipped_.push_back(namedBy + " names the prefix " + dir +
                               ", which has no system.reg (Wine makes it when the game first "
                               "runs)");
    }

  private:
    // --- Steam -------------------------------------------------------------------------------

    void Steam() {
        // Roots that turn out to be the same folder by device and inode are scanned only once.
        const std::string flatpak = home_ + "/.var/app/com.valvesoftware.Steam";
        for (const std::string& root :
             {home_ + "/.local/share/Steam", data_ + "/Steam", home_ + "/.steam/steam",
              home_ + "/.steam/root", home_ + "/.steam/debian-installation",
              flatpak + "/.local/share/Steam", flatpak + "/data/Steam",
              home_ + "/snap/steam/common/.local/share/Steam",
              home_ + "/.snap/data/steam/common/.local/share/Steam"}) {
            struct stat st;
            if (::stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
            if (!steamRoots_.insert({st.st_dev, st.st_ino}).second) continue;
            // The root itself is a library; the others come from its library list, each carrying
            // the root that listed it for its notes.
            Steam_Library(root, {});
            Steam_Libraries listed = List_Steam_Libraries(root);
            for (std::string& note : listed.skipped) skipped_.push_back(std::move(note));
            for (const std::string& library : listed.libraries) Steam_Library(library, root);
        }
    }

    void Steam_Library(const std::string& library, const std::string& listedBy) {
        struct stat st;
        if (::stat(library.c_str(), &st) != 0) {
            // A library on a drive that is not mounted is normal; a loop or a denied folder
            // is worth knowing about, and so is a list that names nothing at all.
            skipped_.push_back(
                "the Steam library " + library + " (listed by " + listedBy + ") " +
                (errno == ENOENT ? "does not exist" : "cannot be opened: " + Why(errno)));
            return;
        }
        if (!S_ISDIR(st.st_mode)) {
            skipped_.push_back("the Steam library " + library + " (listed by " + listedBy +
                               ") is not a folder");
            return;
        }
        // Libraries, and below them their steamapps folders, are each visited once across all
        // roots, compared by device and inode.
        if (!libraries_.insert({st.st_dev, st.st_ino}).second) return;
        const std::string base = os::Without_Trailing_Slash(library);
        // Steam on a case-insensitive past left some libraries with "SteamApps".
        for (const char* name : {"/steamapps", "/SteamApps"}) {
            const std::string steamapps = base + name;
            struct stat ss;
            if (::stat(steamapps.c_str(), &ss) != 0 || !S_ISDIR(ss.st_mode)) continue;
            if (!steamapps_.insert({ss.st_dev, ss.st_ino}).second) continue;
            steamappsDirs_.push_back(steamapps);
            const std::string compatdata = steamapps + "/compatdata";
            // Every entry of compatdata is tried as an app id with its pfx, the entry's name
            // becoming appId.
            for (const std::string& appid : List_Dir(compatdata))
                Try(compatdata + "/" + appid + "/pfx", Install_Source::Steam, {}, appid);
        }
    }

    // The game's name from its appmanifest, in whichever library holds the game itself.
    void Name_Steam_Games(std::vector<Install>& installs) const {
        // Every steamapps folder met is tried in turn; the first manifest with a non-empty name
        // wins, and manifests that are missing or unreadable are passed over.
        for (Install& install : installs) {
            if (install.source != Install_Source::Steam || install.appId.empty()) continue;
            for (const std::string& steamapps : steamappsDirs_) {
                const Small_File read = Read_Launcher_File(
                    steamapps + "/appmanifest_" + install.appId + ".acf", 1 << 20);
                if (!read.error.empty() || !read.exists) continue;
                std::optional<Steam_App> app = Parse_App_Manifest(read.text);
                if (app && !app->name.empty()) {
                    install.name = app->name;
                    break;
                }
            }
        }
    }

    // --- Heroic ------------------------------------------------------------------------------

    void Heroic() {
        for (const std::string& folder :
             {config_ + "/heroic", home_ + "/.var/app/com.heroicgameslauncher.hgl/config/heroic"}) {
            if (!Is_Dir(folder)) continue;
            std::map<std::string, std::string> titles;
            for (const char* library :
                 {"/store/game-overrides.json", "/legendaryConfig/legendary/installed.json",
                  "/store_cache/gog_library.json", "/sideload_apps/library.json",
                  "/store_cache/zoom_library.json"})
                for (auto& [app, title] : Heroic_Titles(Read(folder + library).text))
                    titles.emplace(app, title);  // the player's own title comes first
            // Read last, so it only fills in apps that none of the files above named.
            for (auto& [app, title] :
                 Heroic_Titles(Read(config_ + "/legendary/installed.json").text))
                titles.emplace(app, title);
            // Used for a game whose own settings name no prefix; with neither, the game is
            // skipped.
            const std::string defaultPrefix =
                Heroic_Default_Prefix(Read(folder + "/config.json").text);

            const std::string games = folder + "/GamesConfig";
            for (const std::string& file : List_Dir(games)) {
                if (!file.ends_with(".json")) continue;
                // The app id is the file name without ".json".
                const std::string app = file.substr(0, file.size() - 5);
                const Small_File read = Read(games + "/" + file);
                if (!read.error.empty()) continue;
                std::optional<Heroic_Game> game = Parse_Heroic_Game(read.text, app);
                if (!game) {
                    skipped_.push_back("Heroic's settings " + games + "/" + file +
                                       " are not JSON that Heroic writes");
                    continue;
                }
                std::string prefix = game->winePrefix.empty() ? defaultPrefix : game->winePrefix;
                if (prefix.empty()) continue;
                const auto title = titles.find(app);
                // The title falls back to the app id, and a leading "~" in the prefix is expanded.
                Try(Expand_Home(prefix, home_), Install_Source::Heroic,
                    title != titles.end() ? title->second : app, {},
                    "Heroic's settings for " + app);
            }
        }
        // Prefixes made by Heroic's defaults: per game, and (2.7.1 to 2.20) per game under the
        // shared "default" prefix's folder.
        const std::string prefixes = home_ + "/Games/Heroic/Prefixes";
        // Every folder under Prefixes is tried, and the one named default also has each of its own
        // folders tried.
        for (const std::string& name : List_Dir(prefixes)) {
            Try(prefixes + "/" + name, Install_Source::Heroic, name);
            if (name == "default")
                for (const std::string& inner : List_Dir(prefixes + "/default"))
                    Try(prefixes + "/default/" + inner, Install_Source::Heroic, inner);
        }
    }

    // --- Lutris ------------------------------------------------------------------------------

    void Lutris() {
        const std::string flatpak = home_ + "/.var/app/net.lutris.Lutris";
        for (const std::string& games :
             {config_ + "/lutris/games", data_ + "/lutris/games", flatpak + "/config/lutris/games",
              flatpak + "/data/lutris/games"}) {
            for (const std::string& file : List_Dir(games)) {
                if (!file.ends_with(".yml")) continue;
                const Small_File read = Read(games + "/" + file);
                if (!read.error.empty()) continue;
                // Only the game.prefix and name fields are used; a file without a prefix is
                // skipped without a note.
                const std::map<std::string, std::string> fields = Read_Yaml_Fields(read.text);
                const auto prefix = fields.find("game.prefix");
                if (prefix == fields.end() || prefix->second.empty()) continue;
                const auto name = fields.find("name");
                // Without a name field, the slug taken from the file name is used.
                const std::string game = name != fields.end() ? name->second : Slug_Of(file);
                // Lutris expands "~" and nothing else.
                Try(Expand_Home(prefix->second, home_), Install_Source::Lutris, game, {},
                    "Lutris' settings " + games + "/" + file);
            }
        }
    }

    // --- Bottles -----------------------------------------------------------------------------

    void Bottles() {
        for (const std::string& base :
             {data_ + "/bottles", home_ + "/.var/app/com.usebottles.bottles/data/bottles"}) {
            // The default bottles folder is always listed; data.yml may add a custom one.
            std::vector<std::string> folders = {base + "/bottles"};
            const Small_File settings = Read(base + "/data.yml");
            if (settings.error.empty()) {
                const auto fields = Read_Yaml_Fields(settings.text);
                if (const auto custom = fields.find("custom_bottles_path");
                    custom != fields.end() && !custom->second.empty())
                    folders.push_back(Expand_Home(custom->second, home_));
            }
            for (const std::string& folder : folders) {
                for (const std::string& entry : List_Dir(folder)) {
                    std::string dir = folder + "/" + entry;
                    // A bottle kept elsewhere leaves a placeholder naming its folder.
                    const Small_File placeholder = Read(dir + "/placeholder.yml");
                    // The placeholder's Path replaces dir, so bottle.yml and the prefix are read
                    // where the bottle really is.
                    if (placeholder.exists && placeholder.error.empty()) {
                        const auto fields = Read_Yaml_Fields(placeholder.text);
                        if (const auto path = fields.find("Path"); path != fields.end())
                            dir = Expand_Home(path->second, home_);
                    }
                    std::string name = entry;
                    // The display name is bottle.yml's Name when present and non-empty, else the
                    // folder entry's name.
                    const Small_File bottle = Read(dir + "/bottle.yml");
                    if (bottle.error.empty()) {
                        const auto fields = Read_Yaml_Fields(bottle.text);
                        if (const auto n = fields.find("Name");
                            n != fields.end() && !n->second.empty())
                            name = n->second;
                    }
                    Try(dir, Install_Source::Bottles, name);
                }
            }
        }
    }

    // --- PlayOnLinux, winetricks, ~/Games ---------------------------------------------------

    void Play_On_Linux() {
        const std::string root = home_ + "/.PlayOnLinux";
        // A shortcut's file name is the game's name; its script names the prefix.
        for (const std::string& shortcut : List_Dir(root + "/shortcuts")) {
            // Shortcut scripts are read up to 64 KiB.
            const Small_File read = Read(root + "/shortcuts/" + shortcut, 64 * 1024);
            if (!read.error.empty()) continue;
            const std::string prefix = Shortcut_Wine_Prefix(read.text);
            if (prefix.empty()) continue;
            // The stored folder is normalised lexically, without resolving links, e.g. "/p/x/../y"
            // becomes "/p/y".
            Try(fs::path(prefix).lexically_normal().string(), Install_Source::PlayOnLinux, shortcut,
                {}, "the PlayOnLinux shortcut " + root + "/shortcuts/" + shortcut);
        }
        for (const std::string& name : List_Dir(root + "/wineprefix"))
            Try(root + "/wineprefix/" + name, Install_Source::PlayOnLinux, name);
    }

    void Winetricks() {
        // When WINE_PREFIXES is empty or unset, the folder under the data home is used.
        std::string folder = os::Env("WINE_PREFIXES");
        if (folder.empty()) folder = data_ + "/wineprefixes";
        for (const std::string& name : List_Dir(folder))
            Try(folder + "/" + name, Install_Source::Winetricks, name);
    }

    // umu folders go first; the ~/Games walk below tries every entry, umu included, as a game
    // folder, and Try drops a prefix met again, so the first source stays.
    void Games_Folder() {
        const std::string games = home_ + "/Games";
        for (const std::string& name : List_Dir(games + "/umu"))
            Try(games + "/umu/" + name, Install_Source::Umu, name);
        // Lutris installs a game in ~/Games/<slug>, its prefix there or in a folder of it.
        for (const std::string& name : List_Dir(games))
            Try(games + "/" + name, Install_Source::Lutris, name);
    }

    // A settings file; one that exists and cannot be read is noted.
    Small_File Read(const std::string& path, std::size_t limit = 1 << 20) {
        // Default limit 1 MiB. A missing file earns no note; the caller sees exists false.
        Small_File read = Read_Launcher_File(path, limit);
        if (read.exists && !read.error.empty())
            skipped_.push_back("cannot read " + path + ": " + read.error);
        return read;
    }

    using File_Id = std::pair<dev_t, ino_t>;

    const std::string home_, data_, config_;
    Prefix_Cache cache_;
    // seen_ holds prefix folders, the other sets install roots, libraries and steamapps folders;
    // each stops a second visit of the same folder.
    std::set<File_Id> seen_, steamRoots_, libraries_, steamapps_;
    std::vector<std::string> steamappsDirs_;
    std::vector<Candidate> candidates_;  // prefixes with a system.reg, in the order met
    std::vector<std::string> skipped_;
};

}  // namespace

// A short label of where the install came from, with the game's name added when known; e.g. source
// Steam, appId "123" and name "Game" give "Steam, app 123: Game". Dot_Wine, Wineprefix and
// Prefix_Option give a fixed label without the name.
std::string Install::Origin() const {
    auto with = [this](std::string what) { return name.empty() ? what : what + ": " + name; };
    switch (source) {
        case Install_Source::Steam:
            return with(appId.empty() ? "Steam" : "Steam, app " + appId);
        case Install_Source::Heroic:
            return with("Heroic");
        case Install_Source::Lutris:
            return with("Lutris");
        case Install_Source::Bottles:
            return with("Bottles");
        case Install_Source::PlayOnLinux:
            return with("PlayOnLinux");
        case Install_Source::Winetricks:
            return with("winetricks");
        case Install_Source::Umu:
            return with("umu");
        case Install_Source::Dot_Wine:
            return "Wine's default prefix";
        case Install_Source::Wineprefix:
            return "WINEPREFIX";
        case Install_Source::Steam_Compat:
            return with(appId.empty() ? "STEAM_COMPAT_DATA_PATH"
                                      : "STEAM_COMPAT_DATA_PATH, app " + appId);
        case Install_Source::Prefix_Option:
            return "--prefix";
        case Install_Source::Chosen:
            return with("a folder you chose");
    }
    // Reached only for a value outside the enumerators.
    return {};
}

namespace {
// The keys stored in the settings file; Source_Of_Key reads them back, so a changed key would make
// earlier saved choices read as Chosen.
const std::pair<Install_Source, const char*> Source_Keys[] = {
    {Install_Source::Steam, "steam"},
    {Install_Source::Heroic, "heroic"},
    {Install_Source::Lutris, "lutris"},
    {Install_Source::Bottles, "bottles"},
    {Install_Source::PlayOnLinux, "playonlinux"},
    {Install_Source::Winetricks, "winetricks"},
    {Install_Source::Umu, "umu"},
    {Install_Source::Dot_Wine, "dot-wine"},
    {Install_Source::Wineprefix, "wineprefix"},
    {Install_Source::Steam_Compat, "steam-compat-data-path"},
    {Install_Source::Prefix_Option, "prefix-option"},
    {Install_Source::Chosen, "chosen"},
};
}  // namespace

// A source not in the table is written as "chosen".
std::string Source_Key(Install_Source source) {
    for (const auto& [s, key] : Source_Keys)
        if (s == source) return key;
    return "chosen";
}

// An unknown key, empty included, reads as Chosen, so any settings value still gives a usable
// source.
Install_Source Source_Of_Key(const std::string& key) {
    for (const auto& [s, k] : Source_Keys)
        if (key == k) return s;
    return Install_Source::Chosen;
}

Install_Scan Find_Installs(const Scan_Options& options) {
    return Scanner(options).Run();
}

// Probes one folder outside a scan, with the same cache. When system.reg does not exist, the
// Install comes back with only dir and source set, and the cache is neither consulted nor saved.
Install Probe_Install(const std::string& dir, Install_Source source, const Scan_Options& options) {
    Candidate c;
    c.install.dir = dir;
    c.install.source = source;
    c.stamp = hive_file::Stat(c.install.Registry_File());
    Prefix_Cache cache(
        options.useCache ? (options.cacheFile.empty() ? Default_Prefix_Cache() : options.cacheFile)
                         : std::string());
    std::vector<Candidate> one{std::move(c)};
    if (one[0].stamp.exists) {
        Scanner::Probe(one, cache);
        cache.Save();
    }
    return std::move(one[0].install);
}

// A prefix is a folder with a regular system.reg. Otherwise the folder is checked for drive_c or
// dosdevices (looksLikePrefix) and for a pfx holding a system.reg; failing that, and also when dir
// is missing or a file, each parent up to but not including the root is searched for one.
Prefix_Check Check_Prefix(const std::string& dir) {
    Prefix_Check check;
    check.dir = Absolute_Path(dir);
    const std::string reg = check.dir + "/system.reg";
    struct stat st;
    const bool exists = ::stat(check.dir.c_str(), &st) == 0;
    // errno is saved right after stat, before other calls can change it; it matters only when stat
    // failed.
    const int cause = errno;
    if (exists && S_ISDIR(st.st_mode)) {
        struct stat rs;
        if (::stat(reg.c_str(), &rs) == 0 && S_ISREG(rs.st_mode)) {
            check.ok = true;
            return check;
        }
        check.problem = os::Entry_Exists(reg) ? reg + " is not a regular file"
                                              : "cannot read " + reg + ": there is no such file";
        check.looksLikePrefix = Is_Dir(check.dir + "/drive_c") || Is_Dir(check.dir + "/dosdevices");
        if (Regular_File(check.dir + "/pfx/system.reg")) {
            check.nearest = check.dir + "/pfx";
            return check;
        }
    } else if (exists) {
        check.problem = check.dir + " is a file, not a folder";
    } else {
        check.problem = "there is no folder " + check.dir +
                        (cause == ENOENT ? std::string() : " (" + Why(cause) + ")");
    }
    // Inside a prefix (its drive_c, a game's folder), or its system.reg given as the folder.
    for (fs::path up = fs::path(check.dir).parent_path(); !up.empty() && up != up.root_path();
         up = up.parent_path()) {
        // E.g. dir /p/drive_c/game stops at /p when /p/system.reg is a regular file; the root
        // itself is never tried.
        if (Regular_File((up / "system.reg").string())) {
            check.nearest = up.string();
            break;
        }
    }
    return check;
}

// Builds e.g. "there is no folder /x, so /x is not a Wine prefix; the nearest Wine prefix is /p";
// the note on system.reg is added only when no nearest prefix was found and the folder looks like
// a prefix.
std::string Not_Prefix_Message(const std::string& what, const Prefix_Check& check) {
    std::string message = check.problem + ", so " + what + " is not a Wine prefix";
    if (!check.nearest.empty())
        message += "; the nearest Wine prefix is " + check.nearest;
    else if (check.looksLikePrefix)
        message +=
            " yet (Wine makes system.reg when a program, the game or winecfg, first runs "
            "in it)";
    return message;
}

// Equal strings match without a stat; otherwise both must exist and share device and inode, so
// links and different spellings of one folder match.
bool Same_Folder(const std::string& a, const std::string& b) {
    if (a == b) return true;
    struct stat sa, sb;
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// Falls back to the path as given when it cannot be made absolute; trailing slashes are cut but
// "/" stays, e.g. "a/./b/" under /home/u becomes "/home/u/a/b".
std::string Absolute_Path(const std::string& path) {
    std::error_code ec;
    fs::path absolute = fs::absolute(fs::path(path), ec);
    if (ec) absolute = fs::path(path);
    std::string text = absolute.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

// Shortens a path below home to "~/..."; home itself, a sibling such as /home/u2 for home /home/u,
// and a home of "/" or empty are left alone.
std::string Tilde_Path(const std::string& path) {
    const std::string home = Home_Dir();
    if (home.size() > 1 && path.size() > home.size() && path.compare(0, home.size(), home) == 0 &&
        path[home.size()] == '/')
        return "~" + path.substr(home.size());
    return path;
}

}  // namespace tl
