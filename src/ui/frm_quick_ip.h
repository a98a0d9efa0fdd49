/*
 * Declares the one-step server-address dialog: a label, a line box and an Accept button, with
 * Enter routed to Accept through Form_KeyPress.
 */
#pragma once

#include "ui/dialog_rule.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace tl {

// Changes the server address in one step.
class Frm_Quick_IP : public Tl_Dialog {
    Q_OBJECT
  public:
    Frm_Quick_IP(Mdl_TL& store, Status_Labels& labels);
    void Form_Load() override;

  protected:
    bool Form_KeyPress(QKeyEvent* event) override;

  private:
    void Create_Widgets();
    void Connect_Widgets();
    void Txt_IP_Change(const QString& text);
    void Cmd_Ok_Click();

    QLabel* Lbl_IP = nullptr;
    QLineEdit* Txt_IP = nullptr;
    QPushButton* Cmd_Ok = nullptr;
};

}  // namespace tl
