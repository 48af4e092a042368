// CircleWalker: walks its object round a circle on the ground at a steady speed, facing where it goes.
// The showcase scene's crowd is made of these.
#pragma once

#include "engine_api/component.h"
#include "engine_api/math.h"

namespace hl {

class CircleWalker : public Component {
public:
    Vec3 center;             // world position of the circle's middle (its y is the walking height)
    float radius = 5;        // metres, > 0
    float speed = 1.4f;      // metres per second along the circle
    float angle = 0;         // degrees round the circle from +x towards +z, where it stands now
    bool clockwise = false;  // seen from above

    void on_start() override;
    void on_update() override;
    // Puts the object at `angle` on the circle, facing along it.
    void place();
};

}  // namespace hl
