// What a scenario line can reach on an object: the registered component types with their fields and
// operations, the `enabled` flag of every component, and the reserved component name Transform, which
// every object answers to:
//
//   position        world position (metres)
//   local_position  position relative to the parent
//   rotation        world rotation (written and printed as Euler angles in degrees, compared as rotations)
//   forward         the object's z axis in world space, read only
//
// Writing position or rotation moves or turns the object at once; a body on it is placed there and an
// agent carries on from there (both follow the object's transform, see physics.h and navigation.h).
#pragma once

#include <string>

#include "engine_api/reflect.h"

namespace hl {

class GameObject;

constexpr const char* kTransformName = "Transform";

// The component type a scenario names: a registered type, or Transform; null for neither.
const ComponentInfo* scenario_component(const std::string& name);
bool is_transform(const ComponentInfo& info);

// The field `name` of that type: a registered field, or `enabled` for every registered type.
// A field without a setter (Transform's forward) is read only.
const FieldDesc* scenario_field(const ComponentInfo& info, const std::string& name);

// What a field of that type is read from and written to on `object`: the object itself for Transform,
// else its first component of the type; null when the object carries none.
void* member_owner(GameObject& object, const ComponentInfo& info);

}  // namespace hl
