#pragma once
// Small look-ups at the system that the prefix scan, the server guard, the path mapping and the
// file location make.

#include <sys/stat.h>

#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

namespace tl::os {

// An environment variable, empty when it is not set.
inline std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// A folder, or a link to one.
inline bool Is_Dir(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Whether the folder has an entry of that name, a dangling link included.
inline bool Entry_Exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

inline std::string Join(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    if (dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

inline std::string Without_Trailing_Slash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// The names in a folder, sorted so that a scan always meets them in the same order.
// Hidden names are left out, as a shell's `*` leaves them out.
std::vector<std::string> List_Dir(const std::string& dir);

// Opens a regular file for reading; -1 for anything else. O_NONBLOCK, so that a FIFO put in
// a file's place cannot hang the program.
int Open_Regular_File(const std::string& path);

// Reads a small file whole, at most `limit` bytes; empty when it cannot be read.
std::string Read_Small_File(const std::string& path, std::size_t limit);

}  // namespace tl::os
