/*
 * Turns a command line into work on a Wine registry file. Parse_Arguments checks options, the
 * command word, argument counts, the output format and UTF-8, and splits off a program to start
 * after "--". Run_Command opens a Session on the chosen file and checks the file as the command's
 * table entry asks. It then runs the handler with output buffered in string streams, inside a
 * Scope whose commit happens only for writing commands that succeeded. Nothing is printed unless
 * everything succeeded. Commands() is the single table that parsing, running and Help_Text all
 * read.
 */
#include "app/cli.h"

#include <QCommandLineParser>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <sstream>

#include "app/install_commands.h"
#include "app/launch.h"
#include "app/session.h"
#include "app/text_out.h"
#include "store/backups.h"
#include "store/catalogue.h"
#include "store/hive_file.h"
#include "store/player_files.h"
#include "store/registry.h"
#include "store/text16.h"
#include "store/wine_server.h"

namespace tl::app {

namespace {

// Value types that `values` names besides those of store/value.h.
enum : std::uint32_t {
    REG_DWORD_BIG_ENDIAN = 5,
    REG_LINK = 6,
    REG_RESOURCE_LIST = 8,
    REG_FULL_RESOURCE_DESCRIPTOR = 9,
    REG_RESOURCE_REQUIREMENTS_LIST = 10,
    REG_QWORD = 11,
};

// A player file read from standard input is held whole; no player comes near this.
constexpr std::size_t Max_Input_Bytes = 32u << 20;

// Qt's toStdString and fromStdString convert as UTF-8, so non-ASCII key, value and player names
// survive the trip both ways.
std::string Utf8(const QString& text) {
    return text.toStdString();
}

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// Messages go out on one line, so that a script can log them as they come, and a name in them
// cannot drive the terminal.
std::string One_Line(const std::string& text) {
    return Escaped(text);
}

std::string Quoted(const std::string& name) {
    // No escaping is done here; messages built with it reach standard error through One_Line in
    // Run_Command.
    return "\"" + name + "\"";
}

// A failed commit says which file it could not write, whatever the store's words were.
Status Naming_File(Status status, const std::string& file) {
    // A success passes through untouched, and so does a message that already names the file.
    // Otherwise "disk full" for /p/system.reg becomes "cannot write /p/system.reg: disk full".
    if (status.ok || status.message.find(file) != std::string::npos) return status;
    return Status::Failure("cannot write " + file + ": " + status.message);
}

bool Same_Name(const std::string& a, const std::string& b) {
    // Equal under text16::Compare_Names on the UTF-16 forms, the comparison the hive uses for key
    // names.
    return text16::Compare_Names(text16::From_Utf8(a), text16::From_Utf8(b)) == 0;
}

// The registry matches key names without regard to case, while the windows compare player
// names exactly: a name given here means the player key it matches, spelled as the key is, so
// that nothing recorded here names a player the windows cannot find.
std::optional<std::string> Player_Key(Mdl_TL& store, const std::string& name) {
    // An exact match returns at once, even after a looser match. Otherwise the first key in
    // ListSubkeys order that matches under Same_Name wins, or nothing. With keys "ALICE" and
    // "Alice", "Alice" gives "Alice" and "alice" gives "ALICE".
    std::optional<std::string> found;
    for (const std::string& player :
         store.Reg().ListSubkeys(HKEY_LOCAL_MACHINE, store.Users_Path)) {
        if (player == name) return player;
        if (!found && Same_Name(player, name)) found = player;
    }
    return found;
}

std::string Spelled(Mdl_TL& store, const std::string& name) {
    // With no matching key the name is kept as typed, so the store's own refusal names what the
    // user gave.
    return Player_Key(store, name).value_or(name);
}

Status Need_Player(Mdl_TL& store, const std::string& name, const char* what) {
    // Callers pass a name already run through Spelled, so this is an exact existence test on the
    // key's spelling.
    if (store.Player_Exists(name)) return Status::Success();
    return Status::Failure("there is no player named " + Quoted(name) + " " + what);
}

Status No_Value(Command_Context& context, const std::string& key, const std::string& name,
                const char* after = "") {
    // after is appended to the sentence, e.g. "; nothing was changed" from delete-value.
    return Status::Failure("there is no value " + Quoted(name) + " in " + key + " in " +
                           context.session.registry.File_Path() + after);
}

// One item of a command that prints one item a line: shown on a line of its own, or as it is
// and ended by a NUL byte.
Status Put_Item(Command_Context& context, const std::string& item, Item_Kind kind,
                const char* marker = "") {
    // With -z the item goes out raw and the NUL is its only separator, so an item holding a NUL is
    // refused. Output is buffered, so that refusal prints none of the command's earlier items
    // either. Otherwise Shown escapes it by kind and a newline ends it. marker goes first, e.g. "*
    // " for the current player.
    if (context.format == Output_Format::Nul) {
        if (item.find('\0') != std::string::npos)
            return Status::Failure(Quoted(item) +
                                   " holds a NUL character, which -z cannot show; use --json");
        context.out << marker << item << '\0';
    } else {
        context.out << marker << Shown(item, kind) << '\n';
    }
    return Status::Success();
}

void Put_Json(Command_Context& context, QJsonObject document) {
    // Every JSON document names the registry file it came from; the object is taken by value
    // because the key is added here.
    document.insert("file", Q(context.session.registry.File_Path()));
    context.out << QJsonDocument(document).toJson(QJsonDocument::Indented).toStdString();
}

QJsonArray Json_Strings(const std::vector<std::string>& texts) {
    QJsonArray array;
    for (const std::string& text : texts) array.append(Q(text));
    return array;
}

bool Json(const Command_Context& context) {
    return context.format == Output_Format::Json;
}

// The text of UTF-16LE data, NULs included.
std::string Utf16_Text(const std::string& bytes) {
    // Pairs bytes little-endian into UTF-16 units: "A\0B\0" gives "AB". An odd trailing byte is
    // dropped, and NUL units stay as NUL characters in the result.
    std::u16string units;
    units.reserve(bytes.size() / 2);
    for (std::size_t k = 0; k + 1 < bytes.size(); k += 2)
        units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[k]) |
                                              static_cast<unsigned char>(bytes[k + 1]) << 8));
    return text16::To_Utf8(units);
}

std::string Type_Name(std::uint32_t type) {
    switch (type) {
        case REG_NONE:
            return "REG_NONE";
        case REG_SZ:
            return "REG_SZ";
        case REG_EXPAND_SZ:
            return "REG_EXPAND_SZ";
        case REG_BINARY:
            return "REG_BINARY";
        case REG_DWORD:
            return "REG_DWORD";
        case REG_DWORD_BIG_ENDIAN:
            return "REG_DWORD_BIG_ENDIAN";
        case REG_LINK:
            return "REG_LINK";
        case REG_MULTI_SZ:
            return "REG_MULTI_SZ";
        case REG_RESOURCE_LIST:
            return "REG_RESOURCE_LIST";
        case REG_FULL_RESOURCE_DESCRIPTOR:
            return "REG_FULL_RESOURCE_DESCRIPTOR";
        case REG_RESOURCE_REQUIREMENTS_LIST:
            return "REG_RESOURCE_REQUIREMENTS_LIST";
        case REG_QWORD:
            return "REG_QWORD";
        default:
            break;
    }
    // An unknown type prints as hexadecimal, e.g. 32 as "0x20". Sixteen bytes hold "0x" and eight
    // digits with room to spare.
    char number[16];
    std::snprintf(number, sizeof number, "0x%x", type);
    return number;
}

// A value's data as Wine's `reg query` shows it: strings as text (a REG_MULTI_SZ's joined by
// "\0"), numbers in hexadecimal, anything else as hexadecimal bytes.
std::string Value_Text(const Reg_Value& value) {
    // number reads size bytes little-endian from the last byte down: 01 02 03 04 gives 0x4030201.
    // A REG_DWORD that is not exactly 4 bytes, or a REG_QWORD not exactly 8, falls through to the
    // hexadecimal bytes.
    const std::string& data = value.data;
    auto number = [&](std::size_t size) {
        unsigned long long n = 0;
        for (std::size_t k = size; k-- > 0;) n = n << 8 | static_cast<unsigned char>(data[k]);
        char text[24];
        std::snprintf(text, sizeof text, "0x%llx", n);
        return std::string(text);
    };
    switch (value.type) {
        case REG_SZ:
        case REG_EXPAND_SZ: {
            const std::string text = Utf16_Text(data);
            // A REG_SZ shows only up to its first NUL, so a terminator and anything after it are
            // hidden.
            return text.substr(0, text.find('\0'));
        }
        case REG_MULTI_SZ: {
            std::string text = Utf16_Text(data);
            // The list ends with an empty string; what follows it is not part of it.
            if (const std::size_t end = text.find(std::string(2, '\0')); end != std::string::npos)
                text.resize(end);
            while (!text.empty() && text.back() == '\0') text.pop_back();
            // Example: "one\0two\0\0junk" is cut at the double NUL to "one\0two" and shown as
            // one\0two with a literal backslash. A list with no double NUL just loses its trailing
            // NULs.
            std::string joined;
            for (const char c : text) joined += c == '\0' ? std::string("\\0") : std::string(1, c);
            return joined;
        }
        case REG_DWORD:
            if (data.size() == 4) return number(4);
            break;
        case REG_QWORD:
            if (data.size() == 8) return number(8);
            break;
        default:
            break;
    }
    return Hex(data, true);
}

Status Where(Command_Context& context, const QStringList&) {
    // where is marked reads = false, so it runs even when the file is missing or unreadable and
    // can report which file that is.
    const Registry_Choice& choice = context.session.choice;
    const bool exists = hive_file::Stat(choice.file).exists;
    if (Json(context)) {
        QJsonObject document{{"reason", Q(choice.reason)},
                             {"exists", exists},
                             {"others", Json_Strings(choice.others)}};
        // JSON null means the file was chosen without a Wine prefix, the same case the plain text
        // describes as made by the first change.
        document.insert("prefix", choice.prefix ? QJsonValue(Q(*choice.prefix)) : QJsonValue());
        Add_Where_Install(context, document);
        Put_Json(context, document);
        return Status::Success();
    }
    context.out << Shown(choice.file, Item_Kind::Text) << '\n'
                << Shown(choice.reason, Item_Kind::Text) << '\n';
    if (!exists)
        context.out << (choice.prefix
                            ? "the file does not exist: Wine makes it when the game or winecfg "
                              "first runs in this prefix\n"
                            : "the file does not exist yet: the first change makes it\n");
    for (const std::string& other : choice.others)
        context.out << "also found: " << Shown(other, Item_Kind::Text) << '\n';
    Put_Where_Install(context);
    return Status::Success();
}

Status Keys(Command_Context& context, const QStringList& args) {
    Registry& registry = context.session.registry;
    const std::string key = Utf8(args[0]);
    const std::vector<std::string> names = registry.ListSubkeys(HKEY_LOCAL_MACHINE, key);
    if (Json(context)) {
        // exists tells a key with no subkeys from a missing key; plain output prints nothing for
        // both.
        Put_Json(context, {{"key", Q(key)},
                           {"exists", registry.Key_Exists(key)},
                           {"subkeys", Json_Strings(names)}});
        return Status::Success();
    }
    for (const std::string& name : names)
        if (Status s = Put_Item(context, name, Item_Kind::Name); !s) return s;
    return Status::Success();
}

Status Get(Command_Context& context, const QStringList& args) {
    Registry& registry = context.session.registry;
    const std::string key = Utf8(args[0]);
    const std::string name = Utf8(args[1]);
    const std::optional<Reg_Value> value = registry.Read_Value(key, name);
    // The value is read first so that a missing value and a value of another type each get their
    // own message before any text is read.
    if (!value) return No_Value(context, key, name);
    if (value->type != REG_SZ)
        return Status::Failure("the value " + Quoted(name) + " in " + key + " is a " +
                               Type_Name(value->type) +
                               ", not a string; 'tlconfig values KEY' shows it");
    // Only reached for a REG_SZ, so the default "" is not what comes back for an existing value.
    const std::string text = registry.ReadStringValue(HKEY_LOCAL_MACHINE, key, name, "");
    if (Json(context)) {
        Put_Json(context, {{"key", Q(key)}, {"name", Q(name)}, {"text", Q(text)}});
        return Status::Success();
    }
    return Put_Item(context, text, Item_Kind::Text);
}

Status Values(Command_Context& context, const QStringList& args) {
    Registry& registry = context.session.registry;
    const std::string key = Utf8(args[0]);
    // A missing key fails outright, while an existing key with no values prints nothing.
    if (!registry.Key_Exists(key))
        return Status::Failure("there is no key " + key + " in " + registry.File_Path());
    QJsonArray values;
    for (const std::string& name : registry.List_Value_Names(key)) {
        const std::optional<Reg_Value> value = registry.Read_Value(key, name);
        // A name listed but not readable is skipped instead of failing the whole listing.
        if (!value) continue;
        const std::string type = Type_Name(value->type);
        const std::string text = Value_Text(*value);
        if (Json(context)) {
            values.append(QJsonObject{{"name", Q(name)},
                                      {"type", Q(type)},
                                      {"text", Q(text)},
                                      {"data", Q(Hex(value->data, false))}});
            continue;
        }
        // A value really named "(Default)" is quoted, so that it differs from the unnamed one.
        const std::string shownName =
            name.empty() ? "(Default)" : Shown(name, Item_Kind::Name, name == "(Default)");
        // Four-space separators between name, type and data, as in Wine's reg query.
        context.out << "    " << shownName << "    " << type << "    "
                    << Shown(text, Item_Kind::Text) << '\n';
    }
    if (Json(context)) Put_Json(context, {{"key", Q(key)}, {"values", values}});
    return Status::Success();
}

Status Set(Command_Context& context, const QStringList& args) {
    // Always succeeds here; set is not needsFile, so on the program's own file the commit in
    // Run_Command creates the file.
    context.session.registry.WriteStringValue(HKEY_LOCAL_MACHINE, Utf8(args[0]), Utf8(args[1]),
                                              Utf8(args[2]));
    return Status::Success();
}

Status Delete_Value(Command_Context& context, const QStringList& args) {
    Registry& registry = context.session.registry;
    const std::string key = Utf8(args[0]);
    const std::string name = Utf8(args[1]);
    // Checked first so that a missing value is a failure; a failure means Run_Command never
    // commits the Scope.
    if (!registry.Read_Value(key, name))
        return No_Value(context, key, name, "; nothing was changed");
    registry.Delete_Value(key, name);
    return Status::Success();
}

Status Create_Key(Command_Context& context, const QStringList& args) {
    // Succeeds whether or not the key already existed.
    context.session.registry.CreateKeyPath(HKEY_LOCAL_MACHINE, Utf8(args[0]));
    return Status::Success();
}

Status Delete_Key(Command_Context& context, const QStringList& args) {
    // Succeeds whether or not the key existed.
    context.session.registry.DeleteKeyPath(HKEY_LOCAL_MACHINE, Utf8(args[0]));
    return Status::Success();
}

Status Players(Command_Context& context, const QStringList&) {
    Mdl_TL& store = context.session.store;
    // Both loads must run before Player_List and Current_Player are read; the same pair opens
    // every player command.
    store.Fill_Catalogue();
    store.Load_Current_Player();
    // Exactly, as the windows compare them.
    if (Json(context)) {
        QJsonArray players;
        for (const std::string& name : store.Player_List)
            players.append(
                QJsonObject{{"name", Q(name)}, {"current", name == store.Current_Player}});
        QJsonObject document{{"players", players}};
        document.insert("current", store.Current_Player.empty()
                                       ? QJsonValue()
                                       : QJsonValue(Q(store.Current_Player)));
        Put_Json(context, document);
        return Status::Success();
    }
    for (const std::string& name : store.Player_List)
        if (Status s = Put_Item(context, name, Item_Kind::Name,
                                name == store.Current_Player ? "* " : "  ");
            !s)
            return s;
    return Status::Success();
}

Status Activate(Command_Context& context, const QStringList& args) {
    Mdl_TL& store = context.session.store;
    store.Fill_Catalogue();
    store.Load_Current_Player();
    // The name is respelled as its key, so the recorded current player matches exactly as the
    // windows compare names.
    return store.Activate_Player(Spelled(store, Utf8(args[0])));
}

Status Create(Command_Context& context, const QStringList& args) {
    Mdl_TL& store = context.session.store;
    store.Fill_Catalogue();
    store.Load_Current_Player();
    const std::string name = Utf8(args[0]);
    // The window asks before it overwrites a player; a script cannot be asked. A name that
    // differs only in case is the same key to the registry.
    if (const std::optional<std::string> existing = Player_Key(store, name))
        return Status::Failure("a player named " + Quoted(*existing) +
                               " already exists; delete it first to create it anew");
    // Each source is respelled before Need_Player checks it. All three statuses are built before
    // the loop, and the first failing one in this order is returned.
    const std::string keysFrom = Spelled(store, Utf8(args[1]));
    const std::string mouseFrom = Spelled(store, Utf8(args[2]));
    const std::string joyStickFrom = Spelled(store, Utf8(args[3]));
    for (const Status& status :
         {Need_Player(store, keysFrom, "to copy key bindings from"),
          Need_Player(store, mouseFrom, "to copy mouse settings from"),
          Need_Player(store, joyStickFrom, "to copy joystick settings from")})
        if (!status) return status;
    return store.Create_Player(name, keysFrom, mouseFrom, joyStickFrom);
}

Status Delete(Command_Context& context, const QStringList& args) {
    Mdl_TL& store = context.session.store;
    store.Fill_Catalogue();
    store.Load_Current_Player();
    // Player_Key returns nothing when no key matches, and that case still goes to the store, whose
    // refusal names the player.
    const std::optional<std::string> player = Player_Key(store, Utf8(args[0]));
    // The window's rule when the current player goes: the top one of the rest takes its place.
    // The store's own refusals ("Default User", no such player) come from it too.
    const bool current =
        player && !store.Current_Player.empty() && Same_Name(*player, store.Current_Player);
    // Three cases go through the store: no such player, Default_Player, and the current player,
    // where the store picks the replacement. Comparing Current_Player before and after tells
    // whether a replacement was found. The note goes to the notes buffer, which is shown only when
    // the command succeeds.
    if (!player || Same_Name(*player, Default_Player) || current) {
        const std::string before = store.Current_Player;
        Status status = store.Delete_Player(player.value_or(Utf8(args[0])));
        if (status && current) {
            if (store.Current_Player != before)
                context.err << "tlconfig: " << One_Line(Quoted(*player))
                            << " was the current player; " << One_Line(Quoted(store.Current_Player))
                            << " is now the current player\n";
            else
                context.err
                    << "tlconfig: " << One_Line(Quoted(*player))
                    << " was the current player; no other player is left to take its place\n";
        }
        return status;
    }
    // Any other player goes without touching the current one: a script expects nothing else
    // to change.
    store.Reg().DeleteKeyPath(HKEY_LOCAL_MACHINE, store.Player_Path(*player));
    return Status::Success();
}

// Splits off the one flag a command knows, wherever it stands after the command.
Status Take_Flag(const QStringList& args, const QString& flag, QStringList& rest, bool& set) {
    // Single-dash words such as "-" stay in rest, which is how "-" can mean standard input or
    // output. With flag "--force", {"Bob", "-", "--force"} gives rest {"Bob", "-"} and set true.
    // Any other "--" word fails.
    set = false;
    rest.clear();
    for (const QString& arg : args) {
        if (arg == flag)
            set = true;
        else if (arg.startsWith("--"))
            return Status::Failure("unknown option '" + Utf8(arg) + "' (only " + Utf8(flag) +
                                   " is known here)");
        else
            rest << arg;
    }
    return Status::Success();
}

Status Export_Player_Command(Command_Context& context, const QStringList& args) {
    QStringList others = args, rest;
    // Removed first, so Take_Flag sees only --regedit4 as known and refuses any other "--" word.
    const bool wow6432Node = others.removeAll("--wow6432node") > 0;
    bool regedit4 = false;
    if (Status s = Take_Flag(others, "--regedit4", rest, regedit4); !s) return s;
    if (rest.size() != 2)
        return Status::Failure(
            "usage: tlconfig export-player NAME FILE [--regedit4] [--wow6432node]");
    const Reg_Spelling spelling = wow6432Node ? Reg_Spelling::Wow6432Node : Reg_Spelling::Plain;
    Mdl_TL& store = context.session.store;
    const std::string name = Spelled(store, Utf8(rest[0]));
    const Reg_Format format = regedit4 ? Reg_Format::Regedit4 : Reg_Format::Version5;
    // "-" sends the text into the buffered results, so it reaches standard output only after the
    // command has succeeded.
    if (rest[1] == "-") {
        std::string bytes;
        if (Status s = Player_Reg_Text(store, name, format, bytes, spelling); !s) return s;
        context.out << bytes;
        return Status::Success();
    }
    return Export_Player(store, name, Utf8(rest[1]), format, spelling);
}

Status Read_Input(std::istream& in, std::string& bytes) {
    bytes.clear();
    char buffer[65536];
    // read returns false on the last short chunk, but gcount still holds its bytes, so that chunk
    // is appended before the loop ends.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
        // Checked after each chunk, so at most Max_Input_Bytes (32 MiB) plus one 64 KiB chunk is
        // held before the refusal.
        if (bytes.size() > Max_Input_Bytes)
            return Status::Failure(
                "standard input is too large to be a player's .reg file; nothing was imported.");
    }
    if (in.bad()) return Status::Failure("cannot read standard input; nothing was imported.");
    return Status::Success();
}

Status Import_Player_Command(Command_Context& context, const QStringList& args) {
    QStringList rest;
    bool force = false;
    if (Status s = Take_Flag(args, "--force", rest, force); !s) return s;
    if (rest.isEmpty() || rest.size() > 2)
        return Status::Failure("usage: tlconfig import-player FILE [NAME] [--force]");
    Player_File file;
    if (rest[0] == "-") {
        std::string bytes;
        if (Status s = Read_Input(context.in, bytes); !s) return s;
        if (Status s = Parse_Player_File(bytes, "standard input", file); !s) return s;
    } else if (Status s = Read_Player_File(Utf8(rest[0]), file); !s) {
        return s;
    }
    // NAME from the command line wins over the player the file names. Either one is checked with
    // Check_Player_Name before any lookup.
    const std::string given = rest.size() > 1 ? Utf8(rest[1]) : file.player;
    if (Status s = Mdl_TL::Check_Player_Name(given); !s) return s;
    Mdl_TL& store = context.session.store;
    // A name that differs only in case is that player, as the registry would merge the two.
    const std::optional<std::string> existing = Player_Key(store, given);
    const std::string name = existing.value_or(given);
    // A script cannot be asked whether to replace a player.
    if (!force && existing)
        return Status::Failure("a player named " + Quoted(name) +
                               " already exists; add --force to replace it, or give another NAME");
    // With --force and an existing player, that player's key spelling is passed, so the import
    // replaces it instead of adding a near-duplicate.
    if (Status s = Import_Player(store, file, name, force); !s) return s;
    // The name actually used goes on standard output, spelled as the key now is.
    context.out << Shown(name, Item_Kind::Name) << '\n';
    return Status::Success();
}

Status Backups(Command_Context& context, const QStringList&) {
    const std::vector<std::string> backups = List_Backups(context.session.choice.file);
    // Is_First_Backup picks out the copy of the file made before TLConfig first changed it; end()
    // means there is none, shown as JSON null.
    const auto first = std::find_if(backups.begin(), backups.end(), Is_First_Backup);
    if (Json(context)) {
        Put_Json(context, {{"backups", Json_Strings(backups)},
                           {"first", first == backups.end() ? QJsonValue() : Q(*first)}});
        return Status::Success();
    }
    for (const std::string& backup : backups)
        if (Status s = Put_Item(context, backup, Item_Kind::Text); !s) return s;
    // Standard output stays one path a line for scripts; the reader is told which one is the
    // file as it was before any change.
    if (first != backups.end())
        context.err << "first copy, the file as it was before TLConfig first changed it: "
                    << Shown(*first, Item_Kind::Text) << '\n';
    return Status::Success();
}

Status Restore(Command_Context& context, const QStringList& args) {
    const Registry_Choice& choice = context.session.choice;
    // restore is neither reads nor writes, so no Scope wraps it and Restore_Backup does its own
    // writing. A guard from Make_Wine_Guard is passed only when the file lives in a Wine prefix.
    return Restore_Backup(choice.file, Utf8(args[0]),
                          choice.prefix ? Make_Wine_Guard(*choice.prefix) : nullptr);
}

const Command* Find_Command(const QString& name) {
    // Exact, case-sensitive name match over the table; nullptr for an unknown word.
    for (const Command& command : Commands())
        if (command.name == name) return &command;
    return nullptr;
}

int Required_Arguments(const Command& command) {
    // Arguments written in brackets are optional. import-player's {"FILE", "[NAME]", "[--force]"}
    // needs 1 and allows at most 3.
    return static_cast<int>(std::count_if(command.arguments.begin(), command.arguments.end(),
                                          [](const QString& a) { return !a.startsWith('['); }));
}

QString Synopsis(const Command& command) {
    // E.g. "get KEY NAME", used in usage errors and the help's command list.
    return (QStringList{command.name} + command.arguments).join(' ');
}

Invocation Only(Invocation::Mode mode, QString error = {}) {
    // An Invocation that carries only a mode and an optional message, for help, version and usage
    // errors.
    Invocation invocation;
    invocation.mode = mode;
    invocation.error = std::move(error);
    return invocation;
}

Invocation Usage_Error(QString error) {
    return Only(Invocation::Mode::Usage_Error, std::move(error));
}

// Where a missing registry file came from decides what makes it.
std::string Missing_File(const Session& session, const Command& command) {
    const Registry_Choice& choice = session.choice;
    // The ending says what would make the file: backups point to the backup folder, a prefix waits
    // for Wine, and the program's own file is made by a writing command.
    std::string message = "cannot read " + choice.file + ": there is no such file";
    if (command.name == "backups")
        message += " (backups kept of it, if any, are in " + Backup_Folder() + ")";
    else if (choice.prefix)
        message +=
            "; Wine makes it when the game or winecfg first runs in the prefix " + *choice.prefix;
    else
        message += "; a command that changes it makes it (set, create-key, create, import-player)";
    return message;
}

// What an argument is, for a message about it: the name the help gives it, an option's value,
// or its place.
QString Argument_Role(const Invocation& parsed, const char* const* argv, int own, int index) {
    // own is the index of the first "--", or argc. In command mode the command words are the last
    // command.size() words before own. For argv {tlconfig, --json, get, K, N}, own is 5, first is
    // 2, and index 3 gives "KEY (argument 3)". Optional (bracketed) slots and extra words get only
    // their place. Outside the command, a "--opt=value" word or a word following a bare "--opt" is
    // named as that option's value.
    const QString place = "argument " + QString::number(index);
    if (parsed.mode == Invocation::Mode::Command) {
        // The command and its arguments are the last words before "--".
        const int first = own - static_cast<int>(parsed.command.size());
        if (index == first) return "the command (" + place + ")";
        if (index > first) {
            const Command* command = Find_Command(parsed.command.constFirst());
            const int at = index - first - 1;
            if (command && at < command->arguments.size() &&
                !command->arguments[at].startsWith('['))
                return command->arguments[at] + " (" + place + ")";
            return place;
        }
    }
    const std::string word = argv[index];
    if (word.starts_with("--") && word.find('=') != std::string::npos)
        return "the value of " + QString::fromUtf8(word.substr(0, word.find('='))) + " (" + place +
               ")";
    if (index > 1 && std::strncmp(argv[index - 1], "--", 2) == 0 &&
        std::strchr(argv[index - 1], '=') == nullptr)
        return "the value of " + QString::fromUtf8(argv[index - 1]) + " (" + place + ")";
    return place;
}

}  // namespace

const std::vector<Command>& Commands() {
    // Run_Command reads needsFile (a missing file fails, except the program's own file), reads
    // (Read_Status must succeed first) and writes (the run is wrapped in a Scope and committed).
    // Parse_Arguments checks json and nul against the chosen format and counts the arguments.
    // Help_Text lists the commands in this order.
    static const std::vector<Command> commands = {
        {.name = "where",
         .summary = "Print the registry file in use and why it was chosen; says so when the "
                    "file does not exist yet.",
         .reads = false,
         .json = true,
         .run = Where},
        {.name = "keys",
         .arguments = {"KEY"},
         .summary = "Print the names of the subkeys of KEY.",
         .needsFile = true,
         .json = true,
         .nul = true,
         .run = Keys},
        {.name = "values",
         .arguments = {"KEY"},
         .summary = "Print each value of KEY: its name ((Default) for the unnamed one), type and "
                    "data, as Wine's reg query does.",
         .needsFile = true,
         .json = true,
         .run = Values},
        {.name = "get",
         .arguments = {"KEY", "NAME"},
         .summary = "Print the text of the string value NAME of KEY.",
         .needsFile = true,
         .json = true,
         .nul = true,
         .run = Get},
        {.name = "set",
         .arguments = {"KEY", "NAME", "TEXT"},
         .summary = "Store TEXT as the string value NAME of KEY.",
         .writes = true,
         .run = Set},
        {.name = "delete-value",
         .arguments = {"KEY", "NAME"},
         .summary = "Delete the value NAME of KEY, whatever its type; fails when there is none.",
         .writes = true,
         .needsFile = true,
         .run = Delete_Value},
        {.name = "create-key",
         .arguments = {"KEY"},
         .summary = "Create KEY and every missing key above it.",
         .writes = true,
         .run = Create_Key},
        {.name = "delete-key",
         .arguments = {"KEY"},
         .summary = "Delete KEY with everything below it.",
         .writes = true,
         .run = Delete_Key},
        {.name = "players",
         .summary = "List the players; the current one is marked with '*'.",
         .needsFile = true,
         .json = true,
         .nul = true,
         .run = Players},
        {.name = "activate",
         .arguments = {"NAME"},
         .summary = "Make NAME the current player.",
         .writes = true,
         .run = Activate},
        {.name = "create",
         .arguments = {"NAME", "KEYS_FROM", "MOUSE_FROM", "JOYSTICK_FROM"},
         .summary = "Create player NAME with the key bindings, mouse and joystick settings of "
                    "three existing players.",
         .writes = true,
         .run = Create},
        {.name = "delete",
         .arguments = {"NAME"},
         .summary = "Delete player NAME. The current player stays, unless it is NAME: then the "
                    "first player left becomes current, as in the window, and a note on "
                    "standard error says which.",
         .writes = true,
         .run = Delete},
        {.name = "export-player",
         .arguments = {"NAME", "FILE", "[--regedit4]", "[--wow6432node]"},
         .summary = "Write player NAME's key bindings, mouse and joystick settings to FILE (- for "
                    "standard output) as a .reg file that regedit imports (Version 5.00, or "
                    "REGEDIT4 with --regedit4). The key is spelled for a 32-bit regedit (Debian's "
                    "'wine regedit'); --wow6432node spells it for a 64-bit regedit (wine64's, or "
                    "a .reg opened on 64-bit Windows), so that it lands where the game reads.",
         .needsFile = true,
         .run = Export_Player_Command},
        {.name = "import-player",
         .arguments = {"FILE", "[NAME]", "[--force]"},
         .summary = "Add the player of the .reg FILE (- for standard input), as NAME when "
                    "given. --force replaces a player of that name. The key may be spelled "
                    "with SOFTWARE, SOFTWARE\\Wow6432Node or SOFTWARE\\Wow6432Node\\Wow6432Node: "
                    "each lands where the game reads.",
         .writes = true,
         .run = Import_Player_Command},
        {.name = "backups",
         .summary =
             "List the backups of the registry file, oldest first, in "
             "$XDG_DATA_HOME/tlconfig/backups. One is made before a run first changes the "
             "file, unless the newest backup holds it as it is. The first one ever made, "
             "the file as it was before TLConfig first changed it, is named on standard error "
             "(--json: \"first\") and "
             "kept until you remove it; of the others the newest ten are kept.",
         .reads = false,
         .needsFile = true,
         .json = true,
         .nul = true,
         .run = Backups},
        {.name = "restore",
         .arguments = {"BACKUP"},
         .summary = "Put BACKUP (a name or path that 'backups' lists) back as the registry file, "
                    "after keeping a backup of the file as it is.",
         .reads = false,
         .run = Restore},
        {.name = "installs",
         .summary = "List the game's installs (Wine prefixes that hold its settings), one a "
                    "line: '*' marks the one in use, then its folder, a tab, and where it comes "
                    "from.",
         .reads = false,
         .json = true,
         .run = Installs_Command},
        {.name = "use",
         .arguments = {"DIR"},
         .summary = "Remember the Wine prefix DIR as the game install to use from now on, "
                    "whichever prefix Wine changed last; 'use auto' forgets the choice. "
                    "--registry, --prefix, STEAM_COMPAT_DATA_PATH and WINEPREFIX still win.",
         .reads = false,
         .run = Use_Command},
    };
    return commands;
}

Invocation Parse_Arguments(const QStringList& arguments) {
    // arguments[0] is the program name, which QCommandLineParser skips. Help and version win over
    // every later check, so "tlconfig --help bogus" shows help.
    QCommandLineParser parser;
    // Everything after the command is its arguments, even a text that starts with '-'.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    const QCommandLineOption help({"h", "help"}, "help");
    const QCommandLineOption version({"v", "version"}, "version");
    const QCommandLineOption registry("registry", "registry", "FILE");
    const QCommandLineOption prefix("prefix", "prefix", "DIR");
    const QCommandLineOption json("json", "json");
    const QCommandLineOption nul({"z", "null"}, "null");
    const QCommandLineOption screenshot("screenshot", "screenshot", "FILE");
    parser.addOptions({help, version, registry, prefix, json, nul, screenshot});
    if (!parser.parse(arguments)) return Usage_Error(parser.errorText());

    if (parser.isSet(help)) return Only(Invocation::Mode::Help);
    if (parser.isSet(version)) return Only(Invocation::Mode::Version);

    Invocation invocation;
    if (parser.isSet(registry) && parser.isSet(prefix))
        return Usage_Error("--registry and --prefix cannot be used together");
    // An option given as "--registry=" would otherwise name no file at all.
    for (const QCommandLineOption* option : {&registry, &prefix, &screenshot}) {
        if (parser.isSet(*option) && parser.value(*option).isEmpty())
            return Usage_Error("--" + option->names().constFirst() + " needs a non-empty value");
    }
    if (parser.isSet(registry)) invocation.location.registryFile = Utf8(parser.value(registry));
    if (parser.isSet(prefix)) invocation.location.prefixDir = Utf8(parser.value(prefix));
    // Without a command a screenshot file is kept for the window; with one it is refused below.
    invocation.screenshotFile = parser.value(screenshot);
    if (parser.isSet(json) && parser.isSet(nul))
        return Usage_Error("--json and -z cannot be used together");
    if (parser.isSet(json)) invocation.format = Output_Format::Json;
    if (parser.isSet(nul)) invocation.format = Output_Format::Nul;
    // Only used in messages when one of the two formats was chosen.
    const QString formatOption = parser.isSet(json) ? "--json" : "-z";

    invocation.command = parser.positionalArguments();
    if (invocation.command.isEmpty()) {
        if (invocation.format != Output_Format::Plain)
            return Usage_Error(formatOption + " goes with a command that prints results");
        return invocation;
    }
    if (!invocation.screenshotFile.isEmpty())
        return Usage_Error("--screenshot cannot be used with a command");

    const Command* command = Find_Command(invocation.command.constFirst());
    if (!command) return Usage_Error("unknown command '" + invocation.command.constFirst() + "'");
    if ((invocation.format == Output_Format::Json && !command->json) ||
        (invocation.format == Output_Format::Nul && !command->nul))
        return Usage_Error("'" + command->name + "' has no " + formatOption + " output");
    const int given = static_cast<int>(invocation.command.size()) - 1;
    // The upper bound counts bracketed flags too, so "export-player NAME FILE --regedit4
    // --wow6432node" is 4 arguments. Options after the command are positional, so a misplaced
    // --json or -z counts as an argument and gets its hint here.
    if (given < Required_Arguments(*command) || given > command->arguments.size()) {
        QString error = "usage: tlconfig " + Synopsis(*command);
        for (const QString& word : invocation.command.mid(1))
            if (word == "--json" || word == "-z" || word == "--null")
                error += " (" + word + " goes before the command)";
        return Usage_Error(error);
    }
    for (int i = 0; i < given; ++i) {
        // An empty key path would name the whole root.
        if (command->arguments[i].contains("KEY") && invocation.command[i + 1].isEmpty())
            return Usage_Error(command->arguments[i] + " must not be empty");
    }
    invocation.mode = Invocation::Mode::Command;
    return invocation;
}

Invocation Parse_Arguments(int argc, const char* const* argv) {
    // The first "--" ends this program's arguments; what follows is the program to start.
    int own = argc;
    // Only the first "--" counts; a later one belongs to the program to start.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) {
            own = i;
            break;
        }
    }
    QStringList arguments;
    int badArgument = 0;
    for (int i = 0; i < own; ++i) {
        // argv[0] is exempt, and only the first bad argument is reported.
        if (i > 0 && badArgument == 0 && !Valid_Utf8(argv[i])) badArgument = i;
        arguments << QString::fromUtf8(argv[i]);
    }
    // Parsed before the UTF-8 error replaces the result, so Argument_Role can still see which
    // command the bad word belongs to.
    Invocation invocation = Parse_Arguments(arguments);
    if (badArgument != 0) {
        // Turned into text, the argument would silently hold U+FFFD where its bytes were.
        const QString role = Argument_Role(invocation, argv, own, badArgument);
        invocation = Usage_Error(role + " is not valid UTF-8: \"" +
                                 QString::fromStdString(Escaped(argv[badArgument])) + "\"");
    }
    // A trailing "--" is a usage error even when everything before it was valid. The program is
    // taken even alongside an earlier usage error, and ownArgumentCount is always set.
    if (own + 1 == argc)
        invocation = Usage_Error("\"--\" must be followed by the program to start");
    else if (own < argc)
        invocation.program.assign(argv + own + 1, argv + argc);
    invocation.ownArgumentCount = own;
    return invocation;
}

QString Help_Text() {
    QString text;
    text += "Usage: tlconfig [OPTIONS] [COMMAND [ARGUMENTS...]] [-- PROGRAM [ARGUMENTS...]]\n\n";
    text +=
        "TLConfig changes the settings of the game Tolvane, which keeps them in the registry\n"
        "of its Wine prefix. Without a command it opens its window; with a command it works\n"
        "without a window and prints its results on standard output, one item a line.\n\n";
    text +=
        "Options:\n"
        "  -h, --help       Show this help and exit.\n"
        "  -v, --version    Show the version and exit.\n"
        "  --registry FILE  Use this registry file (a Wine system.reg).\n"
        "  --prefix DIR     Use the system.reg of this Wine prefix.\n"
        "  --json           Print the results of where, keys, values, get, players,\n"
        "                   backups or installs as one JSON document.\n"
        "  -z, --null       End each result of keys, get, players or backups with a NUL\n"
        "                   byte instead of a line end, and show it as it is.\n\n";
    text += "Commands:\n";
    // A synopsis too long for the column gets the summary on a line of its own.
    constexpr int Column = 24;
    for (const Command& command : Commands()) {
        // "  get KEY NAME" (14 characters) is padded to 24 and the summary follows on the same
        // line. "  export-player NAME FILE [--regedit4] [--wow6432node]" is too long, so its
        // summary starts on the next line, indented 24.
        const QString synopsis = "  " + Synopsis(command);
        // At least two spaces before the summary, where help2man looks for the split.
        text += synopsis.size() + 2 <= Column ? synopsis.leftJustified(Column)
                                              : synopsis + "\n" + QString(Column, ' ');
        // Summaries wrap within 80 columns.
        int used = Column;
        for (const QString& word : command.summary.split(' ')) {
            // The first word of each line is placed even when it is long; a later word wraps when
            // it would pass column 80 with its space.
            if (used > Column && used + 1 + word.size() > 80) {
                text += "\n" + QString(Column, ' ');
                used = Column;
            } else if (used > Column) {
                text += ' ';
                ++used;
            }
            text += word;
            used += static_cast<int>(word.size());
        }
        text += "\n";
    }
    text +=
        "\nKEY is a key path below HKEY_LOCAL_MACHINE, with backslashes, for example\n"
        "  'SOFTWARE\\Brightmoor Entertainment Company\\Tolvane\\Users'\n"
        "A player NAME matches a player without regard to case, as the registry matches\n"
        "keys, and is recorded as the player's key spells it.\n\n"
        "A name or text that holds a control character or is wrapped in double quotes,\n"
        "and a name that starts or ends with a space, is printed in double quotes, with\n"
        "\\\" for a quote, \\\\ for a backslash and \\xHH for a control character; -z and\n"
        "--json give names and texts as they are.\n\n"
        "-- PROGRAM [ARGUMENTS...]: once the window is closed or the command has run\n"
        "(even when it failed), TLConfig starts PROGRAM in its place, for example from a\n"
        "launcher: tlconfig -- %command% (Steam's launch options). The exit status is then\n"
        "PROGRAM's. The first \"--\" is where PROGRAM starts.\n\n"
        "Without --registry or --prefix, TLConfig uses the prefix of\n"
        "$STEAM_COMPAT_DATA_PATH/pfx (as Proton does), else $WINEPREFIX/system.reg; else\n"
        "the install chosen with 'tlconfig use' or \"Game install...\" in the window; else\n"
        "the Wine prefix that holds the game's settings (~/.wine, Steam, Heroic, Lutris,\n"
        "Bottles, PlayOnLinux...; the most recently changed of several); else\n"
        "~/.wine/system.reg when it exists; else a file of its own,\n"
        "$XDG_CONFIG_HOME/tlconfig/system.reg, which the game does not read. 'tlconfig\n"
        "where' tells which file is in use and why. A folder given as a prefix that has no\n"
        "system.reg makes every command fail.\n\n"
        "Exit status: 0 on success; 1 when the action failed (nothing was written; the\n"
        "reason is on standard error) or its results could not be written to standard\n"
        "output; 2 on a usage error. With -- PROGRAM, PROGRAM's exit status (127 when it\n"
        "cannot be found, 126 when it cannot be started).\n";
    return text;
}

int Run_Command(const Invocation& invocation, std::ostream& out, std::ostream& err) {
    const Command* command = Find_Command(invocation.command.constFirst());
    // Parse_Arguments already refused unknown commands, so this only guards a caller that skips
    // it.
    if (!command) return Exit_Usage;
    Session session(invocation.location);
    // A folder given for a prefix that is not one: nothing is read or written there.
    if (session.choice.refused) {
        err << "tlconfig: " << One_Line(session.choice.notPrefix) << '\n';
        return Exit_Failed;
    }
    const std::string& file = session.registry.File_Path();
    // The program's own file, before anything was stored, is simply empty.
    const bool ownFile = !invocation.location.registryFile && !session.choice.prefix;
    if (command->needsFile && !ownFile && !hive_file::Stat(file).exists) {
        err << "tlconfig: " << One_Line(Missing_File(session, *command)) << '\n';
        return Exit_Failed;
    }
    if (command->reads) {
        const Status status = session.registry.Read_Status();
        if (!status) {
            err << "tlconfig: cannot read " << One_Line(file) << ": " << One_Line(status.message)
                << '\n';
            return Exit_Failed;
        }
    }
    // Results and notes wait until the command has succeeded: a failure prints none.
    std::ostringstream results, notes;
    // Results and notes go to string streams, std::cin stays live for import-player's "-".
    Command_Context context{session, results, notes, std::cin, invocation.format};
    const QStringList arguments = invocation.command.mid(1);
    Status status;
    if (command->writes) {
        // Commit is attempted only after the handler succeeded. A failed commit becomes the
        // command's failure, named by the file.
        Scope scope(session.registry);
        status = command->run(context, arguments);
        if (status) status = Naming_File(scope.Commit(), file);
    } else {
        status = command->run(context, arguments);
    }
    if (!status) {
        err << "tlconfig: " << One_Line(status.message) << '\n';
        return Exit_Failed;
    }
    // Notes go to standard error before the results go to standard output, and only on success.
    err << notes.str();
    const std::string text = results.str();
    // Cleared so that any errno Output_Written finds was set by this write and not left over from
    // earlier work.
    errno = 0;
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    return Output_Written(out, err) ? Exit_Ok : Exit_Failed;
}

}  // namespace tl::app
