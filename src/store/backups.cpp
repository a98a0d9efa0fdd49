#include "store/backups.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

#include "store/hive.h"
#include "store/hive_file.h"

namespace tl {

namespace {

namespace fs = std::filesystem;

// "YYYY-MM-DD_HH-MM-SS"
constexpr std::size_t Date_Length = 19;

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

// The order of a backup among those of its file: its date, then the number that tells apart
// two backups made in the same second.
std::optional<std::pair<std::string, unsigned long>> Order_Of(const std::string& name,
                                                              const std::string& tag) {
    if (name.compare(0, tag.size(), tag) != 0) return std::nullopt;
    std::string rest = name.substr(tag.size());
    if (rest.size() < Date_Length + 4 || rest.compare(rest.size() - 4, 4, ".reg") != 0)
        return std::nullopt;
    rest.resize(rest.size() - 4);
    const std::string date = rest.substr(0, Date_Length);
    for (std::size_t k = 0; k < Date_Length; ++k) {
        const bool separator = k == 4 || k == 7 || k == 10 || k == 13 || k == 16;
        const char c = date[k];
        if (separator ? (c != (k == 10 ? '_' : '-')) : !(c >= '0' && c <= '9')) return std::nullopt;
    }
    unsigned long number = 0;
    if (rest.size() > Date_Length) {
        const std::string tail = rest.substr(Date_Length);
        if (tail.size() < 2 || tail[0] != '_' ||
            !std::all_of(tail.begin() + 1, tail.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        number = std::strtoul(tail.c_str() + 1, nullptr, 10);
    }
    return std::make_pair(date, number);
}

std::string Now_Text() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d_%H-%M-%S", &local);
    return text;
}

// The files whose first change of this run already has its backup.
std::mutex Run_Mutex;
std::set<std::string> Backed_Up;

void Mark_Backed_Up(const std::string& registryFile) {
    std::lock_guard lock(Run_Mutex);
    Backed_Up.insert(Canonical(registryFile));
}

Status Backup_Once(const std::string& registryFile) {
    std::lock_guard lock(Run_Mutex);
    const std::string key = Canonical(registryFile);
    if (Backed_Up.count(key)) return Status::Success();
    if (Status s = Make_Backup(registryFile); !s)
        return Status::Failure("TLConfig keeps a copy of " + registryFile +
                               " before it first changes it, and could not: " + s.message +
                               " Nothing was changed.");
    Backed_Up.insert(key);
    return Status::Success();
}

class Backup_Guard final : public Commit_Guard {
  public:
    Backup_Guard(std::string registryFile, std::shared_ptr<Commit_Guard> inner)
        : file_(std::move(registryFile)), inner_(std::move(inner)) {}

    Status Begin() override {
        if (inner_) {
            if (Status s = inner_->Begin(); !s) return s;
        }
        if (Status s = Backup_Once(file_); !s) {
            if (inner_) inner_->End();
            return s;
        }
        return Status::Success();
    }

    void End() override {
        if (inner_) inner_->End();
    }

  private:
    std::string file_;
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
    const std::string folder = Backup_Folder();
    const std::string tag = Tag(registryFile);
    std::vector<std::pair<std::pair<std::string, unsigned long>, std::string>> found;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (auto order = Order_Of(name, tag); order && it->is_regular_file(ec))
            found.emplace_back(std::move(*order), it->path().string());
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> paths;
    for (auto& entry : found) paths.push_back(std::move(entry.second));
    return paths;
}

Status Make_Backup(const std::string& registryFile, std::string* made) {
    if (made) made->clear();
    std::string bytes;
    hive_file::Stamp stamp;
    if (Status s = hive_file::Read(registryFile, bytes, stamp); !s)
        return Status::Failure("cannot read " + registryFile + ": " + s.message);
    if (!stamp.exists) return Status::Success();

    const std::string folder = Backup_Folder();
    std::error_code ec;
    // The registry may hold what others should not read.
    const bool created = fs::create_directories(folder, ec);
    if (ec)
        return Status::Failure("cannot create the backup folder " + folder + ": " + ec.message());
    if (created) fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
    if (!fs::is_directory(folder, ec))
        return Status::Failure("the backup folder " + folder + " is not a folder");

    // A second backup in the same second is numbered after every one of that second, even
    // when older ones of that second were already rotated away.
    const std::string tag = Tag(registryFile);
    const std::string date = Now_Text();
    std::optional<unsigned long> last;
    for (const std::string& existing : List_Backups(registryFile)) {
        const auto order = Order_Of(fs::path(existing).filename().string(), tag);
        if (order && order->first == date) last = std::max(last.value_or(0), order->second);
    }
    auto name = [&](unsigned long n) {
        return folder + "/" + tag + date + (n ? "_" + std::to_string(n) : "") + ".reg";
    };
    unsigned long n = last ? *last + 1 : 0;
    std::string path = name(n);
    while (fs::exists(path, ec)) path = name(++n);
    hive_file::Stamp written;
    if (Status s = hive_file::Replace(path, bytes, written); !s)
        return Status::Failure("cannot write the backup " + path + ": " + s.message);
    if (made) *made = path;

    std::vector<std::string> all = List_Backups(registryFile);
    for (std::size_t k = 0; k + Backups_Kept < all.size(); ++k) fs::remove(all[k], ec);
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
    if (Status s = Make_Backup(registryFile); !s)
        return Status::Failure("cannot keep a backup of " + registryFile +
                               " as it now is: " + s.message + "; nothing was restored.");
    hive_file::Stamp written;
    if (Status s = hive_file::Replace(registryFile, bytes, written); !s)
        return Status::Failure("cannot restore " + registryFile + ": " + s.message);
    // That backup was this run's first change to the file.
    Mark_Backed_Up(registryFile);
    return Status::Success();
}

}  // namespace tl
