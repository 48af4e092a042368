// Object paths in scenario lines.
//
//   A/B/C       the first object in scene order named A (active or not), then direct children by name
//   @Type/B     the first object in scene order (active or not) carrying a component of that type
//   #Tag/B      the first object active in the scene with that tag; #Tag[i] the i-th (from 0)
// A name with blanks, dots or slashes is quoted: "Boid 7", Root/"Boid 7", #"Riot Line"[2].
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace hl {

class GameObject;
class Scene;

struct ObjectPath {
    enum class Start { Name, Type, Tag };
    Start start = Start::Name;
    std::string first;                  // the name, the component type or the tag
    size_t index = 0;                   // Tag: which of the objects with the tag
    std::vector<std::string> children;  // names walked down from the first object
    std::string text;                   // as written, for messages
};

// Reads a path; returns "" or what is wrong. Checks that @Type names a registered component type.
std::string parse_object_path(std::string_view raw, ObjectPath& out);

// Finds the object; null when there is none, with `why` saying which step found nothing.
GameObject* resolve_object_path(const ObjectPath& path, const Scene& scene, std::string* why = nullptr);

}  // namespace hl
