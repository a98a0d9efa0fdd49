#include "store/dos_paths.h"

#include <dirent.h>
#include <sys/stat.h>

#include <QChar>
#include <cctype>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "store/os_env.h"
#include "store/text16.h"

namespace tl {

namespace fs = std::filesystem;

namespace {

using os::Entry_Exists;
using os::Is_Dir;
using os::Join;
using os::Without_Trailing_Slash;

// Code points of a UTF-8 name, lowercased as Wine compares file names; a byte that is not
// valid UTF-8 stands for itself, so it only ever matches itself.
std::u32string Fold(const std::string& name) {
    std::u32string folded;
    folded.reserve(name.size());
    for (std::size_t i = 0; i < name.size();) {
        char32_t cp;
        const std::size_t length = text16::Decode_Utf8(name, i, cp);
        if (length == 0) {
            // Outside Unicode: equal only to the same byte.
            folded.push_back(0x110000 + static_cast<unsigned char>(name[i]));
            ++i;
            continue;
        }
        folded.push_back(QChar::toLower(cp));
        i += length;
    }
    return folded;
}

// The entry of `dir` that Wine would open for `name`: the name itself when it exists, else
// one that differs only in case (the first in byte order when several do).
std::optional<std::string> Find_In_Dir(const std::string& dir, const std::string& name) {
    if (Entry_Exists(Join(dir, name))) return name;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return std::nullopt;
    const std::u32string wanted = Fold(name);
    std::optional<std::string> best;
    while (const dirent* entry = ::readdir(d)) {
        std::string candidate = entry->d_name;
        if (candidate == "." || candidate == "..") continue;
        if (Fold(candidate) == wanted && (!best || candidate < *best)) best = candidate;
    }
    ::closedir(d);
    return best;
}

// The Linux folder of a drive letter, through the prefix's dosdevices link.
std::string Drive_Root(const std::string& prefix, char letter) {
    const std::string dosdevices = Join(prefix, "dosdevices");
    const std::string link = dosdevices + "/" + letter + ":";
    struct stat st;
    if (::lstat(link.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) return link;
        std::error_code ec;
        fs::path target = fs::read_symlink(link, ec);
        if (ec || target.empty()) return link;
        struct stat dd;
        if (::lstat(dosdevices.c_str(), &dd) == 0 && S_ISLNK(dd.st_mode)) {
            // "../drive_c" is relative to where dosdevices really is.
            fs::path real = fs::canonical(link, ec);
            return ec ? link : real.string();
        }
        fs::path resolved = target.is_absolute() ? target : fs::path(dosdevices) / target;
        return Without_Trailing_Slash(resolved.lexically_normal().string());
    }
    // Wine makes these two links when it finds no dosdevices folder.
    if (!Is_Dir(dosdevices)) {
        if (letter == 'c') return Join(prefix, "drive_c");
        if (letter == 'z') return "/";
    }
    return link;
}

bool Is_Separator(char c) {
    return c == '\\' || c == '/';
}

bool Starts_With_Ignoring_Case(const std::string& text, std::size_t at, const char* word) {
    for (std::size_t i = 0; word[i]; ++i)
        if (at + i >= text.size() ||
            std::tolower(static_cast<unsigned char>(text[at + i])) != word[i])
            return false;
    return true;
}

}  // namespace

std::string Map_Windows_Path(const std::optional<std::string>& prefixDir,
                             const std::string& windowsPath) {
    if (!prefixDir || windowsPath.empty()) return windowsPath;
    const std::string prefix = Without_Trailing_Slash(*prefixDir);
    const std::string& s = windowsPath;

    std::size_t at = 0;
    bool unc = false;
    // \\?\ , \\.\ and \??\ name the same paths without Win32's rewriting.
    if (s.size() >= 4 && Is_Separator(s[0]) && (Is_Separator(s[1]) || s[1] == '?') &&
        (s[2] == '?' || s[2] == '.') && Is_Separator(s[3])) {
        at = 4;
        if (Starts_With_Ignoring_Case(s, at, "unc") &&
            (at + 3 == s.size() || Is_Separator(s[at + 3]))) {
            unc = true;
            at += 3;
        }
    } else if (s.size() >= 2 && Is_Separator(s[0]) && Is_Separator(s[1])) {
        unc = true;
        at = 2;
    }
    char drive = 'c';  // a path without a drive is on the game's drive
    if (!unc && at + 1 < s.size() && std::isalpha(static_cast<unsigned char>(s[at])) &&
        s[at + 1] == ':') {
        drive = static_cast<char>(std::tolower(static_cast<unsigned char>(s[at])));
        at += 2;
    }

    std::vector<std::string> parts;
    const std::size_t floor = unc ? 2 : 0;  // ".." cannot climb above \\server\share
    for (std::size_t i = at; i <= s.size();) {
        std::size_t j = i;
        while (j < s.size() && !Is_Separator(s[j])) ++j;
        std::string part = s.substr(i, j - i);
        if (part == "..") {
            if (parts.size() > floor) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(std::move(part));
        }
        i = j + 1;
    }
    const bool trailing = Is_Separator(s.back()) && !parts.empty();

    std::string path = unc ? Join(prefix, "dosdevices/unc") : Drive_Root(prefix, drive);
    bool found = true;
    for (const std::string& part : parts) {
        if (found) {
            if (std::optional<std::string> match = Find_In_Dir(path, part)) {
                path = Join(path, *match);
                continue;
            }
            found = false;  // below a missing folder, nothing more can be found
        }
        path = Join(path, part);
    }
    if (trailing && path.back() != '/') path += '/';
    return path;
}

}  // namespace tl
