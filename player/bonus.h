// Bonus: a weapon pick-up, on an object named after the weapon it gives ("Granada", "Shotgun").
//
// Hidden at start; from the first Running frame it waits `tiempoRespawn` seconds of game time, then shows
// and spins one degree a frame until a body named "Player" walks into its trigger box. It hands that
// player its weapon (PlayerControl::bonus = its own name) and hides until the player's ammunition check
// clears `contadorAct`, which starts the same wait again. The pick-up object stays active throughout, so
// that the player controller can find it by name.
//
// Content: a box trigger volume on the pick-up object, the visible parts as direct children with mesh
// renderers, optionally a particle system (a sparkle when taken) on the pick-up or a child, and a
// "PickupSound" child of the player whose audio source plays when it takes one.
#pragma once

#include "engine_api/component.h"
#include "engine_api/reflect.h"

namespace hl {
class Volume;
}

class Bonus : public hl::Component {
public:
    static constexpr int kMinRespawn = 5;   // seconds, included
    static constexpr int kMaxRespawn = 15;  // seconds, excluded

    bool activado = false;     // shown, can be taken
    bool contadorAct = false;  // a wait has started or the weapon is still in use

    // Waits tiempoRespawn seconds of game time (standing still while paused), then shows the pick-up.
    void RespawnBonus();
    void SetVisibleBonus();
    void SetHideBonus();
    int respawn_seconds() const { return tiempoRespawn; }

    void on_start() override;
    void on_update() override;
    void on_trigger_enter(hl::Volume& other) override;

private:
    hl::Routine respawn_wait();
    void show(bool shown);

    int tiempoRespawn = 0;  // seconds before showing, drawn once at start from kMinRespawn..kMaxRespawn - 1
};
