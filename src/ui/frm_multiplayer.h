#pragma once

#include <array>

#include "ui/dialog_rule.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace tl {

// Multiplayer rules, character, names and server address. Shows the tables as they stand in
// memory; Accept saves both in one save and updates the main window's labels; Escape reads
// both back from the registry, so edits are dropped.
class Frm_MultiPlayer : public Tl_Dialog {
    Q_OBJECT
  public:
    Frm_MultiPlayer(Mdl_TL& store, Status_Labels& labels, QWidget* parent = nullptr);

    void Form_Load() override;

  protected:
    void Escape_Step() override;

  private:
    void Create_Widgets();
    QGridLayout* Create_Rules();
    void Connect_Widgets();
    void Lst_Ip_Click(QListWidgetItem* item);
    void Cmb_Char_Click(int index);
    void Cmd_Accept_Click();
    void Controls_To_Tables();

    QLineEdit* Txt_IP;
    QListWidget* Lst_Ip;
    std::array<QLabel*, 9> Lbl_MultiPlayer{};
    QCheckBox* Chk_Time;
    QLineEdit* Txt_Time;
    QCheckBox* Chk_Kills;
    QLineEdit* Txt_Kills;
    QLineEdit* Txt_Max;
    QLineEdit* Txt_Char;
    QComboBox* Cmb_Char;
    QLineEdit* Txt_Game;
    QLineEdit* Txt_Name;
    QCheckBox* Chk_Friendly;
    QCheckBox* Chk_Cheats;
    QLineEdit* Txt_Start;
    QPushButton* Cmd_Accept;
};

}  // namespace tl
