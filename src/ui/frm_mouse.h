#pragma once

#include <QString>
#include <array>
#include <string>

#include "store/catalogue.h"
#include "ui/dialog_rule.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QGridLayout;
class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;
class QVBoxLayout;

namespace tl {

// The mouse set-up of one player: the button of each of 13 actions, what each axis drives, each
// axis's sensitivity and the Y flip. Works on the player chosen in its list (the current one at
// opening); Accept saves that player's MOUSE key and, when that player is the current one,
// activates it again so the game sees the change.
class Frm_Mouse : public Tl_Dialog {
    Q_OBJECT
  public:
    // Line i edits row i of Tbl_Mouse, up to "Strafe Left".
    static constexpr int Lines = mouse_row::Strafe_Left + 1;

    Frm_Mouse(Mdl_TL& store, Status_Labels& labels, QWidget* parent = nullptr);

    void Form_Load() override;

  private:
    void Create_Widgets();
    QGridLayout* Create_Button_Lines();
    QVBoxLayout* Create_Axes();
    QFrame* Create_Axis(const char* frameName, const char* labelName, const char* optName,
                        const std::array<const char*, 3>& captions, std::array<QLabel*, 3>& labels,
                        std::array<QRadioButton*, 3>& options);
    QSlider* Create_Slider(const char* name);
    QLabel* Label(const QString& name, const QString& text);
    void Connect_Widgets();

    void Cmb_Player_Click();
    void Cmd_Mouse_Accept_Click();
    void Controls_To_Table();
    void Show_Player_Mouse();

    // The player whose set-up is shown; Accept uses it, never the combo box's text.
    std::string Selected_Player;

    QLabel* Lbl_Player;
    QComboBox* Cmb_Player;
    std::array<QLabel*, 6> Lbl_Ttl_Button{};  // 1 to 5 are used
    std::array<QLabel*, Lines> Lbl_Button{};
    std::array<QCheckBox*, Lines> Chk_Left{};
    std::array<QCheckBox*, Lines> Chk_Mid{};
    std::array<QCheckBox*, Lines> Chk_Right{};
    QLabel* Lbl_Flip;
    QCheckBox* Chk_Flip;
    QFrame* Frm_Axis_X;
    std::array<QLabel*, 3> Lbl_Axis_X{};
    std::array<QRadioButton*, 3> Opt_Axis_X{};
    QSlider* Sld_Axis_X;
    QFrame* Frm_Axis_Y;
    std::array<QLabel*, 3> Lbl_Axis_Y{};
    std::array<QRadioButton*, 3> Opt_Axis_Y{};
    QSlider* Sld_Axis_Y;
    QPushButton* Cmd_Mouse_Accept;
};

}  // namespace tl
