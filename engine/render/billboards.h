// Billboards: camera-facing round sprites (the particles) that the renderer draws in every camera's pass,
// after the opaque meshes, inside that camera's viewport: depth-tested against the meshes, writing no
// depth, blended by their alpha (opaque at the centre, fading towards the rim). A puff is shaded as a soft
// ball lit from the sun's side, with a lumpy rim, so that many of them read as a cloud.
#pragma once

#include <vector>

namespace hl::render {

struct Billboard {
    float x, y, z;  // world centre, metres
    float size;     // metres across
    float r, g, b, a;
    float puff = 0;  // 0: a flat round spot; in (0, 1]: a puff, the value choosing its lumps and their turn
};

// Hands the renderer this frame's billboards once per frame, before the first camera draws. A subsystem
// offers it as an engine service (engine.service<render::BillboardSource>()).
class BillboardSource {
public:
    virtual ~BillboardSource() = default;
    // Appends this frame's billboards to `out`.
    virtual void collect_billboards(std::vector<Billboard>& out) = 0;
};

}  // namespace hl::render
