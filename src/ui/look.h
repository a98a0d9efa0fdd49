#pragma once

#include <QColor>
#include <QFont>

class QWidget;

namespace tl::look {

// The light orange of every window but the About box (&H0080C0FF&).
inline QColor Orange() {
    return QColor(0xFF, 0xC0, 0x80);
}

// Comic Sans MS when installed, else Comic Neue (its Debian-packaged look-alike), else the
// default font; always italic, bold when asked.
QFont Font(double pointSize, bool bold);

// Paints a window light orange and sets its italic font.
void Apply(QWidget* window, double pointSize = 9.75);

// Twips to pixels at the screen's resolution (1440 twips to the inch).
int Twips_X(int twips, const QWidget* widget = nullptr);
int Twips_Y(int twips, const QWidget* widget = nullptr);

}  // namespace tl::look
