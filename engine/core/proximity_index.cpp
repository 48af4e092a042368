/*
 * Answers "which tagged objects are near this point" from one grid per tag, laid out over x and z.
 * Each query first calls refresh, which builds the tag's grid or refiles the members that moved,
 * and then reads only the cells that could matter, or all the members when that is less work.
 * Entries refer to each other by index into Grid::entries, and that index doubles as the rank in
 * scene order, so results match a plain scan whatever order the cells are read in. Distances
 * include height, although the cells ignore it.
 */
#include "engine/core/proximity_index.h"

#include <algorithm>
#include <cmath>

#include "engine/core/access.h"
#include "engine_api/object.h"
#include "engine_api/proximity.h"
#include "engine_api/scene.h"

namespace hl {

namespace {

constexpr int kCellLimit = 1 << 28;  // cells beyond this (thousands of kilometres) share the edge cell

// Whether an entry at distance^2 `d2` and rank `rank` beats the best so far, as a scan in scene order
// that keeps the first of equals would decide.
bool better(float d2, uint32_t rank, float best_d2, uint32_t best_rank) {
    return d2 < best_d2 || (d2 == best_d2 && rank < best_rank);
}

}  // namespace

// Puts cx in the high half and cz in the low half. The casts through uint32_t stop a negative cz
// from spreading its sign bits over cx: (1, -1) gives 0x00000001FFFFFFFF.
uint64_t ProximityIndex::key(int cx, int cz) {
    return (uint64_t(uint32_t(cx)) << 32) | uint32_t(cz);
}

// Floor, not truncation, keeps the cells around zero the same size: with 2 m cells, -0.5 falls in
// cell -1 and 0.5 in cell 0. Clamping before the cast keeps huge or infinite values within int; v
// must not be NaN.
int ProximityIndex::cell_of(const Grid& g, float v) {
    float c = std::floor(v / g.cell);
    return static_cast<int>(std::clamp(c, float(-kCellLimit), float(kCellLimit)));
}

// Files an entry by its current position. It must not be in a cell already, so a moved entry goes
// through unfile first.
void ProximityIndex::file(Grid& g, uint32_t i) {
    Entry& e = g.entries[i];
    if (!is_finite(e.position)) {
        e.cell = kNowhere;
        return;
    }
    int cx = cell_of(g, e.position.x), cz = cell_of(g, e.position.z);
    // True only for the first entry filed after a build, as unfile leaves emptied lists in the
    // map. From then on the bounds only widen until the next build.
    if (g.cells.empty()) {
        g.lo[0] = g.hi[0] = cx;
        g.lo[1] = g.hi[1] = cz;
    }
    g.lo[0] = std::min(g.lo[0], cx), g.hi[0] = std::max(g.hi[0], cx);
    g.lo[1] = std::min(g.lo[1], cz), g.hi[1] = std::max(g.hi[1], cz);
    e.cell = key(cx, cz);
    auto& list = g.cells[e.cell];
    e.in_cell = static_cast<uint32_t>(list.size());
    list.push_back(i);
}

// Removes in constant time by moving the last index into the gap: taking 4 out of {4, 7, 9} leaves
// {9, 7}, and entry 9 now has in_cell 0. Cell lists are therefore not in scene order.
void ProximityIndex::unfile(Grid& g, uint32_t i) {
    Entry& e = g.entries[i];
    if (e.cell == kNowhere) return;
    auto& list = g.cells[e.cell];
    uint32_t last = list.back();
    list[e.in_cell] = last;
    g.entries[last].in_cell = e.in_cell;
    list.pop_back();
    e.cell = kNowhere;
}

void ProximityIndex::build(Grid& g, const std::vector<GameObject*>& members) {
    g.entries.clear();
    g.cells.clear();
    float lo[2] = {0, 0}, hi[2] = {0, 0};
    bool any = false;
    for (GameObject* o : members) {
        Vec3 p = o->position();
        // Pushed in member order even when the position is not finite, so that the index stays
        // equal to the rank.
        g.entries.push_back({o, o->transform_version(), p, kNowhere, 0});
        if (!is_finite(p)) continue;
        if (!any) lo[0] = hi[0] = p.x, lo[1] = hi[1] = p.z;
        lo[0] = std::min(lo[0], p.x), hi[0] = std::max(hi[0], p.x);
        lo[1] = std::min(lo[1], p.z), hi[1] = std::max(hi[1], p.z);
        any = true;
    }
    // About two members to a cell where they spread evenly; never under half a metre.
    double area = double(hi[0] - lo[0]) * double(hi[1] - lo[1]);
    double per = members.empty() ? 0 : area / double(members.size());
    // For 200 members over 100 m by 100 m, per is 50 and the cell is 10 m wide, giving 100 cells
    // of two. The size must be set before the filing below, which divides by it.
    g.cell = static_cast<float>(std::max(0.5, std::sqrt(2 * per)));
    for (uint32_t i = 0; i < g.entries.size(); ++i) file(g, i);
}

// Returns null when the scene has no member list for the tag. The pointer stays good when other
// tags are added, since unordered_map does not move its elements.
ProximityIndex::Grid* ProximityIndex::refresh(const Scene& scene, const std::string& tag) {
    const std::vector<GameObject*>* members = CoreAccess::tagged(scene, tag);
    if (!members) return nullptr;
    Grid& g = grids_[tag];
    const uint64_t version = CoreAccess::tag_version(scene, tag);
    const uint64_t epoch = detail::transform_epoch();
    // A new Grid starts at ~0, so its first use builds it. A build reads current positions, which
    // makes the check for moved entries unnecessary.
    if (g.members != version) {
        build(g, *members);
        g.members = version;
    } else if (g.epoch != epoch) {
        for (uint32_t i = 0; i < g.entries.size(); ++i) {
            Entry& e = g.entries[i];
            uint64_t v = e.object->transform_version();
            if (v == e.version) continue;
            e.version = v;
            Vec3 p = e.object->position();
            if (p == e.position) continue;
            const uint64_t before = e.cell;
            e.position = p;
            uint64_t now = is_finite(p) ? key(cell_of(g, p.x), cell_of(g, p.z)) : kNowhere;
            // Moves within one cell need only the new position stored above. Otherwise unfile
            // relies on e.cell still naming the old cell, and file on e.position already being
            // new.
            if (now == before) continue;
            unfile(g, i);
            file(g, i);
        }
    }
    g.epoch = epoch;
    return &g;
}

// Rings of cells around the point's cell, until no cell further out can hold anything nearer than
// `reach_ends(reach)` allows (reach: the least distance across x or z of anything in the ring); a search
// that would read more cells than there are members reads the members instead. `consider(i)` sees each
// entry of the cells read; `reset()` comes before a read of every member.
template <class ReachEnds, class Consider, class Reset>
void ProximityIndex::walk_rings(const Grid& g, Vec3 point, ReachEnds reach_ends, Consider consider,
                                Reset reset) {
    const int cx = cell_of(g, point.x), cz = cell_of(g, point.z);
    size_t visited = 0;
    // The furthest ring that can touch the bounds: with cx 5 and x bounds 0 to 8, five rings are
    // needed to reach cell 0.
    const int rings = std::max({cx - g.lo[0], g.hi[0] - cx, cz - g.lo[1], g.hi[1] - cz, 0});
    for (int r = 0; r <= rings; ++r) {
        // Anything in ring r lies at least (r - 1) cells from the point across x or z.
        if (r > 0 && reach_ends(float(r - 1) * g.cell)) break;
        visited += r == 0 ? 1 : 8 * size_t(r);
        // Ring r has 8r cells, so the running total goes 1, 9, 25, 49. With 10 entries the limit
        // is 26: rings 0 to 2 are read, and ring 3 switches to reading every entry. Inner entries
        // are then seen again, hence the reset.
        if (visited > g.entries.size() + 16) {
            reset();
            for (uint32_t i = 0; i < g.entries.size(); ++i) consider(i);
            break;
        }
        for (int x = cx - r; x <= cx + r; ++x) {
            const bool edge = x == cx - r || x == cx + r;
            // The two outer columns are read in full, the inner ones only at their two ends. For r
            // = 2 that is 2 * 5 + 3 * 2 = 16 cells. The max keeps the step from being zero.
            for (int z = cz - r; z <= cz + r; z += edge ? 1 : 2 * std::max(r, 1)) {
                auto it = g.cells.find(key(x, z));
                if (it != g.cells.end())
                    for (uint32_t i : it->second) consider(i);
                if (r == 0) break;
            }
        }
    }
}

GameObject* ProximityIndex::nearest(const Scene& scene, const std::string& tag, Vec3 point,
                                    float max_distance, const GameObject* except) {
    // Written as a negated comparison so that NaN is refused along with negative distances.
    if (!is_finite(point) || !(max_distance >= 0)) return nullptr;
    Grid* g = refresh(scene, tag);
    if (!g || g->entries.empty()) return nullptr;
    const float limit = std::isinf(max_distance) ? max_distance : max_distance * max_distance;
    float best_d2 = limit;
    uint32_t best = ~0u;
    walk_rings(
        *g, point, [&](float reach) { return reach * reach > best_d2; },
        [&](uint32_t i) {
            const Entry& e = g->entries[i];
            if (e.object == except || !e.object->active_in_scene()) return;
            float d2 = (e.position - point).length_squared();
            // The limit itself counts as within reach. If entries 3 and 8 are both at squared
            // distance 9, entry 3 wins whichever is read first.
            if (d2 <= limit && (best == ~0u || better(d2, i, best_d2, best))) best_d2 = d2, best = i;
        },
        [&] {
            best = ~0u;
            best_d2 = limit;
        });
    return best == ~0u ? nullptr : g->entries[best].object;
}

GameObject* ProximityIndex::nearest_not_named(const Scene& scene, const std::string& tag, Vec3 point,
                                              float range, const std::string& name) {
    if (!is_finite(point) || !(range > 0)) return nullptr;
    Grid* g = refresh(scene, tag);
    if (!g || g->entries.empty()) return nullptr;
    // The distances a scan works out, compared as it compares them: strictly nearer wins.
    float best_d = range;
    uint32_t best = ~0u;
    walk_rings(
        *g, point, [&](float reach) { return reach > best_d; },
        [&](uint32_t i) {
            const Entry& e = g->entries[i];
            if (!e.object->active_in_scene()) return;
            float d = distance(point, e.position);
            // Until something is found best_d is the range itself, and the best != ~0u test keeps
            // an object exactly at that range from being accepted as a tie.
            if (d < best_d || (d == best_d && best != ~0u && i < best)) {
                // Names are compared last, only for an entry that would otherwise win; a match
                // leaves the best so far untouched.
                if (e.object->name() == name) return;
                best_d = d, best = i;
            }
        },
        [&] {
            best = ~0u;
            best_d = range;
        });
    return best == ~0u ? nullptr : g->entries[best].object;
}

// Fills out with the active members up to and including radius, in scene order. Earlier contents
// are dropped even when the query is refused.
void ProximityIndex::within(const Scene& scene, const std::string& tag, Vec3 centre, float radius,
                            std::vector<GameObject*>& out) {
    out.clear();
    if (!is_finite(centre) || !(radius >= 0)) return;
    Grid* g = refresh(scene, tag);
    if (!g || g->entries.empty()) return;
    const float r2 = std::isinf(radius) ? radius : radius * radius;
    std::vector<uint32_t> found;
    auto consider = [&](uint32_t i) {
        const Entry& e = g->entries[i];
        if (e.object->active_in_scene() && (e.position - centre).length_squared() <= r2) found.push_back(i);
    };
    // Clipping to the grid's bounds keeps the rectangle small even for an infinite radius; one
    // wholly outside them ends up with x1 < x0 or z1 < z0 and counts no cells.
    const int x0 = std::max(cell_of(*g, centre.x - radius), g->lo[0]);
    const int x1 = std::min(cell_of(*g, centre.x + radius), g->hi[0]);
    const int z0 = std::max(cell_of(*g, centre.z - radius), g->lo[1]);
    const int z1 = std::min(cell_of(*g, centre.z + radius), g->hi[1]);
    const double cells = x1 < x0 || z1 < z0 ? 0 : (double(x1 - x0) + 1) * (double(z1 - z0) + 1);
    // A rectangle of 4 by 5 cells over 12 entries means 20 lookups, so the entries are read
    // directly. That path already runs in scene order and needs no sort. The count is a double
    // because the product could overflow an int.
    if (cells > double(g->entries.size())) {
        for (uint32_t i = 0; i < g->entries.size(); ++i) consider(i);
    } else {
        for (int x = x0; x <= x1; ++x)
            for (int z = z0; z <= z1; ++z) {
                auto it = g->cells.find(key(x, z));
                if (it != g->cells.end())
                    for (uint32_t i : it->second) consider(i);
            }
        // Cells are visited by position and their lists are unordered, so sorting the indices
        // restores scene order.
        std::sort(found.begin(), found.end());
    }
    out.reserve(found.size());
    for (uint32_t i : found) out.push_back(g->entries[i].object);
}

// Searches the scene's own index; passing null for except leaves nobody out.
GameObject* find_nearest_with_tag(const Scene& scene, const std::string& tag, Vec3 point, float max_distance,
                                  const GameObject* except) {
    return CoreAccess::proximity(scene).nearest(scene, tag, point, max_distance, except);
}

GameObject* find_nearest_with_tag_not_named(const Scene& scene, const std::string& tag, Vec3 point,
                                            float range, const std::string& name) {
    return CoreAccess::proximity(scene).nearest_not_named(scene, tag, point, range, name);
}

std::vector<GameObject*> find_with_tag_within(const Scene& scene, const std::string& tag, Vec3 centre,
                                              float radius) {
    std::vector<GameObject*> out;
    CoreAccess::proximity(scene).within(scene, tag, centre, radius, out);
    return out;
}

}  // namespace hl
