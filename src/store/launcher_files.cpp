/*
 * Reads launcher settings files under a size cap and pulls out only the values needed to find a
 * prefix. File text comes from Read_Launcher_File, and the parsers take string_views without
 * keeping any state between calls. YAML is read line by line through Trim, Split_Entry, Scalar and
 * Without_Comment, Heroic's JSON goes through Qt, and shortcuts are scanned for one export line.
 * Input that cannot be parsed gives empty or partial results, never an exception.
 */
#include "store/launcher_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

namespace tl {

namespace {

// Lowercases the first letter so the text reads inside a sentence: "Permission denied" becomes
// "permission denied".
std::string Why(int error) {
    std::string text = std::strerror(error);
    if (!text.empty())
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

// Spaces and tabs go from both ends, but '\r' only from the end, so CRLF lines read like LF ones.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// Where a plain (unquoted) scalar's comment starts: " #" outside quotes.
std::string_view Without_Comment(std::string_view text) {
    // A '#' opens a comment only at the start or after a space or tab, so "a#b" stays whole while
    // "a # b" gives "a".
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '#' && (i == 0 || text[i - 1] == ' ' || text[i - 1] == '\t'))
            return Trim(text.substr(0, i));
    return text;
}

// A scalar's text, or none for what this reader does not follow (block texts, flow
// collections, anchors, aliases, tags).
std::optional<std::string> Scalar(std::string_view raw) {
    // In double quotes only \n and \t are translated, and any other escaped character is kept as
    // is, so "a\"b" gives a"b. Text after the closing quote is ignored.
    raw = Trim(raw);
    if (raw.empty()) return std::nullopt;
    const char first = raw.front();
    if (first == '"') {
        std::string text;
        for (std::size_t i = 1; i < raw.size(); ++i) {
            char c = raw[i];
            if (c == '"') return text;
            if (c == '\\' && i + 1 < raw.size()) {
                char e = raw[++i];
                text += e == 'n' ? '\n' : e == 't' ? '\t' : e;
                continue;
            }
            text += c;
        }
        return std::nullopt;  // not closed on this line
    }
    // In single quotes a doubled quote stands for one: 'it''s' gives it's.
    if (first == '\'') {
        std::string text;
        for (std::size_t i = 1; i < raw.size(); ++i) {
            if (raw[i] == '\'') {
                if (i + 1 < raw.size() && raw[i + 1] == '\'') {
                    text += '\'';
                    ++i;
                    continue;
                }
                return text;
            }
            text += raw[i];
        }
        return std::nullopt;
    }
    // A plain value opening with one of these indicator characters is not taken as literal text,
    // so "[a, b]" or "|" yields none.
    if (std::strchr("|>{[&*!%@`", first)) return std::nullopt;
    raw = Without_Comment(raw);
    // A value that was only a comment, such as "# note", yields none.
    if (raw.empty()) return std::nullopt;
    return std::string(raw);
}

// Splits "key: value" at the colon that ends the key; none when the line is not a mapping entry.
bool Split_Entry(std::string_view line, std::string& key, std::string_view& value) {
    // A quoted key ends at the first matching quote, with no escapes, and the colon must follow it
    // directly.
    if (line.empty()) return false;
    std::size_t colon = std::string_view::npos;
    if (line.front() == '"' || line.front() == '\'') {
        const char quote = line.front();
        std::size_t close = line.find(quote, 1);
        if (close == std::string_view::npos) return false;
        key = std::string(line.substr(1, close - 1));
        colon = close + 1;
        if (colon >= line.size() || line[colon] != ':') return false;
    } else {
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i] == ':' &&
                (i + 1 == line.size() || line[i + 1] == ' ' || line[i + 1] == '\t')) {
                colon = i;
                break;
            }
            if (line[i] == '#' && i > 0 && line[i - 1] == ' ') return false;
        }
        if (colon == std::string_view::npos) return false;
        key = std::string(Trim(line.substr(0, colon)));
    }
    if (key.empty()) return false;
    // A colon ending the line leaves the value empty, which Read_Yaml_Fields takes as the start of
    // a nested mapping.
    value = colon + 1 < line.size() ? Trim(line.substr(colon + 1)) : std::string_view();
    return true;
}

// Invalid JSON or a non-object document gives an empty object, so every later lookup reads as
// empty.
QJsonObject Object_Of(std::string_view json) {
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray(json.data(), static_cast<qsizetype>(json.size())));
    return document.object();
}

// Numbers, null and other non-string values read as an empty string.
std::string Utf8(const QJsonValue& value) {
    return value.isString() ? value.toString().toStdString() : std::string();
}

}  // namespace

Small_File Read_Launcher_File(const std::string& path, std::size_t limit) {
    Small_File file;
    // O_NONBLOCK keeps the open from waiting on a FIFO, which the S_ISREG check then turns down.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        // Only ENOENT and ENOTDIR count as missing. Any other failure, such as EACCES, means the
        // file exists and gets a reason.
        file.exists = errno != ENOENT && errno != ENOTDIR;
        if (file.exists) file.error = Why(errno);
        return file;
    }
    file.exists = true;
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        file.error = Why(errno);
    } else if (!S_ISREG(st.st_mode)) {
        file.error = "not a regular file";
    } else if (static_cast<unsigned long long>(st.st_size) > limit) {
        file.error = "larger than " + std::to_string(limit / 1024) + " KiB";
    } else {
        char buffer[8192];
        for (;;) {
            ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                file.error = Why(errno);
                break;
            }
            if (n == 0) break;
            file.text.append(buffer, static_cast<std::size_t>(n));
            if (file.text.size() > limit) {
                file.error = "larger than " + std::to_string(limit / 1024) + " KiB";
                break;
            }
        }
    }
    ::close(fd);
    // On any error the text is cleared, so a caller never sees part of a file.
    if (!file.error.empty()) file.text.clear();
    return file;
}

// The state is the open top-level key and the indent of its first child line. With "game:"
// followed by "  exe: x" and "  prefix: ~/p", the first child fixes the indent at 2 and the fields
// are "game.exe" and "game.prefix". Lines indented deeper are skipped, and emplace keeps the first
// of any repeated key.
std::map<std::string, std::string> Read_Yaml_Fields(std::string_view text) {
    std::map<std::string, std::string> fields;
    std::string parent;    // the top-level key whose mapping is open, if any
    int childIndent = -1;  // the indentation of that mapping's keys, once seen
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);

        // Only spaces count as indentation.
        std::size_t indent = 0;
        while (indent < line.size() && line[indent] == ' ') ++indent;
        std::string_view content = Trim(line.substr(indent));
        if (content.empty() || content.front() == '#') continue;
        // Tabs may not indent YAML; document markers and list items carry nothing read here.
        if (indent < line.size() && line[indent] == '\t') continue;
        if (indent == 0 && (content.starts_with("---") || content.starts_with("..."))) continue;
        // List items are skipped whole, so keys written as "- key: v" are never read.
        if (content.front() == '-' && (content.size() == 1 || content[1] == ' ')) continue;

        std::string key;
        std::string_view value;
        if (!Split_Entry(content, key, value)) continue;
        if (indent == 0) {
            parent.clear();
            childIndent = -1;
            // A mapping follows an empty value, a comment, or an anchor or tag alone.
            const bool decorated = !value.empty() &&
                                   (value.front() == '&' || value.front() == '!') &&
                                   value.find_first_of(" \t") == std::string_view::npos;
            // When Scalar gives none, for example for "game: [a]", the key is dropped and parent
            // stays empty, so any lines indented under it are ignored.
            if (value.empty() || value.front() == '#' || decorated)
                parent = key;
            else if (std::optional<std::string> scalar = Scalar(value))
                fields.emplace(key, std::move(*scalar));
            continue;
        }
        // Indented lines with no open parent, such as those under a scalar or a list, are ignored.
        if (parent.empty()) continue;
        if (childIndent < 0) childIndent = static_cast<int>(indent);
        if (static_cast<int>(indent) != childIndent) continue;  // deeper: not read
        if (std::optional<std::string> scalar = Scalar(value))
            fields.emplace(parent + "." + key, std::move(*scalar));
    }
    return fields;
}

std::string Expand_Home(const std::string& path, const std::string& home) {
    if (path == "~") return home;
    if (path.starts_with("~/")) return home + path.substr(1);
    return path;
}

// When no member is keyed by appName, the first object-valued member is taken, in the order
// QJsonObject iterates its keys. With no object at all a game is still returned, with an empty
// prefix and proton false.
std::optional<Heroic_Game> Parse_Heroic_Game(std::string_view json, const std::string& appName) {
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray(json.data(), static_cast<qsizetype>(json.size())));
    if (!document.isObject()) return std::nullopt;
    const QJsonObject file = document.object();
    QJsonObject settings = file.value(QString::fromStdString(appName)).toObject();
    if (settings.isEmpty()) {
        for (auto it = file.begin(); it != file.end(); ++it) {
            if (it.value().isObject()) {
                settings = it.value().toObject();
                break;
            }
        }
    }
    Heroic_Game game;
    game.winePrefix = Utf8(settings.value("winePrefix"));
    // Proton is set only when wineVersion.type is exactly "proton".
    game.proton = settings.value("wineVersion").toObject().value("type").toString() == "proton";
    return game;
}

std::string Heroic_Default_Prefix(std::string_view json) {
    return Utf8(Object_Of(json).value("defaultSettings").toObject().value("winePrefix"));
}

std::map<std::string, std::string> Heroic_Titles(std::string_view json) {
    std::map<std::string, std::string> titles;
    const QJsonObject file = Object_Of(json);
    // The "games" array form returns at once, so "overrides" is not looked at in the same file.
    if (file.value("games").isArray()) {
        for (const QJsonValue& game : file.value("games").toArray()) {
            const QJsonObject entry = game.toObject();
            const std::string app = Utf8(entry.value("app_name"));
            const std::string title = Utf8(entry.value("title"));
            if (!app.empty() && !title.empty()) titles.emplace(app, title);
        }
        return titles;
    }
    // Without "overrides" the whole file is taken as keyed by app name. Entries with no string
    // title are skipped, and emplace keeps the first title per app.
    const QJsonObject entries =
        file.value("overrides").isObject() ? file.value("overrides").toObject() : file;
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        const std::string title = Utf8(it.value().toObject().value("title"));
        if (!title.empty()) titles.emplace(it.key().toStdString(), title);
    }
    return titles;
}

// Only the first export line counts. If its quote is not closed, the result is empty and later
// lines are not searched.
std::string Shortcut_Wine_Prefix(std::string_view script) {
    constexpr std::string_view Export = "export WINEPREFIX=";
    while (!script.empty()) {
        const std::size_t end = script.find('\n');
        std::string_view line = Trim(script.substr(0, end));
        script = end == std::string_view::npos ? std::string_view() : script.substr(end + 1);
        if (!line.starts_with(Export)) continue;
        line.remove_prefix(Export.size());
        if (!line.empty() && (line.front() == '"' || line.front() == '\'')) {
            const std::size_t close = line.find(line.front(), 1);
            if (close == std::string_view::npos) return {};
            return std::string(line.substr(1, close - 1));
        }
        // An unquoted value ends at a space, a tab or ';': "export WINEPREFIX=/p/x; run" gives
        // /p/x.
        return std::string(line.substr(0, line.find_first_of(" \t;")));
    }
    return {};
}

}  // namespace tl
