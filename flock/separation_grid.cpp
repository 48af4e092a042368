/*
 * Buckets members into a cubic grid of linked lists so that a neighbour query scans nearby cells
 * instead of the whole swarm. rebuild must run first: it fixes the reach, box and cell size that
 * move and neighbours rely on until the next rebuild. Links are indices into members_, with head_
 * holding each list's start.
 */
#include "flock/separation_grid.h"

#include <algorithm>
#include <cmath>

void SeparationGrid::rebuild(const std::vector<hl::Vec3>& positions, float reach) {
    const int n = static_cast<int>(positions.size());
    // A negative or NaN reach becomes 0, which makes move and neighbours do nothing.
    reach_ = reach > 0 ? reach : 0;
    // Fresh members have cell -1, so move links them without trying to unlink them first.
    members_.assign(n, Member{});
    if (reach_ == 0 || n == 0) return;

    hl::Vec3 lo = positions[0], hi = positions[0];
    for (const hl::Vec3& p : positions) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    // The longest side serves for all three axes; the floor keeps the extent positive when the
    // members coincide.
    float extent = std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z, 1e-3f});
    // A little wider than the reach, so that rounding in the cell arithmetic never puts two members
    // closer than the reach two cells apart. Members that later move outside the box fall into the edge
    // cells, which keeps every pair within reach in neighbouring cells.
    cell_ = std::max(reach_ * 1.01f + 1e-4f, extent / kMaxCellsPerAxis);
    // For example, extent 10 and reach 1 give a cell of 1.0101, so 10 cells per axis.
    dims_ = std::clamp(static_cast<int>(std::floor(extent / cell_)) + 1, 1, kMaxCellsPerAxis);
    lo_ = lo;
    head_.assign(static_cast<size_t>(dims_) * dims_ * dims_, -1);
    for (int i = n - 1; i >= 0; --i) move(i, positions[i]);
}

int SeparationGrid::axis_cell(float v, float lo) const {
    float c = std::floor((v - lo) / cell_);
    if (!(c > 0)) return 0;  // below the box, or NaN
    if (c >= dims_ - 1) return dims_ - 1;
    return static_cast<int>(c);
}

void SeparationGrid::move(int index, hl::Vec3 position) {
    if (reach_ == 0) return;
    Member& m = members_[index];
    // Stored before the same-cell return, because neighbours measures from this position even when
    // the links do not change.
    m.position = position;
    int cell = (axis_cell(position.x, lo_.x) * dims_ + axis_cell(position.y, lo_.y)) * dims_ +
               axis_cell(position.z, lo_.z);
    if (cell == m.cell) return;
    if (m.cell >= 0) {
        if (m.prev >= 0)
            members_[m.prev].next = m.next;
        else
            head_[m.cell] = m.next;
        if (m.next >= 0) members_[m.next].prev = m.prev;
    }
    m.cell = cell;
    m.prev = -1;
    m.next = head_[cell];
    if (m.next >= 0) members_[m.next].prev = index;
    head_[cell] = index;
}

// The returned reference is to found_, which the next call overwrites.
const std::vector<int>& SeparationGrid::neighbours(int index) {
    found_.clear();
    if (reach_ == 0) return found_;
    const hl::Vec3 p = members_[index].position;
    int cx = axis_cell(p.x, lo_.x), cy = axis_cell(p.y, lo_.y), cz = axis_cell(p.z, lo_.z);
    for (int x = std::max(cx - 1, 0); x <= std::min(cx + 1, dims_ - 1); ++x)
        for (int y = std::max(cy - 1, 0); y <= std::min(cy + 1, dims_ - 1); ++y)
            for (int z = std::max(cz - 1, 0); z <= std::min(cz + 1, dims_ - 1); ++z)
                for (int m = head_[(x * dims_ + y) * dims_ + z]; m >= 0; m = members_[m].next)
                    if (m != index && closer_than(p, members_[m].position, reach_)) found_.push_back(m);
    std::sort(found_.begin(), found_.end());
    return found_;
}
