#pragma once
// The commands about which game install is edited: `installs`, `use`, and what `where` says
// of the install besides the file.

#include <QJsonObject>
#include <QStringList>

#include "store/status.h"

namespace tl::app {

struct Command_Context;

// `installs`: every install found, one a line: "* " for the one in use (else two spaces), the
// folder, a tab, where it comes from. --json: one document.
Status Installs_Command(Command_Context& context, const QStringList& arguments);

// `use DIR` remembers a prefix as the install to use; `use auto` forgets the choice.
Status Use_Command(Command_Context& context, const QStringList& arguments);

// What `where` adds after the file and the reason: the warning about the install, and what the
// search passed over ("note: ...", "skipped: ..." lines), or the same as JSON fields.
void Put_Where_Install(Command_Context& context);
void Add_Where_Install(const Command_Context& context, QJsonObject& document);

}  // namespace tl::app
