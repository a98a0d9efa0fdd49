/*
 * Runs the options dialog: a sound column of five volume sliders and a gamma slider, each with a
 * read-only number box, and an options column of eleven check boxes. Form_Load reads the Sound,
 * Options, Install and RCP tables again from the store, then sets each box from its row and each
 * slider under a signal blocker. A user's slider move writes its raw position into Tbl_Sound or
 * Tbl_Install at once. Accept runs Controls_To_Tables inside a single Save_Tables over six tables
 * and closes only if the save succeeds.
 */
#include "ui/frm_options.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include "store/catalogue.h"
#include "store/saving.h"
#include "ui/control_name.h"
#include "ui/forms.h"
#include "ui/look.h"
#include "ui/options_rules.h"

namespace tl {

namespace {

using options::Check;

// Volume i is row i of Tbl_Sound, so the captions follow the table's row order.
const char* const Volume_Captions[Frm_Options::Volumes] = {"Master", "Movie", "Effects", "Taunts",
                                                           "Music"};
// Caption i belongs to Chk_Options[i], and Form_Load and Controls_To_Tables reach that box through
// int(Check), so this order must match the Check values.
const char* const Check_Captions[Frm_Options::Checks] = {
    "Invincibility", "Auto Pitch", "Auto Aim",    "Pitch Return", "Head Wave",        "Cross Hair",
    "Tinting",       "Map Rotate", "Map Overlay", "Gore",         "Disable Cutscenes"};

// Rows of Tbl_Install that a check box and the gamma slider edit.
constexpr int Gore_Row = install_row::Internal_Backswitching;
constexpr int Tinting_Row = install_row::Palette_Tinting;
constexpr int Gamma_Row = install_row::Gamma;

// The TRUE/FALSE boxes, whose numbers are their rows of Tbl_Options.
constexpr int First_Option = int(options::First_Option_Check);
constexpr int Last_Option = int(options::Last_Option_Check);

// A boxed, bold, centred label used as a column heading.
QLabel* Heading(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFrameStyle(QFrame::Box | QFrame::Plain);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(look::Font(9.75, true));
    return label;
}

// A disabled, frameless number box that only shows a slider's position; the user cannot type into
// it.
QLineEdit* Display_Box(QWidget* parent) {
    auto* box = new QLineEdit(parent);
    box->setEnabled(false);
    box->setFrame(false);
    box->setAlignment(Qt::AlignRight);
    box->setMaximumWidth(look::Twips_X(495, parent));
    return box;
}

// The arrow keys move a slider by 1 and the page keys move it by largeStep.
QSlider* Slider(int minimum, int maximum, int largeStep, QWidget* parent) {
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setRange(minimum, maximum);
    slider->setSingleStep(1);
    slider->setPageStep(largeStep);
    return slider;
}

}  // namespace

Frm_Options::Frm_Options(Mdl_TL& store, Status_Labels& labels, QWidget* parent)
    : Tl_Dialog(store, labels, parent) {
    setObjectName(QStringLiteral("Frm_Options"));
    setWindowTitle(tr("Options"));
    Apply_Look();
    Create_Widgets();
    Connect_Widgets();
}

void Frm_Options::Create_Widgets() {
    auto* columns = new QHBoxLayout;
    columns->addLayout(Create_Sound_Column());
    columns->addSpacing(look::Twips_X(240, this));
    columns->addLayout(Create_Options_Column());
    Cmd_Accept = new QPushButton(tr("Accept"), this);
    Cmd_Accept->setObjectName(QStringLiteral("Cmd_Accept"));
    Cmd_Accept->setFont(look::Font(9.75, true));
    auto* page = new QVBoxLayout(this);
    page->addLayout(columns);
    page->addWidget(Cmd_Accept);
}

QGridLayout* Frm_Options::Create_Sound_Column() {
    auto* left = new QGridLayout;
    Lbl_Sound[7] = Heading(tr("Sound"), this);
    Lbl_Sound[7]->setObjectName(Control_Name("Lbl_Sound", 7));
    left->addWidget(Lbl_Sound[7], 0, 0, 1, 3);
    // Volume i sits in grid row i+1, under the heading in row 0.
    for (int i = 0; i < Volumes; ++i) {
        Lbl_Sound[i] = new QLabel(tr(Volume_Captions[i]), this);
        Lbl_Sound[i]->setObjectName(Control_Name("Lbl_Sound", i));
        Txt_Sound[i] = Display_Box(this);
        Txt_Sound[i]->setObjectName(Control_Name("Txt_Sound", i));
        // Volume sliders page by 5; the gamma slider below pages by 1.
        Sld_Sound[i] = Slider(options::Volume_Min, options::Volume_Max, 5, this);
        Sld_Sound[i]->setObjectName(Control_Name("Sld_Sound", i));
        left->addWidget(Lbl_Sound[i], i + 1, 0);
        left->addWidget(Txt_Sound[i], i + 1, 1);
        left->addWidget(Sld_Sound[i], i + 1, 2);
    }
    // With Volumes at 5, row 6 is an empty spacer with a minimum height, gamma takes row 7, and
    // row 8 stretches to push the column up.
    left->setRowMinimumHeight(Volumes + 1, look::Twips_Y(240, this));
    Lbl_Gamma = new QLabel(tr("Gamma"), this);
    Lbl_Gamma->setObjectName(QStringLiteral("Lbl_Gamma"));
    Txt_Gamma = Display_Box(this);
    Txt_Gamma->setObjectName(QStringLiteral("Txt_Gamma"));
    Sld_Gamma = Slider(options::Gamma_Min, options::Gamma_Max, 1, this);
    Sld_Gamma->setObjectName(QStringLiteral("Sld_Gamma"));
    left->addWidget(Lbl_Gamma, Volumes + 2, 0);
    left->addWidget(Txt_Gamma, Volumes + 2, 1);
    left->addWidget(Sld_Gamma, Volumes + 2, 2);
    left->setRowStretch(Volumes + 3, 1);
    left->setColumnMinimumWidth(2, look::Twips_X(1800, this));
    return left;
}

QGridLayout* Frm_Options::Create_Options_Column() {
    auto* right = new QGridLayout;
    // Lbl_Options[0] is the heading, so the caption of check 0 is kept in Lbl_Cheats instead of
    // Lbl_Options.
    Lbl_Options[0] = Heading(tr("Options"), this);
    Lbl_Options[0]->setObjectName(Control_Name("Lbl_Options", 0));
    right->addWidget(Lbl_Options[0], 0, 0, 1, 2);
    for (int i = 0; i < Checks; ++i) {
        QLabel* caption = new QLabel(tr(Check_Captions[i]), this);
        if (i == 0) {
            Lbl_Cheats = caption;
            caption->setObjectName(Control_Name("Lbl_Cheats", 0));
        } else {
            Lbl_Options[i] = caption;
            caption->setObjectName(Control_Name("Lbl_Options", i));
        }
        Chk_Options[i] = new QCheckBox(this);
        Chk_Options[i]->setObjectName(Control_Name("Chk_Options", i));
        // The buddy ties each caption to the box beside it.
        caption->setBuddy(Chk_Options[i]);
        right->addWidget(caption, i + 1, 0);
        // Box i sits in grid row i+1 under the heading, right-aligned in column 1.
        right->addWidget(Chk_Options[i], i + 1, 1, Qt::AlignRight);
    }
    return right;
}

void Frm_Options::Connect_Widgets() {
    // Programmatic positions are set under a signal blocker, so these are the user's moves.
    for (int i = 0; i < Volumes; ++i)
        connect(Sld_Sound[i], &QSlider::valueChanged, this, [this, i] { Sld_Sound_Scroll(i); });
    // Sld_Gamma_Scroll takes no argument; Qt drops the value the signal carries.
    connect(Sld_Gamma, &QSlider::valueChanged, this, &Frm_Options::Sld_Gamma_Scroll);
    connect(Cmd_Accept, &QPushButton::clicked, this, &Frm_Options::Cmd_Accept_Click);
}

void Frm_Options::Form_Load() {
    // Reading the four tables at every opening discards slider positions written into memory
    // during a visit that ended without Accept.
    store_.Load_Sound();
    store_.Load_Options();
    store_.Load_Install();
    store_.Load_RCP();

    // options::Is_Ticked decides from a row's text whether the box for that check is ticked.
    const auto set = [this](Check check, const std::string& text) {
        Chk_Options[int(check)]->setChecked(options::Is_Ticked(check, text));
    };
    set(Check::Invincibility, store_.Tbl_Cheats.Text(cheats_row::Invincibility));
    // From First_Option to Last_Option, each Check value is also its row number in Tbl_Options.
    for (int i = First_Option; i <= Last_Option; ++i) set(Check(i), store_.Tbl_Options.Text(i));
    set(Check::Tinting, store_.Tbl_Install.Text(Tinting_Row));
    set(Check::Map_Rotate, store_.Tbl_Options.Text(options_row::Map_Preference));
    set(Check::Map_Overlay, store_.Tbl_Options.Text(options_row::Map_Preference));
    set(Check::Gore, store_.Tbl_Install.Text(Gore_Row));
    set(Check::Disable_Cutscenes, store_.Tbl_RCP.Text(rcp_row::Module_Mode));

    // Setting a position is not the user's move: the tables keep their loaded texts.
    const std::string& gamma = store_.Tbl_Install.Text(Gamma_Row);
    {
        // The blocker stops Sld_Gamma_Scroll, which would write the position into Tbl_Install.
        const QSignalBlocker blocker(Sld_Gamma);
        Sld_Gamma->setValue(options::Gamma_Position(gamma));
    }
    // The number box shows options::Gamma_Display of the stored text, not the slider position.
    Txt_Gamma->setText(QString::fromStdString(options::Gamma_Display(gamma)));

    for (int i = 0; i < Volumes; ++i) {
        // Volume_View splits a row's text into a slider position and an off flag.
        const options::Volume_View view = options::Volume_From_Text(store_.Tbl_Sound.Text(i));
        const QSignalBlocker blocker(Sld_Sound[i]);
        Sld_Sound[i]->setValue(view.position);
        Txt_Sound[i]->setText(QString::number(view.position));
    }
}

void Frm_Options::Sld_Sound_Scroll(int index) {
    // The row holds the raw position until Accept; there only "is it 0" matters.
    const QString position = QString::number(Sld_Sound[index]->value());
    Txt_Sound[index]->setText(position);
    store_.Tbl_Sound.Set_Text(index, position.toStdString());
}

void Frm_Options::Sld_Gamma_Scroll() {
    const QString position = QString::number(Sld_Gamma->value());
    Txt_Gamma->setText(position);
    // Gamma is stored as the plain decimal slider position, the same form Controls_To_Tables
    // writes.
    store_.Tbl_Install.Set_Text(Gamma_Row, position.toStdString());
}

void Frm_Options::Cmd_Accept_Click() {
    Mdl_TL& s = store_;
    const Status status = Save_Tables(
        s, {&s.Tbl_Cheats, &s.Tbl_Options, &s.Tbl_Sound, &s.Tbl_Music, &s.Tbl_Install, &s.Tbl_RCP},
        [this] { Controls_To_Tables(); });
    // On a failed save the dialog stays open with its controls as they are.
    if (!Report(status, tr("Saving the options"))) return;
    Close_Step();
}

void Frm_Options::Controls_To_Tables() {
    // ticked reads a box, and text turns that state into the row text options::Check_Text gives
    // for that check.
    const auto ticked = [this](Check check) { return Chk_Options[int(check)]->isChecked(); };
    const auto text = [&](Check check) { return options::Check_Text(check, ticked(check)); };

    store_.Tbl_Cheats.Set_Text(cheats_row::Invincibility, text(Check::Invincibility));
    for (int i = First_Option; i <= Last_Option; ++i)
        store_.Tbl_Options.Set_Text(i, text(Check(i)));
    for (int i = 0; i < Volumes; ++i) {
        // The off flag is read back from the row: the loaded text if the slider was not moved, or
        // else the raw position that Sld_Sound_Scroll wrote. Volume_Text then joins the flag with
        // the current position.
        const bool off = options::Volume_From_Text(store_.Tbl_Sound.Text(i)).off;
        store_.Tbl_Sound.Set_Text(i, options::Volume_Text(off, Sld_Sound[i]->value()));
    }
    // One Map_Preference row is built from two boxes, the same row that Form_Load reads into both.
    store_.Tbl_Options.Set_Text(
        options_row::Map_Preference,
        options::Map_Preference(ticked(Check::Map_Rotate), ticked(Check::Map_Overlay)));
    store_.Tbl_Install.Set_Text(Gore_Row, text(Check::Gore));
    store_.Tbl_Install.Set_Text(Tinting_Row, text(Check::Tinting));
    store_.Tbl_Install.Set_Text(Gamma_Row, std::to_string(Sld_Gamma->value()));
    store_.Tbl_RCP.Set_Text(rcp_row::Module_Mode, text(Check::Disable_Cutscenes));
}

// The dialog is made with no parent, so the caller owns it.
Tl_Dialog* Make_Frm_Options(Mdl_TL& store, Status_Labels& labels) {
    return new Frm_Options(store, labels);
}

}  // namespace tl
