// The soak's checks of a scene, shared with its tests. The soak itself is run_soak in front_ends.h.
#pragma once

#include <string>

#include "engine_api/scene.h"

namespace holdline_app {

// "" when every object's position, rotation and scale, every body's velocity and angular velocity and
// every navigation agent's velocity and destination in the scene are finite; else how many are not and
// the first of them (object path, what, value).
std::string non_finite_report(const hl::Scene& scene);

}  // namespace holdline_app
