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

#include "store/installs.h"
#include "store/os_env.h"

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

// Reads the #arch line, which Wine takes only before the first key line. A file without one
// is a 32-bit prefix's.
class Arch_Reader {
  public:
    void Feed(const char* begin, const char* end) {
        for (const char* p = begin; p < end && !done_; ++p) {
            if (*p == '\n') {
                line();
                text_.clear();
            } else if (text_.size() < 64) {
                text_ += *p;
            }
        }
    }
    int Bits() {
        if (!done_) line();
        return bits_;
    }

  private:
    void line() {
        std::string_view l = text_;
        while (!l.empty() && (l.front() == ' ' || l.front() == '\t')) l.remove_prefix(1);
        while (!l.empty() && (l.back() == '\r' || l.back() == ' ')) l.remove_suffix(1);
        if (l.starts_with("[")) done_ = true;
        if (l == "#arch=win64") bits_ = 64, done_ = true;
        if (l == "#arch=win32") bits_ = 32, done_ = true;
    }
    std::string text_;
    bool done_ = false;
    int bits_ = 32;
};

}  // namespace

Prefix_Facts Read_Prefix_Facts(const std::string& registryFile, std::size_t chunkBytes) {
    Prefix_Facts facts;
    int fd = os::Open_Regular_File(registryFile);
    if (fd < 0) return facts;
    facts.readable = true;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    chunkBytes = std::max<std::size_t>(chunkBytes, 1);
    std::unique_ptr<char[]> buffer(new char[chunkBytes]);
    Game_Key_Matcher matcher;
    Arch_Reader arch;
    for (;;) {
        ssize_t n = ::read(fd, buffer.get(), chunkBytes);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) facts.readable = false;
        if (n <= 0) break;
        arch.Feed(buffer.get(), buffer.get() + n);
        if (matcher.Feed(buffer.get(), buffer.get() + n)) {
            facts.holdsGame = true;
            break;
        }
    }
    ::close(fd);
    facts.bits = arch.Bits();
    return facts;
}

bool Holds_Game_Key(const std::string& registryFile, std::size_t chunkBytes) {
    return Read_Prefix_Facts(registryFile, chunkBytes).holdsGame;
}

std::vector<Found_Prefix> Find_Game_Prefixes() {
    Scan_Options options;
    options.useCache = false;
    std::vector<Found_Prefix> found;
    for (Install& install : Find_Installs(options).installs)
        found.push_back({std::move(install.dir), install.Origin(), install.modifiedNs});
    return found;
}

}  // namespace tl
