/*
 * Runs player export and import through replaceable file-dialog hooks. Export passes the chosen
 * file and format to Export_Player. Import reads the file, asks before replacing a player with the
 * same name, and imports through Save_Action. The done flag tells a cancel apart from a finished
 * run.
 */
#include "ui/player_share.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>

#include "store/catalogue.h"
#include "store/player_files.h"
#include "store/saving.h"
#include "ui/messages.h"

namespace tl {

namespace {

QString Tr(const char* text) {
    return QCoreApplication::translate("Share", text);
}

std::string Local_Path(const QString& file) {
    // encodeName turns the Qt path into the bytes the local file system expects.
    return QFile::encodeName(file).toStdString();
}

}  // namespace

std::function<Share_Dialogs::Save_Choice(QWidget*, const QString&)> Share_Dialogs::save =
    [](QWidget* parent, const QString& suggested) -> Save_Choice {
    QFileDialog dialog(parent, Tr("Export Player"), suggested);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix("reg");
    const QString version5 = Tr("Registry files (*.reg)");
    const QString regedit4 = Tr("REGEDIT4 registry files, for old tools (*.reg)");
    dialog.setNameFilters({version5, regedit4});
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    // Choosing the second filter selects REGEDIT4; otherwise the default format is used.
    return {dialog.selectedFiles().constFirst(), dialog.selectedNameFilter() == regedit4};
};

std::function<QString(QWidget*)> Share_Dialogs::open = [](QWidget* parent) {
    return QFileDialog::getOpenFileName(parent, Tr("Import Player"), QDir::homePath(),
                                        Tr("Registry files (*.reg);;All files (*)"));
};

Share_Outcome Export_With_Dialog(QWidget* parent, Mdl_TL& store, const std::string& player) {
    const QString suggested = QDir::home().filePath(QString::fromStdString(player) + ".reg");
    const Share_Dialogs::Save_Choice choice = Share_Dialogs::save(parent, suggested);
    // A cancel returns a default outcome: done false and no player.
    if (choice.file.isEmpty()) return {};
    const Status status =
        Export_Player(store, player, Local_Path(choice.file),
                      choice.regedit4 ? Reg_Format::Regedit4 : Reg_Format::Version5);
    return {status, status.ok, player};
}

Share_Outcome Import_With_Dialog(QWidget* parent, Mdl_TL& store) {
    const QString file = Share_Dialogs::open(parent);
    if (file.isEmpty()) return {};
    Player_File parsed;
    if (Status status = Read_Player_File(Local_Path(file), parsed); !status)
        return {status, false, {}};
    const bool exists = store.Player_Exists(parsed.player);
    // Only an existing player brings up the question. Answering No returns the same outcome as a
    // cancel.
    if (exists && !Messages::ask(parent, Tr("Import Player"),
                                 Tr("A player named \"%1\" already exists.\n\nReplace its key "
                                    "bindings, mouse and joystick settings with those in %2?")
                                     .arg(QString::fromStdString(parsed.player), file)))
        return {};
    const Status status =
        Save_Action(store, {}, [&] { return Import_Player(store, parsed, "", exists); });
    return {status, status.ok, parsed.player};
}

}  // namespace tl
