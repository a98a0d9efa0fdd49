/*
 * Converts the mouse dialog's rows between their stored texts and button choices, axis flags and
 * slider values. Reads look only at a fixed prefix or the last two characters, so every text reads
 * without failing.
 */
#include "ui/mouse_rules.h"

#include <algorithm>

namespace tl::mouse {

Button Read_Button(const QString& text) {
    const QString head = text.left(7);
    if (head == QLatin1String("Sel: 1 ")) return Button::Left;
    if (head == QLatin1String("Sel: 4 ")) return Button::Middle;
    if (head == QLatin1String("Sel: 2 ")) return Button::Right;
    return Button::None;
}

QString Button_Text(Button button) {
    switch (button) {
        case Button::Left:
            return QStringLiteral("Sel: 1  Sens: 0");
        case Button::Middle:
            return QStringLiteral("Sel: 4  Sens: 0");
        case Button::Right:
            return QStringLiteral("Sel: 2  Sens: 0");
        case Button::None:
            break;
    }
    // Button::None, and any value not matched by the cases above, writes this text.
    return QStringLiteral("Sel: 4294967295  Sens: 0");
}

bool Read_Driven(const QString& text) {
    return text.left(7) == QLatin1String("Sel: 0 ");
}

int Read_Sensitivity(const QString& text) {
    // Only the last two characters count. "Sens: 32" gives 32, "Sens: 5" gives " 5" and then 5,
    // and "Sens: 123" gives 23.
    const QString tail = text.right(2);
    int at = 0;
    while (at < tail.size() && tail[at] == QLatin1Char(' ')) ++at;
    int number = 0;
    for (; at < tail.size() && tail[at] >= QLatin1Char('0') && tail[at] <= QLatin1Char('9'); ++at)
        number = number * 10 + (tail[at].unicode() - '0');
    return number;
}

int Slider_Sensitivity(const QString& text) {
    // For example, a stored 0 shows as 1 and a stored 40 shows as 32.
    return std::clamp(Read_Sensitivity(text), Min_Sensitivity, Max_Sensitivity);
}

QString Axis_Text(bool driven, int sensitivity) {
    return (driven ? QStringLiteral("Sel: 0  Sens: ") : QStringLiteral("Sel: 4294967295  Sens: ")) +
           QString::number(sensitivity);
}

}  // namespace tl::mouse
