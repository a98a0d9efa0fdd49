/*
 * Implements the `installs` and `use` commands and the install part of `where`, all working from
 * the Registry_Choice that the session made when it opened the registry file. `installs` lists the
 * installs the search found, puts the one in use first when the search missed it, and marks it, as
 * plain lines or one JSON document. `use` either forgets the remembered install or checks a
 * prefix, names it as the search would, and remembers it, with notes on standard error. The
 * `where` helpers print the choice's warning and skipped entries as lines, or add the same facts
 * as JSON fields.
 */
#include "app/install_commands.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <ostream>

#include "app/cli.h"
#include "app/session.h"
#include "app/text_out.h"
#include "store/install_choice.h"
#include "store/installs.h"
#include "store/location.h"

namespace tl::app {

namespace {

// Reads the bytes as UTF-8, the encoding the store's strings are shown in everywhere else.
QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// The stable key that the JSON "rule" field carries; a value that matches no case falls through to
// an empty string.
const char* Rule_Key(Choice_Rule rule) {
    switch (rule) {
        case Choice_Rule::Registry_Option:
            return "registry-option";
        case Choice_Rule::Prefix_Option:
            return "prefix-option";
        case Choice_Rule::Steam_Compat:
            return "steam-compat-data-path";
        case Choice_Rule::Wineprefix:
            return "wineprefix";
        case Choice_Rule::Remembered:
            return "remembered";
        case Choice_Rule::Found:
            return "found";
        case Choice_Rule::Found_Newest:
            return "found-newest";
        case Choice_Rule::Dot_Wine:
            return "dot-wine";
        case Choice_Rule::Own_File:
            return "own-file";
    }
    return "";
}

// Empty text and zero numbers become JSON null rather than "" or 0. The modified time is held in
// nanoseconds and is divided down to milliseconds, so 1500000000 ns becomes 1500 ms, then written
// in UTC as ISO text with milliseconds.
QJsonValue Json_Install(const Install& install, bool inUse) {
    QJsonObject object{{"folder", Q(install.dir)},
                       {"origin", Q(install.Origin())},
                       {"source", Q(Source_Key(install.source))},
                       {"holdsGame", install.holdsGame},
                       {"inUse", inUse}};
    object.insert("name", install.name.empty() ? QJsonValue() : QJsonValue(Q(install.name)));
    object.insert("appid", install.appId.empty() ? QJsonValue() : QJsonValue(Q(install.appId)));
    object.insert("bits", install.bits ? QJsonValue(install.bits) : QJsonValue());
    object.insert("modified", install.modifiedNs
                                  ? QJsonValue(QDateTime::fromMSecsSinceEpoch(
                                                   install.modifiedNs / 1000000, Qt::UTC)
                                                   .toString(Qt::ISODateWithMs))
                                  : QJsonValue());
    return object;
}

QJsonArray Json_Texts(const std::vector<std::string>& texts) {
    QJsonArray array;
    for (const std::string& text : texts) array.append(Q(text));
    return array;
}

// The rules that win over a remembered choice, as the user would name them.
std::string Winning_Rule(const Registry_Choice& choice) {
    switch (choice.rule) {
        case Choice_Rule::Steam_Compat:
            return "STEAM_COMPAT_DATA_PATH";
        case Choice_Rule::Wineprefix:
            return "WINEPREFIX";
        default:
            return {};
    }
}

}  // namespace

Status Installs_Command(Command_Context& context, const QStringList&) {
    const Registry_Choice& choice = context.session.choice;
    // Reuses the search that choosing the file already ran; only when it did not scan does this
    // search again.
    std::vector<Install> installs = choice.scanned ? choice.found : Find_Installs().installs;
    // The install in use comes first when the search did not find it (a prefix named without
    // the game's settings, or a folder the player chose).
    if (choice.install && choice.prefix &&
        std::none_of(installs.begin(), installs.end(),
                     [&](const Install& i) { return Same_Folder(i.dir, *choice.prefix); }))
        installs.insert(installs.begin(), *choice.install);
    // With no prefix chosen, nothing is marked as in use.
    auto inUse = [&](const Install& install) {
        return choice.prefix && Same_Folder(install.dir, *choice.prefix);
    };
    if (context.format == Output_Format::Json) {
        QJsonArray array;
        for (const Install& install : installs) array.append(Json_Install(install, inUse(install)));
        QJsonObject document{{"installs", array}, {"file", Q(choice.file)}};
        context.out << QJsonDocument(document).toJson(QJsonDocument::Indented).toStdString();
        return Status::Success();
    }
    for (const Install& install : installs) {
        std::string origin = install.Origin();
        // The note is added before Shown, so a folder or origin holding a tab or newline gets
        // quoted and one install still takes one line.
        if (!install.holdsGame) origin += ", without the game's settings";
        context.out << (inUse(install) ? "* " : "  ") << Shown(install.dir, Item_Kind::Text) << '\t'
                    << Shown(origin, Item_Kind::Text) << '\n';
    }
    return Status::Success();
}

// Reads arguments[0] unchecked, so the caller must pass at least one argument.
Status Use_Command(Command_Context& context, const QStringList& arguments) {
    const Registry_Choice& choice = context.session.choice;
    // Taken from this run's choice before anything is remembered, because an environment variable
    // that won this run still wins over the new choice.
    const std::string winning = Winning_Rule(choice);
    const std::string given = arguments[0].toStdString();
    if (given == "auto") {
        if (Status forgotten = Forget_Install(); !forgotten) return forgotten;
        return Status::Success();
    }
    // A path that fails the check is refused with its reason, and nothing is remembered.
    const Prefix_Check check = Check_Prefix(given);
    if (!check.ok) return Status::Failure(Not_Prefix_Message(check.dir, check));
    // Named as the search names it, when it found this prefix.
    Install install = Probe_Install(check.dir, Install_Source::Chosen);
    // Only the first search entry for the same folder lends its source, name and app id; otherwise
    // the install keeps the Chosen source that the probe gave it.
    for (const Install& found : Find_Installs().installs) {
        if (Same_Folder(found.dir, check.dir)) {
            install.source = found.source;
            install.name = found.name;
            install.appId = found.appId;
            break;
        }
    }
    install.dir = check.dir;
    if (Status remembered = Remember_Install(install); !remembered) return remembered;
    // Notes go to err, which cli.h shows only when the command succeeds.
    if (!install.holdsGame)
        context.err << "tlconfig: note: " << Escaped(check.dir)
                    << " does not hold Tolvane's settings yet\n";
    if (!winning.empty())
        context.err << "tlconfig: note: " << winning
                    << " is set, and wins over the remembered install while it is\n";
    return Status::Success();
}

// Prints a note line only when Choice_Warning gives text, then one line for each skipped entry, in
// the choice's order.
void Put_Where_Install(Command_Context& context) {
    const Registry_Choice& choice = context.session.choice;
    if (const std::string warning = Choice_Warning(choice); !warning.empty())
        context.out << "note: " << Shown(warning, Item_Kind::Text) << '\n';
    for (const std::string& skipped : choice.skipped)
        context.out << "skipped: " << Shown(skipped, Item_Kind::Text) << '\n';
}

void Add_Where_Install(const Command_Context& context, QJsonObject& document) {
    const Registry_Choice& choice = context.session.choice;
    document.insert("rule", Rule_Key(choice.rule));
    // The chosen install is always marked as in use here; with no install the field is null.
    document.insert("install", choice.install ? Json_Install(*choice.install, true) : QJsonValue());
    document.insert("holdsGame", choice.holdsGame);
    const std::string warning = Choice_Warning(choice);
    document.insert("warning", warning.empty() ? QJsonValue() : QJsonValue(Q(warning)));
    document.insert("skipped", Json_Texts(choice.skipped));
}

}  // namespace tl::app
