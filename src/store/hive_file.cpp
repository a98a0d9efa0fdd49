/*
 * Reads, stats and atomically replaces a registry file on disk, and keeps writers among copies of
 * the program apart with a lock on the file's folder. Read fills the buffer and a Stamp from the
 * same open descriptor, so a caller can later compare that Stamp with Stat to tell whether the
 * file changed. Replace resolves a symbolic link, writes the pieces to a fresh temporary file
 * beside the target through Write_All, flushes it, asks an optional keeper about the old file,
 * then renames over the target and flushes the folder. Writer_Lock takes the folder lock and, once
 * it holds it, removes temporary files that interrupted saves left.
 */
#include "store/hive_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

namespace tl::hive_file {

namespace fs = std::filesystem;

namespace {

std::string Why(int error) {
    return std::strerror(error);
}

// Packs the fields that tell one version of a file from another; mtimeNs is seconds times 10^9
// plus nanoseconds, so 3 s and 5 ns give 3000000005.
Stamp From_Stat(const struct stat& st) {
    Stamp s;
    s.exists = true;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.size = static_cast<unsigned long long>(st.st_size);
    s.mtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    return s;
}

// A bare name such as "user.reg" has an empty parent and gets ".", so opening and creating the
// folder work relative to the working folder.
std::string Folder_Of(const std::string& path) {
    const fs::path parent = fs::path(path).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

// The file that a write really replaces: the target of a symbolic link, else the path.
std::string Resolve(const std::string& path) {
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(path, ec))) {
        // canonical follows the whole chain of links; when it fails (a dangling link, say),
        // read_symlink's single hop is used instead, a relative target taken from the link's own
        // folder.
        const fs::path target = fs::canonical(path, ec);
        if (!ec) return target.string();
        const fs::path link = fs::read_symlink(path, ec);
        if (!ec) return (link.is_absolute() ? link : fs::path(Folder_Of(path)) / link).string();
    }
    return path;
}

// Writes every piece in order with writev, at most Batch per call and skipping empty ones. After
// each call the written byte count is taken off the front of the iovec list, so the loop ends only
// when both the input and the list are empty. EINTR retries the same list; any other error stops
// with its message.
Status Write_All(int fd, const std::vector<std::string_view>& pieces) {
    constexpr std::size_t Batch = 512;  // well under IOV_MAX
    std::vector<iovec> iov;
    iov.reserve(std::min(pieces.size(), Batch));
    std::size_t next = 0;
    while (next < pieces.size() || !iov.empty()) {
        while (iov.size() < Batch && next < pieces.size()) {
            const std::string_view piece = pieces[next++];
            if (!piece.empty()) iov.push_back({const_cast<char*>(piece.data()), piece.size()});
        }
        // Reached only when every remaining piece was empty.
        if (iov.empty()) break;
        const ssize_t n = ::writev(fd, iov.data(), static_cast<int>(iov.size()));
        if (n < 0) {
            if (errno == EINTR) continue;
            return Status::Failure(Why(errno));
        }
        // Drop what was written; a short write leaves the rest of a piece.
        auto left = static_cast<std::size_t>(n);
        // E.g. entries of 4 and 6 bytes and n = 7: the first entry is dropped, left becomes 3, and
        // the second then starts 3 bytes in with 3 bytes to go.
        std::size_t k = 0;
        while (k < iov.size() && left >= iov[k].iov_len) left -= iov[k++].iov_len;
        if (k < iov.size()) {
            iov[k].iov_base = static_cast<char*>(iov[k].iov_base) + left;
            iov[k].iov_len -= left;
        }
        iov.erase(iov.begin(), iov.begin() + static_cast<std::ptrdiff_t>(k));
    }
    return Status::Success();
}

// A save killed half-way leaves its temporary file behind, and every such kill would add
// another. Under the writer lock no live copy of TLConfig is writing one; the age check also
// spares the file of a writer that does not take the lock.
void Remove_Stale_Temps(const std::string& path) {
    // Matches names Replace's template makes: the file name, the suffix, then exactly six
    // characters filled in by mkostemp. Only regular files (a link is not followed) older than two
    // seconds are removed; an error while listing ends the walk without a message.
    const std::string prefix = fs::path(path).filename().string() + ".tlconfig-";
    const auto now = fs::file_time_type::clock::now();
    std::error_code ec;
    for (auto it = fs::directory_iterator(Folder_Of(path), ec);
         !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() != prefix.size() + 6 || !name.starts_with(prefix)) continue;
        std::error_code e;
        if (!fs::is_regular_file(fs::symlink_status(it->path(), e))) continue;
        const auto written = fs::last_write_time(it->path(), e);
        if (!e && now - written > std::chrono::seconds(2)) fs::remove(it->path(), e);
    }
}

}  // namespace

// Any stat failure, not only a missing file, yields a Stamp with exists false.
Stamp Stat(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    return From_Stat(st);
}

Status Read(const std::string& path, std::string& bytes, Stamp& stamp) {
    bytes.clear();
    stamp = {};
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A missing file, or a path part that is not a folder, counts as absent: success with
        // empty bytes and exists false.
        if (errno == ENOENT || errno == ENOTDIR) return Status::Success();
        return Status::Failure("cannot open " + path + ": " + Why(errno));
    }
    // fstat on the open descriptor, so the Stamp describes the file whose bytes are read even if
    // the path is replaced meanwhile.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = errno;
        ::close(fd);
        return Status::Failure(path + " is not a regular file" +
                               (S_ISDIR(st.st_mode) ? " (it is a folder)" : ": " + Why(error)));
    }
    stamp = From_Stat(st);
    // One byte more than the file holds, so that the read which finds its end needs no room
    // of its own; the buffer grows only if the file grew meanwhile.
    bytes.resize(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t done = 0;
    for (;;) {
        // Only a file grown since fstat fills the buffer; it then grows by half plus 65536 bytes,
        // e.g. 101 becomes 65687.
        if (done == bytes.size()) bytes.resize(bytes.size() + bytes.size() / 2 + 65536);
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            bytes.clear();
            return Status::Failure("cannot read " + path + ": " + Why(error));
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    // Trims to what was read, so a file that shrank meanwhile yields its shorter contents.
    bytes.resize(done);
    ::close(fd);
    return Status::Success();
}

// The single-buffer form; no keeper is asked.
Status Replace(const std::string& path, const std::string& bytes, Stamp& written) {
    return Replace(path, std::vector<std::string_view>{bytes}, written);
}

Status Replace(const std::string& requested, const std::vector<std::string_view>& pieces,
               Stamp& written, Old_File_Keeper* keeper) {
    // The link's target is what gets replaced and its folder is where the temporary file is made,
    // so the rename stays within one filesystem and the link itself survives.
    const std::string path = Resolve(requested);
    const std::string folder = Folder_Of(path);
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return Status::Failure("cannot create the folder " + folder + ": " + ec.message());

    struct stat old {};
    // An existing path that is a folder, device or other non-regular file is refused before
    // anything is written.
    const bool hadOld = ::stat(path.c_str(), &old) == 0;
    if (hadOld && !S_ISREG(old.st_mode))
        return Status::Failure(path + " is not a regular file; it was left as it is");

    std::string temp = path + ".tlconfig-XXXXXX";
    // mkostemp fills the six X's in place inside `temp`, which is why its buffer is passed and why
    // the same name is later unlinked or renamed.
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return Status::Failure("cannot write in " + folder + ": " + Why(errno));

    // Every failure after this point closes and removes the temporary file, leaving the folder as
    // it was.
    auto fail = [&](const std::string& what) {
        ::close(fd);
        ::unlink(temp.c_str());
        return Status::Failure(what);
    };
    mode_t mode;
    if (hadOld) {
        // All permission bits carry over, setuid, setgid and sticky included.
        mode = old.st_mode & 07777;
        // Keep the owner when we may (running as root on a user's prefix); ignore refusal.
        if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
        }
    } else {
        // With no old file, the mode a plain create would get: the mask is read by setting it and
        // restoring it, e.g. mask 022 gives 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::fchmod(fd, mode) != 0)
        return fail("cannot set the permissions of " + temp + ": " + Why(errno));
    if (Status s = Write_All(fd, pieces); !s)
        return fail("cannot write " + path + ": " + s.message);
    // Flushed before the rename, so after a crash the path holds either the old contents or the
    // complete new ones.
    if (::fsync(fd) != 0) return fail("cannot flush " + path + " to disk: " + Why(errno));
    struct stat st {};
    // Taken from the temporary file's descriptor; after the rename the same inode sits at `path`,
    // so the Stamp describes the file written.
    if (::fstat(fd, &st) != 0) return fail("cannot check " + temp + ": " + Why(errno));
    // close can report a delayed write error, so its failure counts as a failed write.
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        return Status::Failure("cannot write " + path + ": " + Why(error));
    }
    // Last, once the new file is safe on disk, so that a refusal costs nothing but the
    // temporary file.
    if (keeper) {
        if (Status s = keeper->Keep(path); !s) {
            ::unlink(temp.c_str());
            return s;
        }
    }
    // A rename within one folder replaces the target atomically; when it fails the keeper is told
    // the old file stayed.
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        if (keeper) keeper->Replaced(false);
        return Status::Failure("cannot replace " + path + ": " + Why(error));
    }
    // The rename itself must reach the disk too.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened or flushed is not an error: the new file is already in place.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    if (keeper) keeper->Replaced(true);
    written = From_Stat(st);
    return Status::Success();
}

// Locks the folder of the resolved target rather than the file: the folder keeps its inode across
// Replace's renames, while each save gives the file a new one. The folder is created first so that
// a prefix not yet made can still be locked. flock is retried without blocking every 10 ms until a
// five-second deadline; EINTR is retried too, other errors fail at once.
Writer_Lock::Writer_Lock(const std::string& path) {
    const std::string target = Resolve(path);
    const std::string folder = Folder_Of(target);
    std::error_code ec;
    fs::create_directories(folder, ec);
    fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) {
        status_ = Status::Failure("cannot open the folder " + folder + ": " + Why(errno));
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            status_ = Status::Failure("cannot lock " + folder + ": " + Why(errno));
            return;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            status_ = Status::Failure("another copy of TLConfig kept " + folder +
                                      " locked for 5 seconds; try again");
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Stale temporary files are removed only while the lock is held.
    Remove_Stale_Temps(target);
}

Writer_Lock::~Writer_Lock() {
    if (fd_ >= 0) ::close(fd_);  // closing drops the lock
}

}  // namespace tl::hive_file
