#pragma once

#include <QString>
#include <array>
#include <string>

#include "store/catalogue.h"
#include "ui/dialog_rule.h"

class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace tl {

// The ten taunts (a text or a wave file of the game's folder) with their two keys each.
// Loads once, at the first opening; Accept and Escape only hide it, so a later opening shows
// it as it was left.
class Frm_Taunts : public Tl_Dialog {
    Q_OBJECT
  public:
    static constexpr int Rows = taunts_row::Count;
    // Wav_Row when the file list is closed.
    static constexpr int No_Row = Rows;

    Frm_Taunts(Mdl_TL& store, Status_Labels& labels, QWidget* parent = nullptr);

    void Form_Load() override;

  protected:
    void Escape_Step() override { Hide_Step(); }
    void showEvent(QShowEvent* event) override;

  private:
    void Create_Widgets();
    QGridLayout* Create_Rows();
    void Connect_Widgets();
    void Chk_Text_Click(int index);
    void Txt_File_Click(int index);
    void Fle_Wav_DblClick(QListWidgetItem* item);
    void Cmd_Play_Click();
    void Cmd_Accept_Click();
    void Controls_To_Tables();

    void Show_List(bool shown);
    void Refresh_List();
    void Colour_File_Box(int index);
    // Fills the key boxes from the Keys key the store works on now, and remembers that key.
    void Load_Key_Boxes();

    int Wav_Row = No_Row;
    // The folder the file list shows (a local path), and the Keys key the key boxes belong to.
    QString wavFolder_;
    std::string keysPath_;

    std::array<QLabel*, Rows + 4> Lbl_Text{};
    std::array<QLineEdit*, Rows> Txt_Access{};
    std::array<QLineEdit*, Rows> Txt_Key{};
    std::array<QLineEdit*, Rows> Txt_File{};
    std::array<QCheckBox*, Rows> Chk_Text{};
    QListWidget* Fle_Wav;
    // Says why the list is empty when the game's folder cannot be listed.
    QLabel* Lbl_Wav_Note;
    QPushButton* Cmd_Play;
    QPushButton* Cmd_Accept;
};

}  // namespace tl
