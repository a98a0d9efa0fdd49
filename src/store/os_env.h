#pragma once
// Small look-ups at the system that the prefix scan and the file location both make.

#include <sys/stat.h>

#include <cstdlib>
#include <string>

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

}  // namespace tl::os
