#pragma once

#include <QString>
#include <array>
#include <string>

#include "store/catalogue.h"
#include "ui/dialog_rule.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tl {

// The key bindings of one player: 42 actions, each bound to up to two keys. Works on the player
// chosen in its list (the current one at opening); Accept saves all rows of that player's Keys
// key and, when that player is the current one, activates it again so the game sees the change.
class Frm_Keys : public Tl_Dialog {
    Q_OBJECT
  public:
    // Line i edits row i of Tbl_Keys, up to "Chat".
    static constexpr int Lines = keys_row::Chat + 1;

    Frm_Keys(Mdl_TL& store, Status_Labels& labels, QWidget* parent = nullptr);

    void Form_Load() override;

  private:
    void Create_Widgets();
    void Connect_Widgets();
    void Cmb_Player_Click();
    void Cmd_Keys_Accept_Click();
    void Controls_To_Table();
    void Show_Player_Keys();

    // The player whose bindings are shown; Accept uses it, never the combo box's text.
    std::string Selected_Player;

    QLabel* Lbl_Player;
    QComboBox* Cmb_Player;
    std::array<QLabel*, Lines> Lbl_Keys{};
    std::array<QLineEdit*, Lines> Txt_Key1{};
    std::array<QLineEdit*, Lines> Txt_Key2{};
    QPushButton* Cmd_Keys_Accept;
};

}  // namespace tl
