#pragma once

#include <array>

#include "ui/dialog_rule.h"

class QLabel;
class QPushButton;

namespace tl {

// Says that joystick settings are not edited here and how to carry them over anyway. It reads
// and writes nothing.
class Frm_JoyStick : public Tl_Dialog {
    Q_OBJECT
  public:
    Frm_JoyStick(Mdl_TL& store, Status_Labels& labels, QWidget* parent = nullptr);

  private:
    void Create_Widgets();
    void Connect_Widgets();
    std::array<QLabel*, 6> Lbl_Text{};
    QPushButton* Cmd_Joystick_Accept;
};

}  // namespace tl
