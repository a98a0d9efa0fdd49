/*
 * Builds and runs the mouse dialog for one player. The left half has a line per action with boxes
 * for the left, middle and right buttons. The right half has the Y flip and, for each axis, three
 * exclusive choices and a sensitivity slider. Form_Load fills the player list and shows the chosen
 * player's Tbl_Mouse after pointing the store's mouse path at that player. Changing player reloads
 * the controls. Accept rebuilds every row from the controls inside Save_Player_Table and closes
 * only when Report accepts the status. Selected_Player names the player both shown and saved.
 */
#include "ui/frm_mouse.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

#include "store/catalogue.h"
#include "store/saving.h"
#include "ui/control_name.h"
#include "ui/forms.h"
#include "ui/look.h"
#include "ui/mouse_rules.h"
#include "ui/player_list.h"

namespace tl {

namespace {

// Caption i labels line i, which edits row i of Tbl_Mouse.
constexpr std::array<const char*, Frm_Mouse::Lines> Button_Captions = {
    "Crouch", "Speed", "Slow", "Jump",         "Fire 1",        "Fire 2", "Reload",
    "Nudge",  "Lamp",  "Map",  "Walk Forward", "Walk Backward", "Strafe"};

using namespace mouse_row;

}  // namespace

Frm_Mouse::Frm_Mouse(Mdl_TL& store, Status_Labels& labels, QWidget* parent)
    : Tl_Dialog(store, labels, parent) {
    setObjectName("Frm_Mouse");
    setWindowTitle(tr("Mouse"));
    Apply_Look();
    Create_Widgets();
    Connect_Widgets();
}

// Makes a named label parented to the dialog.
QLabel* Frm_Mouse::Label(const QString& name, const QString& text) {
    auto* widget = new QLabel(text, this);
    widget->setObjectName(name);
    return widget;
}

void Frm_Mouse::Create_Widgets() {
    QHBoxLayout* top = Make_Player_Row(this, Lbl_Player, Cmb_Player);
    auto* halves = new QHBoxLayout;
    halves->addLayout(Create_Button_Lines());
    halves->addSpacing(24);
    // The axes half takes the extra width, with a stretch factor of 1.
    halves->addLayout(Create_Axes(), 1);

    Cmd_Mouse_Accept = new QPushButton(tr("Accept"), this);
    Cmd_Mouse_Accept->setObjectName("Cmd_Mouse_Accept");
    Cmd_Mouse_Accept->setFont(look::Font(9.75, true));
    Cmd_Mouse_Accept->setAutoDefault(false);

    auto* page = new QVBoxLayout(this);
    page->addLayout(top);
    page->addLayout(halves);
    page->addWidget(Cmd_Mouse_Accept);
}

// Left half: one line per action, a box for each button.
QGridLayout* Frm_Mouse::Create_Button_Lines() {
    const QFont bold = look::Font(9.75, true);
    auto* buttons = new QGridLayout;
    // Entry 0 is empty, so titles 1 to 3 line up with grid columns 1 to 3, and box b takes
    // titles[b + 1].
    const std::array<const char*, 4> titles = {"", "L", "M", "R"};
    for (int t = 1; t <= 3; ++t) {
        // Title labels 1 to 3 are made here and 4 to 5 in Create_Axes; index 0 stays unused.
        Lbl_Ttl_Button[t] = Label(Control_Name("Lbl_Ttl_Button", t), tr(titles[t]));
        Lbl_Ttl_Button[t]->setFont(bold);
        Lbl_Ttl_Button[t]->setAlignment(Qt::AlignCenter);
        buttons->addWidget(Lbl_Ttl_Button[t], 0, t);
    }
    // Maps column b to its checkbox array and name prefix: 0 is left, 1 middle, 2 right.
    const std::array<std::pair<std::array<QCheckBox*, Lines>*, const char*>, 3> arrays = {
        {{&Chk_Left, "Chk_Left"}, {&Chk_Mid, "Chk_Mid"}, {&Chk_Right, "Chk_Right"}}};
    for (int i = 0; i < Lines; ++i) {
        Lbl_Button[i] = Label(Control_Name("Lbl_Button", i), tr(Button_Captions[i]));
        buttons->addWidget(Lbl_Button[i], i + 1, 0);
        for (int b = 0; b < 3; ++b) {
            auto* box = new QCheckBox(this);
            box->setObjectName(Control_Name(arrays[b].second, i));
            // For example "Fire 1, L" for the left box of the Fire 1 line.
            box->setAccessibleName(
                QStringLiteral("%1, %2").arg(Lbl_Button[i]->text(), tr(titles[b + 1])));
            (*arrays[b].first)[i] = box;
            buttons->addWidget(box, i + 1, b + 1, Qt::AlignCenter);
        }
    }
    return buttons;
}

// Right half: the flip, then each axis with its three choices and its sensitivity.
QVBoxLayout* Frm_Mouse::Create_Axes() {
    Lbl_Flip = Label("Lbl_Flip", tr("Flip X/Y Axis"));
    Chk_Flip = new QCheckBox(this);
    Chk_Flip->setObjectName("Chk_Flip");
    Chk_Flip->setAccessibleName(Lbl_Flip->text());
    auto* flip = new QHBoxLayout;
    flip->addWidget(Lbl_Flip);
    flip->addWidget(Chk_Flip);
    flip->addStretch(1);

    Lbl_Ttl_Button[4] = Label(Control_Name("Lbl_Ttl_Button", 4), tr("X - Axis"));
    // The option index matches the rows: 0 drives Turning, 1 drives Strafing, and 2 drives
    // neither.
    Frm_Axis_X = Create_Axis("Frm_Axis_X", "Lbl_Axis_X", "Opt_Axis_X",
                             {"Turn Left/Right", "Strafe", "Do Nothing"}, Lbl_Axis_X, Opt_Axis_X);
    Sld_Axis_X = Create_Slider("Sld_Axis_X");
    Lbl_Ttl_Button[5] = Label(Control_Name("Lbl_Ttl_Button", 5), tr("Y - Axis"));
    // For Y, option 0 drives Forward_Motion, 1 drives Free_Look, and 2 drives neither.
    Frm_Axis_Y =
        Create_Axis("Frm_Axis_Y", "Lbl_Axis_Y", "Opt_Axis_Y",
                    {"Move Forward/Back", "Look Up/Down", "Do Nothing"}, Lbl_Axis_Y, Opt_Axis_Y);
    Sld_Axis_Y = Create_Slider("Sld_Axis_Y");
    Sld_Axis_X->setAccessibleName(tr("X axis sensitivity"));
    Sld_Axis_Y->setAccessibleName(tr("Y axis sensitivity"));
    for (int t : {4, 5}) Lbl_Ttl_Button[t]->setFont(look::Font(9.75, true));

    auto* right = new QVBoxLayout;
    right->addLayout(flip);
    right->addWidget(Lbl_Ttl_Button[4]);
    right->addWidget(Frm_Axis_X);
    right->addWidget(Sld_Axis_X);
    right->addSpacing(8);
    right->addWidget(Lbl_Ttl_Button[5]);
    right->addWidget(Frm_Axis_Y);
    right->addWidget(Sld_Axis_Y);
    right->addStretch(1);
    return right;
}

// An axis's options sit in a frame of their own, so exactly one per axis is chosen.
QFrame* Frm_Mouse::Create_Axis(const char* frameName, const char* labelName, const char* optName,
                               const std::array<const char*, 3>& captions,
                               std::array<QLabel*, 3>& labels,
                               std::array<QRadioButton*, 3>& options) {
    auto* frame = new QFrame(this);
    frame->setObjectName(frameName);
    frame->setFrameShape(QFrame::NoFrame);
    auto* grid = new QGridLayout(frame);
    grid->setContentsMargins(0, 0, 0, 0);
    for (int k = 0; k < 3; ++k) {
        labels[k] = Label(Control_Name(labelName, k), tr(captions[k]));
        // Labels are moved into the frame so that all of an axis's widgets belong to it.
        labels[k]->setParent(frame);
        options[k] = new QRadioButton(frame);
        options[k]->setObjectName(Control_Name(optName, k));
        options[k]->setAccessibleName(labels[k]->text());
        grid->addWidget(labels[k], k, 0);
        grid->addWidget(options[k], k, 1);
    }
    grid->setColumnStretch(2, 1);
    return frame;
}

QSlider* Frm_Mouse::Create_Slider(const char* name) {
    auto* widget = new QSlider(Qt::Horizontal, this);
    widget->setObjectName(name);
    // The slider's range comes from the mouse rules; the page step of 5 matches the tick interval.
    widget->setRange(mouse::Min_Sensitivity, mouse::Max_Sensitivity);
    widget->setSingleStep(1);
    widget->setPageStep(5);
    widget->setTickPosition(QSlider::TicksBelow);
    widget->setTickInterval(5);
    return widget;
}

void Frm_Mouse::Connect_Widgets() {
    connect(Cmb_Player, &QComboBox::currentIndexChanged, this, [this] { Cmb_Player_Click(); });
    connect(Cmd_Mouse_Accept, &QPushButton::clicked, this, [this] { Cmd_Mouse_Accept_Click(); });
}

// With no player, every child widget is disabled, frames' contents included, except Accept and the
// player row.
void Frm_Mouse::Form_Load() {
    Fill_Player_Combos(store_, Cmb_Player);
    if (Cmb_Player->count() == 0) {
        // No player key at all: nothing to show and nowhere to write; Accept only closes.
        Selected_Player.clear();
        for (QWidget* child : findChildren<QWidget*>())
            if (child != Cmd_Mouse_Accept && child != Cmb_Player && child != Lbl_Player)
                child->setEnabled(false);
        return;
    }
    Selected_Player = Cmb_Player->currentText().toStdString();
    Show_Player_Mouse();
}

void Frm_Mouse::Show_Player_Mouse() {
    using namespace mouse;
    // The mouse path is set before Load_Mouse, so the table read is this player's.
    store_.Reg_Paths.Mouse = store_.Player_Path(Selected_Player, Mouse_Group);
    store_.Load_Mouse();
    auto row = [this](int r) { return Q(store_.Tbl_Mouse.Text(r)); };

    for (int i = 0; i < Lines; ++i) {
        // Each row names at most one button, so at most one box per line is checked.
        const Button button = Read_Button(row(i));
        Chk_Left[i]->setChecked(button == Button::Left);
        Chk_Mid[i]->setChecked(button == Button::Middle);
        Chk_Right[i]->setChecked(button == Button::Right);
    }
    // Only the exact text "Y" checks the flip box.
    Chk_Flip->setChecked(row(Flip_Y_Axis) == QLatin1String("Y"));

    auto show_axis = [&](int first, int second, std::array<QRadioButton*, 3>& options,
                         QSlider* slider) {
        // The first driven row picks the option. For X, if Turning is not driven but Strafing is,
        // option 1 (Strafe) is checked; if neither is driven, option 2 (Do Nothing) is.
        const int chosen = Read_Driven(row(first)) ? 0 : Read_Driven(row(second)) ? 1 : 2;
        options[chosen]->setChecked(true);
        // Only the first row's sensitivity counts; numbers the slider cannot show are clamped.
        slider->setValue(Slider_Sensitivity(row(first)));
    };
    // X reads the Turning and Strafing rows; Y reads Forward_Motion and Free_Look.
    show_axis(Turning, Strafing, Opt_Axis_X, Sld_Axis_X);
    show_axis(Forward_Motion, Free_Look, Opt_Axis_Y, Sld_Axis_Y);
}

void Frm_Mouse::Cmb_Player_Click() {
    // An index of -1 means nothing is selected, for example while the list is cleared.
    if (Cmb_Player->currentIndex() < 0) return;
    const std::string chosen = Cmb_Player->currentText().toStdString();
    // Picking the player already shown keeps the unsaved changes.
    if (chosen == Selected_Player) return;
    // Changes not yet accepted for the previous player are dropped, as with Escape.
    Selected_Player = chosen;
    Show_Player_Mouse();
}

void Frm_Mouse::Cmd_Mouse_Accept_Click() {
    // This matches the empty-list case of Form_Load, where nothing was loaded.
    if (Cmb_Player->count() == 0) {
        Close_Step();
        return;
    }
    // The table is refilled from the controls inside the save; when Report fails, the dialog stays
    // open.
    const Status status = Save_Player_Table(store_, Selected_Player, store_.Tbl_Mouse,
                                            [this] { Controls_To_Table(); });
    if (!Report(status, tr("Saving the mouse settings of \u201c%1\u201d").arg(Q(Selected_Player))))
        return;
    Close_Step();
}

// Rewrites the button rows 0 to Lines-1, the flip row and the four axis rows.
void Frm_Mouse::Controls_To_Table() {
    using namespace mouse;
    auto set = [this](int r, const QString& text) {
        store_.Tbl_Mouse.Set_Text(r, text.toStdString());
    };
    for (int i = 0; i < Lines; ++i) {
        // Left wins over middle, middle over right.
        const Button button = Chk_Left[i]->isChecked()    ? Button::Left
                              : Chk_Mid[i]->isChecked()   ? Button::Middle
                              : Chk_Right[i]->isChecked() ? Button::Right
                                                          : Button::None;
        set(i, Button_Text(button));
    }
    set(Flip_Y_Axis, Chk_Flip->isChecked() ? QStringLiteral("Y") : QStringLiteral("N"));
    // One slider value goes into both rows of its axis. The driven flag comes from the option, and
    // with Do Nothing both rows get false.
    const int x = Sld_Axis_X->value();
    const int y = Sld_Axis_Y->value();
    set(Turning, Axis_Text(Opt_Axis_X[0]->isChecked(), x));
    set(Strafing, Axis_Text(Opt_Axis_X[1]->isChecked(), x));
    set(Forward_Motion, Axis_Text(Opt_Axis_Y[0]->isChecked(), y));
    set(Free_Look, Axis_Text(Opt_Axis_Y[1]->isChecked(), y));
}

// The factory that the main window stores as the Maker for the "Frm_Mouse" key.
Tl_Dialog* Make_Frm_Mouse(Mdl_TL& store, Status_Labels& labels) {
    return new Frm_Mouse(store, labels);
}

}  // namespace tl
