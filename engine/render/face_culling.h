// Back faces left out before a draw: each instance of a mesh hands the rasteriser only the triangles
// that may face the viewer, so the ones the rasteriser's culling would throw away cost neither their
// vertices' shading nor their setup. A triangle is left out only where it faces away from the viewer by
// more than rounding can turn round; the pixels drawn are the same.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/render/mesh_data.h"
#include "engine_api/math.h"

namespace hl::render {

// A triangle's plane in the mesh's own frame: its unit normal by winding (cross(b - a, c - a)) and
// dot(normal, a); a degenerate triangle has a zero normal.
struct FacePlane {
    Vec3 normal;
    float offset = 0;
};

struct FacePlanes {
    std::vector<FacePlane> planes;  // one per triangle
    float reach = 0;                // the largest |offset|
};

FacePlanes face_planes(const MeshData& mesh);

// Who looks at an instance: a camera at a world position, or a distant one (an orthographic view such
// as a shadow map's) along a world direction.
struct Viewer {
    Vec3 at;  // world position of the eye, or the direction from the scene towards the viewer
    bool distant = false;
};

// Appends to `out` the indices (plus `base`) of the triangles of `mesh` that may wind as front faces
// for `viewer` once the instance's world matrix `matrix` (column major, rotation and scale with no
// shear, as the renderer builds them; a mirroring scale turns its winding round) has placed them.
void append_front_faces(const MeshData& mesh, const FacePlanes& planes, const float matrix[16], Viewer viewer,
                        uint32_t base, std::vector<uint32_t>& out);

}  // namespace hl::render
