// killgrenade: on each smoke grenade. The smoke (the grenade's own particle system, with its hiss) starts
// whenever the grenade lands on the ground and stops for good 16 seconds after the grenade was created;
// the grenade never spins and stays in the level.
#pragma once

#include "engine_api/component.h"
#include "engine_api/reflect.h"

namespace hl {
class Volume;
}

class killgrenade : public hl::Component {
public:
    static constexpr float kSmokeSeconds = 16;  // from creation to the end of the smoke

    void on_start() override;
    void on_update() override;
    // A "Ground" body started touching: the smoke plays (again).
    void on_touch_start(hl::Volume& other) override;
    // A "Player" body stopped touching: the grenade's capsule is switched on.
    void on_touch_end(hl::Volume& other) override;

private:
    hl::Routine KillProjectile(float seconds);
};
