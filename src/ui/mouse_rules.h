#pragma once
// The texts of the mouse values the mouse dialog owns, read and written exactly as the game keeps
// them.

#include <QString>

namespace tl::mouse {

enum class Button { None, Left, Middle, Right };

// Only the first seven characters count: "Sel: 1 ", "Sel: 4 " or "Sel: 2 ".
Button Read_Button(const QString& text);
// "Sel: <code>  Sens: 0"; the sensitivity of a button row is never kept.
QString Button_Text(Button button);
// An axis row drives its motion when it begins with "Sel: 0 ".
bool Read_Driven(const QString& text);
// The leading number of the last two characters (leading spaces skipped, 0 without digits).
int Read_Sensitivity(const QString& text);
// The sliders' range.
inline constexpr int Min_Sensitivity = 1;
inline constexpr int Max_Sensitivity = 32;
// The number as the sliders can show it, clamped to the nearer end of their range.
int Slider_Sensitivity(const QString& text);
QString Axis_Text(bool driven, int sensitivity);

}  // namespace tl::mouse
