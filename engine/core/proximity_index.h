// ProximityIndex: a scene's spatial index of the objects of each tag that proximity queries asked for.
//
// Each tag has a uniform grid across x and z holding every object with that tag (active or not; the
// queries skip inactive ones), with the world position it had when last filed. The grid is exact when a
// query runs:
//   - when the tag's members changed (made, removed, retagged, scene order changed) it is built again;
//   - when any transform changed since the last query (the transform epoch moved on), each member whose
//     transform version moved is filed again at its new position.
// An entry's place in the grid's list is its rank in scene order, which breaks ties.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine_api/math.h"

namespace hl {

class GameObject;
class Scene;

class ProximityIndex {
public:
    GameObject* nearest(const Scene& scene, const std::string& tag, Vec3 point, float max_distance,
                        const GameObject* except);
    // Strictly nearer than `range`, of another name than `name`; distances as a scan in scene order
    // works them out, the first of equals winning.
    GameObject* nearest_not_named(const Scene& scene, const std::string& tag, Vec3 point, float range,
                                  const std::string& name);
    void within(const Scene& scene, const std::string& tag, Vec3 centre, float radius,
                std::vector<GameObject*>& out);

private:
    struct Entry {
        GameObject* object;
        uint64_t version;  // the object's transform version when filed
        Vec3 position;
        uint64_t cell;     // kNowhere for a position that is not finite (no query ever finds it)
        uint32_t in_cell;  // place in its cell's list
    };
    struct Grid {
        uint64_t members = ~0ull;            // the tag's member version it was built for
        uint64_t epoch = ~0ull;              // the transform epoch it is exact for
        float cell = 1;                      // metres
        int lo[2] = {0, 0}, hi[2] = {0, 0};  // cells that ever held an entry lie within these
        std::vector<Entry> entries;          // in scene order
        std::unordered_map<uint64_t, std::vector<uint32_t>> cells;
    };
    // No cell has this key: cells are clamped to +-kCellLimit on each axis, far inside the 32-bit range
    // (~0, which the cell (-1, -1) next to the origin has, would leave such entries filed twice).
    static constexpr uint64_t kNowhere = 0x8000000080000000ull;

    Grid* refresh(const Scene& scene, const std::string& tag);
    template <class ReachEnds, class Consider, class Reset>
    static void walk_rings(const Grid& g, Vec3 point, ReachEnds reach_ends, Consider consider, Reset reset);
    static void build(Grid& g, const std::vector<GameObject*>& members);
    static void file(Grid& g, uint32_t entry);
    static void unfile(Grid& g, uint32_t entry);
    static int cell_of(const Grid& g, float v);
    static uint64_t key(int cx, int cz);

    std::unordered_map<std::string, Grid> grids_;
};

}  // namespace hl
