/*
 * Converts the options dialog's stored texts to slider positions and check states, and back. Every
 * rule parses with Read_Number, and slider values go through Round_Half_Even. Volume uses the
 * level formula and its inverse, and gamma is clamped. Check boxes use a table indexed by Check;
 * some compare by prefix, suffix or number.
 */
#include "ui/options_rules.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace tl::options {

namespace {

bool Is_Digit(char c) {
    return c >= '0' && c <= '9';
}
bool Is_Space(char c) {
    return c == ' ' || c == '\t';
}

// Stored check-box texts: ticked, cleared.
struct Check_Texts {
    const char* ticked;
    const char* cleared;
};
// One row for each Check, in enum order, because lookups index the table by int(check).
constexpr std::array<Check_Texts, Check_Count> Texts = {{
    {"Y", "N"},
    {"TRUE", "FALSE"},
    {"TRUE", "FALSE"},
    {"TRUE", "FALSE"},
    {"TRUE", "FALSE"},
    {"TRUE", "FALSE"},
    {"Y", "N"},
    {"mapoverlay", "mapoffscreen"},
    {"maporiented", "mapaligned"},
    {"19", "17"},
    {"0", "2"},
}};

}  // namespace

std::optional<double> Read_Number(const std::string& text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && Is_Space(text[begin])) ++begin;
    while (end > begin && Is_Space(text[end - 1])) --end;
    // Plain decimal syntax only: sign, digits, one point, exponent.
    std::size_t i = begin;
    bool negative = false;
    if (i < end && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const std::size_t mantissa = i;
    std::size_t digits = 0;
    while (i < end && Is_Digit(text[i])) ++i, ++digits;
    if (i < end && text[i] == '.') {
        ++i;
        while (i < end && Is_Digit(text[i])) ++i, ++digits;
    }
    if (digits == 0) return std::nullopt;
    bool hugeExponent = false;
    // This decides what an out-of-range result becomes. A "+" or unsigned exponent gives infinity,
    // and a "-" exponent gives zero.
    if (i < end && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < end && (text[i] == '+' || text[i] == '-'))
            hugeExponent = text[i++] == '+';
        else
            hugeExponent = true;
        if (i == end || !Is_Digit(text[i])) return std::nullopt;
        while (i < end && Is_Digit(text[i])) ++i;
    }
    if (i != end) return std::nullopt;

    double value = 0.0;
    // Parsing starts after the sign, because from_chars rejects a leading "+". The sign is applied
    // at the end.
    const auto [ptr, ec] = std::from_chars(text.data() + mantissa, text.data() + end, value);
    if (ptr != text.data() + end) return std::nullopt;
    if (ec == std::errc::result_out_of_range)
        value = hugeExponent ? std::numeric_limits<double>::infinity() : 0.0;
    else if (ec != std::errc())
        return std::nullopt;
    return negative ? -value : value;
}

double Round_Half_Even(double value) {
    if (!std::isfinite(value)) return value;
    const double below = std::floor(value);
    const double fraction = value - below;
    if (fraction > 0.5) return below + 1.0;
    if (fraction < 0.5) return below;
    // Exact halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4, and -2.5 (floor -3, odd)
    // gives -2.
    return std::fmod(below, 2.0) == 0.0 ? below : below + 1.0;
}

int Level_Of_Position(int position) {
    // Position 50 gives 63 + 1 = 64, and position 100 gives 126 + 1 = 127.
    return static_cast<int>(Round_Half_Even(position * 1.26)) + 1;
}

Volume_View Volume_From_Text(const std::string& text) {
    const std::optional<double> value = Read_Number(text);
    if (!value || *value == 0.0) return {0, true};
    // This is the inverse of Level_Of_Position: "64" gives 50, and "1" gives 0 with off false.
    // "-5" gives about -4.76, which rounds to -5 and counts as off.
    const double position = Round_Half_Even((*value - 1.0) / 1.26);
    // Below the lowest level the nearest stored volume is "0".
    if (position < Volume_Min) return {0, true};
    if (position > Volume_Max) return {Volume_Max, false};
    return {static_cast<int>(position), false};
}

std::string Volume_Text(bool off, int position) {
    return off ? std::string("0") : std::to_string(Level_Of_Position(position));
}

int Gamma_Position(const std::string& text) {
    const std::optional<double> value = Read_Number(text);
    if (!value) return 0;
    const double position = Round_Half_Even(*value);
    return static_cast<int>(std::clamp(position, double(Gamma_Min), double(Gamma_Max)));
}

std::string Gamma_Display(const std::string& text) {
    const std::optional<double> value = Read_Number(text);
    if (value) {
        const double position = Round_Half_Even(*value);
        // A text in range is shown as it was stored, so " 2.5 " keeps its spaces. "9" shows as
        // "4".
        if (position >= Gamma_Min && position <= Gamma_Max) return text;
    }
    return std::to_string(Gamma_Position(text));
}

bool Is_Ticked(Check check, const std::string& text) {
    switch (check) {
        case Check::Map_Rotate:
            return text.starts_with(Texts[int(check)].ticked);
        case Check::Map_Overlay:
            return text.ends_with(Texts[int(check)].ticked);
        case Check::Gore: {
            const std::optional<double> value = Read_Number(text);
            // Only a number equal to 17 clears the box; any other text, including a non-number,
            // ticks it.
            return !value || *value != 17.0;
        }
        case Check::Disable_Cutscenes: {
            const std::optional<double> value = Read_Number(text);
            return value && *value == 0.0;
        }
        default:
            return text == Texts[int(check)].ticked;
    }
}

std::string Check_Text(Check check, bool ticked) {
    const Check_Texts& texts = Texts[int(check)];
    return ticked ? texts.ticked : texts.cleared;
}

std::string Map_Preference(bool mapRotate, bool mapOverlay) {
    return Check_Text(Check::Map_Rotate, mapRotate) + " " +
           Check_Text(Check::Map_Overlay, mapOverlay);
}

}  // namespace tl::options
