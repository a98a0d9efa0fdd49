/*
 * Edits the server address in one line box and saves it with Accept, or with Enter once Accept has
 * become the default button. Form_Load shows the stored address and raises the box's length limit
 * if that address is longer. Txt_IP_Change brings the limit back to 15 as soon as the text fits,
 * and makes Accept the default once the box has held text. Cmd_Ok_Click writes a non-empty text
 * through Save_Row, then closes and refreshes the IP label.
 */
#include "ui/frm_quick_ip.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

#include "store/catalogue.h"
#include "store/saving.h"
#include "ui/forms.h"
#include "ui/look.h"

namespace tl {

namespace {
// Enough for a dotted address of four three-digit numbers.
constexpr int Max_Address_Length = 15;
}  // namespace

Frm_Quick_IP::Frm_Quick_IP(Mdl_TL& store, Status_Labels& labels) : Tl_Dialog(store, labels) {
    setObjectName(QStringLiteral("Frm_Quick_IP"));
    setWindowTitle(tr("Quick IP"));
    Apply_Look();
    Create_Widgets();
    Connect_Widgets();
}

void Frm_Quick_IP::Create_Widgets() {
    Lbl_IP = new QLabel(tr("New IP"), this);
    Txt_IP = new QLineEdit(this);
    Cmd_Ok = new QPushButton(tr("Accept"), this);
    Lbl_IP->setObjectName(QStringLiteral("Lbl_IP"));
    Txt_IP->setObjectName(QStringLiteral("Txt_IP"));
    Cmd_Ok->setObjectName(QStringLiteral("Cmd_Ok"));
    Lbl_IP->setFont(look::Font(9.75, true));
    Cmd_Ok->setFont(look::Font(9.75, true));
    // This is the limit for typing; Form_Load may raise it for a longer stored address.
    Txt_IP->setMaxLength(Max_Address_Length);

    // The geometry below is given in twips and converted to this widget's pixels.
    const auto x = [this](int twips) { return look::Twips_X(twips, this); };
    const auto y = [this](int twips) { return look::Twips_Y(twips, this); };
    Lbl_IP->setGeometry(x(120), y(120), x(735), y(375));
    Txt_IP->setGeometry(x(900), y(120), x(1935), y(375));
    Cmd_Ok->setGeometry(x(120), y(600), x(2715), y(375));
    setFixedSize(x(2955), y(1095));
    setTabOrder(Txt_IP, Cmd_Ok);
}

void Frm_Quick_IP::Connect_Widgets() {
    connect(Txt_IP, &QLineEdit::textChanged, this, &Frm_Quick_IP::Txt_IP_Change);
    connect(Cmd_Ok, &QPushButton::clicked, this, &Frm_Quick_IP::Cmd_Ok_Click);
}

void Frm_Quick_IP::Form_Load() {
    // The limit is for typing: an address stored by other means is shown and kept whole, not
    // cut to fit and then written back cut.
    const QString stored = QString::fromStdString(store_.Tbl_IP.Text(ip_row::Server_Address));
    // For example, a stored 20-character address sets the limit to 20; once the text is edited
    // down to 15 characters, Txt_IP_Change sets the limit back to 15.
    Txt_IP->setMaxLength(std::max(Max_Address_Length, static_cast<int>(stored.size())));
    Txt_IP->setText(stored);
    Txt_IP->selectAll();
    Txt_IP->setFocus();
}

void Frm_Quick_IP::Txt_IP_Change(const QString& text) {
    // The limit is lowered only when the text fits, because a QLineEdit whose maximum length drops
    // below its text truncates that text.
    if (text.size() <= Max_Address_Length) Txt_IP->setMaxLength(Max_Address_Length);
    // Once there was something to accept, Enter keeps pressing "Accept".
    if (!text.isEmpty()) Cmd_Ok->setDefault(true);
}

bool Frm_Quick_IP::Form_KeyPress(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The keypad flag is masked out so that the keypad's Enter counts as a plain Enter.
    const auto mods = event->modifiers() & ~Qt::KeypadModifier;
    // Enter with another modifier, or before Accept is the default, goes to the base dialog's
    // handling.
    if (enter && mods == Qt::NoModifier && Cmd_Ok->isDefault()) {
        Cmd_Ok->click();
        return true;
    }
    return Tl_Dialog::Form_KeyPress(event);
}

void Frm_Quick_IP::Cmd_Ok_Click() {
    const std::string text = Txt_IP->text().toStdString();
    // An empty box leaves the stored address as it was, and the dialog still closes.
    if (!text.empty()) {
        const Status status = Save_Row(store_, store_.Tbl_IP, ip_row::Server_Address, text);
        if (!Report(status, tr("Saving the server address"))) return;
    }
    Close_Step();
    labels_.Show_Ip();
}

Tl_Dialog* Make_Frm_Quick_IP(Mdl_TL& store, Status_Labels& labels) {
    return new Frm_Quick_IP(store, labels);
}

}  // namespace tl
