#include "app/cli.h"

#include <QCommandLineParser>
#include <algorithm>
#include <ostream>

#include "app/session.h"
#include "store/backups.h"
#include "store/catalogue.h"
#include "store/player_files.h"
#include "store/registry.h"
#include "store/wine_server.h"

namespace tl::app {

namespace {

std::string Utf8(const QString& text) {
    return text.toStdString();
}

// Messages go out on one line, so that a script can log them as they come.
std::string One_Line(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

// A failed commit says which file it could not write, whatever the store's words were.
Status Naming_File(Status status, const std::string& file) {
    if (status.ok || status.message.find(file) != std::string::npos) return status;
    return Status::Failure("cannot write " + file + ": " + status.message);
}

Status Need_Player(Mdl_TL& store, const std::string& name, const char* what) {
    if (store.Player_Exists(name)) return Status::Success();
    return Status::Failure("there is no player named \"" + name + "\" " + what);
}

Status Where(Command_Context& context, const QStringList&) {
    const Registry_Choice& choice = context.session.choice;
    context.out << choice.file << '\n' << choice.reason << '\n';
    for (const std::string& other : choice.others) context.out << "also found: " << other << '\n';
    return Status::Success();
}

Status Keys(Command_Context& context, const QStringList& args) {
    for (const std::string& name :
         context.session.registry.ListSubkeys(HKEY_LOCAL_MACHINE, Utf8(args[0])))
        context.out << name << '\n';
    return Status::Success();
}

Status Get(Command_Context& context, const QStringList& args) {
    Registry& registry = context.session.registry;
    const std::string key = Utf8(args[0]);
    const std::string name = Utf8(args[1]);
    const std::optional<Reg_Value> value = registry.Read_Value(key, name);
    if (!value) return Status::Failure("there is no value \"" + name + "\" in " + key);
    if (value->type != REG_SZ)
        return Status::Failure("the value \"" + name + "\" in " + key + " is not a string");
    context.out << registry.ReadStringValue(HKEY_LOCAL_MACHINE, key, name, "") << '\n';
    return Status::Success();
}

Status Set(Command_Context& context, const QStringList& args) {
    context.session.registry.WriteStringValue(HKEY_LOCAL_MACHINE, Utf8(args[0]), Utf8(args[1]),
                                              Utf8(args[2]));
    return Status::Success();
}

Status Create_Key(Command_Context& context, const QStringList& args) {
    context.session.registry.CreateKeyPath(HKEY_LOCAL_MACHINE, Utf8(args[0]));
    return Status::Success();
}

Status Delete_Key(Command_Context& context, const QStringList& args) {
    context.session.registry.DeleteKeyPath(HKEY_LOCAL_MACHINE, Utf8(args[0]));
    return Status::Success();
}

Status Players(Command_Context& context, const QStringList&) {
    Mdl_TL& store = context.session.store;
    store.Fill_Catalogue();
    store.Load_Current_Player();
    for (const std::string& name : store.Player_List)
        context.out << (name == store.Current_Player ? "* " : "  ") << name << '\n';
    return Status::Success();
}

Status Activate(Command_Context& context, const QStringList& args) {
    Mdl_TL& store = context.session.store;
    store.Fill_Catalogue();
    store.Load_Current_Player();
    return store.Activate_Player(Utf8(args[0]));
}

Status Create(Command_Context& context, const QStringList& args) {
    Mdl_TL& store = context.session.store;
    store.Fill_Catalogue();
    store.Load_Current_Player();
    const std::string name = Utf8(args[0]);
    // The window asks before it overwrites a player; a script cannot be asked.
    if (store.Player_Exists(name))
        return Status::Failure("a player named \"" + name +
                               "\" already exists; delete it first to create it anew");
    const std::string keysFrom = Utf8(args[1]);
    const std::string mouseFrom = Utf8(args[2]);
    const std::string joyStickFrom = Utf8(args[3]);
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
    return store.Delete_Player(Utf8(args[0]));
}

// Splits off the one flag a command knows, wherever it stands after the command.
Status Take_Flag(const QStringList& args, const QString& flag, QStringList& rest, bool& set) {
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
    QStringList rest;
    bool regedit4 = false;
    if (Status s = Take_Flag(args, "--regedit4", rest, regedit4); !s) return s;
    if (rest.size() != 2)
        return Status::Failure("usage: tlconfig export-player NAME FILE [--regedit4]");
    return Export_Player(context.session.store, Utf8(rest[0]), Utf8(rest[1]),
                         regedit4 ? Reg_Format::Regedit4 : Reg_Format::Version5);
}

Status Import_Player_Command(Command_Context& context, const QStringList& args) {
    QStringList rest;
    bool force = false;
    if (Status s = Take_Flag(args, "--force", rest, force); !s) return s;
    if (rest.isEmpty() || rest.size() > 2)
        return Status::Failure("usage: tlconfig import-player FILE [NAME] [--force]");
    Player_File file;
    if (Status s = Read_Player_File(Utf8(rest[0]), file); !s) return s;
    const std::string name = rest.size() > 1 ? Utf8(rest[1]) : file.player;
    if (Status s = Mdl_TL::Check_Player_Name(name); !s) return s;
    Mdl_TL& store = context.session.store;
    // A script cannot be asked whether to replace a player.
    if (!force && store.Player_Exists(name))
        return Status::Failure(
            "a player named \"" + name +
            "\" already exists; add --force to replace it, or give another NAME");
    if (Status s = Import_Player(store, file, name, force); !s) return s;
    context.out << name << '\n';
    return Status::Success();
}

Status Backups(Command_Context& context, const QStringList&) {
    for (const std::string& backup : List_Backups(context.session.choice.file))
        context.out << backup << '\n';
    return Status::Success();
}

Status Restore(Command_Context& context, const QStringList& args) {
    const Registry_Choice& choice = context.session.choice;
    return Restore_Backup(choice.file, Utf8(args[0]),
                          choice.prefix ? Make_Wine_Guard(*choice.prefix) : nullptr);
}

const Command* Find_Command(const QString& name) {
    for (const Command& command : Commands())
        if (command.name == name) return &command;
    return nullptr;
}

int Required_Arguments(const Command& command) {
    return static_cast<int>(std::count_if(command.arguments.begin(), command.arguments.end(),
                                          [](const QString& a) { return !a.startsWith('['); }));
}

QString Synopsis(const Command& command) {
    return (QStringList{command.name} + command.arguments).join(' ');
}

Invocation Only(Invocation::Mode mode, QString error = {}) {
    Invocation invocation;
    invocation.mode = mode;
    invocation.error = std::move(error);
    return invocation;
}

Invocation Usage_Error(QString error) {
    return Only(Invocation::Mode::Usage_Error, std::move(error));
}

}  // namespace

const std::vector<Command>& Commands() {
    static const std::vector<Command> commands = {
        {"where",
         {},
         "Print the registry file in use, then why it was chosen.",
         false,
         false,
         Where},
        {"keys", {"KEY"}, "Print the names of the subkeys of KEY.", false, true, Keys},
        {"get",
         {"KEY", "NAME"},
         "Print the text of the string value NAME of KEY.",
         false,
         true,
         Get},
        {"set",
         {"KEY", "NAME", "TEXT"},
         "Store TEXT as the string value NAME of KEY.",
         true,
         true,
         Set},
        {"create-key",
         {"KEY"},
         "Create KEY and every missing key above it.",
         true,
         true,
         Create_Key},
        {"delete-key", {"KEY"}, "Delete KEY with everything below it.", true, true, Delete_Key},
        {"players",
         {},
         "List the players; the current one is marked with '*'.",
         false,
         true,
         Players},
        {"activate", {"NAME"}, "Make NAME the current player.", true, true, Activate},
        {"create",
         {"NAME", "KEYS_FROM", "MOUSE_FROM", "JOYSTICK_FROM"},
         "Create player NAME with the key bindings, mouse and joystick settings of three "
         "existing players.",
         true,
         true,
         Create},
        {"delete", {"NAME"}, "Delete player NAME.", true, true, Delete},
        {"export-player",
         {"NAME", "FILE", "[--regedit4]"},
         "Write player NAME's key bindings, mouse and joystick settings to FILE as a .reg file "
         "that regedit imports (Version 5.00, or REGEDIT4 with --regedit4).",
         false,
         true,
         Export_Player_Command},
        {"import-player",
         {"FILE", "[NAME]", "[--force]"},
         "Add the player of the .reg FILE, as NAME when given. --force replaces a player of "
         "that name.",
         true,
         true,
         Import_Player_Command},
        {"backups",
         {},
         "List the backups of the registry file, oldest first. One is kept before a run first "
         "changes the file, ten per file, in $XDG_DATA_HOME/tlconfig/backups.",
         false,
         false,
         Backups},
        {"restore",
         {"BACKUP"},
         "Put BACKUP (a name or path that 'backups' lists) back as the registry file, after "
         "keeping a backup of the file as it is.",
         false,
         false,
         Restore},
    };
    return commands;
}

Invocation Parse_Arguments(const QStringList& arguments) {
    QCommandLineParser parser;
    // Everything after the command is its arguments, even a text that starts with '-'.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    const QCommandLineOption help({"h", "help"}, "help");
    const QCommandLineOption version({"v", "version"}, "version");
    const QCommandLineOption registry("registry", "registry", "FILE");
    const QCommandLineOption prefix("prefix", "prefix", "DIR");
    const QCommandLineOption screenshot("screenshot", "screenshot", "FILE");
    parser.addOptions({help, version, registry, prefix, screenshot});
    if (!parser.parse(arguments)) return Usage_Error(parser.errorText());

    if (parser.isSet(help)) return Only(Invocation::Mode::Help);
    if (parser.isSet(version)) return Only(Invocation::Mode::Version);

    Invocation invocation;
    if (parser.isSet(registry) && parser.isSet(prefix))
        return Usage_Error("--registry and --prefix cannot be used together");
    for (const QCommandLineOption* option : {&registry, &prefix, &screenshot}) {
        if (parser.isSet(*option) && parser.value(*option).isEmpty())
            return Usage_Error("--" + option->names().constFirst() + " needs a non-empty value");
    }
    if (parser.isSet(registry)) invocation.location.registryFile = Utf8(parser.value(registry));
    if (parser.isSet(prefix)) invocation.location.prefixDir = Utf8(parser.value(prefix));
    invocation.screenshotFile = parser.value(screenshot);

    invocation.command = parser.positionalArguments();
    if (invocation.command.isEmpty()) return invocation;
    if (!invocation.screenshotFile.isEmpty())
        return Usage_Error("--screenshot cannot be used with a command");

    const Command* command = Find_Command(invocation.command.constFirst());
    if (!command) return Usage_Error("unknown command '" + invocation.command.constFirst() + "'");
    const int given = static_cast<int>(invocation.command.size()) - 1;
    if (given < Required_Arguments(*command) || given > command->arguments.size())
        return Usage_Error("usage: tlconfig " + Synopsis(*command));
    for (int i = 0; i < given; ++i) {
        // An empty key path would name the whole root.
        if (command->arguments[i].contains("KEY") && invocation.command[i + 1].isEmpty())
            return Usage_Error(command->arguments[i] + " must not be empty");
    }
    invocation.mode = Invocation::Mode::Command;
    return invocation;
}

QString Help_Text() {
    QString text;
    text += "Usage: tlconfig [--registry FILE | --prefix DIR] [COMMAND [ARGUMENTS...]]\n\n";
    text +=
        "TLConfig changes the settings of the game Tolvane, which keeps them in the registry\n"
        "of its Wine prefix. Without a command it opens its window; with a command it works\n"
        "without a window and prints its results on standard output, one item a line.\n\n";
    text +=
        "Options:\n"
        "  -h, --help       Show this help and exit.\n"
        "  -v, --version    Show the version and exit.\n"
        "  --registry FILE  Use this registry file (a Wine system.reg).\n"
        "  --prefix DIR     Use the system.reg of this Wine prefix.\n\n";
    text += "Commands:\n";
    // A synopsis too long for the column gets the summary on a line of its own.
    constexpr int Column = 24;
    for (const Command& command : Commands()) {
        const QString synopsis = "  " + Synopsis(command);
        text += synopsis.size() < Column ? synopsis.leftJustified(Column)
                                         : synopsis + "\n" + QString(Column, ' ');
        // Summaries wrap within 80 columns.
        int used = Column;
        for (const QString& word : command.summary.split(' ')) {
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
        "  'SOFTWARE\\Brightmoor Entertainment Company\\Tolvane\\Users'\n\n"
        "Without --registry or --prefix, TLConfig uses $WINEPREFIX/system.reg; else the\n"
        "Wine prefix that holds the game's settings (~/.wine, Steam, Lutris, Bottles...);\n"
        "else ~/.wine/system.reg when it exists; else a file of its own,\n"
        "$XDG_CONFIG_HOME/tlconfig/system.reg. 'tlconfig where' tells which file is in use\n"
        "and why.\n\n"
        "Exit status: 0 on success; 1 when the action failed (nothing was written; the\n"
        "reason is on standard error); 2 on a usage error.\n";
    return text;
}

int Run_Command(const Invocation& invocation, std::ostream& out, std::ostream& err) {
    const Command* command = Find_Command(invocation.command.constFirst());
    if (!command) return Exit_Usage;
    Session session(invocation.location);
    const std::string& file = session.registry.File_Path();
    if (command->reads) {
        const Status status = session.registry.Read_Status();
        if (!status) {
            err << "tlconfig: cannot read " << file << ": " << One_Line(status.message) << '\n';
            return Exit_Failed;
        }
    }
    Command_Context context{session, out};
    const QStringList arguments = invocation.command.mid(1);
    Status status;
    if (command->writes) {
        Scope scope(session.registry);
        status = command->run(context, arguments);
        if (status) status = Naming_File(scope.Commit(), file);
    } else {
        status = command->run(context, arguments);
    }
    out.flush();
    if (!status) {
        err << "tlconfig: " << One_Line(status.message) << '\n';
        return Exit_Failed;
    }
    return Exit_Ok;
}

}  // namespace tl::app
