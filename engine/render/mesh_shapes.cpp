#include <algorithm>
#include <cmath>

#include "engine/render/mesh_data.h"

namespace hl::render {

namespace {

// Divisions around the y axis and per quarter circle of a rounded cap, for each level of detail.
struct Division {
    int segments, cap_rings;
};
constexpr Division kHigh{12, 4}, kLow{6, 2}, kTiny{4, 1};

// Adds a triangle, turning it so that it faces the way its vertex normals point.
void add_triangle(MeshData& m, uint32_t a, uint32_t b, uint32_t c) {
    const Vertex &va = m.vertices[a], &vb = m.vertices[b], &vc = m.vertices[c];
    Vec3 face = cross(vb.position - va.position, vc.position - va.position);
    if (face.length_squared() < 1e-12f) return;  // degenerate (a pole of a revolved profile)
    if (dot(face, va.normal + vb.normal + vc.normal) < 0) std::swap(b, c);
    m.indices.insert(m.indices.end(), {a, b, c});
}

uint32_t add_vertex(MeshData& m, Vec3 p, Vec3 n) {
    m.vertices.push_back({p, n.normalized(), {1, 1, 1}});
    return static_cast<uint32_t>(m.vertices.size() - 1);
}

// A point of a profile in the x-y half plane (radius r >= 0, height y) with its normal (nr, ny).
struct ProfilePoint {
    float r, y, nr, ny;
};

// Turns the profile about the y axis. Consecutive points are joined by a band of quads; a point pair
// with the same position and different normals makes a hard edge.
void revolve(MeshData& m, const std::vector<ProfilePoint>& profile, int segments) {
    uint32_t base = static_cast<uint32_t>(m.vertices.size());
    for (const ProfilePoint& p : profile)
        for (int s = 0; s <= segments; ++s) {
            float a = 2.0f * 3.14159265f * s / segments;
            float c = std::cos(a), sn = std::sin(a);
            add_vertex(m, {p.r * c, p.y, p.r * sn}, {p.nr * c, p.ny, p.nr * sn});
        }
    const uint32_t row = static_cast<uint32_t>(segments) + 1;
    for (size_t i = 0; i + 1 < profile.size(); ++i)
        for (uint32_t s = 0; s < static_cast<uint32_t>(segments); ++s) {
            uint32_t a = base + static_cast<uint32_t>(i) * row + s, b = a + 1, c = a + row, d = c + 1;
            add_triangle(m, a, b, d);
            add_triangle(m, a, d, c);
        }
}

MeshData box() {
    MeshData m;
    const Vec3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (Vec3 n : normals) {
        Vec3 u = std::abs(n.y) > 0.5f ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
        Vec3 v = cross(n, u);
        Vec3 c = n * 0.5f;
        uint32_t a = add_vertex(m, c - u * 0.5f - v * 0.5f, n);
        uint32_t b = add_vertex(m, c + u * 0.5f - v * 0.5f, n);
        uint32_t cc = add_vertex(m, c + u * 0.5f + v * 0.5f, n);
        uint32_t d = add_vertex(m, c - u * 0.5f + v * 0.5f, n);
        add_triangle(m, a, b, cc);
        add_triangle(m, a, cc, d);
    }
    return m;
}

// A hemisphere-capped profile: radius 0.5, the straight part from y = -half to y = +half.
std::vector<ProfilePoint> rounded_profile(float half, int rings_per_cap) {
    std::vector<ProfilePoint> p;
    for (int i = 0; i <= rings_per_cap; ++i) {  // bottom cap, pole to equator
        float a = -3.14159265f / 2 + (3.14159265f / 2) * i / rings_per_cap;
        p.push_back({0.5f * std::cos(a), -half + 0.5f * std::sin(a), std::cos(a), std::sin(a)});
    }
    for (int i = 0; i <= rings_per_cap; ++i) {  // top cap, equator to pole
        float a = (3.14159265f / 2) * i / rings_per_cap;
        p.push_back({0.5f * std::cos(a), half + 0.5f * std::sin(a), std::cos(a), std::sin(a)});
    }
    return p;
}

}  // namespace

MeshData build_shape(MeshRenderer::Shape shape, Detail detail) {
    using S = MeshRenderer::Shape;
    const Division div = detail == Detail::High ? kHigh : detail == Detail::Low ? kLow : kTiny;
    MeshData m;
    switch (shape) {
        case S::Box:
            return box();
        case S::Sphere:
            revolve(m, rounded_profile(0, div.cap_rings), div.segments);
            return m;
        case S::Capsule:
            revolve(m, rounded_profile(0.5f, std::max(div.cap_rings - 1, 1)), div.segments);
            return m;
        case S::Cylinder:
            revolve(m,
                    {{0, -1, 0, -1},
                     {0.5f, -1, 0, -1},
                     {0.5f, -1, 1, 0},
                     {0.5f, 1, 1, 0},
                     {0.5f, 1, 0, 1},
                     {0, 1, 0, 1}},
                    div.segments);
            return m;
        case S::Cone:
            revolve(m, {{0, -0.5f, 0, -1}, {0.5f, -0.5f, 0, -1}, {0.5f, -0.5f, 1, 0.5f}, {0, 0.5f, 1, 0.5f}},
                    div.segments);
            return m;
        case S::Plane: {
            const float h = kPlaneHalfSize;
            uint32_t a = add_vertex(m, {-h, 0, -h}, {0, 1, 0});
            uint32_t b = add_vertex(m, {h, 0, -h}, {0, 1, 0});
            uint32_t c = add_vertex(m, {h, 0, h}, {0, 1, 0});
            uint32_t d = add_vertex(m, {-h, 0, h}, {0, 1, 0});
            add_triangle(m, a, b, c);
            add_triangle(m, a, c, d);
            return m;
        }
        case S::Model:
            break;
    }
    return m;
}

float bounding_radius(MeshRenderer::Shape shape) {
    using S = MeshRenderer::Shape;
    switch (shape) {
        case S::Box:
            return 0.8661f;
        case S::Sphere:
            return 0.5f;
        case S::Capsule:
            return 1.0f;
        case S::Cylinder:
            return 1.1181f;
        case S::Cone:
            return 0.7072f;
        case S::Plane:
            return 7.0711f;
        case S::Model:
            break;
    }
    return 1.0f;
}

}  // namespace hl::render
