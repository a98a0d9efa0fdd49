#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace tl {

// Every message box goes through here, so that tests can see and answer them.
struct Messages {
    // Shows an error; tests replace it to record the text instead.
    static std::function<void(QWidget* parent, const QString& title, const QString& text)> error;
    // Asks a yes/no question; returns true for yes. Tests replace it to answer.
    static std::function<bool(QWidget* parent, const QString& title, const QString& text)> ask;
};

}  // namespace tl
