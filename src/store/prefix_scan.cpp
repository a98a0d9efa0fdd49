#include "store/prefix_scan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "store/location.h"
#include "store/os_env.h"
#include "store/steam_library.h"

namespace tl {

namespace {

using os::Is_Dir;
using os::List_Dir;
using os::Without_Trailing_Slash;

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
        for (const std::string& library : Listed_Steam_Libraries(root)) steamLibrary(library);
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

}  // namespace

bool Holds_Game_Key(const std::string& registryFile, std::size_t chunkBytes) {
    int fd = os::Open_Regular_File(registryFile);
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

}  // namespace tl
