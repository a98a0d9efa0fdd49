/*
 * Lists folders and reads small files on POSIX calls, giving an empty result or -1 instead of an
 * error, so callers treat what cannot be read as absent.
 */
#include "store/os_env.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace tl::os {

std::vector<std::string> List_Dir(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return names;
    while (const dirent* entry = ::readdir(d)) {
        // Skips ".", ".." and every other name that starts with a dot.
        if (entry->d_name[0] == '.') continue;
        names.emplace_back(entry->d_name);
    }
    ::closedir(d);
    // Sorted by byte order.
    std::sort(names.begin(), names.end());
    return names;
}

int Open_Regular_File(const std::string& path) {
    // O_CLOEXEC keeps the descriptor out of child processes; O_NOCTTY keeps a terminal device from
    // becoming the controlling terminal.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat st;
    // The check uses the descriptor rather than the path, so the file checked is the file opened.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::string Read_Small_File(const std::string& path, std::size_t limit) {
    std::string text;
    int fd = Open_Regular_File(path);
    if (fd < 0) return text;
    char buffer[4096];
    while (text.size() < limit) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A read interrupted by a signal is retried.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    // A read can go up to 4095 bytes past the limit; with limit 5000, two reads give 8192 bytes,
    // cut here to 5000.
    if (text.size() > limit) text.resize(limit);
    return text;
}

}  // namespace tl::os
