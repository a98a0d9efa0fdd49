#include "store/wine.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QChar>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

#include "store/location.h"
#include "store/os_env.h"

namespace tl {

namespace fs = std::filesystem;

namespace {

using os::Env;
using os::Is_Dir;

std::string Join(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    if (dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

std::string Without_Trailing_Slash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// The names in a folder, sorted so that a scan always meets them in the same order.
// Hidden names are left out, as a shell's `*` leaves them out.
std::vector<std::string> List_Dir(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return names;
    while (const dirent* entry = ::readdir(d)) {
        if (entry->d_name[0] == '.') continue;
        names.emplace_back(entry->d_name);
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

// Opens a regular file for reading; -1 for anything else. O_NONBLOCK, so that a FIFO put in
// a file's place cannot hang the program.
int Open_Regular_File(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads a small file whole; empty when it cannot be read.
std::string Read_Small_File(const std::string& path, std::size_t limit) {
    std::string text;
    int fd = Open_Regular_File(path);
    if (fd < 0) return text;
    char buffer[4096];
    while (text.size() < limit) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (text.size() > limit) text.resize(limit);
    return text;
}

// ---------------------------------------------------------------------------------------------
// Finding the game's key in a registry file without loading it.

// The game's key, as Wine holds it after undoing the file's escapes: lowercase, one backslash
// between elements. A 32-bit game on a 64-bit prefix keeps it under Wow6432Node.
constexpr std::string_view Game_Keys[] = {
    "software\\brightmoor entertainment company\\tolvane",
    "software\\wow6432node\\brightmoor entertainment company\\tolvane",
};
// Both begin with "software\"; they part at the next character.
constexpr std::size_t Common_Prefix = 9;
static_assert(Game_Keys[0].substr(0, Common_Prefix) == Game_Keys[1].substr(0, Common_Prefix) &&
              Game_Keys[0][Common_Prefix] != Game_Keys[1][Common_Prefix]);

// Reads a registry file's bytes as they come, chunk by chunk, and says as soon as a key line
// names the game's key or a key below it. Only key lines are looked at: the reader jumps from
// one '[' to the next with memchr (a 3 MB system.reg has five times fewer brackets than lines)
// and follows a bracket only when it starts a line, which keeps a scan of many files cheap.
class Game_Key_Matcher {
  public:
    // True when the bytes fed so far hold the game's key.
    bool Feed(const char* begin, const char* end) {
        const char* p = begin;
        while (p < end) {
            if (inKey_) {
                unsigned char c = static_cast<unsigned char>(*p++);
                Step step = keyByte(c);
                if (step == Step::Hit) return true;
                if (step == Step::Dead) inKey_ = false;
                continue;
            }
            const void* bracket = std::memchr(p, '[', static_cast<std::size_t>(end - p));
            if (!bracket) break;
            p = static_cast<const char*>(bracket) + 1;
            if (startsLine(begin, p - 1)) {
                startKey();
                inKey_ = true;
            }
        }
        // Whether the line that goes on into the next chunk has had only blanks so far.
        const char* q = end;
        while (q > begin && Is_Blank(q[-1])) --q;
        if (q > begin) blankSoFar_ = q[-1] == '\n';
        return false;
    }

  private:
    enum class Escape { None, Backslash, Hex, Octal };
    enum class Step { Go, Hit, Dead };

    // Wine skips blanks at the start of a line; the first other character says what it is.
    static bool Is_Blank(char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
    }

    bool startsLine(const char* begin, const char* at) const {
        while (at > begin && Is_Blank(at[-1])) --at;
        return at == begin ? blankSoFar_ : at[-1] == '\n';
    }

    void startKey() {
        escape_ = Escape::None;
        emitted_ = false;
        lastWasSeparator_ = false;
        target_ = nullptr;
        matched_ = 0;
    }

    // One byte of a key line, undoing Wine's string escapes.
    [[gnu::always_inline]] Step keyByte(unsigned char c) {
        if (escape_ != Escape::None) [[unlikely]]
            return escapedByte(c);
        return plainByte(c);
    }

    [[gnu::always_inline]] Step plainByte(unsigned char c) {
        if (c == '\\') {
            escape_ = Escape::Backslash;
            return Step::Go;
        }
        if (c == ']') return finish();
        if (c == '\n') return Step::Dead;  // no closing bracket: Wine rejects the line
        return unit(c);
    }

    Step escapedByte(unsigned char c) {
        if (c == '\n') return Step::Dead;
        switch (escape_) {
            case Escape::None:
                break;
            case Escape::Backslash:
                escape_ = Escape::None;
                if (c == 'x') {
                    escape_ = Escape::Hex;
                    escapeValue_ = 0;
                    escapeDigits_ = 0;
                    return Step::Go;
                }
                if (c >= '0' && c <= '7') {
                    escape_ = Escape::Octal;
                    escapeValue_ = c - '0';
                    escapeDigits_ = 1;
                    return Step::Go;
                }
                switch (c) {
                    case 'a':
                        return unit(0x07);
                    case 'b':
                        return unit(0x08);
                    case 'e':
                        return unit(0x1b);
                    case 'f':
                        return unit(0x0c);
                    case 'n':
                        return unit(0x0a);
                    case 'r':
                        return unit(0x0d);
                    case 't':
                        return unit(0x09);
                    case 'v':
                        return unit(0x0b);
                    default:
                        return unit(c);  // "\\" is a separator, "\]" a bracket in a name
                }
            case Escape::Hex: {
                int digit = Hex_Digit(c);
                if (digit >= 0) {
                    escapeValue_ = escapeValue_ * 16 + static_cast<unsigned>(digit);
                    if (++escapeDigits_ < 4) return Step::Go;
                    escape_ = Escape::None;
                    return unit(escapeValue_);
                }
                escape_ = Escape::None;
                // "\x" without digits stands for the letter x.
                Step step = unit(escapeDigits_ ? escapeValue_ : 'x');
                return step == Step::Go ? plainByte(c) : step;
            }
            case Escape::Octal: {
                if (c >= '0' && c <= '7') {
                    escapeValue_ = escapeValue_ * 8 + static_cast<unsigned>(c - '0');
                    if (++escapeDigits_ < 3) return Step::Go;
                    escape_ = Escape::None;
                    return unit(escapeValue_);
                }
                escape_ = Escape::None;
                Step step = unit(escapeValue_);
                return step == Step::Go ? plainByte(c) : step;
            }
        }
        return plainByte(c);
    }

    static int Hex_Digit(unsigned char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // One character of the key's path, after unescaping.
    [[gnu::always_inline]] Step unit(unsigned u) {
        if (u == '\\') {
            // Wine splits the path at backslashes: a path cannot start with one, and a run of
            // them is one separator.
            if (!emitted_) return Step::Dead;
            if (lastWasSeparator_) return Step::Go;
            lastWasSeparator_ = true;
            if (target_ && matched_ == target_->size()) return Step::Hit;
        } else {
            lastWasSeparator_ = false;
        }
        emitted_ = true;
        // The game's key is plain ASCII; any other character ends the match.
        if (u >= 0x80) return Step::Dead;
        char lower = static_cast<char>(u >= 'A' && u <= 'Z' ? u + 32 : u);
        if (!target_) {
            if (matched_ < Common_Prefix) {
                if (Game_Keys[0][matched_] != lower) return Step::Dead;
                ++matched_;
                return Step::Go;
            }
            // Past "software\", one character tells which of the two views this can be.
            for (const std::string_view& key : Game_Keys)
                if (key[Common_Prefix] == lower) target_ = &key;
            if (!target_) return Step::Dead;
        }
        if (matched_ < target_->size() && (*target_)[matched_] == lower) {
            ++matched_;
            return Step::Go;
        }
        return Step::Dead;
    }

    // The closing bracket: the key is the game's own when its whole path matched.
    Step finish() { return target_ && matched_ == target_->size() ? Step::Hit : Step::Dead; }

    bool inKey_ = false;
    bool blankSoFar_ = true;  // the file starts with a line
    Escape escape_ = Escape::None;
    unsigned escapeValue_ = 0;
    int escapeDigits_ = 0;
    bool emitted_ = false;
    bool lastWasSeparator_ = false;
    const std::string_view* target_ = nullptr;  // once told apart: the key this line may be
    std::size_t matched_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Steam's libraryfolders.vdf: the other folders that hold Steam libraries.

class Vdf_Reader {
  public:
    explicit Vdf_Reader(const std::string& text) : text_(text) {}

    // Every "path" value, and, in the older layout, the numbered entries directly under the
    // root ("1" "/mnt/games/SteamLibrary").
    std::vector<std::string> libraryPaths() {
        std::vector<std::string> paths;
        block(0, paths);
        return paths;
    }

  private:
    enum class Kind { End, Open, Close, Text };
    struct Token {
        Kind kind = Kind::End;
        std::string text;
    };

    void block(int depth, std::vector<std::string>& paths) {
        for (;;) {
            Token key = next();
            if (key.kind == Kind::End || key.kind == Kind::Close) return;
            if (key.kind != Kind::Text) continue;
            Token value = next();
            if (value.kind == Kind::End) return;
            if (value.kind == Kind::Open) {
                if (depth < Max_Depth)
                    block(depth + 1, paths);
                else
                    skipBlock();
            } else if (value.kind == Kind::Text) {
                bool numbered =
                    !key.text.empty() && std::all_of(key.text.begin(), key.text.end(),
                                                     [](char c) { return c >= '0' && c <= '9'; });
                if (Equal_Ignoring_Case(key.text, "path") || (depth == 1 && numbered))
                    if (!value.text.empty()) paths.push_back(value.text);
            } else {
                return;  // "}" where a value belongs: the file is broken here, stop
            }
        }
    }

    // libraryfolders.vdf is two levels deep; a broken file must not recurse without end.
    static constexpr int Max_Depth = 16;

    void skipBlock() {
        for (int open = 1; open > 0;) {
            Kind kind = next().kind;
            if (kind == Kind::End) return;
            if (kind == Kind::Open) ++open;
            if (kind == Kind::Close) --open;
        }
    }

    static bool Equal_Ignoring_Case(const std::string& a, const char* b) {
        std::size_t n = std::strlen(b);
        if (a.size() != n) return false;
        for (std::size_t i = 0; i < n; ++i)
            if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
        return true;
    }

    Token next() {
        for (;;) {
            while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_])))
                ++pos_;
            if (pos_ >= text_.size()) return {};
            char c = text_[pos_];
            if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/') {
                while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
                continue;
            }
            if (c == '[') {  // a platform condition such as [$WIN32]: not a key or a value
                while (pos_ < text_.size() && text_[pos_] != ']') ++pos_;
                ++pos_;
                continue;
            }
            if (c == '{') {
                ++pos_;
                return {Kind::Open, {}};
            }
            if (c == '}') {
                ++pos_;
                return {Kind::Close, {}};
            }
            Token token{Kind::Text, {}};
            if (c == '"') {
                ++pos_;
                while (pos_ < text_.size() && text_[pos_] != '"') {
                    char ch = text_[pos_++];
                    if (ch == '\\' && pos_ < text_.size()) {
                        char escaped = text_[pos_++];
                        ch = escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped;
                    }
                    token.text += ch;
                }
                ++pos_;
            } else {
                while (pos_ < text_.size() &&
                       !std::isspace(static_cast<unsigned char>(text_[pos_])) &&
                       text_[pos_] != '{' && text_[pos_] != '}' && text_[pos_] != '"')
                    token.text += text_[pos_++];
            }
            return token;
        }
    }

    const std::string& text_;
    std::size_t pos_ = 0;
};

// ---------------------------------------------------------------------------------------------
// The scan.

using File_Id = std::pair<dev_t, ino_t>;

class Prefix_Scan {
  public:
    std::vector<Found_Prefix> run() {
        const std::string home = Home_Dir();
        const std::string data = Xdg_Data_Home();

        tryPrefix(home + "/.wine", "~/.wine");

        // ~/.steam/steam and ~/.steam/root are normally links to one of the others; the first
        // real path met is the one reported.
        const std::string flatpak = home + "/.var/app/com.valvesoftware.Steam";
        for (const std::string& root :
             {home + "/.local/share/Steam", data + "/Steam", home + "/.steam/steam",
              home + "/.steam/root", home + "/.steam/debian-installation",
              flatpak + "/.local/share/Steam", flatpak + "/data/Steam",
              home + "/snap/steam/common/.local/share/Steam"})
            steamRoot(root);

        for (const std::string& name : List_Dir(home + "/Games"))
            tryPrefix(home + "/Games/" + name, "Lutris");
        for (const std::string& bottles :
             {data + "/bottles/bottles",
              home + "/.var/app/com.usebottles.bottles/data/bottles/bottles"})
            for (const std::string& name : List_Dir(bottles))
                tryPrefix(bottles + "/" + name, "Bottles");
        for (const std::string& name : List_Dir(data + "/wineprefixes"))
            tryPrefix(data + "/wineprefixes/" + name, "wineprefixes");

        // The files are read on a few threads: on a cold disk the reads overlap, and on a warm
        // one the scanning spreads over the cores. The order found stays the order met.
        std::vector<char> holds(candidates_.size(), 0);
        std::atomic<std::size_t> next{0};
        auto work = [&] {
            for (std::size_t i; (i = next.fetch_add(1)) < candidates_.size();) {
                try {
                    holds[i] = Holds_Game_Key(candidates_[i].dir + "/system.reg");
                } catch (const std::exception&) {
                    holds[i] = 0;  // out of memory for the buffer: taken as not the game's
                }
            }
        };
        const std::size_t threads = std::min<std::size_t>(
            {candidates_.size(), 4, std::max(1u, std::thread::hardware_concurrency())});
        std::vector<std::thread> workers;
        try {
            for (std::size_t t = 1; t < threads; ++t) workers.emplace_back(work);
        } catch (const std::system_error&) {
            // No more threads: the ones there are, and this one, do the rest.
        }
        work();
        for (std::thread& worker : workers) worker.join();

        std::vector<Found_Prefix> found;
        for (std::size_t i = 0; i < candidates_.size(); ++i)
            if (holds[i]) found.push_back(std::move(candidates_[i]));
        std::stable_sort(found.begin(), found.end(),
                         [](const Found_Prefix& a, const Found_Prefix& b) {
                             return a.modifiedNs > b.modifiedNs;
                         });
        return found;
    }

  private:
    void steamRoot(const std::string& root) {
        if (!Is_Dir(root)) return;
        steamLibrary(root);
        for (const char* vdf : {"/steamapps/libraryfolders.vdf", "/config/libraryfolders.vdf"}) {
            std::string text = Read_Small_File(root + vdf, 1 << 20);
            for (const std::string& path : Vdf_Reader(text).libraryPaths()) steamLibrary(path);
        }
    }

    void steamLibrary(const std::string& library) {
        struct stat st;
        if (::stat(library.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
        if (!libraries_.insert({st.st_dev, st.st_ino}).second) return;
        const std::string compatdata = Without_Trailing_Slash(library) + "/steamapps/compatdata";
        for (const std::string& appid : List_Dir(compatdata))
            tryPrefix(compatdata + "/" + appid + "/pfx", "Steam (appid " + appid + ")");
    }

    void tryPrefix(const std::string& dir, const std::string& source) {
        struct stat st;
        if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
        if (!prefixes_.insert({st.st_dev, st.st_ino}).second) return;
        const std::string reg = dir + "/system.reg";
        struct stat rs;
        if (::stat(reg.c_str(), &rs) != 0 || !S_ISREG(rs.st_mode)) return;
        long long ns =
            static_cast<long long>(rs.st_mtim.tv_sec) * 1000000000LL + rs.st_mtim.tv_nsec;
        candidates_.push_back({dir, source, ns});
    }

    std::set<File_Id> prefixes_, libraries_;
    std::vector<Found_Prefix> candidates_;  // prefixes with a system.reg, in the order met
};

// ---------------------------------------------------------------------------------------------
// A running wineserver and its lock.

std::string Hex(unsigned long long value) {
    char text[32];
    std::snprintf(text, sizeof text, "%llx", value);
    return text;
}

// The lock files this process holds, one descriptor each. POSIX drops every fcntl lock a
// process holds on a file as soon as it closes any descriptor of that file, so the file is
// opened once and shared by every guard, and a probe uses the same descriptor.
struct Held_Lock {
    int fd = -1;
    int users = 0;
};
std::mutex g_lockMutex;
std::map<File_Id, Held_Lock> g_heldLocks;

struct Lock_Test {
    bool running = false;
    long pid = 0;  // 0: running, but no pid to tell
};

// Asks the kernel who holds byte 0 of `fd` the way Wine's own tools do.
bool Held_By_Other(int fd, long* pid) {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 1;
    if (::fcntl(fd, F_GETLK, &fl) != 0) return false;
    if (fl.l_type == F_UNLCK) return false;
    *pid = fl.l_pid;
    return true;
}

bool Exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// Whether a wineserver holds the lock in one server folder. Called with g_lockMutex held.
Lock_Test Test_Server_Dir(const std::string& dir) {
    Lock_Test result;
    const std::string lock = dir + "/lock";
    struct stat st;
    if (::stat(lock.c_str(), &st) != 0) return result;  // no server has run here since cleanup
    if (auto held = g_heldLocks.find({st.st_dev, st.st_ino}); held != g_heldLocks.end()) {
        // Ours: no other process can hold a write lock on it now.
        result.running = Held_By_Other(held->second.fd, &result.pid);
        return result;
    }
    int fd = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return result;
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_len = 1;
    if (::fcntl(fd, F_GETLK, &fl) == 0) {
        if (fl.l_type != F_UNLCK) {
            result.running = true;
            result.pid = fl.l_pid;
        }
    } else {
        // A filesystem without locks: Wine then takes its socket for the lock.
        result.running = Exists(dir + "/socket");
    }
    ::close(fd);
    return result;
}

// Single quotes for the shell, only where the path needs them.
std::string Shell_Quote(const std::string& text) {
    bool plain = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("/._-+,:@%=", c);
    });
    if (plain) return text;
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string Running_Message(const std::string& prefix, long pid) {
    std::string who = pid > 0 ? "wineserver pid " + std::to_string(pid) : "wineserver pid unknown";
    return "Wine is running in " + prefix + " (" + who +
           "): close the game, or run `WINEPREFIX=" + Shell_Quote(prefix) +
           " wineserver -k`, then try again.";
}

class Wine_Guard : public Commit_Guard {
  public:
    explicit Wine_Guard(std::string prefix) : prefix_(Without_Trailing_Slash(std::move(prefix))) {}
    ~Wine_Guard() override { End(); }

    Status Begin() override {
        End();
        std::lock_guard<std::mutex> lock(g_lockMutex);
        for (const std::string& dir : Wineserver_Dirs(prefix_)) {
            Status status = Take(dir + "/lock", dir);
            if (!status) {
                Release_Locked();
                return status;
            }
        }
        return Status::Success();
    }

    void End() override {
        std::lock_guard<std::mutex> lock(g_lockMutex);
        Release_Locked();
    }

  private:
    Status Take(const std::string& lockPath, const std::string& dir) {
        struct stat st;
        if (::stat(lockPath.c_str(), &st) != 0) return Status::Success();  // no server ran here
        if (auto held = g_heldLocks.find({st.st_dev, st.st_ino}); held != g_heldLocks.end()) {
            ++held->second.users;
            mine_.push_back(held->first);
            return Status::Success();
        }
        // No O_CREAT or O_TRUNC: the file is Wine's, and is only locked.
        int fd = ::open(lockPath.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) {
            int error = errno;
            // The lock cannot be held, but it can still tell whether Wine runs.
            Lock_Test test = Test_Server_Dir(dir);
            if (test.running) return Status::Failure(Running_Message(prefix_, test.pid));
            if (error == EACCES || error == EPERM) return Status::Success();
            return Status::Failure("Cannot tell whether Wine is running in " + prefix_ +
                                   ": cannot open " + lockPath + " (" + std::strerror(error) +
                                   "). Check that folder, then try again.");
        }
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = 0;
        fl.l_len = 1;
        if (::fcntl(fd, F_SETLK, &fl) == 0) {
            struct stat own;
            File_Id id = ::fstat(fd, &own) == 0 ? File_Id{own.st_dev, own.st_ino}
                                                : File_Id{st.st_dev, st.st_ino};
            g_heldLocks[id] = {fd, 1};
            mine_.push_back(id);
            return Status::Success();
        }
        int error = errno;
        if (error == EAGAIN || error == EACCES) {
            long pid = 0;
            Held_By_Other(fd, &pid);
            ::close(fd);
            return Status::Failure(Running_Message(prefix_, pid));
        }
        ::close(fd);
        // A filesystem without locks: Wine then takes its socket for the lock.
        if (Exists(dir + "/socket")) return Status::Failure(Running_Message(prefix_, 0));
        return Status::Success();
    }

    void Release_Locked() {
        for (const File_Id& id : mine_) {
            auto held = g_heldLocks.find(id);
            if (held == g_heldLocks.end()) continue;
            if (--held->second.users > 0) continue;
            struct flock fl {};
            fl.l_type = F_UNLCK;
            fl.l_whence = SEEK_SET;
            fl.l_len = 1;
            ::fcntl(held->second.fd, F_SETLK, &fl);
            ::close(held->second.fd);
            g_heldLocks.erase(held);
        }
        mine_.clear();
    }

    std::string prefix_;
    std::vector<File_Id> mine_;
};

// ---------------------------------------------------------------------------------------------
// Windows paths.

// Code points of a UTF-8 name, lowercased as Wine compares file names; a byte that is not
// valid UTF-8 stands for itself, so it only ever matches itself.
std::u32string Fold(const std::string& name) {
    std::u32string folded;
    folded.reserve(name.size());
    for (std::size_t i = 0; i < name.size();) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        char32_t cp = 0;
        int extra = c < 0x80             ? 0
                    : (c & 0xe0) == 0xc0 ? 1
                    : (c & 0xf0) == 0xe0 ? 2
                    : (c & 0xf8) == 0xf0 ? 3
                                         : -1;
        bool valid = extra >= 0 && i + static_cast<std::size_t>(extra) < name.size();
        if (valid) {
            cp = extra == 0 ? c : c & (0x3f >> extra);
            for (int k = 1; k <= extra; ++k) {
                unsigned char next = static_cast<unsigned char>(name[i + k]);
                if ((next & 0xc0) != 0x80) {
                    valid = false;
                    break;
                }
                cp = (cp << 6) | (next & 0x3f);
            }
        }
        if (!valid) {
            folded.push_back(0x110000 + c);  // outside Unicode: equal only to the same byte
            ++i;
            continue;
        }
        folded.push_back(QChar::toLower(cp));
        i += static_cast<std::size_t>(extra) + 1;
    }
    return folded;
}

// The entry of `dir` that Wine would open for `name`: the name itself when it exists, else
// one that differs only in case (the first in byte order when several do).
std::optional<std::string> Find_In_Dir(const std::string& dir, const std::string& name) {
    if (Exists(Join(dir, name))) return name;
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

// ---------------------------------------------------------------------------------------------

bool Holds_Game_Key(const std::string& registryFile, std::size_t chunkBytes) {
    int fd = Open_Regular_File(registryFile);
    if (fd < 0) return false;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    chunkBytes = std::max<std::size_t>(chunkBytes, 1);
    std::unique_ptr<char[]> buffer(new char[chunkBytes]);
    Game_Key_Matcher matcher;
    bool hit = false;
    for (;;) {
        ssize_t n = ::read(fd, buffer.get(), chunkBytes);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (matcher.Feed(buffer.get(), buffer.get() + n)) {
            hit = true;
            break;
        }
    }
    ::close(fd);
    return hit;
}

std::vector<Found_Prefix> Find_Game_Prefixes() {
    return Prefix_Scan().run();
}

std::vector<std::string> Wineserver_Dirs(const std::string& prefixDir) {
    std::vector<std::string> dirs;
    struct stat st;
    // stat(), not lstat(): Wine changes into the prefix and looks at ".".
    if (prefixDir.empty() || ::stat(prefixDir.c_str(), &st) != 0) return dirs;
    const std::string name = "server-" + Hex(st.st_dev) + "-" + Hex(st.st_ino);
    auto add = [&dirs](const std::string& dir) {
        if (std::find(dirs.begin(), dirs.end(), dir) == dirs.end()) dirs.push_back(dir);
    };
    std::vector<uid_t> uids{st.st_uid};
    if (::getuid() != st.st_uid) uids.push_back(::getuid());
    for (uid_t uid : uids) {
        add("/tmp/.wine-" + std::to_string(uid) + "/" + name);
        add("/run/user/" + std::to_string(uid) + "/wine/" + name);
    }
    // Debian's Wine keeps the server under a random folder of $TMPDIR and writes its name
    // into <prefix>/wineserver.
    std::string relative = Read_Small_File(Join(prefixDir, "wineserver"), 4096);
    while (!relative.empty() &&
           (std::isspace(static_cast<unsigned char>(relative.back())) || relative.back() == '\0'))
        relative.pop_back();
    if (!relative.empty() && relative.find('\0') == std::string::npos) {
        std::vector<std::string> bases;
        if (std::string tmp = Env("TMPDIR"); !tmp.empty()) bases.push_back(tmp);
        bases.push_back("/tmp");
        for (const std::string& base : bases)
            add(Without_Trailing_Slash((fs::path(base) / relative).lexically_normal().string()) +
                "/" + name);
    }
    return dirs;
}

std::shared_ptr<Commit_Guard> Make_Wine_Guard(const std::string& prefixDir) {
    return std::make_shared<Wine_Guard>(prefixDir);
}

std::optional<long> Running_Wineserver(const std::string& prefixDir) {
    std::lock_guard<std::mutex> lock(g_lockMutex);
    for (const std::string& dir : Wineserver_Dirs(prefixDir)) {
        Lock_Test test = Test_Server_Dir(dir);
        if (test.running) return test.pid;
    }
    return std::nullopt;
}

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
