/*
 * Each frame, checks whether the controller is in its Start state; if so, releasing M toggles the
 * sound, and the hint child shows for as long as no sound choice is saved.
 */
#include "sound/sound_hint.h"

#include "engine_api/engine.h"
#include "engine_api/input.h"
#include "engine_api/object.h"
#include "engine_api/prefs.h"
#include "engine_api/scene.h"
#include "game_flow/game_controll.h"
#include "game_flow/saved_data.h"
#include "sound/sound_controll.h"

void SoundHint::on_update() {
    hl::GameObject* game = scene().find("GameController");
    GameControll* controller = game ? game->get_component<GameControll>() : nullptr;
    const bool title = controller && controller->estado == GameControll::GameState::Start;
    if (title && engine().input().key_up('m'))
        if (auto* sound = game->get_component<SoundControll>()) sound->ToggleSoundEnabled();
    // Set outside Start too, so the line goes away once play begins.
    if (hl::GameObject* hint = object().find_child("Pista"))
        hint->set_active(title && !engine().prefs().has(saved::kSoundState));
}

HL_REGISTER_COMPONENT(SoundHint) {
    (void)b;
}
