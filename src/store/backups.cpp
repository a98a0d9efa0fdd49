#include "store/backups.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <tuple>
#include <utility>

#include "store/hive.h"
#include "store/hive_file.h"

namespace tl {

namespace {

namespace fs = std::filesystem;

// "YYYY-MM-DD_HH-MM-SS": the local time that older versions put in a backup's name.
constexpr std::size_t Date_Length = 19;
// What the name of the first backup ever made of a file ends with.
constexpr std::string_view First_Mark = "_first";

std::string Canonical(const std::string& file) {
    std::error_code ec;
    fs::path path = fs::absolute(file, ec);
    const fs::path resolved = fs::weakly_canonical(path, ec);
    return (ec ? path.lexically_normal() : resolved).string();
}

// What the names of one file's backups start with: a readable label, and a hash of the full
// path that keeps apart the system.reg files of different prefixes.
std::string Tag(const std::string& registryFile) {
    const fs::path path = Canonical(registryFile);
    std::string label = path.parent_path().filename().string() + "-" + path.stem().string();
    for (char& c : label) {
        const auto u = static_cast<unsigned char>(c);
        if (!(std::isalnum(u) && u < 0x80) && c != '.' && c != '-') c = '-';
    }
    label.erase(0, label.find_first_not_of(".-"));
    if (label.size() > 60) label.resize(60);
    if (label.empty()) label = "registry";
    std::uint32_t hash = 2166136261u;  // FNV-1a
    for (unsigned char c : path.string()) hash = (hash ^ c) * 16777619u;
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(hash));
    return label + "-" + hex + "_";
}

// What a backup's name says: "<tag><sequence>_<UTC date>Z[_first].reg", where the sequence
// grows with every backup of the file, so that the order holds whatever the clock or the time
// zone does. Names of older versions, "<tag><local date>[_n].reg", come before all others.
struct Backup_Name {
    bool legacy = false;
    unsigned long long sequence = 0;
    std::string date;
    unsigned long number = 0;
    bool first = false;

    // Names of older versions first.
    auto Order() const { return std::make_tuple(!legacy, sequence, date, number); }
};

bool All_Digits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<Backup_Name> Legacy_Name(const std::string& rest) {
    if (rest.size() < Date_Length) return std::nullopt;
    const std::string date = rest.substr(0, Date_Length);
    for (std::size_t k = 0; k < Date_Length; ++k) {
        const bool separator = k == 4 || k == 7 || k == 10 || k == 13 || k == 16;
        const char c = date[k];
        if (separator ? (c != (k == 10 ? '_' : '-')) : !(c >= '0' && c <= '9')) return std::nullopt;
    }
    Backup_Name name;
    name.legacy = true;
    name.date = date;
    if (rest.size() > Date_Length) {
        const std::string_view tail = std::string_view(rest).substr(Date_Length);
        if (tail[0] != '_' || !All_Digits(tail.substr(1))) return std::nullopt;
        name.number = std::strtoul(rest.c_str() + Date_Length + 1, nullptr, 10);
    }
    return name;
}

std::optional<Backup_Name> Parse_Name(const std::string& fileName, const std::string& tag) {
    if (fileName.compare(0, tag.size(), tag) != 0) return std::nullopt;
    std::string rest = fileName.substr(tag.size());
    if (rest.size() < 4 || rest.compare(rest.size() - 4, 4, ".reg") != 0) return std::nullopt;
    rest.resize(rest.size() - 4);
    const std::size_t cut = rest.find('_');
    if (cut == std::string::npos || !All_Digits(std::string_view(rest).substr(0, cut)) || cut > 18)
        return Legacy_Name(rest);
    Backup_Name name;
    name.sequence = std::strtoull(rest.c_str(), nullptr, 10);
    std::string date = rest.substr(cut + 1);
    if (date.ends_with(First_Mark)) {
        name.first = true;
        date.resize(date.size() - First_Mark.size());
    }
    // "YYYY-MM-DD_HH-MM-SSZ"
    if (date.size() != Date_Length + 1 || date.back() != 'Z') return std::nullopt;
    name.date = date;
    return name;
}

std::string Utc_Now_Text() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d_%H-%M-%SZ", &utc);
    return text;
}

struct Listed_Backup {
    Backup_Name name;
    std::string path;
};

std::vector<Listed_Backup> Backups_Of(const std::string& registryFile) {
    const std::string folder = Backup_Folder();
    const std::string tag = Tag(registryFile);
    std::vector<Listed_Backup> found;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (auto parsed = Parse_Name(name, tag); parsed && it->is_regular_file(ec))
            found.push_back({std::move(*parsed), it->path().string()});
    }
    std::sort(found.begin(), found.end(), [](const Listed_Backup& a, const Listed_Backup& b) {
        return a.name.Order() < b.name.Order();
    });
    return found;
}

std::uint64_t Content_Hash(const std::string& bytes) {
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a, 64 bits
    for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ull;
    return hash;
}

// Whether the file is as the newest backup of the registry file keeps it: the same file, or
// the same size and content hash.
bool Same_As_Newest(const std::string& registryFile, const std::string& file) {
    const std::vector<Listed_Backup> all = Backups_Of(registryFile);
    if (all.empty()) return false;
    const std::string& newest = all.back().path;
    struct stat a {
    }, b{};
    if (::stat(file.c_str(), &a) != 0 || ::stat(newest.c_str(), &b) != 0) return false;
    if (a.st_dev == b.st_dev && a.st_ino == b.st_ino) return true;
    if (a.st_size != b.st_size) return false;
    std::string one, two;
    hive_file::Stamp stamp;
    if (!hive_file::Read(file, one, stamp) || !hive_file::Read(newest, two, stamp)) return false;
    return Content_Hash(one) == Content_Hash(two) && one.size() == two.size();
}

// The files whose first change of this run already has its backup.
std::mutex Run_Mutex;
std::set<std::string> Backed_Up;

void Mark_Backed_Up(const std::string& registryFile) {
    std::lock_guard lock(Run_Mutex);
    Backed_Up.insert(Canonical(registryFile));
}

bool Backed_Up_In_This_Run(const std::string& registryFile) {
    std::lock_guard lock(Run_Mutex);
    return Backed_Up.count(Canonical(registryFile)) > 0;
}

// The backup folder, made private whoever made it: the registry may hold what others should
// not read.
Status Private_Folder(std::string& folder) {
    folder = Backup_Folder();
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec)
        return Status::Failure("cannot create the backup folder " + folder + ": " + ec.message());
    if (!fs::is_directory(folder, ec))
        return Status::Failure("the backup folder " + folder + " is not a folder");
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0 && (st.st_mode & 077) != 0 &&
        ::chmod(folder.c_str(), 0700) != 0)
        return Status::Failure(
            "the backup folder " + folder +
            " can be read by others and cannot be made private: " + std::strerror(errno));
    return Status::Success();
}

// Writes the bytes as a new file of its own, private; EEXIST when the name is taken.
int Write_New(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    std::size_t done = 0;
    int error = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (!error && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && !error) error = errno;
    if (error) ::unlink(path.c_str());
    return error;
}

// Makes a backup of `file` under the next name of the registry file's backups: as a second
// name of the file when `mayLink`, else as a copy. Names are taken with O_EXCL (link() never
// replaces either), so two programs saving in the same second each keep their own.
Status New_Backup(const std::string& registryFile, const std::string& file, bool mayLink,
                  std::string& path) {
    std::string folder;
    if (Status s = Private_Folder(folder); !s) return s;
    const std::vector<Listed_Backup> all = Backups_Of(registryFile);
    unsigned long long sequence = 1;
    for (const Listed_Backup& backup : all) sequence = std::max(sequence, backup.name.sequence + 1);
    // The first copy ever made is the file as it was before this program changed it.
    const bool first = all.empty();
    const std::string tag = Tag(registryFile);
    std::string bytes;
    bool read = false;
    for (int attempt = 0; attempt < 1000; ++attempt, ++sequence) {
        char number[24];
        std::snprintf(number, sizeof number, "%06llu", sequence);
        path = folder + "/" + tag + number + "_" + Utc_Now_Text() +
               (first ? std::string(First_Mark) : "") + ".reg";
        if (mayLink) {
            if (::link(file.c_str(), path.c_str()) == 0) return Status::Success();
            if (errno == EEXIST) continue;
            mayLink = false;  // another file system, or refused: a copy does
        }
        if (!read) {
            hive_file::Stamp stamp;
            if (Status s = hive_file::Read(file, bytes, stamp); !s)
                return Status::Failure("cannot read " + file + ": " + s.message);
            read = true;
        }
        const int error = Write_New(path, bytes);
        if (error == 0) return Status::Success();
        if (error != EEXIST)
            return Status::Failure("cannot write the backup " + path + ": " + std::strerror(error));
    }
    return Status::Failure("cannot find a free name for a backup in " + folder);
}

// Keeps the first copy ever made, until the user removes it, and the newest ten others.
void Rotate(const std::string& registryFile) {
    std::error_code ec;
    std::vector<std::string> others;
    for (const Listed_Backup& backup : Backups_Of(registryFile))
        if (!backup.name.first) others.push_back(backup.path);
    for (std::size_t k = 0; k + Backups_Kept < others.size(); ++k) fs::remove(others[k], ec);
}

// Keeps the file as it was when a commit or a restore replaces it. The old file is given a
// second name in the backup folder, which costs nothing and keeps it exactly; that is safe only
// because the new file takes the registry's name at once (Wine writes a file with two names in
// place, which would change the backup too), so a failed replace takes the name back. A file
// that has other names already, or that cannot be linked (another file system, a refusal), is
// copied instead.
class Backup_Keeper final : public hive_file::Old_File_Keeper {
  public:
    // `oncePerRun`: only the run's first change to the file keeps a backup.
    Backup_Keeper(std::string registryFile, bool oncePerRun)
        : file_(std::move(registryFile)), oncePerRun_(oncePerRun) {}

    Status Keep(const std::string& file) override {
        made_.clear();
        kept_ = oncePerRun_ && Backed_Up_In_This_Run(file_);
        if (kept_) return Status::Success();
        Status status = Make(file);
        if (status) {
            kept_ = true;
            return status;
        }
        if (oncePerRun_)
            return Status::Failure("TLConfig keeps a copy of " + file_ +
                                   " before it first changes it, and could not: " + status.message +
                                   " Nothing was changed.");
        return Status::Failure("cannot keep a backup of " + file_ +
                               " as it now is: " + status.message + "; nothing was changed.");
    }

    void Replaced(bool done) override {
        if (!kept_) return;
        kept_ = false;
        if (!done) {
            // Nothing changed, so nothing needs keeping; a second name must not outlive a
            // failed replace.
            if (!made_.empty()) ::unlink(made_.c_str());
            made_.clear();
            return;
        }
        // A file this run made needs no backup later either: it is not the file as it was.
        if (oncePerRun_) Mark_Backed_Up(file_);
        // A second name keeps the registry file's mode; it is the backup's alone now.
        if (!made_.empty()) ::chmod(made_.c_str(), 0600);
        if (!made_.empty()) Rotate(file_);
        made_.clear();
    }

  private:
    Status Make(const std::string& file) {
        struct stat st {};
        if (::stat(file.c_str(), &st) != 0)
            return errno == ENOENT
                       ? Status::Success()
                       : Status::Failure("cannot read " + file + ": " + std::strerror(errno));
        // A state the newest backup already keeps is not kept twice.
        if (Same_As_Newest(file_, file)) return Status::Success();
        std::string path;
        if (Status s = New_Backup(file_, file, st.st_nlink == 1, path); !s) return s;
        // The new name must be on disk before the registry's name moves on.
        const int folder = ::open(Backup_Folder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0) {
            ::fsync(folder);
            ::close(folder);
        }
        made_ = path;
        return Status::Success();
    }

    std::string file_;
    bool oncePerRun_;
    bool kept_ = false;  // Keep() let the replace go ahead
    std::string made_;
};

class Backup_Guard final : public Commit_Guard {
  public:
    Backup_Guard(std::string registryFile, std::shared_ptr<Commit_Guard> inner)
        : keeper_(registryFile, true), inner_(std::move(inner)) {}

    Status Begin() override { return inner_ ? inner_->Begin() : Status::Success(); }

    void End() override {
        if (inner_) inner_->End();
    }

    // The backup is made only by a commit that writes, just before the file is replaced.
    hive_file::Old_File_Keeper* Old_File() override { return &keeper_; }

  private:
    Backup_Keeper keeper_;
    std::shared_ptr<Commit_Guard> inner_;
};

}  // namespace

std::string Backup_Folder() {
    // A relative XDG_DATA_HOME is to be ignored.
    const char* data = std::getenv("XDG_DATA_HOME");
    std::string base;
    if (data && data[0] == '/') {
        base = data;
    } else {
        const char* home = std::getenv("HOME");
        std::string homeDir = home && *home ? home : "";
        if (homeDir.empty()) {
            if (const passwd* user = getpwuid(getuid())) homeDir = user->pw_dir;
        }
        base = homeDir + "/.local/share";
    }
    return base + "/tlconfig/backups";
}

std::vector<std::string> List_Backups(const std::string& registryFile) {
    std::vector<std::string> paths;
    for (Listed_Backup& backup : Backups_Of(registryFile)) paths.push_back(std::move(backup.path));
    return paths;
}

bool Is_First_Backup(const std::string& backup) {
    const std::string name = fs::path(backup).filename().string();
    return name.ends_with(std::string(First_Mark) + ".reg");
}

Status Make_Backup(const std::string& registryFile, std::string* made) {
    if (made) made->clear();
    struct stat st {};
    if (::stat(registryFile.c_str(), &st) != 0 && errno == ENOENT) return Status::Success();
    if (Same_As_Newest(registryFile, registryFile)) return Status::Success();
    // A copy: a second name would be written in place with the file.
    std::string path;
    if (Status s = New_Backup(registryFile, registryFile, false, path); !s) return s;
    if (made) *made = path;
    Rotate(registryFile);
    return Status::Success();
}

std::shared_ptr<Commit_Guard> Make_Backup_Guard(const std::string& registryFile,
                                                std::shared_ptr<Commit_Guard> inner) {
    return std::make_shared<Backup_Guard>(registryFile, std::move(inner));
}

Status Restore_Backup(const std::string& registryFile, const std::string& backup,
                      const std::shared_ptr<Commit_Guard>& guard) {
    std::string path = backup;
    if (backup.find('/') == std::string::npos) {
        // A bare name must be one of this file's backups, not another prefix's.
        path = Backup_Folder() + "/" + backup;
        const std::vector<std::string> known = List_Backups(registryFile);
        if (std::find(known.begin(), known.end(), path) == known.end())
            return Status::Failure("there is no backup named " + backup + " of " + registryFile +
                                   " in " + Backup_Folder() + "; nothing was restored.");
    }
    std::string bytes;
    hive_file::Stamp stamp;
    if (Status s = hive_file::Read(path, bytes, stamp); !s)
        return Status::Failure("cannot read " + path + ": " + s.message +
                               "; nothing was restored.");
    if (!stamp.exists)
        return Status::Failure("there is no file " + path + "; nothing was restored.");

    // Wine drops a file it cannot read and never saves it again; a file of the other
    // architecture breaks the prefix.
    Status parsed;
    const auto backupHive = Hive::Parse(bytes, parsed);
    if (!parsed || !backupHive)
        return Status::Failure(path + " is not a Wine registry file (" + parsed.message +
                               "); nothing was restored.");
    {
        std::string currentBytes;
        hive_file::Stamp currentStamp;
        Status read = hive_file::Read(registryFile, currentBytes, currentStamp);
        Status currentParsed;
        const auto current = read && currentStamp.exists
                                 ? Hive::Parse(std::move(currentBytes), currentParsed)
                                 : nullptr;
        if (current && currentParsed && current->Arch() != backupHive->Arch())
            return Status::Failure(path + " is the registry of a " +
                                   (backupHive->Arch() == File_Arch::Win64 ? "64-bit" : "32-bit") +
                                   " prefix and " + registryFile + " belongs to a " +
                                   (current->Arch() == File_Arch::Win64 ? "64-bit" : "32-bit") +
                                   " one; nothing was restored.");
    }

    if (guard) {
        if (Status s = guard->Begin(); !s) return s;
    }
    struct Guard_End {
        Commit_Guard* guard;
        ~Guard_End() {
            if (guard) guard->End();
        }
    } guardEnd{guard.get()};

    hive_file::Writer_Lock lock(registryFile);
    if (!lock.status())
        return Status::Failure("cannot restore " + registryFile + ": " + lock.status().message);
    // The file as it now is is kept as the restore replaces it.
    Backup_Keeper keeper(registryFile, false);
    hive_file::Stamp written;
    if (Status s = hive_file::Replace(registryFile, {bytes}, written, &keeper); !s)
        return Status::Failure("cannot restore " + registryFile + ": " + s.message +
                               (s.message.ends_with("changed.") ? "" : "; nothing was restored."));
    // That backup was this run's first change to the file.
    Mark_Backed_Up(registryFile);
    return Status::Success();
}

}  // namespace tl
