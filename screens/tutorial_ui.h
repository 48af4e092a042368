// TutorialUI: the lesson panels laid over the first level ("Escenario0"). Its object's direct children
// are the lessons, found by name: "Move" explains the controls of the current control scheme while the
// level runs, "Granada" and "Shotgun" explain a weapon while the officer carries it. Each lesson panel
// has a direct child "Message" (Text) that receives its text; any other direct child stays hidden.
//
// Every frame all panels are hidden and their texts rewritten, then the lessons still pending and wanted
// in that frame are shown again, so what is on screen always follows the flags of the current frame. A
// lesson goes away for good (until the scene is reloaded) when the player holds Return, Escape or Space
// while the level runs (no host event), or when a panel's button calls its SetActive...(true) operation
// (which tells the host first). In every other level, and with `tutorial` off, nothing shows.
#pragma once

#include <string>
#include <vector>

#include "engine_api/component.h"
#include "engine_api/handle.h"
#include "engine_api/reflect.h"
#include "game_flow/game_controll.h"
#include "player/player_control.h"

class TutorialUI : public hl::Component {
public:
    bool tutorial = true;      // the tutorial is on; off hides every lesson from the next frame
    bool iniMove = false;      // the movement lesson has been dismissed
    bool iniShotgun = false;   // the shotgun lesson has been dismissed
    bool iniGrenade = false;   // the grenade lesson has been dismissed

    // Collects the direct children as the lesson panels, writes their texts and hides them all.
    void DefinirMensajes();
    // Shows every lesson panel named `lesson`; does nothing when `check` is true.
    void actLesson(const std::string& lesson, bool check);
    // Hides every lesson panel named `lesson`.
    void DeactLesson(const std::string& lesson);
    // While a dismiss key is held: the carried weapon's pending lesson and the movement lesson go away.
    void EvaluarInput();
    // Switches the whole tutorial on or off; no host event.
    void SetActiveTutorial(bool active);
    // Tell the host ("SetActiveMove", "SetActiveGrenade", "SetActiveShotgun"), then set the lesson's
    // dismissed flag; the panels' buttons call them with true.
    void SetActiveMove(bool active);
    void SetActiveGrenade(bool active);
    void SetActiveShotgun(bool active);

    void on_start() override;
    void on_update() override;

    // ---- read-outs of private state, for tests and tools ----
    const std::vector<hl::ObjectRef>& lesson_panels() const { return lessons; }

    // The movement lesson's text for a control scheme.
    static const char* move_text(GameControll::ControllType scheme);
    static constexpr const char* kGrenadeText = "使用烟雾弹吓跑抗议者!";
    static constexpr const char* kShotgunText = "发射塑料子弹，平息抗议者。";

private:
    bool dismiss_key_held() const;
    const std::string& carried_bonus() const;
    static void write_message(hl::GameObject& panel, const std::string& text);

    std::vector<hl::ObjectRef> lessons;  // the direct children, in child order
    hl::Ref<GameControll> game;          // the first game flow controller, found at start
    std::string tagScene = "Escenario0";  // the level the tutorial runs in
    std::string tagShotgun = "Shotgun";   // shotgun lesson and bonus
    std::string tagGrenade = "Granada";   // grenade lesson and bonus
    std::string tagMove = "Move";         // movement lesson
    hl::Ref<PlayerControl> _player;       // the first player controller, found again every frame
};
