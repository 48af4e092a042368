// SeparationGrid: the swarm's neighbour index. Members sit in cubic cells at least as wide as the
// separation distance, so every member closer than that distance to a point lies in the 27 cells around
// the point's cell. The grid is rebuilt from the members' positions once per frame and follows each member
// as it moves; neighbours come back in index order, so sums over them add in the same order as a loop
// over every member.
#pragma once

#include <vector>

#include "engine_api/math.h"

// The separation test, shared by the grid and the every-pair loop so both decide alike.
inline bool closer_than(hl::Vec3 a, hl::Vec3 b, float distance) {
    return (a - b).length() < distance;
}

class SeparationGrid {
public:
    static constexpr int kMaxCellsPerAxis = 64;  // coarser cells beyond that: more candidates, same answers

    // Places every member; `reach` is the distance neighbours lie within (<= 0: there are none).
    void rebuild(const std::vector<hl::Vec3>& positions, float reach);
    // Member `index` now stands at `position`.
    void move(int index, hl::Vec3 position);
    // Every member other than `index` closer than the reach to it, in ascending index order.
    const std::vector<int>& neighbours(int index);

private:
    struct Member {
        hl::Vec3 position;  // where the grid was last told the member stands
        int cell = -1;
        int next = -1, prev = -1;  // the cell's doubly linked list
    };

    int axis_cell(float v, float lo) const;

    float reach_ = 0;
    hl::Vec3 lo_;            // corner of cell (0, 0, 0)
    float cell_ = 1;         // cell width, metres
    int dims_ = 1;           // cells per axis
    std::vector<int> head_;  // first member of each cell, -1 when empty
    std::vector<Member> members_;
    std::vector<int> found_;
};
