// The saved data of the game: the key of every saved value and the texts the control scheme is saved
// as. Every reader and writer of saved data names its key from here. Absent keys read as 0 or "".
//
//   kHighScore1  "High Score1" int   best Race time in seconds, 1000 = no record (written at start-up when 0)
//   kHighScore2  "High Score2" int   best Mision time in seconds, 1000 = no record (written at start-up when 0)
//   kNext        "Next"        int   1: the scene was reloaded to go on to the next level
//   kNivel       "Nivel"       text  level object to activate after a reload; "" = none, the title follows
//   finish(0)    "Finish0"     int   level button 0 is offered (set at start-up, never reset)
//   finish(1)    "Finish1"     int   level button 1 is offered (a Race passed with a rank other than "F")
//   finish(2)    "Finish2"     int   level button 2 is offered (a Riot passed at the pass mark)
//   kControll    "Controll"    text  control scheme: scheme_text() of the scheme
//   kSoundState  "SoundState"  int   0 sound on, 1 off; absent until the player first chooses
#pragma once

#include <optional>
#include <string>

#include "game_flow/game_controll.h"

namespace saved {

inline constexpr const char* kHighScore1 = "High Score1";
inline constexpr const char* kHighScore2 = "High Score2";
inline constexpr const char* kNext = "Next";
inline constexpr const char* kNivel = "Nivel";
inline constexpr const char* kControll = "Controll";
inline constexpr const char* kSoundState = "SoundState";

// "Finish0" .. "Finish2": whether the menu offers level button `level`.
inline std::string finish(int level) {
    return "Finish" + std::to_string(level);
}

// The control schemes and the texts they are saved as.
struct SchemeText {
    GameControll::ControllType scheme;
    const char* text;
};
inline constexpr SchemeText kSchemeTexts[] = {
    {GameControll::ControllType::KeyBoard, "Keyboard"},
    {GameControll::ControllType::Mixto, "Mix"},
    {GameControll::ControllType::Mobile, "Mobile"},
    {GameControll::ControllType::Joysticks, "Joysticks"},
};

inline std::string scheme_text(GameControll::ControllType scheme) {
    for (const SchemeText& s : kSchemeTexts)
        if (s.scheme == scheme) return s.text;
    return "";
}

// The scheme saved as `text`; nothing for any other text.
inline std::optional<GameControll::ControllType> scheme_from_text(const std::string& text) {
    for (const SchemeText& s : kSchemeTexts)
        if (text == s.text) return s.scheme;
    return std::nullopt;
}

}  // namespace saved
