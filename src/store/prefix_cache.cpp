/*
 * Keeps, between runs, what was read from each prefix's registry file, in a text file keyed by
 * device and inode. The constructor loads the file. Find gives the stored facts back only while
 * the file's size and modification time still match, and marks the entry used. Put records newly
 * read facts and marks the cache changed. Save writes every entry back through a temporary file
 * that is renamed over the old one. Load drops the whole file at its first flaw and sets changed_,
 * so that the next Save rewrites it.
 */
#include "store/prefix_cache.h"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "store/launcher_files.h"
#include "store/location.h"

namespace tl {

namespace {

// Load refuses any file that does not begin with exactly this line, so a change to the line format
// needs a new header line.
constexpr std::string_view Header = "TLConfig prefix cache 1\n";
// Far more prefixes than anyone has; past it, only the entries of this run are kept.
constexpr std::size_t Max_Entries = 4096;
// A file changed this recently may change again within the clock's tick without its time
// moving: what was read of it is not kept.
constexpr long long Settle_Ns = 2'000'000'000LL;

// Reads one decimal number that ends at a space and removes it, with its space, from the front of
// `line`. It fails when there is no space, or when the text before the space is not wholly a
// Number: "12x " fails because from_chars stops early. On failure `line` is left as it was.
template <typename Number>
bool Field(std::string_view& line, Number& value) {
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos) return false;
    const std::string_view digits = line.substr(0, space);
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size()) return false;
    line.remove_prefix(space + 1);
    return true;
}

// Wall-clock nanoseconds, on the same scale as the stamp's mtimeNs that Put compares it with.
long long Now_Ns() {
    timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

}  // namespace

std::string Default_Prefix_Cache() {
    return Xdg_Cache_Home() + "/tlconfig/prefixes.cache";
}

// With an empty name nothing is ever loaded or saved, because Save also returns at once.
Prefix_Cache::Prefix_Cache(std::string file) : file_(std::move(file)) {
    if (!file_.empty()) Load();
}

void Prefix_Cache::Load() {
    // Reads at most 8u << 20 = 8,388,608 bytes. A missing file leaves the cache empty and records
    // no reason.
    const Small_File read = Read_Launcher_File(file_, 8u << 20);
    if (!read.exists) return;
    // Drops every entry loaded so far, so a flaw on any line throws away the lines before it too.
    auto ignore = [this](std::string why) {
        entries_.clear();
        ignored_ = std::move(why);
        changed_ = true;  // the next save replaces it
    };
    if (!read.error.empty()) return ignore(read.error);
    std::string_view text = read.text;
    if (!text.starts_with(Header)) return ignore("not this program's cache, or an older one");
    text.remove_prefix(Header.size());
    // Each line holds the device, inode, size, mtimeNs, holds and bits, then the path, separated
    // by single spaces: "66306 1234 52000 1600000000123456789 1 64 /p/system.reg".
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos) return ignore("its last line is cut short");
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        Key key;
        Entry entry;
        int holds = 0, bits = 0;
        // After six fields the rest of the line is the path, spaces included. It must start with
        // '/', as Put requires.
        if (!Field(line, key.first) || !Field(line, key.second) || !Field(line, entry.size) ||
            !Field(line, entry.mtimeNs) || !Field(line, holds) || !Field(line, bits) ||
            (holds != 0 && holds != 1) || (bits != 32 && bits != 64) || line.empty() ||
            line.front() != '/')
            return ignore("a damaged line");
        // Put stores only readable facts, so every loaded entry is marked readable.
        entry.facts = {true, holds == 1, bits};
        entry.path = std::string(line);
        // A later line with the same device and inode replaces the earlier one.
        entries_[key] = std::move(entry);
    }
}

// Returns nothing for a missing file or an unknown key. A stale entry is kept rather than erased;
// Put overwrites it, or it is pruned in Save.
std::optional<Prefix_Facts> Prefix_Cache::Find(const hive_file::Stamp& stamp) {
    if (!stamp.exists) return std::nullopt;
    const auto found = entries_.find({stamp.dev, stamp.ino});
    if (found == entries_.end()) return std::nullopt;
    Entry& entry = found->second;
    if (entry.size != stamp.size || entry.mtimeNs != stamp.mtimeNs) return std::nullopt;
    // A used entry survives the pruning in Save.
    entry.used = true;
    return entry.facts;
}

void Prefix_Cache::Put(const std::string& registryFile, const hive_file::Stamp& stamp,
                       const Prefix_Facts& facts) {
    // An unreadable file may be readable next time; a path with a line end cannot be written.
    if (!stamp.exists || !facts.readable || registryFile.empty() || registryFile[0] != '/' ||
        registryFile.find('\n') != std::string::npos)
        return;
    // A file modified less than 2,000,000,000 ns ago is not cached: one stamped 1.5 s before now
    // is skipped and is read again on the next run.
    if (Now_Ns() - stamp.mtimeNs < Settle_Ns) return;
    // Creates or overwrites the entry for this device and inode, with used set to true.
    Entry& entry = entries_[{stamp.dev, stamp.ino}];
    entry = {stamp.size, stamp.mtimeNs, facts, registryFile, true};
    changed_ = true;
}

void Prefix_Cache::Save() {
    if (file_.empty() || !changed_) return;
    // Entries are pruned only above 4096. Then each entry neither found nor put in this run is
    // dropped.
    const bool prune = entries_.size() > Max_Entries;
    std::string text(Header);
    for (const auto& [key, entry] : entries_) {
        if (prune && !entry.used) continue;
        // Writes the same field order that Load parses.
        text += std::to_string(key.first) + ' ' + std::to_string(key.second) + ' ' +
                std::to_string(entry.size) + ' ' + std::to_string(entry.mtimeNs) + ' ' +
                (entry.facts.holdsGame ? "1 " : "0 ") + std::to_string(entry.facts.bits) + ' ' +
                entry.path + '\n';
    }
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path target(file_);
    // An error here is ignored; mkstemp then fails and the save is abandoned.
    fs::create_directories(target.parent_path(), ec);
    // The temporary file sits beside the target, so the rename stays within one folder. mkstemp
    // replaces the XXXXXX.
    std::string temp = file_ + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return;
    bool ok = true;
    // Loops over partial writes and retries on EINTR. A write that returns 0 ends the loop as a
    // failure instead of spinning.
    for (std::size_t done = 0; ok && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<std::size_t>(n);
    }
    // close is checked as well, since a write error can surface only there.
    ok = ::close(fd) == 0 && ok;
    // A torn cache is told by its format and ignored, so it needs no flush to disk.
    if (!ok || ::rename(temp.c_str(), file_.c_str()) != 0) {
        ::unlink(temp.c_str());
        return;
    }
    // Only a successful rename clears changed_, so after a failed save a later Save tries again.
    changed_ = false;
}

}  // namespace tl
