#pragma once

#include <QString>
#include <functional>
#include <string>

#include "store/status.h"

class QWidget;

namespace tl {

class Mdl_TL;

// The standard file dialogs of export and import; tests replace them, as with Messages.
struct Share_Dialogs {
    struct Save_Choice {
        QString file;  // empty when the user cancelled
        bool regedit4 = false;
    };
    static std::function<Save_Choice(QWidget* parent, const QString& suggested)> save;
    // The chosen file, or empty when the user cancelled.
    static std::function<QString(QWidget* parent)> open;
};

struct Share_Outcome {
    Status status;
    bool done = false;   // false when the user cancelled
    std::string player;  // the player exported or imported
};

// Asks where to, then writes the player to a .reg file.
Share_Outcome Export_With_Dialog(QWidget* parent, Mdl_TL& store, const std::string& player);
// Asks for a .reg file, then adds its player under the file's name, asking before it replaces
// a player of that name.
Share_Outcome Import_With_Dialog(QWidget* parent, Mdl_TL& store);

}  // namespace tl
