#pragma once
// What the scans learned of each prefix's system.reg, kept between runs, so that a start with
// hundreds of Steam prefixes reads only the files that changed since the last one.

#include <map>
#include <optional>
#include <string>
#include <utility>

#include "store/hive_file.h"
#include "store/prefix_scan.h"

namespace tl {

// The cache's usual place: $XDG_CACHE_HOME/tlconfig/prefixes.cache (else ~/.cache/...).
std::string Default_Prefix_Cache();

// An entry counts only for the very file it was made from: the same device, inode, size and
// modification time. A cache file that is not wholly in this program's format is ignored as a
// whole, never half trusted.
class Prefix_Cache {
  public:
    // Loads `file`; an empty name keeps the cache in memory only.
    explicit Prefix_Cache(std::string file);

    std::optional<Prefix_Facts> Find(const hive_file::Stamp& stamp);
    void Put(const std::string& registryFile, const hive_file::Stamp& stamp,
             const Prefix_Facts& facts);
    // Writes the cache back (atomically) when it learned something. A cache that cannot be
    // written only costs the next start its speed, so a failure is not reported.
    void Save();

    // Why the file was not used, for tests and `where`; empty when it was, or did not exist.
    const std::string& Ignored_Because() const { return ignored_; }

  private:
    struct Entry {
        unsigned long long size = 0;
        long long mtimeNs = 0;
        Prefix_Facts facts;
        std::string path;
        bool used = false;  // looked up or made in this run
    };
    using Key = std::pair<unsigned long long, unsigned long long>;  // device, inode

    void Load();

    std::string file_;
    std::map<Key, Entry> entries_;
    bool changed_ = false;
    std::string ignored_;
};

}  // namespace tl
