#pragma once
// The rules behind the options dialog: how stored volumes, gamma and on/off texts show, and
// what is written back.

#include <optional>
#include <string>

#include "store/catalogue.h"

namespace tl::options {

// The whole text as a decimal number ("12", "-3", " 2.5 ", "1e2"); nothing for anything else,
// the empty text, "inf", "nan" and hex included. Locale-independent.
std::optional<double> Read_Number(const std::string& text);

// Nearest integer, an exact half to the even neighbour, whatever the floating-point rounding
// mode is.
double Round_Half_Even(double value);

// Slider bounds.
inline constexpr int Volume_Min = 0;
inline constexpr int Volume_Max = 100;
inline constexpr int Gamma_Min = -4;
inline constexpr int Gamma_Max = 4;

// Slider position s to the stored level round(s x 1.26) + 1.
int Level_Of_Position(int position);

// How a stored volume shows. `off` is a volume turned down to "0": it stays "0" unless the
// slider moves away from 0. An empty, non-numeric or too low text counts as off; a level
// above the slider's range shows at the top.
struct Volume_View {
    int position = 0;
    bool off = true;
};
Volume_View Volume_From_Text(const std::string& text);

// What a volume row holds after Accept: "0" when off, else the level of the slider position.
std::string Volume_Text(bool off, int position);

// Gamma: the stored number rounded and kept within -4..4; 0 when empty or not a number.
int Gamma_Position(const std::string& text);
// What the gamma box shows: the stored text when it is the slider's value, else the position.
std::string Gamma_Display(const std::string& text);

// The eleven check boxes' on/off texts.
enum class Check {
    Invincibility,  // "Y" / "N"
    Auto_Pitch,     // "TRUE" / "FALSE"
    Auto_Aim,
    Pitch_Return,
    Head_Wave,
    Cross_Hair,
    Tinting,            // "Y" / "N"
    Map_Rotate,         // first word of MapPreference
    Map_Overlay,        // second word of MapPreference
    Gore,               // "19" / "17"
    Disable_Cutscenes,  // "0" / "2"
};
inline constexpr int Check_Count = int(Check::Disable_Cutscenes) + 1;

// The five TRUE/FALSE boxes edit the rows of Tbl_Options with their own numbers.
inline constexpr Check First_Option_Check = Check::Auto_Pitch;
inline constexpr Check Last_Option_Check = Check::Cross_Hair;
static_assert(int(Check::Auto_Pitch) == options_row::Auto_Pitch);
static_assert(int(Check::Auto_Aim) == options_row::Auto_Aim);
static_assert(int(Check::Pitch_Return) == options_row::Move_Pitch_Return);
static_assert(int(Check::Head_Wave) == options_row::Head_Wave);
static_assert(int(Check::Cross_Hair) == options_row::Crosshair);

// Whether the stored text loads the box ticked. Comparisons are exact; a number test on a text
// that is not a number is a mismatch (it is not 17, and it does not equal 0).
bool Is_Ticked(Check check, const std::string& text);
// The text the box writes. For the two map words, the word alone.
std::string Check_Text(Check check, bool ticked);
// "MapPreference" from its two boxes: first word, one space, second word.
std::string Map_Preference(bool mapRotate, bool mapOverlay);

}  // namespace tl::options
