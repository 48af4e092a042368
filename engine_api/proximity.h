// Proximity: the objects with a tag near a point, for steering and targeting.
//
// The answers are those of a scan over the objects with that tag in scene order: only objects active in
// the scene count (as for Scene::find_with_tag; templates never do), distances are straight-line world
// distances in metres between world positions, and of several objects at the same distance the first
// in scene order wins. The engine keeps a spatial index per tag that is asked for, brought up to date
// from the objects that moved, were retagged, made or removed since the last query, so a query costs the
// objects near the point rather than all with the tag, and it also sees moves made earlier in the frame.
#pragma once

#include <limits>
#include <string>
#include <vector>

#include "engine_api/math.h"

namespace hl {

class GameObject;
class Scene;

constexpr float kAnyRange = std::numeric_limits<float>::infinity();

// The nearest object with `tag` whose distance from `point` is at most `max_distance` metres (any
// distance by default), leaving out `except` (the asker itself, say); null when there is none, for a
// non-finite point and for a negative or NaN max_distance.
GameObject* find_nearest_with_tag(const Scene& scene, const std::string& tag, Vec3 point,
                                  float max_distance = kAnyRange, const GameObject* except = nullptr);

// The nearest object with `tag` strictly nearer than `range` metres to `point` whose name is not `name`:
// what a scan in scene order gives that keeps the first object at the least distance(point, position)
// below `range`, skipping that name. Null when there is none, for a non-finite point and for a range
// that is not above 0.
GameObject* find_nearest_with_tag_not_named(const Scene& scene, const std::string& tag, Vec3 point,
                                            float range, const std::string& name);

// Every object with `tag` at most `radius` metres from `centre`, in scene order; empty for a
// non-finite centre and for a negative or NaN radius.
std::vector<GameObject*> find_with_tag_within(const Scene& scene, const std::string& tag, Vec3 centre,
                                              float radius);

}  // namespace hl
