/*
 * Moves the object by advancing an angle and recomputing the whole pose from it in place(), so
 * rounding errors do not drift it off the circle.
 */
#include "engine/render/demo/circle_walker.h"

#include <cmath>

#include "engine_api/engine.h"
#include "engine_api/object.h"
#include "engine_api/reflect.h"
#include "engine_api/time.h"

namespace hl {

HL_REGISTER_COMPONENT(CircleWalker) {
    b.field("center", &CircleWalker::center);
    b.field("radius", &CircleWalker::radius);
    b.field("speed", &CircleWalker::speed);
    b.field("angle", &CircleWalker::angle);
    b.field("clockwise", &CircleWalker::clockwise);
}

void CircleWalker::on_start() {
    place();
}

void CircleWalker::on_update() {
    float r = std::max(radius, 0.01f);
    // Arc length over radius is radians: 1.4 m/s on a 5 m radius is 0.28 rad/s, about 16 degrees
    // per second. The floor on r avoids dividing by zero.
    float step = speed / r * kRadToDeg * engine().time().delta();
    angle = std::fmod(angle + (clockwise ? -step : step), 360.0f);
    place();
}

void CircleWalker::place() {
    float a = angle * kDegToRad;
    Vec3 offset{std::cos(a) * radius, 0, std::sin(a) * radius};
    // Walking anticlockwise from above (x towards z) the heading is the circle's tangent (-sin, 0, cos).
    Vec3 heading = Vec3{-std::sin(a), 0, std::cos(a)} * (clockwise ? -1.0f : 1.0f);
    object().set_position_and_rotation(center + offset, Quat::look_rotation(heading));
}

}  // namespace hl
