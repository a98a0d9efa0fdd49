#pragma once

#include <array>

#include "ui/dialog_rule.h"

class QFrame;
class QLabel;
class QPushButton;

namespace tl {

// Names the program, its version and the registry file it works on, warns that it writes
// straight into the registry, and gives the credits. Reads and writes nothing.
class Frm_About : public Tl_Dialog {
    Q_OBJECT
  public:
    Frm_About(Mdl_TL& store, Status_Labels& labels, QWidget* parent = nullptr);

    // Names the registry file in use.
    void Form_Load() override;

  protected:
    // OK is both the default and the cancel button: Enter and Escape press it.
    bool Form_KeyPress(QKeyEvent* event) override;
    // The title bar's close box ends in the usual close step too.
    void closeEvent(QCloseEvent* event) override;

  private:
    void Create_Widgets();
    void Connect_Widgets();
    QLabel* Label(const QString& name, const QString& text);
    void cmdOK_Click();

    QLabel* lblTitle;
    QLabel* lblVersion;
    QLabel* lblRegistry;
    std::array<QFrame*, 2> Line1{};
    QLabel* lblDescription;
    QLabel* lblAuthor;
    QLabel* LblEMail;
    QLabel* Lbl_Debug;
    QLabel* lblBeta;
    std::array<QLabel*, 3> LblDebug1{};
    std::array<QLabel*, 4> LblTesters{};
    QPushButton* cmdOK;
    bool closing_ = false;
};

}  // namespace tl
