/*
 * Moves the object first, then uses its new world height to choose the direction of the next step.
 */
#include "flock/mover.h"

#include "engine_api/engine.h"
#include "engine_api/object.h"
#include "engine_api/reflect.h"
#include "engine_api/time.h"

void Mover::on_physics_step() {
    hl::GameObject& o = object();
    o.set_position(o.position() +
                   o.transform_direction(MovingDirection * (engine().time().smooth_delta() * speed)));
    float height = o.position().y;
    // Between the limits neither branch runs, so the current direction persists until a limit is
    // crossed.
    if (height > kTop)
        MovingDirection = hl::Vec3::down();
    else if (height < kBottom)
        MovingDirection = hl::Vec3::up();
}

HL_REGISTER_COMPONENT(Mover) {
    b.field("speed", &Mover::speed);
}

HL_REGISTER_COMPONENT(mover) {}
