#pragma once

#include <QString>

#include "ui/dialog_rule.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tl {

// The player manager: lists the player keys, makes one current, deletes one, and creates new
// players whose key bindings, mouse and joystick settings come from three chosen players. Every
// button writes at once, in one save; Escape only hides the dialog, so a second opening shows it
// as it was left.
class Frm_Player : public Tl_Dialog {
    Q_OBJECT
  public:
    Frm_Player(Mdl_TL& store, Status_Labels& labels, QWidget* parent = nullptr);

    void Form_Load() override;

  protected:
    bool Form_KeyPress(QKeyEvent* event) override;
    void Escape_Step() override { Hide_Step(); }

  private:
    void Create_Widgets();
    void Connect_Widgets();
    QLabel* Label(const char* name, const QString& text);
    QPushButton* Button(const char* name, const QString& text);
    QComboBox* Combo(const char* name);
    void Fill();
    void Cmb_Player_Click();
    void Cmd_Default_Click();
    void Cmd_Delete_Click();
    void Cmd_New_Click();
    void Cmd_Create_Click();
    void Cmd_Accept_Click();
    void Cmd_Export_Click();
    void Cmd_Import_Click();
    void Txt_New_Change();
    void Cancel_New_Entry();
    void Show_New_Player_Controls(bool shown);
    QString Chosen_Player() const;

    QLabel* Lbl_Player;
    QComboBox* Cmb_Player;
    QPushButton* Cmd_Default;
    QPushButton* Cmd_New;
    QLineEdit* Txt_New;
    QPushButton* Cmd_Delete;
    QLabel* Lbl_Key;
    QComboBox* Cmb_Keys;
    QLabel* Lbl_Mouse;
    QComboBox* Cmb_Mouse;
    QLabel* Lbl_JoyStick;
    QComboBox* Cmb_JoyStick;
    QPushButton* Cmd_Create;
    QPushButton* Cmd_Accept;
    QPushButton* Cmd_Export;
    QPushButton* Cmd_Import;
};

}  // namespace tl
