/*
 * Maps the game's registry settings onto tables of named text rows and moves them between the
 * registry and memory. The constructor builds every key path from Game_Key and one Setting_Table
 * per group from the constant name arrays below. The static_asserts tie each array's length and
 * its named rows to the row enums, so a row index used by the dialogs is the same as the position
 * of its name. Load_* reads every row of a table as a string under HKEY_LOCAL_MACHINE, and Save_*
 * writes the rows back. The keys, joystick and mouse paths follow a player name set by
 * Point_Player_Paths, so Load_Current_Player has to run before those tables are loaded for that
 * player.
 */
#include "store/catalogue.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace tl {

// Hands the list's pointer range to the range constructor, so both ways of building a table fill
// the rows the same way.
Setting_Table::Setting_Table(std::initializer_list<const char*> names)
    : Setting_Table(names.begin(), names.end()) {}

// Each name becomes one row with empty text, in the order given, so row i holds the i-th name. The
// count last - first sizes the reservation once before the pushes.
Setting_Table::Setting_Table(const char* const* first, const char* const* last) {
    rows.reserve(static_cast<std::size_t>(last - first));
    for (; first != last; ++first) rows.push_back({*first, {}});
}

namespace {

// The value names of each table, row 0 first.
constexpr auto Sound_Names = std::to_array<const char*>(
    {"Master Volume", "Unscaled Cutscene Volume", "Unscaled FX Volume", "Unscaled Taunts Volume",
     "Unscaled Music Volume", "Effects Volume", "Taunts Volume"});
// Adding or removing a name without changing the matching row enum stops the build here. The same
// check follows every array below.
static_assert(Sound_Names.size() == sound_row::Count);

constexpr auto Cheats_Names = std::to_array<const char*>({"Invincibility"});
static_assert(Cheats_Names.size() == cheats_row::Count);

constexpr auto Multiplayer_Names =
    std::to_array<const char*>({"End Game After N Minutes", "Minutes To End Game",
                                "End Game After N Kills", "Kills To End Game", "Maximum Players",
                                "Character", "Default Game", "Network Name", "Start Options"});
static_assert(Multiplayer_Names.size() == multiplayer_row::Count);

constexpr auto Taunts_Names =
    std::to_array<const char*>({"Taunt 1", "Taunt 2", "Taunt 3", "Taunt 4", "Taunt 5", "Taunt 6",
                                "Taunt 7", "Taunt 8", "Taunt 9", "Taunt 10"});
static_assert(Taunts_Names.size() == taunts_row::Count);

constexpr auto Music_Names = std::to_array<const char*>({"Volume"});
static_assert(Music_Names.size() == music_row::Count);

constexpr auto Options_Names = std::to_array<const char*>(
    {"MapPreference", "AutoPitch", "AutoAim", "MovePitchReturn", "HeadWave", "Crosshair"});
static_assert(Options_Names.size() == options_row::Count);

constexpr auto Ip_Names = std::to_array<const char*>(
    {"Server Address", "Address #1", "Address #2", "Address #3", "Address #4", "Address #5",
     "Address #6", "Address #7", "Address #8", "Address #9", "Address #10"});
static_assert(Ip_Names.size() == ip_row::Count);

constexpr auto Keys_Names = std::to_array<const char*>({"Move Forward",
                                                        "Move Backward",
                                                        "Left",
                                                        "Right",
                                                        "Strafe Left",
                                                        "Strafe Right",
                                                        "Jump",
                                                        "Crouch",
                                                        "Look Up",
                                                        "Look Down",
                                                        "Look Left",
                                                        "Look Right",
                                                        "Look Forward",
                                                        "Look Back",
                                                        "Free Look",
                                                        "Very Fast",
                                                        "Fast",
                                                        "Slow",
                                                        "Strafe On",
                                                        "Drop Item",
                                                        "Next Smaller Weapon",
                                                        "Next Bigger Weapon",
                                                        "Fire (Small)",
                                                        "Fire (Big)",
                                                        "Reload",
                                                        "Disarm",
                                                        "Nudge",
                                                        "Weapon 1",
                                                        "Weapon 2",
                                                        "Weapon 3",
                                                        "Weapon 4",
                                                        "Weapon 5",
                                                        "Weapon 6",
                                                        "Weapon 7",
                                                        "Weapon 8",
                                                        "Weapon 9",
                                                        "Map",
                                                        "Super Map",
                                                        "Use",
                                                        "Lamp Toggle",
                                                        "Frag Table Toggle",
                                                        "Chat",
                                                        "Kick",
                                                        "Fire (Other)",
                                                        "Lobby",
                                                        "Exit Game",
                                                        "Hud Toggle",
                                                        "Yaw Accel MSecs",
                                                        "Pitch Accel MSecs",
                                                        "Taunt 1",
                                                        "Taunt 2",
                                                        "Taunt 3",
                                                        "Taunt 4",
                                                        "Taunt 5",
                                                        "Taunt 6",
                                                        "Taunt 7",
                                                        "Taunt 8",
                                                        "Taunt 9",
                                                        "Taunt 10",
                                                        "Quick Taunt 1",
                                                        "Quick Taunt 2",
                                                        "Quick Taunt 3",
                                                        "Quick Taunt 4",
                                                        "Quick Taunt 5",
                                                        "Quick Taunt 6",
                                                        "Quick Taunt 7",
                                                        "Quick Taunt 8",
                                                        "Quick Taunt 9",
                                                        "Quick Taunt 10"});
static_assert(Keys_Names.size() == keys_row::Count);

constexpr auto JoyStick_Names = std::to_array<const char*>(
    {"Active",      "Digital Mode", "Forward",      "Back",         "Turn Left",
     "Turn Right",  "Strafe Left",  "Strafe Right", "Jump/Swim Up", "Crouch/Swim Down",
     "Look Up",     "Look Down",    "Look Left",    "Look Right",   "Speed",
     "Slow",        "Strafe Mode",  "Look Forward", "Look Back",    "Fire",
     "Super Fire",  "Reload",       "Disarm",       "Nudge",        "Previous Weapon",
     "Next Weapon", "Drop Item",    "Map Toggle",   "Use",          "Weapon 1",
     "Weapon 2",    "Weapon 3",     "Weapon 4",     "Weapon 5",     "Weapon 6",
     "Weapon 7",    "Weapon 8",     "Weapon 9",     "Lamp Toggle",  "Frag Table Toggle"});
static_assert(JoyStick_Names.size() == joystick_row::Count);

constexpr auto Mouse_Names = std::to_array<const char*>(
    {"Crouch / Dive",  "Fast",         "Slow",   "Jump / Swim", "Shoot",        "Shoot (Other)",
     "Reload",         "Nudge",        "Lamp",   "Map",         "Walk Forward", "Walk Backward",
     "Strafe Left",    "Strafe Right", "Kick",   "Flip Y Axis", "Turning",      "Strafing",
     "Forward Motion", "Free Look",    "Active", "Turn Left",   "Turn Right"});
static_assert(Mouse_Names.size() == mouse_row::Count);

constexpr auto Install_Names = std::to_array<const char*>({"Team Chat Header Char",
                                                           "Blue Team Chat Header Char",
                                                           "Red Team Chat Header Char",
                                                           "TlPath",
                                                           "Executable",
                                                           "Install Path",
                                                           "Source Path",
                                                           "Display Driver",
                                                           "Music Driver",
                                                           "Network Driver",
                                                           "Sound Driver",
                                                           "Video Driver",
                                                           "Display Height",
                                                           "Display Width",
                                                           "Version",
                                                           "Last Command Line",
                                                           "Multiple Windows",
                                                           "Plus Scan Code",
                                                           "Minus Scan Code",
                                                           "View Box",
                                                           "SafeExit",
                                                           "MusicMode",
                                                           "Saved Game Count",
                                                           "Internal Backswitching",
                                                           "Palette Tinting",
                                                           "Gamma"});
static_assert(Install_Names.size() == install_row::Count);

constexpr auto Rcp_Names = std::to_array<const char*>({"Module Mode"});
static_assert(Rcp_Names.size() == rcp_row::Count);

// Compares the characters through string_view so that a static_assert can test a C string at
// compile time. Comparing the two pointers with == would only compare addresses.
constexpr bool Is(const char* name, std::string_view expected) {
    return std::string_view(name) == expected;
}
// The rows the dialogs use by name hold the values they are named after.
static_assert(Is(Sound_Names[sound_row::Unscaled_Music_Volume], "Unscaled Music Volume"));
static_assert(Is(Sound_Names[sound_row::Taunts_Volume], "Taunts Volume"));
static_assert(Is(Options_Names[options_row::Map_Preference], "MapPreference"));
static_assert(Is(Options_Names[options_row::Auto_Pitch], "AutoPitch"));
static_assert(Is(Options_Names[options_row::Auto_Aim], "AutoAim"));
static_assert(Is(Options_Names[options_row::Move_Pitch_Return], "MovePitchReturn"));
static_assert(Is(Options_Names[options_row::Head_Wave], "HeadWave"));
static_assert(Is(Options_Names[options_row::Crosshair], "Crosshair"));
static_assert(Is(Multiplayer_Names[multiplayer_row::End_After_Minutes],
                 "End Game After N Minutes"));
static_assert(Is(Multiplayer_Names[multiplayer_row::Minutes_To_End], "Minutes To End Game"));
static_assert(Is(Multiplayer_Names[multiplayer_row::End_After_Kills], "End Game After N Kills"));
static_assert(Is(Multiplayer_Names[multiplayer_row::Kills_To_End], "Kills To End Game"));
static_assert(Is(Multiplayer_Names[multiplayer_row::Maximum_Players], "Maximum Players"));
static_assert(Is(Multiplayer_Names[multiplayer_row::Character], "Character"));
static_assert(Is(Multiplayer_Names[multiplayer_row::Default_Game], "Default Game"));
static_assert(Is(Multiplayer_Names[multiplayer_row::Network_Name], "Network Name"));
static_assert(Is(Multiplayer_Names[multiplayer_row::Start_Options], "Start Options"));
static_assert(Is(Taunts_Names[taunts_row::Taunt_1], "Taunt 1"));
static_assert(Is(Ip_Names[ip_row::Server_Address], "Server Address"));
static_assert(Is(Ip_Names[ip_row::Address_1], "Address #1"));
static_assert(Is(Keys_Names[keys_row::Move_Forward], "Move Forward"));
static_assert(Is(Keys_Names[keys_row::Chat], "Chat"));
static_assert(Is(Keys_Names[keys_row::Taunt_1], "Taunt 1"));
static_assert(Is(Keys_Names[int(keys_row::Taunt_1) + taunts_row::Count - 1], "Taunt 10"));
static_assert(Is(Keys_Names[keys_row::Quick_Taunt_1], "Quick Taunt 1"));
static_assert(Is(Keys_Names[int(keys_row::Quick_Taunt_1) + taunts_row::Count - 1],
                 "Quick Taunt 10"));
static_assert(Is(Mouse_Names[mouse_row::Crouch_Dive], "Crouch / Dive"));
static_assert(Is(Mouse_Names[mouse_row::Strafe_Left], "Strafe Left"));
static_assert(Is(Mouse_Names[mouse_row::Flip_Y_Axis], "Flip Y Axis"));
static_assert(Is(Mouse_Names[mouse_row::Turning], "Turning"));
static_assert(Is(Mouse_Names[mouse_row::Strafing], "Strafing"));
static_assert(Is(Mouse_Names[mouse_row::Forward_Motion], "Forward Motion"));
static_assert(Is(Mouse_Names[mouse_row::Free_Look], "Free Look"));
static_assert(Is(Install_Names[install_row::Install_Path], "Install Path"));
static_assert(Is(Install_Names[install_row::Internal_Backswitching], "Internal Backswitching"));
static_assert(Is(Install_Names[install_row::Palette_Tinting], "Palette Tinting"));
static_assert(Is(Install_Names[install_row::Gamma], "Gamma"));
static_assert(Is(Cheats_Names[cheats_row::Invincibility], "Invincibility"));
static_assert(Is(Rcp_Names[rcp_row::Module_Mode], "Module Mode"));
static_assert(Is(Music_Names[music_row::Volume], "Volume"));

}  // namespace

// The three player-specific entries of Reg_Paths are filled last, by Point_Player_Paths, from
// whatever Current_Player holds at construction. The Default_* paths are always built for
// Default_Player and do not move with the current player.
Mdl_TL::Mdl_TL(Registry& registry) : registry_(registry) {
    const std::string game = Game_Key;
    Users_Path = game + "\\Users";
    Default_Keys_Path = Player_Path(Default_Player, Keys_Group);
    Default_Mouse_Path = Player_Path(Default_Player, Mouse_Group);
    Default_JoyStick_Path = Player_Path(Default_Player, JoyStick_Group);
    // Character_Name indexes this list by a number that Character_Index bounds by Character_Count.
    // The list therefore needs at least Character_Count names; seven are given here.
    Char_Names = {"Nobody",      "Cole Baxter", "Wade Holloway", "Marcus Hale",
                  "Victor Lusk", "Hank Mercer", "Sally Crane"};

    // The trailing backslash lets each group name be appended directly. For example, own + "SOUND"
    // gives Users_Path + "\Default User\SOUND".
    const std::string own = Users_Path + "\\Default User\\";
    Reg_Paths.Config = own + "TLConfig";
    Reg_Paths.Sound = own + "SOUND";
    Reg_Paths.Cheats = own + "Cheats";
    Reg_Paths.Multiplayer = own + "Multiplayer";
    Reg_Paths.Taunts = own + "Taunts";
    Reg_Paths.Music = own + "Music";
    Reg_Paths.Options = own + "Options";
    Reg_Paths.IP = own + "WinSock\\IP";
    // Install and RCP are built from the game key directly rather than from Users_Path, so they do
    // not belong to any player.
    Reg_Paths.Install = game + "\\v1.0";
    Reg_Paths.RCP = game + "\\v1.0\\RCP";

    Tbl_Sound = Setting_Table(Sound_Names);
    Tbl_Cheats = Setting_Table(Cheats_Names);
    Tbl_Multiplayer = Setting_Table(Multiplayer_Names);
    Tbl_Taunts = Setting_Table(Taunts_Names);
    Tbl_Music = Setting_Table(Music_Names);
    Tbl_Options = Setting_Table(Options_Names);
    Tbl_IP = Setting_Table(Ip_Names);
    Tbl_Keys = Setting_Table(Keys_Names);
    Tbl_JoyStick = Setting_Table(JoyStick_Names);
    Tbl_Mouse = Setting_Table(Mouse_Names);
    Tbl_Install = Setting_Table(Install_Names);
    Tbl_RCP = Setting_Table(Rcp_Names);
    // Sets Reg_Paths.Keys, JoyStick and Mouse before any of those tables can be loaded.
    Point_Player_Paths(Current_Player);
}

// Each subkey name directly under Users_Path becomes one entry of Player_List. The list is
// replaced on every call, not appended to.
void Mdl_TL::Fill_Catalogue() {
    Player_List = registry_.ListSubkeys(HKEY_LOCAL_MACHINE, Users_Path);
}

// Only these three paths change. The tables keep the rows read for the previous player until
// Load_Keys, Load_Mouse or another load runs again.
void Mdl_TL::Point_Player_Paths(const std::string& name) {
    Reg_Paths.Keys = Player_Path(name, Keys_Group);
    Reg_Paths.JoyStick = Player_Path(name, JoyStick_Group);
    Reg_Paths.Mouse = Player_Path(name, Mouse_Group);
}

// A table is found by its address, so only this model's own member tables match. A copy of one of
// them gives nullptr. The pointer returned points into Reg_Paths, so after Point_Player_Paths the
// same pointer for Tbl_Keys shows the new player's path.
const std::string* Mdl_TL::Key_Of(const Setting_Table& table) const {
    const std::pair<const Setting_Table*, const std::string*> keys[] = {
        {&Tbl_Sound, &Reg_Paths.Sound},
        {&Tbl_Music, &Reg_Paths.Music},
        {&Tbl_Cheats, &Reg_Paths.Cheats},
        {&Tbl_Options, &Reg_Paths.Options},
        {&Tbl_Multiplayer, &Reg_Paths.Multiplayer},
        {&Tbl_Taunts, &Reg_Paths.Taunts},
        {&Tbl_IP, &Reg_Paths.IP},
        {&Tbl_Keys, &Reg_Paths.Keys},
        {&Tbl_JoyStick, &Reg_Paths.JoyStick},
        {&Tbl_Mouse, &Reg_Paths.Mouse},
        {&Tbl_Install, &Reg_Paths.Install},
        {&Tbl_RCP, &Reg_Paths.RCP},
    };
    for (const auto& [known, key] : keys)
        if (known == &table) return key;
    return nullptr;
}

// A missing "Default User" value reads as an empty name, and the player paths are then built from
// that empty name.
void Mdl_TL::Load_Current_Player() {
    Current_Player =
        registry_.ReadStringValue(HKEY_LOCAL_MACHINE, Reg_Paths.Config, "Default User", "");
    Point_Player_Paths(Current_Player);
}

// Each row's text is overwritten. A value that is missing reads as the empty default, so stale
// text from an earlier load never survives.
void Mdl_TL::Load_Table(Setting_Table& table, const std::string& keyPath) {
    for (auto& row : table.rows)
        row.text = registry_.ReadStringValue(HKEY_LOCAL_MACHINE, keyPath, row.name, "");
}

// Every row is written, so a value that was missing comes into being. A value of another type
// that this program cannot show is left as it is rather than replaced by an empty text.
void Mdl_TL::Save_Table(const Setting_Table& table, const std::string& keyPath) {
    for (const auto& row : table.rows) {
        // Only empty text leads to the type check. Non-empty text is always written as a string,
        // even over a value of another type.
        if (row.text.empty()) {
            const auto existing = registry_.Read_Value(keyPath, row.name);
            // A missing value, or one that is already a string, is written as empty text. For
            // example, a non-string "Gamma" with an empty row is skipped and keeps its type and
            // data.
            if (existing && existing->type != REG_SZ) continue;
        }
        registry_.WriteStringValue(HKEY_LOCAL_MACHINE, keyPath, row.name, row.text);
    }
}

// Sound and music are loaded together; Save_Sound writes the same two tables back.
void Mdl_TL::Load_Sound() {
    Load_Table(Tbl_Sound, Reg_Paths.Sound);
    Load_Table(Tbl_Music, Reg_Paths.Music);
}
// Cheats travel with the options tables both here and in Save_Options.
void Mdl_TL::Load_Options() {
    Load_Table(Tbl_Cheats, Reg_Paths.Cheats);
    Load_Table(Tbl_Options, Reg_Paths.Options);
}
void Mdl_TL::Load_Multiplayer() {
    Load_Table(Tbl_Multiplayer, Reg_Paths.Multiplayer);
}
void Mdl_TL::Load_Taunts() {
    Load_Table(Tbl_Taunts, Reg_Paths.Taunts);
}
void Mdl_TL::Load_IP() {
    Load_Table(Tbl_IP, Reg_Paths.IP);
}
void Mdl_TL::Load_Keys() {
    Load_Table(Tbl_Keys, Reg_Paths.Keys);
}
void Mdl_TL::Load_Mouse() {
    Load_Table(Tbl_Mouse, Reg_Paths.Mouse);
}
void Mdl_TL::Load_Install() {
    Load_Table(Tbl_Install, Reg_Paths.Install);
}
void Mdl_TL::Load_RCP() {
    Load_Table(Tbl_RCP, Reg_Paths.RCP);
}

// Writes the sound table before the music table, each to its own key. A failure in one is not seen
// by the other, since neither call returns anything.
void Mdl_TL::Save_Sound() {
    Save_Table(Tbl_Sound, Reg_Paths.Sound);
    Save_Table(Tbl_Music, Reg_Paths.Music);
}
void Mdl_TL::Save_Options() {
    Save_Table(Tbl_Cheats, Reg_Paths.Cheats);
    Save_Table(Tbl_Options, Reg_Paths.Options);
}
void Mdl_TL::Save_Multiplayer() {
    Save_Table(Tbl_Multiplayer, Reg_Paths.Multiplayer);
}
void Mdl_TL::Save_Taunts() {
    Save_Table(Tbl_Taunts, Reg_Paths.Taunts);
}
void Mdl_TL::Save_IP() {
    Save_Table(Tbl_IP, Reg_Paths.IP);
}
void Mdl_TL::Save_Keys() {
    Save_Table(Tbl_Keys, Reg_Paths.Keys);
}
void Mdl_TL::Save_Mouse() {
    Save_Table(Tbl_Mouse, Reg_Paths.Mouse);
}
void Mdl_TL::Save_Install() {
    Save_Table(Tbl_Install, Reg_Paths.Install);
}
void Mdl_TL::Save_RCP() {
    Save_Table(Tbl_RCP, Reg_Paths.RCP);
}

// std::from_chars for double does not use the locale and accepts both fixed and scientific forms.
// For example, "1e1" gives 10. It skips no whitespace, so " 3" fails to parse and "3x" stops short
// of the end.
std::optional<int> Mdl_TL::Character_Index(const std::string& text) {
    // The whole text as a number, rounded half to even, whatever the locale; anything else
    // names no character.
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // "inf" and "nan" parse, but isfinite turns them away. The empty check turns away "" before
    // the parse result is looked at.
    if (text.empty() || error != std::errc() || stop != end || !std::isfinite(value))
        return std::nullopt;
    // nearbyint uses the current rounding mode, which by default rounds half to even. For example,
    // "2.5" gives 2 and "3.5" gives 4.
    const double rounded = std::nearbyint(value);
    // "-0.4" rounds to -0.0, which is not below 0, so it yields index 0. A value of
    // Character_Count or above yields no character.
    if (rounded < 0 || rounded >= Character_Count) return std::nullopt;
    return static_cast<int>(rounded);
}

// Text that names no character gives an empty name rather than "Nobody". "Nobody" comes back only
// for text that rounds to 0.
std::string Mdl_TL::Character_Name(const std::string& text) const {
    const auto index = Character_Index(text);
    return index ? Char_Names[static_cast<std::size_t>(*index)] : std::string();
}

}  // namespace tl
