/*
 * These are the default Messages hooks. error shows a warning box. ask makes No the default
 * button, and it returns true only when the answer is Yes.
 */
#include "ui/messages.h"

#include <QMessageBox>

namespace tl {

std::function<void(QWidget*, const QString&, const QString&)> Messages::error =
    [](QWidget* parent, const QString& title, const QString& text) {
        QMessageBox::warning(parent, title, text);
    };

std::function<bool(QWidget*, const QString&, const QString&)> Messages::ask =
    [](QWidget* parent, const QString& title, const QString& text) {
        return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    };

}  // namespace tl
