#include "engine/physics/trigger_overlaps.h"

#include <algorithm>
#include <bit>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "engine/core/workers.h"

namespace hl {

namespace {

constexpr int kMaxCells = 100;           // an item spanning more cells is tested against every trigger
constexpr float kMinCell = 1.0f;         // metres
constexpr float kMaxCell = 32.0f;        // metres: the first choice of cell size is at most this
constexpr int64_t kGridCells = 1 << 18;  // the grid covers the small items' bounds in at most this many
// Metres the bounds grow by for the candidates: in a crowd walking at 3.5 m/s (7 cm a step) they hold for
// eight steps or more, while somewhat under half of the candidates do not touch.
constexpr float kMargin = 0.6f;

// The cell of coordinate `v` on a grid starting at `origin`, clamped to 0..last.
int cell_of(float v, float origin, float inv_cell, int last) {
    float c = std::floor((v - origin) * inv_cell);
    if (!(c > 0)) return 0;  // also NaN
    if (c > static_cast<float>(last)) return last;
    return static_cast<int>(c);
}

template <class B>
bool boxes_overlap(const B& a, const B& b) {
    return (a.lo[0] <= b.hi[0]) & (b.lo[0] <= a.hi[0]) & (a.lo[2] <= b.hi[2]) & (b.lo[2] <= a.hi[2]) &
           (a.lo[1] <= b.hi[1]) & (b.lo[1] <= a.hi[1]);
}

// Squared distance from `p` to the segment a..b.
btScalar segment_distance2(const btVector3& p, const btVector3& a, const btVector3& b) {
    btVector3 ab = b - a;
    btScalar len2 = ab.length2();
    btScalar t = len2 > 0 ? std::clamp((p - a).dot(ab) / len2, btScalar(0), btScalar(1)) : btScalar(0);
    return (a + ab * t - p).length2();
}

// `v` clamped to -1..1 without a branch (the outcomes are too mixed for the branch predictor).
float clamp_unit(float v) {
#if defined(__SSE__)
    return _mm_cvtss_f32(_mm_min_ss(_mm_max_ss(_mm_set_ss(v), _mm_set_ss(-1.0f)), _mm_set_ss(1.0f)));
#else
    return std::clamp(v, -1.0f, 1.0f);
#endif
}

// Two spheres, or a sphere and a capsule, as compact copies: the distance from the one's centre to the
// other's axis (a sphere's is a point) against the radii. Both radii are grown by the slack, so one slack
// is taken off again. Written without branches.
template <class R>
bool round_touching(const R& a, const R& b, float slack) {
    float d[3], half[3];
    for (int k = 0; k < 3; ++k) d[k] = a.centre[k] - b.centre[k], half[k] = a.half[k] + b.half[k];
    const float along = d[0] * half[0] + d[1] * half[1] + d[2] * half[2];
    const float t = clamp_unit(along * (a.inv_half2 + b.inv_half2));
    for (int k = 0; k < 3; ++k) d[k] -= half[k] * t;
    const float reach = a.radius + b.radius - slack;
    return d[0] * d[0] + d[1] * d[1] + d[2] * d[2] <= reach * reach;
}

struct AnyContact : btCollisionWorld::ContactResultCallback {
    float slack = 0;
    bool hit = false;
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper*, int, int,
                             const btCollisionObjectWrapper*, int, int) override {
        if (cp.getDistance() <= slack) hit = true;
        return 0;
    }
};

}  // namespace

void TriggerOverlaps::begin() {
    items_.clear();
}

void TriggerOverlaps::add(VolumeState* volume, const btCollisionShape* shape, btCollisionObject* object,
                          const btTransform& pose, const void* body, bool trigger, uint32_t id) {
    Item it;
    it.id = id;
    it.volume = volume;
    it.shape = shape;
    it.object = object;
    it.pose = pose;
    it.body = body;
    it.trigger = trigger;
    it.kind = shape->getShapeType();
    switch (it.kind) {
        case SPHERE_SHAPE_PROXYTYPE:
            it.size.setX(static_cast<const btSphereShape*>(shape)->getRadius());
            break;
        case CAPSULE_SHAPE_PROXYTYPE: {
            auto* cap = static_cast<const btCapsuleShape*>(shape);
            it.size = btVector3(cap->getRadius(), cap->getHalfHeight(), 0);
            it.axis = cap->getUpAxis();
            break;
        }
        case BOX_SHAPE_PROXYTYPE:
            it.size = static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin();
            break;
        default:
            break;
    }
    shape->getAabb(pose, it.lo, it.hi);
    items_.push_back(it);
}

bool TriggerOverlaps::pairs(const Known& a, const Known& b) {
    if (a.volume == b.volume) return false;
    if (!a.body && !b.body) return false;
    return !(a.body && a.body == b.body);
}

bool TriggerOverlaps::touching(const Item& a_in, const Item& b_in, float slack) {
    const Item* a = &a_in;
    const Item* b = &b_in;
    if (a->kind != SPHERE_SHAPE_PROXYTYPE && b->kind == SPHERE_SHAPE_PROXYTYPE) std::swap(a, b);
    if (a->kind == SPHERE_SHAPE_PROXYTYPE) {
        const btVector3 c = a->pose.getOrigin();
        const btScalar r = a->size.x() + slack;
        switch (b->kind) {
            case SPHERE_SHAPE_PROXYTYPE: {
                btScalar reach = r + b->size.x();
                return (b->pose.getOrigin() - c).length2() <= reach * reach;
            }
            case CAPSULE_SHAPE_PROXYTYPE: {
                btVector3 axis = b->pose.getBasis().getColumn(b->axis) * b->size.y();
                btScalar reach = r + b->size.x();
                const btVector3 o = b->pose.getOrigin();
                return segment_distance2(c, o - axis, o + axis) <= reach * reach;
            }
            case BOX_SHAPE_PROXYTYPE: {
                const btVector3 half = b->size;
                const btVector3 local = b->pose.invXform(c);
                btVector3 nearest(std::clamp(local.x(), -half.x(), half.x()),
                                  std::clamp(local.y(), -half.y(), half.y()),
                                  std::clamp(local.z(), -half.z(), half.z()));
                return (nearest - local).length2() <= r * r;
            }
            default:
                break;
        }
    }
    // Any other pair: Bullet's own test of the two shapes.
    auto object_for = [](const Item& it, btCollisionObject& scratch) {
        if (it.object) return it.object;
        scratch.setCollisionShape(const_cast<btCollisionShape*>(it.shape));
        scratch.setWorldTransform(it.pose);
        return &scratch;
    };
    btCollisionObject* oa = object_for(a_in, scratch_a_);
    btCollisionObject* ob = object_for(b_in, scratch_b_);
    AnyContact cb;
    cb.slack = slack;
    cb.m_closestDistanceThreshold = slack;
    world_.contactPairTest(oa, ob, cb);
    return cb.hit;
}

void TriggerOverlaps::find(float slack, std::vector<std::pair<uint32_t, uint32_t>>& out) {
    out.clear();
    const uint32_t n = static_cast<uint32_t>(items_.size());
    bool any_trigger = false;
    boxes_.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
        Item& it = items_[i];
        btVector3 grow(slack, slack, slack);
        it.lo -= grow;
        it.hi += grow;
        Box& b = boxes_[i];
        for (int k = 0; k < 3; ++k) b.lo[k] = it.lo[k], b.hi[k] = it.hi[k];
        b.trigger = it.trigger;
        any_trigger |= it.trigger;
    }
    if (!any_trigger) {
        known_.clear();
        other_candidates_.clear();
        round_candidates_.clear();
        return;
    }
    if (!candidates_hold()) find_candidates(kMargin);
    // Spheres and capsules are tested from compact copies, other pairs by touching(); the two lists of
    // pairs found are merged in order of ids.
    rounds_.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
        const Item& it = items_[i];
        Round& r = rounds_[i];
        const btVector3 c = it.pose.getOrigin();
        r.centre[0] = c.x(), r.centre[1] = c.y(), r.centre[2] = c.z();
        r.radius = it.size.x() + slack;
        btVector3 half(0, 0, 0);
        if (it.kind == CAPSULE_SHAPE_PROXYTYPE) half = it.pose.getBasis().getColumn(it.axis) * it.size.y();
        r.half[0] = half.x(), r.half[1] = half.y(), r.half[2] = half.z();
        const float len2 = half.length2();
        r.inv_half2 = len2 > 0 ? 1 / len2 : 0;
    }
    // The candidates in parts side by side on the workers, each part's pairs found written where its
    // candidates start; the parts then close up in order, so the list is the one a single pass makes.
    const size_t count = round_candidates_.size();
    round_found_.resize(count);
    // A worker takes some tens of microseconds to wake, while the calling thread starts at once: its
    // part is the larger by kHeadStart candidates (about that long of them).
    constexpr size_t kSmallestPart = 4096, kHeadStart = 6000;
    const size_t parts = parts_for(count, kSmallestPart);
    part_found_.resize(parts);
    const size_t head = parts > 1 ? std::min(kHeadStart, count / 2) : 0;
    auto part_start = [&](size_t p) { return p == 0 ? 0 : head + (count - head) * p / parts; };
    auto test_part = [&](size_t p) {
        const size_t begin = part_start(p), end = p + 1 == parts ? count : part_start(p + 1);
        part_found_[p] = test_rounds(begin, end, slack, round_found_.data() + begin);
    };
    run_parts(parts, test_part);
    size_t found = part_found_[0];
    for (size_t p = 1; p < parts; ++p) {
        const auto from = round_found_.begin() + static_cast<std::ptrdiff_t>(part_start(p));
        std::copy(from, from + static_cast<std::ptrdiff_t>(part_found_[p]),
                  round_found_.begin() + static_cast<std::ptrdiff_t>(found));
        found += part_found_[p];
    }
    round_found_.resize(found);
    other_found_.clear();
    for (auto [i, j] : other_candidates_)
        if (boxes_overlap(boxes_[i], boxes_[j]) && touching(items_[i], items_[j], slack))
            other_found_.emplace_back(i, j);
    out.resize(round_found_.size() + other_found_.size());
    auto key = [this](std::pair<uint32_t, uint32_t> p) {
        return (uint64_t(items_[p.first].id) << 32) | items_[p.second].id;
    };
    std::merge(round_found_.begin(), round_found_.end(), other_found_.begin(), other_found_.end(),
               out.begin(), [&](auto x, auto y) { return key(x) < key(y); });
}

// The round candidates from `begin` to `end` that touch, written from `out_found` on; returns how many.
size_t TriggerOverlaps::test_rounds(size_t begin, size_t end, float slack,
                                    std::pair<uint32_t, uint32_t>* out_found) const {
    const auto* candidates = round_candidates_.data();
    size_t found = 0, k = begin;
#if defined(__SSE__)
    // Four candidates at a time, each side's rounds turned from rows into columns; the same arithmetic
    // in the same order as round_touching, so the same answers.
    const __m128 minus_one = _mm_set1_ps(-1.0f), one = _mm_set1_ps(1.0f), slack4 = _mm_set1_ps(slack);
    for (; k + 4 <= end; k += 4) {
        __m128 c[2][4], h[2][4];
        for (int side = 0; side < 2; ++side) {
            for (int q = 0; q < 4; ++q) {
                const Round& r = rounds_[side == 0 ? candidates[k + q].first : candidates[k + q].second];
                c[side][q] = _mm_load_ps(r.centre);  // centre and radius
                h[side][q] = _mm_load_ps(r.half);    // half axis and its inverse length squared
            }
            _MM_TRANSPOSE4_PS(c[side][0], c[side][1], c[side][2], c[side][3]);
            _MM_TRANSPOSE4_PS(h[side][0], h[side][1], h[side][2], h[side][3]);
        }
        __m128 d[3], half[3];
        for (int a = 0; a < 3; ++a)
            d[a] = _mm_sub_ps(c[0][a], c[1][a]), half[a] = _mm_add_ps(h[0][a], h[1][a]);
        const __m128 along = _mm_add_ps(_mm_add_ps(_mm_mul_ps(d[0], half[0]), _mm_mul_ps(d[1], half[1])),
                                        _mm_mul_ps(d[2], half[2]));
        const __m128 t =
            _mm_min_ps(_mm_max_ps(_mm_mul_ps(along, _mm_add_ps(h[0][3], h[1][3])), minus_one), one);
        for (int a = 0; a < 3; ++a) d[a] = _mm_sub_ps(d[a], _mm_mul_ps(half[a], t));
        const __m128 reach = _mm_sub_ps(_mm_add_ps(c[0][3], c[1][3]), slack4);
        const __m128 d2 =
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(d[0], d[0]), _mm_mul_ps(d[1], d[1])), _mm_mul_ps(d[2], d[2]));
        const int hits = _mm_movemask_ps(_mm_cmple_ps(d2, _mm_mul_ps(reach, reach)));
        for (int q = 0; q < 4; ++q) {
            out_found[found] = candidates[k + q];
            found += (hits >> q) & 1;
        }
    }
#endif
    for (; k < end; ++k) {
        out_found[found] = candidates[k];
        found += round_touching(rounds_[candidates[k].first], rounds_[candidates[k].second], slack);
    }
    return found;
}

void TriggerOverlaps::heads_up(size_t items) {
    if (parts_for(items, kSmallestSweep) > 1) workers_->heads_up();
}

size_t TriggerOverlaps::parts_for(size_t count, size_t smallest) const {
    if (!workers_ || workers_->count() < 2) return 1;
    return std::clamp<size_t>(count / smallest, 1, workers_->count());
}

void TriggerOverlaps::run_parts(size_t parts, const std::function<void(size_t)>& part) {
    if (parts == 1) return part(0);
    workers_->run(
        parts,
        [&](size_t first, size_t last) {
            for (size_t p = first; p < last; ++p) part(p);
        },
        1);
}

// The same volumes as when the candidates were found, each still inside its grown bounds.
bool TriggerOverlaps::candidates_hold() const {
    const size_t n = items_.size();
    if (known_.size() != n || grown_.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        const Item& it = items_[i];
        const Known& k = known_[i];
        if (k.volume != it.volume || k.body != it.body || k.id != it.id || k.trigger != it.trigger)
            return false;
        const Box& now = boxes_[i];
        const Box& g = grown_[i];
        const bool inside = (now.lo[0] >= g.lo[0]) & (now.lo[1] >= g.lo[1]) & (now.lo[2] >= g.lo[2]) &
                            (now.hi[0] <= g.hi[0]) & (now.hi[1] <= g.hi[1]) & (now.hi[2] <= g.hi[2]);
        if (!inside) return false;  // also NaN
    }
    return true;
}

void TriggerOverlaps::find_candidates(float margin) {
    ++searches_;
    const uint32_t n = static_cast<uint32_t>(items_.size());
    known_.resize(n);
    grown_.resize(n);
    size_t triggers = 0;
    float extent = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const Item& it = items_[i];
        const bool sphere = it.kind == SPHERE_SHAPE_PROXYTYPE;
        known_[i] = {it.volume, it.body, it.id, it.trigger, sphere || it.kind == CAPSULE_SHAPE_PROXYTYPE,
                     sphere};
        Box& g = grown_[i];
        g = boxes_[i];
        for (int k = 0; k < 3; ++k) g.lo[k] -= margin, g.hi[k] += margin;
        if (!it.trigger) continue;
        ++triggers;
        extent += std::max(g.hi[0] - g.lo[0], g.hi[2] - g.lo[2]);
    }
    // Square cells across x and z as wide as a typical trigger (about four cells per trigger), over
    // the bounds of the items that are not much larger than a cell.
    float cell = std::clamp(extent / static_cast<float>(triggers), kMinCell, kMaxCell);
    if (!std::isfinite(cell)) cell = kMaxCell;
    float lo_x = 0, lo_z = 0, hi_x = 0, hi_z = 0;
    bool first = true;
    for (uint32_t i = 0; i < n; ++i) {
        Box& b = grown_[i];
        float span_x = (b.hi[0] - b.lo[0]) / cell + 1, span_z = (b.hi[2] - b.lo[2]) / cell + 1;
        b.big = !(span_x * span_z <= kMaxCells);  // also NaN
        if (b.big) continue;
        if (first || b.lo[0] < lo_x) lo_x = b.lo[0];
        if (first || b.lo[2] < lo_z) lo_z = b.lo[2];
        if (first || b.hi[0] > hi_x) hi_x = b.hi[0];
        if (first || b.hi[2] > hi_z) hi_z = b.hi[2];
        first = false;
    }
    // Far-flung items widen the cells until the grid fits its size.
    auto cells_along = [&](float lo, float hi) { return std::floor((double(hi) - lo) / cell) + 1; };
    while (!first && cells_along(lo_x, hi_x) * cells_along(lo_z, hi_z) > double(kGridCells)) cell *= 2;
    const float inv_cell = 1 / cell;
    const int nx = first ? 1 : static_cast<int>(cells_along(lo_x, hi_x));
    const int nz = first ? 1 : static_cast<int>(cells_along(lo_z, hi_z));

    big_.clear();
    cell_start_.assign(static_cast<size_t>(nx) * nz + 1, 0);
    for (uint32_t i = 0; i < n; ++i) {
        Box& b = grown_[i];
        if (b.big) {
            big_.push_back(i);
            continue;
        }
        b.cell_lo[0] = cell_of(b.lo[0], lo_x, inv_cell, nx - 1);
        b.cell_lo[1] = cell_of(b.lo[2], lo_z, inv_cell, nz - 1);
        b.cell_hi[0] = cell_of(b.hi[0], lo_x, inv_cell, nx - 1);
        b.cell_hi[1] = cell_of(b.hi[2], lo_z, inv_cell, nz - 1);
        for (int x = b.cell_lo[0]; x <= b.cell_hi[0]; ++x)
            for (int z = b.cell_lo[1]; z <= b.cell_hi[1]; ++z) ++cell_start_[x * nz + z + 1];
    }
    // The entries of each cell together, cells in order (a counting sort).
    const size_t cells = static_cast<size_t>(nx) * nz;
    for (size_t c = 0; c < cells; ++c) cell_start_[c + 1] += cell_start_[c];
    entries_.resize(cell_start_[cells]);
    // Triggers first in every cell, so that a cell's scan stops at its first solid.
    fill_.assign(cell_start_.begin(), cell_start_.end() - 1);
    for (int pass = 0; pass < 2; ++pass)
        for (uint32_t i = 0; i < n; ++i) {
            const Box& b = grown_[i];
            if (b.big || b.trigger != (pass == 0)) continue;
            for (int x = b.cell_lo[0]; x <= b.cell_hi[0]; ++x)
                for (int z = b.cell_lo[1]; z <= b.cell_hi[1]; ++z) entries_[fill_[x * nz + z]++] = {i, b};
        }

    unsorted_.clear();
    auto consider = [&](uint32_t i, uint32_t j) {
        if (boxes_overlap(grown_[i], grown_[j]) && pairs(known_[i], known_[j])) unsorted_.emplace_back(i, j);
    };
    const uint32_t* const starts = cell_start_.data();
#if defined(__SSE2__)
    // The entries' bounds and lower cells by column, for the sweep four entries at a time.
    const size_t total = entries_.size();
    for (auto& column : columns_) column.resize(total);
    for (auto& column : corners_) column.resize(total);
    for (size_t e = 0; e < total; ++e) {
        const Box& b = entries_[e].box;
        for (int k = 0; k < 3; ++k) columns_[2 * k][e] = b.lo[k], columns_[2 * k + 1][e] = b.hi[k];
        corners_[0][e] = b.cell_lo[0], corners_[1][e] = b.cell_lo[1];
    }
#endif
    // The cells in parts side by side on the workers, each part weighed by the tests its cells take
    // (about the square of their entries), each listing its own pairs; the order they are listed in
    // does not matter, since they are sorted below.
    const size_t parts = parts_for(entries_.size(), kSmallestSweep);
    sweep_weight_.assign(cells + 1, 0);
    for (size_t c = 0; c < cells; ++c) {
        const uint64_t here = starts[c + 1] - starts[c];
        sweep_weight_[c + 1] = sweep_weight_[c] + here * here;
    }
    if (part_pairs_.size() < parts) part_pairs_.resize(parts);
    auto sweep_part = [&](size_t p) {
        const uint64_t all = sweep_weight_[cells];
        const auto cell_at = [&](size_t q) {
            return static_cast<size_t>(
                std::lower_bound(sweep_weight_.begin(), sweep_weight_.end(), all * q / parts) -
                sweep_weight_.begin());
        };
        const size_t first = p == 0 ? 0 : std::min(cell_at(p), cells);
        const size_t last = p + 1 == parts ? cells : std::min(cell_at(p + 1), cells);
        // Listed into a vector of the part's own: the parts' vectors lie side by side, and each would
        // otherwise write the line the others' sizes are on with every pair.
        std::vector<std::pair<uint32_t, uint32_t>> own;
        own.swap(part_pairs_[p]);
        own.clear();
        sweep_cells(first, last, nz, own);
        part_pairs_[p].swap(own);
    };
    run_parts(parts, sweep_part);
    for (size_t p = 0; p < parts; ++p)
        unsorted_.insert(unsorted_.end(), part_pairs_[p].begin(), part_pairs_[p].end());
    // Small triggers against big solids; big triggers look for their own pairs below.
    for (uint32_t i = 0; i < n; ++i) {
        if (!grown_[i].trigger || grown_[i].big) continue;
        for (uint32_t j : big_)
            if (!grown_[j].trigger) consider(i, j);
    }
    for (uint32_t i : big_) {
        if (!grown_[i].trigger) continue;
        for (uint32_t j = 0; j < n; ++j) {
            if (j == i || (grown_[j].big && grown_[j].trigger && j < i)) continue;
            consider(i, j);
        }
    }
    // Lower id first, in order of ids. While the items are few enough, the pairs are sorted by the
    // items' places in order of ids, whose pair fits a 32-bit key: fewer and smaller passes.
    other_candidates_.clear();
    round_candidates_.clear();
    auto keep = [&](std::pair<uint32_t, uint32_t> p) {
        const Known& a = known_[p.first];
        const Known& b = known_[p.second];
        (a.round && b.round && (a.sphere || b.sphere) ? round_candidates_ : other_candidates_).push_back(p);
    };
    if (n < (1u << 16)) {
        by_id_.resize(n);
        for (uint32_t i = 0; i < n; ++i) by_id_[i] = i;
        std::sort(by_id_.begin(), by_id_.end(),
                  [this](uint32_t a, uint32_t b) { return known_[a].id < known_[b].id; });
        rank_.resize(n);
        for (uint32_t r = 0; r < n; ++r) rank_[by_id_[r]] = r;
        // Each pair as one key: the lower of its two places in order of ids, then the higher, each in
        // `bits` bits; sorted one place at a time, and turned back into items through by_id_.
        const int bits = std::max(1, static_cast<int>(std::bit_width(n - 1)));
        rank_keys_.resize(unsorted_.size());
        for (size_t k = 0; k < unsorted_.size(); ++k) {
            const uint32_t a = rank_[unsorted_[k].first], b = rank_[unsorted_[k].second];
            rank_keys_[k] = (std::min(a, b) << bits) | std::max(a, b);
        }
        sort_places(rank_keys_, rank_scratch_, counts_, bits);
        const uint32_t low = (1u << bits) - 1;
        for (uint32_t key : rank_keys_) keep({by_id_[key >> bits], by_id_[key & low]});
        return;
    }
    for (auto& [i, j] : unsorted_)
        if (known_[i].id > known_[j].id) std::swap(i, j);
    keys_.resize(unsorted_.size());
    for (size_t k = 0; k < unsorted_.size(); ++k) {
        auto [i, j] = unsorted_[k];
        keys_[k] = {(uint64_t(known_[i].id) << 32) | known_[j].id, static_cast<uint32_t>(k)};
    }
    sort_by_key(keys_, key_scratch_);
    for (const SortKey& k : keys_) keep(unsorted_[k.index]);
}

// The pairs the cells from `first_cell` to `last_cell` hold, added to `out`: every two entries of a cell,
// the first a trigger, whose boxes overlap; each pair once, in the cell holding the lower corner of the
// boxes' overlap. The tests are branch-free: their outcomes are too mixed for the branch predictor.
void TriggerOverlaps::sweep_cells(size_t first_cell, size_t last_cell, int nz,
                                  std::vector<std::pair<uint32_t, uint32_t>>& out) const {
    const Entry* const entries = entries_.data();
    const uint32_t* const starts = cell_start_.data();
    for (size_t c = first_cell; c < last_cell; ++c) {
        const int x = static_cast<int>(c / nz), z = static_cast<int>(c % nz);
        const uint32_t stop = starts[c + 1];
        for (uint32_t ia = starts[c]; ia != stop && entries[ia].box.trigger; ++ia) {
            const Entry& ea = entries[ia];
            const Box& a = ea.box;
            uint32_t ib = ia + 1;
            // The lower corner of two boxes' overlap lies in this cell when each box's lower cell is
            // this one or lower (true of both here) and on each axis one of them is this one.
#if defined(__SSE2__)
            __m128 lo[3], hi[3];
            for (int k = 0; k < 3; ++k) lo[k] = _mm_set1_ps(a.lo[k]), hi[k] = _mm_set1_ps(a.hi[k]);
            const __m128i cell_x = _mm_set1_epi32(x), cell_z = _mm_set1_epi32(z);
            const __m128i a_x = _mm_set1_epi32(a.cell_lo[0] == x ? -1 : 0);
            const __m128i a_z = _mm_set1_epi32(a.cell_lo[1] == z ? -1 : 0);
            for (; ib + 4 <= stop; ib += 4) {
                __m128 overlap = _mm_castsi128_ps(_mm_and_si128(
                    _mm_or_si128(a_x, _mm_cmpeq_epi32(
                                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(&corners_[0][ib])),
                                          cell_x)),
                    _mm_or_si128(a_z, _mm_cmpeq_epi32(
                                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(&corners_[1][ib])),
                                          cell_z))));
                for (int k = 0; k < 3; ++k) {
                    overlap =
                        _mm_and_ps(overlap, _mm_cmple_ps(lo[k], _mm_loadu_ps(&columns_[2 * k + 1][ib])));
                    overlap = _mm_and_ps(overlap, _mm_cmple_ps(_mm_loadu_ps(&columns_[2 * k][ib]), hi[k]));
                }
                for (int hits = _mm_movemask_ps(overlap); hits != 0; hits &= hits - 1) {
                    const Entry& eb = entries[ib + static_cast<uint32_t>(__builtin_ctz(hits))];
                    if (pairs(known_[ea.item], known_[eb.item])) out.emplace_back(ea.item, eb.item);
                }
            }
#endif
            for (; ib != stop; ++ib) {
                const Box& b = entries[ib].box;
                const bool here =
                    (std::max(a.cell_lo[0], b.cell_lo[0]) == x) & (std::max(a.cell_lo[1], b.cell_lo[1]) == z);
                if (!(here & boxes_overlap(a, b))) continue;
                if (pairs(known_[ea.item], known_[entries[ib].item]))
                    out.emplace_back(ea.item, entries[ib].item);
            }
        }
    }
}

namespace {

template <class Key>
void radix_sort(std::vector<Key>& keys, std::vector<Key>& scratch) {
    // Least significant byte first, skipping the bytes all keys share.
    constexpr int kBytes = sizeof(Key::key);
    const size_t n = keys.size();
    if (n < 2) return;
    uint32_t counts[kBytes][256] = {};
    for (const Key& k : keys)
        for (int b = 0; b < kBytes; ++b) ++counts[b][(k.key >> (8 * b)) & 0xff];
    scratch.resize(n);
    for (int b = 0; b < kBytes; ++b) {
        uint32_t* c = counts[b];
        if (c[(keys[0].key >> (8 * b)) & 0xff] == n) continue;
        uint32_t sum = 0;
        for (int v = 0; v < 256; ++v) {
            uint32_t here = c[v];
            c[v] = sum;
            sum += here;
        }
        for (const Key& k : keys) scratch[c[(k.key >> (8 * b)) & 0xff]++] = k;
        keys.swap(scratch);
    }
}

}  // namespace

void sort_places(std::vector<uint32_t>& keys, std::vector<uint32_t>& scratch, std::vector<uint32_t>& counts,
                 int bits) {
    // Two counting passes, the lower place first.
    const size_t n = keys.size();
    if (n < 2) return;
    const uint32_t digits = 1u << bits, low = digits - 1;
    counts.assign(2 * size_t(digits), 0);
    uint32_t* const lower = counts.data();
    uint32_t* const upper = lower + digits;
    for (uint32_t k : keys) ++lower[k & low], ++upper[k >> bits];
    scratch.resize(n);
    for (uint32_t* c : {lower, upper}) {
        uint32_t sum = 0;
        for (uint32_t v = 0; v < digits; ++v) {
            const uint32_t here = c[v];
            c[v] = sum;
            sum += here;
        }
    }
    for (uint32_t k : keys) scratch[lower[k & low]++] = k;
    for (uint32_t k : scratch) keys[upper[k >> bits]++] = k;
}

void sort_by_key(std::vector<SortKey>& keys, std::vector<SortKey>& scratch) {
    radix_sort(keys, scratch);
}

}  // namespace hl
