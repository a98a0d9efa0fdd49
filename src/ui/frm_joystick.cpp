/*
 * Shows a fixed notice that joystick settings are not edited here and how to carry them over
 * through a new player; it reads and writes no settings. Create_Widgets lays out six word-wrapped
 * labels, the first three at full width and the last three as indented steps, with the first one
 * bold and centred. The Accept button only runs the close step.
 */
#include "ui/frm_joystick.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/control_name.h"
#include "ui/forms.h"
#include "ui/look.h"

namespace tl {

Frm_JoyStick::Frm_JoyStick(Mdl_TL& store, Status_Labels& labels, QWidget* parent)
    : Tl_Dialog(store, labels, parent) {
    setObjectName("Frm_JoyStick");
    setWindowTitle(tr("JoyStick"));
    Apply_Look();
    Create_Widgets();
    Connect_Widgets();
}

void Frm_JoyStick::Create_Widgets() {
    // The notice keeps its long-standing wording, spelling included.
    const std::array<QString, 6> texts = {
        tr("Joystick settings can not be altered thru this utility"),
        tr("The reason for this is that the variety of joysticks are to great to include support "
           "for all. If there is a need to have support for it, please contact me so i can see if "
           "it is possible to include it in here. The configurations including the joystick for "
           "different player configurations can be used."),
        tr("There is a way around the problem : "),
        tr("- Change the settings in Tolvane for the joystick"),
        tr("- These settings will be made in the Default User"),
        tr("- Create a new player, and use Default User - Joystick as a base for the player"),
    };
    auto* page = new QVBoxLayout(this);
    // Labels 0 to 2 are the heading and paragraphs at full width; labels 3 to 5 are the steps that
    // follow.
    for (int i = 0; i < static_cast<int>(texts.size()); ++i) {
        Lbl_Text[i] = new QLabel(texts[i], this);
        Lbl_Text[i]->setObjectName(Control_Name("Lbl_Text", i));
        Lbl_Text[i]->setWordWrap(true);
        if (i < 3) {
            page->addWidget(Lbl_Text[i]);
            continue;
        }
        // Indented by the layout, so that a wrapped line stays indented too.
        auto* line = new QHBoxLayout;
        // The indent is 360 twips, converted to pixels for this widget.
        line->addSpacing(look::Twips_X(360, this));
        line->addWidget(Lbl_Text[i], 1);
        page->addLayout(line);
    }
    Lbl_Text[0]->setFont(look::Font(9.75, true));
    Lbl_Text[0]->setAlignment(Qt::AlignCenter);
    // The minimum width keeps the long paragraph from wrapping into a narrow column, because the
    // layout would otherwise size the dialog to its shortest lines.
    Lbl_Text[1]->setMinimumWidth(look::Twips_X(6000, this));

    Cmd_Joystick_Accept = new QPushButton(tr("Accept"), this);
    Cmd_Joystick_Accept->setObjectName("Cmd_Joystick_Accept");
    Cmd_Joystick_Accept->setFont(look::Font(9.75, true));
    Cmd_Joystick_Accept->setAutoDefault(false);
    page->addSpacing(8);
    page->addWidget(Cmd_Joystick_Accept);
}

void Frm_JoyStick::Connect_Widgets() {
    // Accept closes the dialog and saves nothing.
    connect(Cmd_Joystick_Accept, &QPushButton::clicked, this, [this] { Close_Step(); });
}

Tl_Dialog* Make_Frm_JoyStick(Mdl_TL& store, Status_Labels& labels) {
    return new Frm_JoyStick(store, labels);
}

}  // namespace tl
