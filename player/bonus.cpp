/*
 * Cycles a weapon pick-up between hidden, waiting and shown. Two flags carry the cycle: on_update
 * starts a wait only while both are false, the routine sets activado when the wait ends, and
 * taking the pick-up clears activado alone. contadorAct therefore stays true until
 * PlayerControl::ammunition_check clears it, which keeps the pick-up hidden while its weapon is in
 * use.
 */
#include "player/bonus.h"

#include "engine_api/audio.h"
#include "engine_api/engine.h"
#include "engine_api/object.h"
#include "engine_api/particles.h"
#include "engine_api/physics.h"
#include "engine_api/random.h"
#include "engine_api/renderer.h"
#include "engine_api/scene.h"
#include "game_flow/game_controll.h"
#include "player/player_control.h"

void Bonus::on_start() {
    // Drawn once and reused for every later wait, so one pick-up keeps the same delay for the life
    // of the component.
    tiempoRespawn = engine().random().range(kMinRespawn, kMaxRespawn);
    SetHideBonus();
}

void Bonus::on_update() {
    hl::GameObject* controller = scene().find("GameController");
    auto* game = controller ? controller->get_component<GameControll>() : nullptr;
    if (game && game->estado == GameControll::GameState::Running && !activado && !contadorAct) {
        RespawnBonus();
        // Set at once, not when the wait ends; otherwise each Running frame of the wait would
        // start another routine.
        contadorAct = true;
    }
    if (activado) object().set_local_rotation(object().local_rotation() * hl::Quat::euler({0, 1, 0}));
}

void Bonus::RespawnBonus() {
    start_routine(respawn_wait());
}

hl::Routine Bonus::respawn_wait() {
    co_await hl::wait_seconds(static_cast<float>(tiempoRespawn));
    SetVisibleBonus();
}

void Bonus::SetVisibleBonus() {
    activado = true;
    show(true);
}

void Bonus::SetHideBonus() {
    activado = false;
    show(false);
}

void Bonus::show(bool shown) {
    if (auto* box = object().get_component<hl::BoxVolume>()) box->set_enabled(shown);
    // Only direct children are visited, so a renderer deeper in the hierarchy keeps its state.
    for (size_t i = 0; i < object().child_count(); ++i)
        if (auto* renderer = object().child(i)->get_component<hl::MeshRenderer>())
            renderer->set_enabled(shown);
}

void Bonus::on_trigger_enter(hl::Volume& other) {
    hl::GameObject& taker = other.object();
    if (taker.name() != "Player" || !activado) return;
    auto* player = taker.get_component<PlayerControl>();
    if (!player) return;
    // The name is the whole hand-over: PlayerControl::EvaluarBonus looks it up in its weapon table
    // to find the template and ammunition.
    player->bonus = object().name();
    SetHideBonus();
    if (auto* sparkle = object().get_component_in_children<hl::ParticleSystem>()) sparkle->Play();
    if (hl::GameObject* sound = taker.find_child("PickupSound"))
        if (auto* source = sound->get_component<hl::AudioSource>()) source->Play();
}

HL_REGISTER_COMPONENT(Bonus) {
    b.field("activado", &Bonus::activado);
    b.field("contadorAct", &Bonus::contadorAct);
    b.op("RespawnBonus", &Bonus::RespawnBonus);
    b.op("SetVisibleBonus", &Bonus::SetVisibleBonus);
    b.op("SetHideBonus", &Bonus::SetHideBonus);
    b.op("respawn_seconds", &Bonus::respawn_seconds);
}
