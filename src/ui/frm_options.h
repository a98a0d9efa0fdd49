#pragma once

#include <array>

#include "store/catalogue.h"
#include "ui/dialog_rule.h"
#include "ui/options_rules.h"

class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

namespace tl {

// Volumes, gamma and eleven on/off settings of the game. Loads its tables from the registry at
// every opening; Accept writes them back in one save, Escape writes nothing.
class Frm_Options : public Tl_Dialog {
    Q_OBJECT
  public:
    // The first five rows of Tbl_Sound, up to "Unscaled Music Volume".
    static constexpr int Volumes = sound_row::Unscaled_Music_Volume + 1;
    static constexpr int Checks = options::Check_Count;

    Frm_Options(Mdl_TL& store, Status_Labels& labels, QWidget* parent = nullptr);

    void Form_Load() override;

  private:
    void Create_Widgets();
    QGridLayout* Create_Sound_Column();
    QGridLayout* Create_Options_Column();
    void Connect_Widgets();
    void Sld_Sound_Scroll(int index);
    void Sld_Gamma_Scroll();
    void Cmd_Accept_Click();
    void Controls_To_Tables();

    // Indexes 0-4 are the volume captions, 7 the heading; 5 and 6 do not exist.
    std::array<QLabel*, 8> Lbl_Sound{};
    std::array<QLineEdit*, Volumes> Txt_Sound{};
    std::array<QSlider*, Volumes> Sld_Sound{};
    QLabel* Lbl_Gamma;
    QLineEdit* Txt_Gamma;
    QSlider* Sld_Gamma;
    QLabel* Lbl_Cheats;
    // Index 0 is the heading; 1-10 caption the check boxes of the same index.
    std::array<QLabel*, Checks> Lbl_Options{};
    std::array<QCheckBox*, Checks> Chk_Options{};
    QPushButton* Cmd_Accept;
};

}  // namespace tl
