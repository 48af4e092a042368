// Object paths in scenario lines.
//
//   A/B/C       the first object in scene order named A (active or not), then direct children by name
//   @Type/B     the first object in scene order (active or not) carrying a component of that type
//   #Tag/B      the first object active in the scene with that tag; #Tag[i] the i-th (from 0)
//   P.C.field   the object that the reference field `field` of component C on the object at P names;
//               more steps may follow (P.C.field/B, P.C.field.D.other)
// A name with blanks, dots or slashes is quoted: "Boid 7", Root/"Boid 7", #"Riot Line"[2].
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace hl {

class GameObject;
class Scene;
struct ComponentInfo;
struct FieldDesc;

// One step after the first object: a direct child by name, or through a reference field.
struct PathStep {
    std::string name;                     // the child's name, or the component type holding the field
    const ComponentInfo* info = nullptr;  // set for a step through a reference field
    const FieldDesc* field = nullptr;     // the object or component reference field
};

struct ObjectPath {
    enum class Start { Name, Type, Tag };
    Start start = Start::Name;
    std::string first;            // the name, the component type or the tag
    size_t index = 0;             // Tag: which of the objects with the tag
    std::vector<PathStep> steps;  // walked from the first object
    std::string text;             // as written, for messages
};

// Reads a path; returns "" or what is wrong. Checks that @Type names a registered component type and that
// each step through a field names a reference field of a registered type.
std::string parse_object_path(std::string_view raw, ObjectPath& out);

// Finds the object; null when there is none, with `why` saying which step found nothing (an unset
// reference names its field).
GameObject* resolve_object_path(const ObjectPath& path, const Scene& scene, std::string* why = nullptr);

}  // namespace hl
