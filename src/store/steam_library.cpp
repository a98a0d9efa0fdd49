#include "store/steam_library.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>

#include "store/os_env.h"

namespace tl {

namespace {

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
}  // namespace

std::vector<std::string> Vdf_Library_Paths(const std::string& vdfText) {
    return Vdf_Reader(vdfText).libraryPaths();
}

std::vector<std::string> Listed_Steam_Libraries(const std::string& steamRoot) {
    std::vector<std::string> libraries;
    for (const char* vdf : {"/steamapps/libraryfolders.vdf", "/config/libraryfolders.vdf"}) {
        // A real libraryfolders.vdf has a few kilobytes; the cap keeps a stray file out of memory.
        const std::string text = os::Read_Small_File(steamRoot + vdf, 1 << 20);
        for (std::string& path : Vdf_Library_Paths(text)) libraries.push_back(std::move(path));
    }
    return libraries;
}

}  // namespace tl
