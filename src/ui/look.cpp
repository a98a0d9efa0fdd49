/*
 * Gives every window the same look: one font family picked once from the installed ones, the
 * orange palette, and conversion from twips to pixels at the logical DPI of the widget's screen.
 */
#include "ui/look.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QWidget>
#include <cmath>

namespace tl::look {

namespace {
QString Family() {
    // The list of installed families is searched only on the first call, and the result is kept
    // for the process; an empty result leaves QFont's default family in place.
    static const QString family = [] {
        const QStringList installed = QFontDatabase::families();
        for (const char* name : {"Comic Sans MS", "Comic Neue"}) {
            if (installed.contains(QString::fromLatin1(name), Qt::CaseInsensitive))
                return QString::fromLatin1(name);
        }
        return QString();
    }();
    return family;
}

double Dpi(const QWidget* widget, bool horizontal) {
    const QScreen* screen =
        widget && widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
    // With no screen at all, 96 DPI is used.
    if (!screen) return 96.0;
    return horizontal ? screen->logicalDotsPerInchX() : screen->logicalDotsPerInchY();
}
}  // namespace

QFont Font(double pointSize, bool bold) {
    QFont font;
    const QString family = Family();
    if (!family.isEmpty()) font.setFamily(family);
    font.setPointSizeF(pointSize);
    font.setItalic(true);
    font.setBold(bold);
    return font;
}

void Apply(QWidget* window, double pointSize) {
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, Orange());
    window->setPalette(palette);
    window->setAutoFillBackground(true);
    window->setFont(Font(pointSize, false));
}

int Twips_X(int twips, const QWidget* widget) {
    // For example, 720 twips at 96 DPI gives 720 × 96 / 1440 = 48 pixels, rounded to the nearest
    // pixel.
    return static_cast<int>(std::lround(twips * Dpi(widget, true) / 1440.0));
}

int Twips_Y(int twips, const QWidget* widget) {
    return static_cast<int>(std::lround(twips * Dpi(widget, false) / 1440.0));
}

}  // namespace tl::look
