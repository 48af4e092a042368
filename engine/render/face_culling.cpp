#include "engine/render/face_culling.h"

#include <algorithm>
#include <cmath>

namespace hl::render {

FacePlanes face_planes(const MeshData& mesh) {
    FacePlanes f;
    f.planes.reserve(mesh.indices.size() / 3);
    for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
        const Vec3 a = mesh.vertices[mesh.indices[t]].position,
                   b = mesh.vertices[mesh.indices[t + 1]].position,
                   c = mesh.vertices[mesh.indices[t + 2]].position;
        Vec3 n = cross(b - a, c - a);
        const float length = n.length();
        n = length > 0 ? n / length : Vec3{};
        f.planes.push_back({n, dot(n, a)});
        f.reach = std::max(f.reach, std::abs(dot(n, a)));
    }
    return f;
}

void append_front_faces(const MeshData& mesh, const FacePlanes& planes, const float matrix[16], Viewer viewer,
                        uint32_t base, std::vector<uint32_t>& out) {
    const Vec3 column[3] = {{matrix[0], matrix[1], matrix[2]},
                            {matrix[4], matrix[5], matrix[6]},
                            {matrix[8], matrix[9], matrix[10]}};
    const float det = dot(cross(column[0], column[1]), column[2]);
    const std::vector<uint32_t>& ix = mesh.indices;
    const size_t triangles = std::min(planes.planes.size(), ix.size() / 3);
    if (!(det != 0) || !std::isfinite(det)) {  // nothing to go by: hand on every triangle
        for (size_t i = 0; i < 3 * triangles; ++i) out.push_back(ix[i] + base);
        return;
    }
    // The viewer in the mesh's frame: M^-1 (eye - origin), or M^-1 of the direction; with orthogonal
    // columns M^-1 v has the components dot(column, v) / |column|^2. A plane's side is kept by M, and
    // its winding too unless M mirrors.
    const Vec3 v = viewer.distant ? viewer.at : viewer.at - Vec3{matrix[12], matrix[13], matrix[14]};
    Vec3 e;
    float* ep[3] = {&e.x, &e.y, &e.z};
    for (int i = 0; i < 3; ++i) *ep[i] = dot(column[i], v) / dot(column[i], column[i]);
    const float w = viewer.distant ? 0.0f : 1.0f, sign = det > 0 ? 1.0f : -1.0f;
    // Left out only when the viewer lies behind the plane by more than rounding in the vertex stage
    // could move it: a triangle seen edge on is handed on, and the rasteriser decides as before.
    const float margin = -1e-4f * (e.length() + w * planes.reach) - 1e-6f;
    for (size_t t = 0; t < triangles; ++t) {
        const FacePlane& p = planes.planes[t];
        if (sign * (dot(p.normal, e) - w * p.offset) < margin) continue;
        out.push_back(ix[3 * t] + base);
        out.push_back(ix[3 * t + 1] + base);
        out.push_back(ix[3 * t + 2] + base);
    }
}

}  // namespace hl::render
