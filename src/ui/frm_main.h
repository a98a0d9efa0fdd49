#pragma once

#include <QWidget>
#include <functional>

#include "ui/dialog_rule.h"

class QLabel;
class QPushButton;

namespace tl {

class Install_Watch;
class Mdl_TL;
class Workspace;

// The main window: three status lines with their quick buttons, a column of buttons that open
// the settings dialogs, Refresh, and the toggle that shrinks the window to its status area.
class Frm_Main : public QWidget, public Status_Labels {
    Q_OBJECT
  public:
    explicit Frm_Main(Mdl_TL& store, QWidget* parent = nullptr);
    // On the install the program works on: the player sees which it is (the labels' tool tips,
    // a notice when it does not hold the game) and picks another with "Game install…" in the
    // window's context menu.
    explicit Frm_Main(Workspace& workspace, QWidget* parent = nullptr);
    ~Frm_Main() override;

    // Start-up: fills the catalogue, loads the current player, the multiplayer and address
    // tables, and shows the status. Runs once, before the window is shown, and again when
    // another install is chosen.
    void Form_Load();

    // Tells the user, once, when the registry file could not be read at start-up, and opens
    // "Game install…" when the player has an install to pick (several hold the game and none
    // was chosen, or the chosen one is gone).
    void Report_Read_Problem();

    // "Game install…": the chooser, by the common dialog rule; nothing while a dialog is open.
    void Open_Install_Chooser();
    QString Install_Text() const override;

    void Show_Player() override;
    void Show_Ip() override;
    void Show_Char() override;

    Dialog_Host& Host() { return *host_; }

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    using Maker = std::function<Tl_Dialog*(Mdl_TL&, Status_Labels&)>;

    QLabel* Make_Status_Label(const char* name, int top);
    QPushButton* Make_Small_Button(const char* name, const QString& toolTip, int top);
    QPushButton* Make_Button(const char* name, const QString& caption, int top, int height);
    // Makes the button open the dialog known as `form`.
    void Opens(QPushButton* button, const char* form, Maker make);
    // Opens the dialog by the common dialog rule, making it when it is not loaded.
    void Open(const QString& key, const Maker& make);
    // Sets the window's outer height, title bar and border included.
    void Set_Outer_Height(int twips);

    void Cmd_Min_Click();
    void Cmd_Max_Click();
    void Cmd_Refresh_Click();

    // The notice about the install in use, when it does not hold the game.
    void Show_Install();
    QString Status_Tip(const QString& text) const;
    // Another install is in use: what was loaded from the old one goes, the new one is loaded.
    void Install_Changed();

    Mdl_TL& store_;
    Dialog_Host* host_;
    Install_Watch* watch_ = nullptr;
    Workspace* workspace_ = nullptr;
    QLabel* Lbl_Current_Player;
    QLabel* Lbl_Current_Ip;
    QLabel* Lbl_Current_Char;
    QPushButton* Cmd_Min;
    QPushButton* Cmd_Max;
};

}  // namespace tl
