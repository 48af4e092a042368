// Mover: bobs its object up and down between the heights 0.5 and 3, along the object's own axes, at
// `speed` metres per second of the smoothed frame time, once per physics step.
// mover: a marker component with no behaviour.
#pragma once

#include "engine_api/component.h"
#include "engine_api/math.h"

class Mover : public hl::Component {
public:
    static constexpr float kTop = 3, kBottom = 0.5f;  // world heights where it turns

    float speed = 0;  // metres per second

    void on_physics_step() override;

private:
    hl::Vec3 MovingDirection = hl::Vec3::up();
};

class mover : public hl::Component {};
