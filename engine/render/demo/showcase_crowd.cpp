/*
 * Builds the crowd once, in on_start(): it fills rings from the inside out with copies of the
 * template until the count is reached, and leaves the walking to each copy's CircleWalker.
 */
#include "engine/render/demo/showcase_crowd.h"

#include <algorithm>
#include <cmath>

#include "engine/render/demo/circle_walker.h"
#include "engine_api/log.h"
#include "engine_api/object.h"
#include "engine_api/reflect.h"
#include "engine_api/renderer.h"
#include "engine_api/scene.h"

namespace hl {

HL_REGISTER_COMPONENT(ShowcaseCrowd) {
    b.field("person", &ShowcaseCrowd::person);
    b.field("count", &ShowcaseCrowd::count);
    b.field("innerRadius", &ShowcaseCrowd::innerRadius);
    b.field("ringSpacing", &ShowcaseCrowd::ringSpacing);
    b.field("personSpacing", &ShowcaseCrowd::personSpacing);
    b.field("speed", &ShowcaseCrowd::speed);
    b.field("colors", &ShowcaseCrowd::colors);
}

void ShowcaseCrowd::on_start() {
    GameObject* original = person.get();
    if (!original) {
        log_line("ShowcaseCrowd on " + object().path() + ": no person template");
        return;
    }
    int total = std::clamp(count, 0, 100000);
    float spacing = std::max(personSpacing, 0.1f);
    Vec3 centre = object().position();
    // Counts across rings, so the colour sequence does not restart on a new ring.
    int made = 0;
    for (int ring = 0; made < total; ++ring) {
        float r = std::max(innerRadius, 0.5f) + ring * std::max(ringSpacing, 0.1f);
        // As many as the circumference holds at this spacing: 37 on a 6 m ring at 1 m, then 47 at
        // 7.5 m. Angles divide the full ring, so a last ring cut short by the total leaves a gap.
        int on_ring = std::max(1, static_cast<int>(2 * 3.14159265f * r / spacing));
        for (int i = 0; i < on_ring && made < total; ++i, ++made) {
            GameObject* p = scene().instantiate(*original, centre, Quat::identity());
            CircleWalker* w = p->get_component<CircleWalker>();
            if (!w) w = p->add_component<CircleWalker>();
            w->center = centre;
            w->radius = r;
            w->speed = speed;
            w->angle = 360.0f * i / on_ring;
            w->clockwise = ring % 2 == 1;
            // Poses the copy at once; until here it stands at the centre.
            w->place();
            if (!colors.empty())
                if (MeshRenderer* body = p->get_component_in_children<MeshRenderer>())
                    body->color = colors[static_cast<size_t>(made) % colors.size()];
        }
    }
}

}  // namespace hl
