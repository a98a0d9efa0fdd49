#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "store/location.h"
#include "store/status.h"

namespace tl::app {

class Session;

// How a reading command prints its results.
enum class Output_Format {
    Plain,  // one item a line, names that could break the line or drive a terminal quoted
    Nul,    // -z: each item as it is, ended by a NUL byte
    Json,   // --json: one JSON document
};

// What the command line asks for.
struct Invocation {
    enum class Mode { Window, Command, Help, Version, Usage_Error };
    Mode mode = Mode::Window;
    Location_Request location;
    QStringList command;     // the command's name, then its arguments
    QString screenshotFile;  // hidden option: render the main window to a PNG and quit
    QString error;           // for a usage error: what is wrong
    Output_Format format = Output_Format::Plain;
    // The words after "--", as given: the program to start when the window or the command is
    // done, then its arguments.
    std::vector<std::string> program;
    // How many of the arguments (the program's name first) are this program's own: those
    // before "--". The only ones Qt may see.
    int ownArgumentCount = 0;
};

// Reads the arguments (the program's name first). Needs no application object. The raw form
// refuses arguments that are not UTF-8 and splits off "-- PROGRAM [ARGS...]", whose words go
// to the program as they are.
Invocation Parse_Arguments(int argc, const char* const* argv);
Invocation Parse_Arguments(const QStringList& arguments);

QString Help_Text();

// Exit codes, as scripts expect them.
enum Exit_Code { Exit_Ok = 0, Exit_Failed = 1, Exit_Usage = 2 };

// What a command works with.
struct Command_Context {
    Session& session;
    std::ostream& out;  // results; reach standard output only when the command succeeds
    std::ostream& err;  // notes for standard error, shown when the command succeeds
    std::istream& in;   // standard input, for the commands that read it (FILE "-")
    Output_Format format;
};

// One command of the command line. Commands that write run inside one store scope: they land
// in the file together when the command succeeds, and not at all when it fails.
struct Command {
    QString name = {};
    QStringList arguments = {};  // names for the help; a name in brackets is optional: "[N]"
    QString summary = {};
    bool writes = false;
    // Whether the command needs the registry file to be readable.
    bool reads = true;
    // Whether the command fails on a registry file that does not exist (the program's own
    // file, not made yet, reads as empty).
    bool needsFile = false;
    // Output formats it has besides plain text.
    bool json = false;
    bool nul = false;
    std::function<Status(Command_Context&, const QStringList& arguments)> run = {};
};

// Every command, in the order the help lists them. Add new commands here.
const std::vector<Command>& Commands();

// Runs a parsed command and returns the exit code; messages go to `err`. Output reaches `out`
// only when the command succeeds, and failing to write it is a failure. Standard input is
// std::cin.
int Run_Command(const Invocation& invocation, std::ostream& out, std::ostream& err);

}  // namespace tl::app
