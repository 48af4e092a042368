// ShowcaseCrowd: fills rings round its object with copies of a person template, each given a
// CircleWalker (taken from the template or added) that walks its ring, neighbouring rings in opposite
// directions. The body colour of each copy (the first MeshRenderer in it) comes from `colors` in turn.
#pragma once

#include <vector>

#include "engine_api/component.h"
#include "engine_api/handle.h"
#include "engine_api/math.h"

namespace hl {

class ShowcaseCrowd : public Component {
public:
    ObjectRef person;            // the template copied for each person
    int count = 1000;            // people, 0..100000
    float innerRadius = 6;       // metres, the first ring
    float ringSpacing = 1.5f;    // metres between rings
    float personSpacing = 1.0f;  // metres between neighbours on a ring
    float speed = 1.4f;          // metres per second
    std::vector<Color> colors;   // body colours, used in turn; empty keeps the template's

    void on_start() override;
};

}  // namespace hl
