// Billboards: camera-facing round sprites (the particles) that the renderer draws in every camera's pass,
// after the opaque meshes, inside that camera's viewport: depth-tested against the meshes, writing no
// depth, blended by their alpha (opaque at the centre, fading towards the rim).
#pragma once

#include <vector>

namespace hl::render {

struct Billboard {
    float x, y, z;   // world centre, metres
    float size;      // metres across
    float r, g, b, a;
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
