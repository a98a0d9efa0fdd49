#include "ui/frm_about.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

#include "store/catalogue.h"
#include "ui/control_name.h"
#include "ui/forms.h"
#include "version.h"

namespace tl {

namespace {

// Credits name the project as a whole: the program is the work of its developers, its test
// suite and the people who report problems, and no one else is to be named here.
constexpr const char* Project_Credit = "TLConfig developers";

QFrame* Line(QWidget* parent, int i, const QColor& colour, int thickness) {
    auto* line = new QFrame(parent);
    line->setObjectName(Control_Name("Line1", i));
    line->setFrameShape(QFrame::NoFrame);
    line->setFixedHeight(thickness);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, colour);
    line->setPalette(palette);
    return line;
}

}  // namespace

Frm_About::Frm_About(Mdl_TL& store, Status_Labels& labels, QWidget* parent)
    : Tl_Dialog(store, labels, parent) {
    setObjectName("Frm_About");
    // The one dialog with a close box: a fixed dialog border, no minimise or maximise button,
    // and as a dialog no taskbar entry of its own.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(tr("About TLConfig"));
    Create_Widgets();
    Connect_Widgets();
}

QLabel* Frm_About::Label(const QString& name, const QString& text) {
    auto* widget = new QLabel(text, this);
    widget->setObjectName(name);
    return widget;
}

void Frm_About::Create_Widgets() {
    lblTitle = Label("lblTitle", tr("Tolvane Configuration Manager"));
    QFont title = font();
    title.setPointSizeF(18);
    title.setBold(true);
    title.setItalic(true);
    lblTitle->setFont(title);
    lblTitle->setAlignment(Qt::AlignCenter);

    lblVersion = Label("lblVersion", tr("Version %1").arg(QStringLiteral(TLCONFIG_VERSION)));
    lblVersion->setAlignment(Qt::AlignCenter);

    // Which file the changes go to is the first thing to know when something looks wrong.
    lblRegistry = Label("lblRegistry", QString());
    lblRegistry->setAlignment(Qt::AlignCenter);
    lblRegistry->setTextInteractionFlags(Qt::TextSelectableByMouse);

    // An etched separator: a white line two pixels thick with a grey one on top of it.
    Line1[0] = Line(this, 0, Qt::white, 2);
    Line1[1] = Line(this, 1, Qt::gray, 1);

    lblDescription = Label("lblDescription",
                           tr("This utility allows making changes directly into the registry. It "
                              "is possible that errors may occur while running a protection "
                              "utility like virus-scanners."));
    lblDescription->setWordWrap(true);

    lblAuthor = Label("lblAuthor", tr("Author : %1").arg(tr(Project_Credit)));
    QFont bold = font();
    bold.setBold(true);
    lblAuthor->setFont(bold);
    LblEMail = Label("LblEMail", tr("E-Mail : none; please report problems through the "
                                    "project's issue tracker"));
    LblEMail->setWordWrap(true);

    Lbl_Debug = Label("Lbl_Debug", tr("Debugging :"));
    // Shares its place with "Debugging :"; only one of the two can be read, so it stays hidden.
    lblBeta = Label("lblBeta", tr("Beta-Testers:"));
    lblBeta->hide();
    LblTesters[2] = Label(Control_Name("LblTesters", 2), tr("Testers :"));
    LblTesters[3] = Label(Control_Name("LblTesters", 3), tr("Readme:"));
    LblDebug1[0] = Label(Control_Name("LblDebug1", 0), tr(Project_Credit));
    LblDebug1[1] = Label(Control_Name("LblDebug1", 1), tr(Project_Credit));
    LblTesters[0] = Label(Control_Name("LblTesters", 0), tr("the automated test suite"));
    LblDebug1[2] = Label(Control_Name("LblDebug1", 2), tr("everyone who reports a problem"));
    LblTesters[1] = Label(Control_Name("LblTesters", 1), tr(Project_Credit));

    auto* credits = new QGridLayout;
    credits->addWidget(Lbl_Debug, 0, 0);
    credits->addWidget(lblBeta, 0, 0);
    credits->addWidget(LblDebug1[0], 0, 1);
    credits->addWidget(LblTesters[2], 1, 0);
    credits->addWidget(LblDebug1[1], 1, 1);
    credits->addWidget(LblTesters[0], 2, 1);
    credits->addWidget(LblDebug1[2], 3, 1);
    credits->addWidget(LblTesters[3], 4, 0);
    credits->addWidget(LblTesters[1], 4, 1);
    credits->setColumnStretch(1, 1);

    cmdOK = new QPushButton(tr("OK"), this);
    cmdOK->setObjectName("cmdOK");
    cmdOK->setDefault(true);

    auto* separator = new QGridLayout;
    separator->addWidget(Line1[0], 0, 0, Qt::AlignTop);
    separator->addWidget(Line1[1], 0, 0, Qt::AlignTop);
    separator->setContentsMargins(0, 4, 0, 4);

    auto* page = new QVBoxLayout(this);
    page->setSizeConstraint(QLayout::SetFixedSize);
    page->addWidget(lblTitle);
    page->addWidget(lblVersion);
    page->addWidget(lblRegistry);
    page->addLayout(separator);
    page->addWidget(lblDescription);
    page->addSpacing(6);
    page->addWidget(lblAuthor);
    page->addWidget(LblEMail);
    page->addSpacing(6);
    page->addLayout(credits);
    page->addSpacing(6);
    page->addWidget(cmdOK);
    // A long path widens the box rather than being cut: it cannot wrap between words.
    for (QLabel* wide : {lblDescription, LblEMail}) wide->setFixedWidth(360);
}

void Frm_About::Connect_Widgets() {
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
}

void Frm_About::Form_Load() {
    const QString registryFile = QString::fromStdString(store_.Reg().File_Path());
    lblRegistry->setText(tr("Registry file in use:\n%1").arg(registryFile));
    lblRegistry->setToolTip(registryFile);
}

void Frm_About::cmdOK_Click() {
    if (closing_) return;
    closing_ = true;
    Close_Step();
    closing_ = false;
}

bool Frm_About::Form_KeyPress(QKeyEvent* event) {
    const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers != Qt::NoModifier) return false;
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            cmdOK->click();
            return true;
        default:
            return false;
    }
}

void Frm_About::closeEvent(QCloseEvent* event) {
    event->accept();
    cmdOK_Click();
}

Tl_Dialog* Make_Frm_About(Mdl_TL& store, Status_Labels& labels) {
    return new Frm_About(store, labels);
}

}  // namespace tl
