/*
 * Maps the multiplayer rows' texts to check states and back. The start options are read by
 * character position and rebuilt from two flags plus the tail of the loaded text, with a surrogate
 * pair counted as one character.
 */
#include "ui/multiplayer_rules.h"

namespace tl::multiplayer {

namespace {

// Counts characters, not UTF-16 halves: a name may hold letters outside the basic plane.
bool Pair_At(const QString& text, qsizetype i) {
    return i + 1 < text.size() && text[i].isHighSurrogate() && text[i + 1].isLowSurrogate();
}

bool Is_X_At(const QString& text, int character) {
    qsizetype i = 0;
    // Moves forward `character` characters. A surrogate pair at index 0 puts character 1 at index
    // 2.
    for (; character > 0 && i < text.size(); --character) i += Pair_At(text, i) ? 2 : 1;
    return i < text.size() && text[i] == QLatin1Char('X');
}

QString Last_Characters(const QString& text, int count) {
    qsizetype i = text.size();
    // Steps back one character at a time, taking two code units for a pair. A shorter text stops
    // at index 0, so all of it is kept.
    for (; count > 0 && i > 0; --count) i -= (i >= 2 && Pair_At(text, i - 2)) ? 2 : 1;
    return text.mid(i);
}

}  // namespace

bool Yes_From_Text(const QString& text) {
    return text != QLatin1String("N");
}

QString Yes_Text(bool ticked) {
    return ticked ? QStringLiteral("Y") : QStringLiteral("N");
}

bool Friendly_Fire(const QString& startOptions) {
    return Is_X_At(startOptions, 1);
}

bool Cheats_Allowed(const QString& startOptions) {
    return Is_X_At(startOptions, 2);
}

QString Start_Options(bool friendlyFire, bool cheats, const QString& loaded) {
    QString text = QStringLiteral(" ");
    text += friendlyFire ? QLatin1Char('X') : QLatin1Char(' ');
    text += cheats ? QLatin1Char('X') : QLatin1Char(' ');
    return text + Last_Characters(loaded, 4);
}

}  // namespace tl::multiplayer
