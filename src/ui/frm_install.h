#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "store/installs.h"
#include "ui/dialog_rule.h"

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace tl {

class Workspace;

// "Game install…": lists every install of the game found, with where it comes from, its folder,
// 32- or 64-bit and when its registry last changed, and makes the one the player picks (or a
// folder they choose) the install in use, now and at the next starts.
class Frm_Install : public Tl_Dialog {
    Q_OBJECT
  public:
    // `changed` runs once another install is in use, after the close step: the main window
    // shows the new install's settings.
    Frm_Install(Mdl_TL& store, Status_Labels& labels, Workspace& workspace,
                std::function<void()> changed);
    void Form_Load() override;

    // Asks for a folder; an empty text when the player cancels. Tests answer it.
    static std::function<QString(QWidget* parent, const QString& title, const QString& start)>
        Ask_Folder;

  protected:
    // Enter uses the install picked in the list.
    bool Form_KeyPress(QKeyEvent* event) override;

  private:
    void Cmd_Use_Click();
    void Cmd_Folder_Click();
    void Lst_Installs_DblClick(QTreeWidgetItem* item);
    void Use(const Install& install);

    Workspace& workspace_;
    std::function<void()> changed_;
    std::vector<Install> installs_;  // as listed, row for row
    QLabel* Lbl_In_Use;
    QTreeWidget* Lst_Installs;
    QLabel* Lbl_Note;
    QPushButton* Cmd_Use;
    QPushButton* Cmd_Folder;
    QPushButton* Cmd_Cancel;
};

Tl_Dialog* Make_Frm_Install(Mdl_TL& store, Status_Labels& labels, Workspace& workspace,
                            std::function<void()> changed);

}  // namespace tl
