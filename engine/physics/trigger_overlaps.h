// TriggerOverlaps: finds the pairs of volumes that overlap where at least one is a trigger, without
// Bullet's broadphase. Triggers never collide, so they stay out of the Bullet world: each step the
// physics world lists every placed volume with its shape and world pose, and this pass tests the shapes of
// its candidate pairs (spheres against spheres, capsules and boxes by hand, any other pair through
// Bullet's pairwise contact test).
//
// The candidates are the pairs whose bounds, grown by a margin, overlap; a uniform grid across x and z
// finds them. They hold for as long as the same volumes are listed and each stays inside its grown bounds,
// so that most steps only test the shapes of the candidates: people walk a few centimetres a step.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace hl {

struct VolumeState;
class Workers;

// A key and the place of what it sorts in a list.
struct SortKey {
    uint64_t key;
    uint32_t index;
};
// Sorts by key, equal keys in their first order (a radix sort).
void sort_by_key(std::vector<SortKey>& keys, std::vector<SortKey>& scratch);
// Sorts keys made of two places of `bits` bits each (at most 16), the upper one first; `counts` is scratch.
void sort_places(std::vector<uint32_t>& keys, std::vector<uint32_t>& scratch, std::vector<uint32_t>& counts,
                 int bits);

class TriggerOverlaps {
public:
    struct Item {
        VolumeState* volume = nullptr;
        const btCollisionShape* shape = nullptr;
        btCollisionObject* object = nullptr;  // holds shape and pose for Bullet's test; null: use a scratch
        btTransform pose;                     // the shape's world pose
        btVector3 lo, hi;                     // world bounds, grown by the trigger slack
        const void* body = nullptr;           // the body it belongs to; null when static
        uint32_t id = 0;                      // orders the pairs found
        bool trigger = false;
        // The shape's own numbers, for the tests done by hand: a sphere's radius in x; a capsule's radius
        // and half height (of the cylinder) in x and y, its axis in `axis`; a box's half extents.
        int kind = 0;
        int axis = 1;
        btVector3 size{0, 0, 0};
    };

    explicit TriggerOverlaps(btCollisionWorld& world) : world_(world) {}

    // The workers that share out the tests of the candidates and their search; null (the default): all
    // on the calling thread. The pairs found are the same, in the same order, whatever the workers.
    void set_workers(Workers* workers) { workers_ = workers; }
    // A pass over about `items` items is being listed: workers that will share its search are woken.
    void heads_up(size_t items);

    // Clears the list for a new step.
    void begin();
    // Adds a volume; `object` may be null (the pass then places a scratch object when it needs one).
    // `id` tells volumes apart from one step to the next (a volume listed again under a new id counts as
    // a new one) and orders the pairs.
    void add(VolumeState* volume, const btCollisionShape* shape, btCollisionObject* object,
             const btTransform& pose, const void* body, bool trigger, uint32_t id);
    // Every overlapping pair with at least one trigger, at least one side on a body and not both of one
    // body, each once, as the items' places in the order they were added (lower id first), in order of
    // the ids. `slack` metres of gap still count as overlap.
    void find(float slack, std::vector<std::pair<uint32_t, uint32_t>>& out);

    // The shapes' own test, exposed for the tests of this pass.
    bool touching(const Item& a, const Item& b, float slack);
    // How many times the candidates were found anew.
    uint64_t candidate_searches() const { return searches_; }

private:
    // Entries a part of the candidate search takes at the least.
    static constexpr size_t kSmallestSweep = 512;
    // An item's bounds and grid cells, kept apart from the items for a compact scan.
    struct Box {
        float lo[3], hi[3];
        int cell_lo[2], cell_hi[2];  // cells across x and z (small items only)
        bool trigger, big;
    };
    struct Entry {
        uint32_t item;
        Box box;  // a copy, so that a cell is read in one sweep
    };
    // A sphere or capsule reduced to what its test reads, kept together for the candidates' sweep.
    struct alignas(32) Round {
        float centre[3];
        float radius;     // grown by the slack
        float half[3];    // a capsule's axis from its centre to one end; zero for a sphere
        float inv_half2;  // 1 / |half|^2; zero for a sphere
    };
    // A listed volume as the candidates know it: what the search reads of an item, kept apart for a
    // compact scan, and what tells whether the candidates still hold for it.
    struct Known {
        const VolumeState* volume;
        const void* body;
        uint32_t id;
        bool trigger;
        bool round;  // a sphere or a capsule
        bool sphere;
    };
    static bool pairs(const Known& a, const Known& b);
    bool candidates_hold() const;
    void find_candidates(float margin);
    size_t test_rounds(size_t begin, size_t end, float slack, std::pair<uint32_t, uint32_t>* out_found) const;
    void sweep_cells(size_t first_cell, size_t last_cell, int nz,
                     std::vector<std::pair<uint32_t, uint32_t>>& out) const;
    // Into how many parts side by side a phase of `count` items is split, none under `smallest`.
    size_t parts_for(size_t count, size_t smallest) const;
    // Calls part(p) for every p below `parts` (from parts_for), side by side on the workers.
    void run_parts(size_t parts, const std::function<void(size_t)>& part);

    btCollisionWorld& world_;
    Workers* workers_ = nullptr;
    std::vector<Item> items_;
    std::vector<Box> boxes_;            // by item
    std::vector<uint32_t> big_;         // items spanning too many cells: tested against every trigger
    std::vector<Entry> entries_;        // one per small item and cell it covers, cell by cell
    std::vector<uint32_t> cell_start_;  // where each cell's entries start; one more at the end
    std::vector<uint32_t> fill_;
    std::vector<float> columns_[6];  // by entry: lower and upper bound in x, y and z
    std::vector<int> corners_[2];    // by entry: lower cell across x and z
    // The candidates: item pairs (lower id first) in order of ids, apart for pairs of spheres and
    // capsules (with at least one sphere), whose test runs from compact copies without branches; and what
    // they were found for.
    std::vector<std::pair<uint32_t, uint32_t>> round_candidates_, other_candidates_, unsorted_;
    std::vector<std::pair<uint32_t, uint32_t>> round_found_, other_found_;
    std::vector<size_t> part_found_;  // by part of the round candidates: how many of them touch
    std::vector<std::vector<std::pair<uint32_t, uint32_t>>> part_pairs_;  // by part of the cells: pairs
    std::vector<uint64_t> sweep_weight_;  // by cell: the tests of the cells before it, about
    std::vector<Known> known_;            // by item, as the candidates were found
    std::vector<Box> grown_;              // each item's bounds grown by the margin, by item
    std::vector<Round> rounds_;           // by item
    std::vector<SortKey> keys_, key_scratch_;
    std::vector<uint32_t> rank_keys_, rank_scratch_, counts_;
    std::vector<uint32_t> by_id_, rank_;  // item places in order of ids; by item, its place in that order
    uint64_t searches_ = 0;
    btCollisionObject scratch_a_, scratch_b_;
};

}  // namespace hl
