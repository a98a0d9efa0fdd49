#include "ui/dialog_rule.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>

#include "store/catalogue.h"
#include "ui/look.h"
#include "ui/messages.h"

namespace tl {

Tl_Dialog::Tl_Dialog(Mdl_TL& store, Status_Labels& labels, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      store_(store),
      labels_(labels) {
    // Key preview: the dialog sees every key of its window before the focused control.
    qApp->installEventFilter(this);
}

Tl_Dialog::~Tl_Dialog() = default;

bool Tl_Dialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !isVisible()) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // A key travels from the focused control up to its parents; preview it once, at its start.
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : this;
    if (widget != target || widget->window() != this) return false;
    return Form_KeyPress(static_cast<QKeyEvent*>(event));
}

bool Tl_Dialog::Form_KeyPress(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        Escape_Step();
        return true;
    }
    return false;
}

void Tl_Dialog::closeEvent(QCloseEvent* event) {
    // Leave as Escape does, so that the main window never stays disabled behind a dialog that
    // is gone. The close step itself hides and unloads without a close event.
    if (!host_) return QWidget::closeEvent(event);
    event->ignore();
    Escape_Step();
}

void Tl_Dialog::Close_Step() {
    if (host_)
        host_->Unload(this);
    else
        close();
}

void Tl_Dialog::Hide_Step() {
    if (host_)
        host_->Hide(this);
    else
        hide();
}

void Tl_Dialog::Apply_Look() {
    look::Apply(this);
}

bool Tl_Dialog::Report(const Status& status, const QString& action) {
    if (status.ok) return true;
    // The player gave the save up (while it waited for Wine): they know.
    if (status.cause == Status::Cause::Cancelled) return false;
    // Which install the failure is about, whatever the store's words were.
    QString install = labels_.Install_Text();
    if (install.isEmpty())
        install = tr("Registry file: %1").arg(QString::fromStdString(store_.Reg().File_Path()));
    Messages::error(this, action,
                    tr("%1 failed.\n\n%2\n\n%3\n\nNothing was written; your changes are still "
                       "here, so you can try again.")
                        .arg(action, QString::fromStdString(status.message), install));
    return false;
}

Dialog_Host::Dialog_Host(QWidget* mainWindow) : QObject(mainWindow), main_(mainWindow) {}

Dialog_Host::~Dialog_Host() {
    // The program ends with the main window, and every loaded dialog with it.
    for (const auto& dialog : std::as_const(dialogs_)) delete dialog.data();
}

Tl_Dialog* Dialog_Host::Open(const QString& key, const std::function<Tl_Dialog*()>& make) {
    Tl_Dialog* dialog = Loaded(key);
    const bool fresh = !dialog;
    if (fresh) {
        dialog = make();
        dialog->host_ = this;
        dialogs_.insert(key, dialog);
    }
    if (fresh) dialog->Form_Load();
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    main_->setEnabled(false);
    return dialog;
}

Tl_Dialog* Dialog_Host::Loaded(const QString& key) const {
    const auto found = dialogs_.constFind(key);
    return found == dialogs_.constEnd() ? nullptr : found->data();
}

void Dialog_Host::Unload(Tl_Dialog* dialog) {
    for (auto it = dialogs_.begin(); it != dialogs_.end(); ++it) {
        if (it->data() == dialog) {
            dialogs_.erase(it);
            break;
        }
    }
    dialog->hide();
    dialog->deleteLater();
    Give_Back_Focus();
}

void Dialog_Host::Unload_All() {
    const auto loaded = dialogs_;
    dialogs_.clear();
    for (const auto& dialog : loaded) {
        if (!dialog) continue;
        dialog->hide();
        dialog->deleteLater();
    }
    if (!loaded.isEmpty()) Give_Back_Focus();
}

void Dialog_Host::Hide(Tl_Dialog* dialog) {
    dialog->hide();
    Give_Back_Focus();
}

void Dialog_Host::Give_Back_Focus() {
    main_->setEnabled(true);
    main_->raise();
    main_->activateWindow();
    main_->setFocus();
}

}  // namespace tl
