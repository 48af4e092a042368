// Finding an object by a '/'-separated path, as tests name them: the first object in scene order named
// by the first part (active or not), then direct children by name (active or not). Null when a part
// finds nothing.
#pragma once

#include <string>

#include "engine_api/object.h"
#include "engine_api/scene.h"

namespace hl::test {

inline GameObject* object_at(const Scene& scene, const std::string& path) {
    GameObject* o = nullptr;
    size_t begin = 0;
    for (;;) {
        const size_t end = path.find('/', begin);
        const std::string part =
            path.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        o = o ? o->find_child(part) : scene.find_any(part);
        if (!o || end == std::string::npos) return o;
        begin = end + 1;
    }
}

}  // namespace hl::test
