#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "store/status.h"

namespace tl::hive_file {

// What identifies one version of a file on disk.
struct Stamp {
    bool exists = false;
    unsigned long long dev = 0, ino = 0, size = 0;
    long long mtimeNs = 0;
    // A replaced file has a new inode; one written in place has a new time or size.
    bool operator==(const Stamp&) const = default;
};

Stamp Stat(const std::string& path);

// Reads the whole file. A missing file (or a missing folder on the way) reads as `exists ==
// false` with success; anything else that stops the read is a failure naming the cause.
Status Read(const std::string& path, std::string& bytes, Stamp& stamp);

// What to do with the old file just before a new one takes its place: Keep() is asked with the
// file's path (a symbolic link resolved; the file may not exist yet) once the new file is on
// disk, and may refuse, which stops the replace; Replaced() then says whether the new file took
// its place.
class Old_File_Keeper {
  public:
    virtual ~Old_File_Keeper() = default;
    virtual Status Keep(const std::string& file) = 0;
    virtual void Replaced(bool done) = 0;
};

// Replaces the file atomically: a temporary file in the same folder, flushed to disk, renamed
// over the old one, keeping its permissions and owner; the folder is created when missing.
// A symbolic link is followed, so the link stays and its target is replaced.
Status Replace(const std::string& path, const std::string& bytes, Stamp& written);
// The same with the new text given as pieces, written one after the other as they are.
Status Replace(const std::string& path, const std::vector<std::string_view>& pieces, Stamp& written,
               Old_File_Keeper* keeper = nullptr);

// An exclusive lock among copies of this program on the file's folder, waited for a few
// seconds at most.
class Writer_Lock {
  public:
    explicit Writer_Lock(const std::string& path);
    ~Writer_Lock();
    Writer_Lock(const Writer_Lock&) = delete;
    Writer_Lock& operator=(const Writer_Lock&) = delete;
    const Status& status() const { return status_; }

  private:
    int fd_ = -1;
    Status status_;
};

}  // namespace tl::hive_file
