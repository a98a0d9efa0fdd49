/*
 * Turns Steam's text VDF files into a tree of Vdf_Node and reads library folders and game
 * manifests from that tree. Vdf_Reader's next() splits the text into tokens, and block() pairs
 * each key with either a text value or a nested block, recursing down to a fixed depth. The Child
 * and Text lookups match keys without regard to ASCII case. Vdf_Library_Paths and
 * Parse_App_Manifest walk the parsed tree. List_Steam_Libraries reads both known
 * libraryfolders.vdf locations and joins their results.
 */
#include "store/steam_library.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "store/launcher_files.h"

namespace tl {

namespace {

// Case-blind equality for ASCII letters, so that "appID" matches "appid". Texts of different
// lengths never match.
bool Same_Ascii(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// True only for a non-empty string made entirely of ASCII digits, such as "0" or "12"; "" and "-1"
// give false.
bool Numbered(std::string_view key) {
    return !key.empty() &&
           std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; });
}

class Vdf_Reader {
  public:
    explicit Vdf_Reader(std::string_view text) : text_(text) {}

    // The file's top-level entries become the children of an unnamed block. Parsing stops at End,
    // or at a stray "}" at the top level.
    Vdf_Node Root() {
        Vdf_Node root;
        root.block = true;
        block(0, root);
        return root;
    }

  private:
    enum class Kind { End, Open, Close, Text };
    struct Token {
        Kind kind = Kind::End;
        std::string text;
    };

    // Steam's files are a few levels deep; a broken file must not recurse without end.
    static constexpr int Max_Depth = 16;

    // Reads key/value pairs into `into` until its closing "}" or the end of the text. A key
    // followed by End is dropped. A "{" where a key belongs is passed over, so the entries after
    // it land in this block.
    void block(int depth, Vdf_Node& into) {
        for (;;) {
            Token key = next();
            if (key.kind == Kind::End || key.kind == Kind::Close) return;
            if (key.kind != Kind::Text) continue;
            Token value = next();
            if (value.kind == Kind::End) return;
            Vdf_Node node;
            node.key = std::move(key.text);
            if (value.kind == Kind::Open) {
                node.block = true;
                // Past Max_Depth the node is kept as an empty block, and its contents are consumed
                // so that the outer parse resumes after its "}".
                if (depth < Max_Depth)
                    block(depth + 1, node);
                else
                    skipBlock();
            } else if (value.kind == Kind::Text) {
                node.value = std::move(value.text);
            } else {
                return;  // "}" where a value belongs: the file is broken here, stop
            }
            into.children.push_back(std::move(node));
        }
    }

    // Counts braces from the one already read; for "{ a { b } }" the count goes 1→2→1→0. Running
    // out of text ends the skip.
    void skipBlock() {
        for (int open = 1; open > 0;) {
            Kind kind = next().kind;
            if (kind == Kind::End) return;
            if (kind == Kind::Open) ++open;
            if (kind == Kind::Close) --open;
        }
    }

    // Whitespace, "//" comments and bracketed conditions never become tokens. The loop returns the
    // first token that is a brace or text.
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
                // With no closing "]", this puts pos_ one past the end, and the next pass returns
                // End.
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
            // Inside quotes, only \n and \t are translated; any other escaped character stands for
            // itself, so \" keeps a quote inside the text. An unterminated quote takes the rest of
            // the file.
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
                // An unquoted token runs until whitespace, a brace or a quote.
                while (pos_ < text_.size() &&
                       !std::isspace(static_cast<unsigned char>(text_[pos_])) &&
                       text_[pos_] != '{' && text_[pos_] != '}' && text_[pos_] != '"')
                    token.text += text_[pos_++];
            }
            return token;
        }
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

}  // namespace

const Vdf_Node* Vdf_Node::Child(std::string_view name) const {
    for (const Vdf_Node& child : children)
        if (Same_Ascii(child.key, name)) return &child;
    return nullptr;
}

std::string Vdf_Node::Text(std::string_view name) const {
    const Vdf_Node* child = Child(name);
    return child && !child->block ? child->value : std::string();
}

Vdf_Node Parse_Vdf(std::string_view text) {
    return Vdf_Reader(text).Root();
}

std::vector<std::string> Vdf_Library_Paths(const std::string& vdfText) {
    std::vector<std::string> paths;
    const Vdf_Node root = Parse_Vdf(vdfText);
    for (const Vdf_Node& top : root.children) {
        // Top-level leaves are ignored; only blocks hold library entries.
        if (!top.block) continue;  // "libraryfolders" (new) or "LibraryFolders" (old)
        for (const Vdf_Node& entry : top.children) {
            if (!Numbered(entry.key)) continue;  // contentstatsid, TimeNextStatsReport...
            // Older layout: the numbered key's own text is the folder. An empty text adds nothing.
            if (!entry.block) {
                if (!entry.value.empty()) paths.push_back(entry.value);
                continue;
            }
            // A transitional client marked libraries on drives that were not mounted.
            if (const Vdf_Node* mounted = entry.Child("mounted");
                mounted && !mounted->block && mounted->value != "1")
                continue;
            // A block without a "path" leaf, or one whose "path" is a block, adds nothing.
            if (std::string path = entry.Text("path"); !path.empty())
                paths.push_back(std::move(path));
        }
    }
    return paths;
}

Steam_Libraries List_Steam_Libraries(const std::string& steamRoot) {
    Steam_Libraries result;
    // The paths from both files are appended as read, so a folder listed in both appears twice. A
    // file that does not exist is not reported.
    for (const char* vdf : {"/steamapps/libraryfolders.vdf", "/config/libraryfolders.vdf"}) {
        const std::string file = steamRoot + vdf;
        // A real libraryfolders.vdf has a few kilobytes; the cap keeps a stray file out of memory.
        const Small_File read = Read_Launcher_File(file, 1 << 20);
        if (!read.exists) continue;
        if (!read.error.empty()) {
            result.skipped.push_back("Steam's list of libraries " + file + ": " + read.error);
            continue;
        }
        for (std::string& path : Vdf_Library_Paths(read.text))
            result.libraries.push_back(std::move(path));
    }
    return result;
}

std::optional<Steam_App> Parse_App_Manifest(std::string_view text) {
    const Vdf_Node root = Parse_Vdf(text);
    const Vdf_Node* state = root.Child("AppState");
    if (!state || !state->block) return std::nullopt;
    Steam_App app;
    // Child matching is case-blind, so the older "appID" spelling is found too.
    app.appId = state->Text("appid");  // older files spell it appID
    app.name = state->Text("name");
    if (app.name.empty())
        if (const Vdf_Node* user = state->Child("UserConfig"); user && user->block)
            app.name = user->Text("name");
    app.installDir = state->Text("installdir");
    const std::string flags = state->Text("StateFlags");
    // Under ten digits keeps stoul within range; "4" gives 4 & 1 = 0, which means installed, and
    // "1" gives uninstalled. A flag that is missing or not a number leaves `uninstalled` false.
    if (Numbered(flags) && flags.size() < 10) app.uninstalled = (std::stoul(flags) & 1u) != 0;
    return app;
}

}  // namespace tl
