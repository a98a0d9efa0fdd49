#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <iosfwd>
#include <vector>

#include "store/location.h"
#include "store/status.h"

namespace tl::app {

class Session;

// What the command line asks for.
struct Invocation {
    enum class Mode { Window, Command, Help, Version, Usage_Error };
    Mode mode = Mode::Window;
    Location_Request location;
    QStringList command;     // the command's name, then its arguments
    QString screenshotFile;  // hidden option: render the main window to a PNG and quit
    QString error;           // for a usage error: what is wrong
};

// Reads the arguments (the program's name first). Needs no application object.
Invocation Parse_Arguments(const QStringList& arguments);

QString Help_Text();

// Exit codes, as scripts expect them.
enum Exit_Code { Exit_Ok = 0, Exit_Failed = 1, Exit_Usage = 2 };

// What a command works with.
struct Command_Context {
    Session& session;
    std::ostream& out;  // results, one item a line
};

// One command of the command line. Commands that write run inside one store scope: they land
// in the file together when the command succeeds, and not at all when it fails.
struct Command {
    QString name;
    QStringList arguments;  // names for the help; a name in brackets is optional: "[N]"
    QString summary;
    bool writes = false;
    // Whether the command needs the registry file to be readable.
    bool reads = true;
    std::function<Status(Command_Context&, const QStringList& arguments)> run;
};

// Every command, in the order the help lists them. Add new commands here.
const std::vector<Command>& Commands();

// Runs a parsed command and returns the exit code; messages go to `err`.
int Run_Command(const Invocation& invocation, std::ostream& out, std::ostream& err);

}  // namespace tl::app
