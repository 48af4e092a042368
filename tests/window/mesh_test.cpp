// The renderer's meshes on the CPU side: primitive sizes and facing, and glTF models.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <vector>

#include "engine/render/face_culling.h"
#include "engine/render/mesh_data.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using Shape = hl::MeshRenderer::Shape;
using hl::Vec3;

// Builds each shape at the default detail, grows a bounding box over its vertices and compares
// that with the table, then counts the triangles that wind inwards.
TEST(Meshes, PrimitivesHaveTheirDocumentedSizesAndFaceOutwards) {
    struct Case {
        Shape shape;
        Vec3 min, max;
    };
    const Case cases[] = {
        {Shape::Box, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}},
        {Shape::Sphere, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}},
        {Shape::Capsule, {-0.5f, -1, -0.5f}, {0.5f, 1, 0.5f}},
        {Shape::Cylinder, {-0.5f, -1, -0.5f}, {0.5f, 1, 0.5f}},
        {Shape::Cone, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}},
        {Shape::Plane, {-5, 0, -5}, {5, 0, 5}},
    };
    for (const Case& c : cases) {
        hl::render::MeshData m = hl::render::build_shape(c.shape);
        // An empty mesh has to stop the test here, since the winding loop below would run zero
        // times and pass.
        ASSERT_FALSE(m.indices.empty()) << static_cast<int>(c.shape);
        // The box starts inside out so that the first vertex replaces both corners. With no
        // vertices it would keep these values and miss every expected size.
        Vec3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
        for (const auto& v : m.vertices) {
            lo = {std::min(lo.x, v.position.x), std::min(lo.y, v.position.y), std::min(lo.z, v.position.z)};
            hi = {std::max(hi.x, v.position.x), std::max(hi.y, v.position.y), std::max(hi.z, v.position.z)};
            EXPECT_NEAR(v.normal.length(), 1, 1e-4f);
        }
        for (float tol : {1e-4f}) {
            EXPECT_NEAR(lo.x, c.min.x, tol) << static_cast<int>(c.shape);
            EXPECT_NEAR(lo.y, c.min.y, tol) << static_cast<int>(c.shape);
            EXPECT_NEAR(hi.y, c.max.y, tol) << static_cast<int>(c.shape);
            // The looser tolerance leaves room for a round shape with no vertex exactly on +z: one
            // 15 degrees off it reaches only 0.5 * cos 15° = 0.483, which is still within 0.02 of
            // 0.5.
            EXPECT_NEAR(hi.z, c.max.z, 0.02f) << static_cast<int>(c.shape);
        }
        // Every triangle winds outwards (the renderer culls the others): these shapes are convex about
        // their centre, so the winding normal points away from it.
        int inward = 0;
        for (size_t t = 0; t < m.indices.size(); t += 3) {
            Vec3 a = m.vertices[m.indices[t]].position, b = m.vertices[m.indices[t + 1]].position,
                 c2 = m.vertices[m.indices[t + 2]].position;
            Vec3 n = hl::cross(b - a, c2 - a);
            // The plane passes through its own centre, so the direction from the centre to a
            // triangle lies in the plane and its dot product with the normal is 0. It is measured
            // against up instead.
            Vec3 out = c.shape == Shape::Plane ? Vec3::up() : (a + b + c2) / 3;
            // Zero counts as inward too, so a triangle without area, whose normal is zero, also
            // fails the test.
            inward += hl::dot(n, out) <= 0 ? 1 : 0;
        }
        EXPECT_EQ(inward, 0) << static_cast<int>(c.shape);
    }
}

// Each test gets its own fixture object, hence its own directory with a fresh tri.bin that the
// models name by relative uri.
class GltfModel : public ::testing::Test {
protected:
    void SetUp() override {
        // One triangle in the x-y plane, wound anticlockwise seen from +z (glTF's front), red.
        const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
        // The stream is a temporary that closes at the end of the statement, so all 36 bytes (9
        // floats of 4) are on disk before a test loads a model.
        std::ofstream(dir_ / "tri.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(positions), sizeof positions);
    }
    std::string write(const std::string& name, const std::string& text) {
        std::ofstream(dir_ / name) << text;
        return (dir_ / name).string();
    }
    hl::test::TempDir temp_{"holdline_gltf"};
    // Refers to the path held inside temp_, so it must stay declared after it: members are
    // initialised in declaration order.
    const fs::path& dir_ = temp_.path();
};

TEST_F(GltfModel, ReadsTrianglesInTheEnginesAxesWithMaterialColours) {
    // The model gives neither normals nor indices, so the three indices and the normals checked
    // below are made by the loader.
    std::string path = write("tri.gltf", R"({
      "asset": {"version": "2.0"},
      "buffers": [{"uri": "tri.bin", "byteLength": 36}],
      "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 36}],
      "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3",
                     "min": [0, 0, 0], "max": [1, 1, 0]}],
      "materials": [{"pbrMetallicRoughness": {"baseColorFactor": [1, 0, 0, 1]}}],
      "meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "material": 0}]}],
      "nodes": [{"mesh": 0, "translation": [0, 2, 0]}],
      "scenes": [{"nodes": [0]}], "scene": 0})");
    hl::render::MeshData m;
    ASSERT_EQ(hl::render::load_gltf(path, m), "");
    ASSERT_EQ(m.vertices.size(), 3u);
    ASSERT_EQ(m.indices.size(), 3u);
    // glTF's +x (the model's left) becomes the engine's -x; the node's translation is applied.
    EXPECT_EQ(m.vertices[1].position, Vec3(-1, 2, 0));
    EXPECT_EQ(m.vertices[2].position, Vec3(0, 3, 0));
    EXPECT_EQ(m.vertices[0].color, Vec3(1, 0, 0));
    // The front still faces +z, and the winding agrees with the normal.
    EXPECT_GT(m.vertices[0].normal.z, 0.99f);
    // Turning x round also reverses the winding. In file order the corners would be (0,2,0),
    // (-1,2,0), (0,3,0), whose cross product points to -z, against the normal. The vertices keep
    // their file order, as checked above, so the indices have to swap two corners.
    Vec3 a = m.vertices[m.indices[0]].position, b = m.vertices[m.indices[1]].position,
         c = m.vertices[m.indices[2]].position;
    EXPECT_GT(hl::dot(hl::cross(b - a, c - a), m.vertices[0].normal), 0);
}

TEST_F(GltfModel, BadFilesGiveAnErrorNamingTheFile) {
    struct Case {
        const char* what;
        std::string path;
    };
    // The files are written while this table is filled, before the first load. The last one claims
    // 30 points of 12 bytes, 360 in all, from a view of 36; its tri.bin does exist, so the
    // accessor is what fails.
    const Case cases[] = {
        {"missing", (dir_ / "missing.gltf").string()},
        {"not JSON", write("broken.gltf", "{ not json")},
        {"no triangles", write("empty.gltf", R"({"asset": {"version": "2.0"}})")},
        {"accessor past its buffer", write("short.gltf", R"({"asset": {"version": "2.0"},
           "buffers": [{"uri": "tri.bin", "byteLength": 36}],
           "bufferViews": [{"buffer": 0, "byteLength": 36}],
           "accessors": [{"bufferView": 0, "componentType": 5126, "count": 30, "type": "VEC3"}],
           "meshes": [{"primitives": [{"attributes": {"POSITION": 0}}]}],
           "nodes": [{"mesh": 0}], "scenes": [{"nodes": [0]}]})")},
    };
    for (const Case& c : cases) {
        hl::render::MeshData m;
        std::string error = hl::render::load_gltf(c.path, m);
        // This also catches a load that wrongly succeeds: its error is "", in which the path
        // cannot be found.
        EXPECT_NE(error.find(c.path), std::string::npos) << c.what << ": " << error;
    }
}

// Back faces left out on the CPU: only triangles that face away from the viewer once placed in the world
// (mirrored instances included) go, and a good share of them do.
TEST(Meshes, BackFacesLeftOutAreExactlyThoseFacingAwayFromTheViewer) {
    using hl::Quat;
    using hl::render::Viewer;
    // viewer.at is a position when the second viewer field is false, and a direction towards the
    // viewer when it is true. An odd number of negative scales mirrors the shape.
    struct Placement {
        const char* what;
        Vec3 euler, scale, at;
        Viewer viewer;
    };
    const Placement placements[] = {
        {"plain, eye near", {0, 0, 0}, {1, 1, 1}, {0, 0, 0}, {{3, 2, -5}, false}},
        {"turned and squashed, eye far",
         {30, 45, 10},
         {0.5f, 0.8f, 0.5f},
         {2, 0.8f, 1},
         {{0, 16, -38}, false}},
        {"mirrored", {0, 20, 0}, {-1, 1, 2}, {0, 1, 0}, {{-4, 3, 6}, false}},
        {"small and far", {0, 90, 0}, {0.01f, 0.01f, 0.01f}, {100, 0, 100}, {{0, 2, 0}, false}},
        {"towards a distant light",
         {10, 200, 5},
         {0.32f, 0.32f, 0.32f},
         {5, 2, 5},
         {Vec3{-0.35f, 0.85f, -0.4f}.normalized(), true}},
        {"mirrored, distant light", {0, 0, 0}, {1, -2, 1}, {0, 0, 0}, {{0.2f, 0.9f, 0.1f}, true}},
    };
    // Plane is left out because its triangles all face one way: they go all together or not at
    // all, so the share checked at the end would not hold.
    for (Shape shape : {Shape::Capsule, Shape::Sphere, Shape::Box, Shape::Cylinder, Shape::Cone})
        for (hl::render::Detail detail : {hl::render::Detail::High, hl::render::Detail::Tiny})
            for (const Placement& p : placements) {
                const hl::render::MeshData mesh = hl::render::build_shape(shape, detail);
                const Quat q = Quat::euler(p.euler);
                const Vec3 x = q * Vec3::right() * p.scale.x, y = q * Vec3::up() * p.scale.y,
                           z = q * Vec3::forward() * p.scale.z;
                // Column by column: the three turned and scaled axes, then the position. world()
                // below applies the same transform directly from the axes.
                const float m[16] = {x.x, x.y, x.z, 0, y.x,    y.y,    y.z,    0,
                                     z.x, z.y, z.z, 0, p.at.x, p.at.y, p.at.z, 1};
                auto world = [&](uint32_t i) {
                    Vec3 v = mesh.vertices[i].position;
                    return x * v.x + y * v.y + z * v.z + p.at;
                };
                // Not zero, so that a missing offset shows: index 5 must come back as 1005. A bare
                // 5 would wrap round in the subtraction below and match no triangle.
                const uint32_t base = 1000;
                std::vector<uint32_t> kept;
                hl::render::append_front_faces(mesh, hl::render::face_planes(mesh), m, p.viewer, base, kept);
                ASSERT_EQ(kept.size() % 3, 0u);
                // Keyed by the corners in order, so a kept triangle must list them exactly as the
                // mesh does to be found again.
                std::set<std::vector<uint32_t>> kept_triangles;
                for (size_t t = 0; t < kept.size(); t += 3)
                    kept_triangles.insert({kept[t] - base, kept[t + 1] - base, kept[t + 2] - base});
                size_t dropped = 0, wrong = 0;
                for (size_t t = 0; t < mesh.indices.size(); t += 3) {
                    const uint32_t* ix = &mesh.indices[t];
                    // The normal comes from the placed corners, so a mirrored placement flips it
                    // just as it flips the winding on screen.
                    const Vec3 a = world(ix[0]), n = hl::cross(world(ix[1]) - a, world(ix[2]) - a);
                    // Any corner would do for a near viewer: all three lie in the triangle's
                    // plane, so the sign of the dot product is the same.
                    const Vec3 to_viewer = p.viewer.distant ? p.viewer.at : p.viewer.at - a;
                    // What the rasteriser's winding test sees: facing the viewer or not.
                    const float facing = hl::dot(n, to_viewer) / (n.length() * to_viewer.length());
                    const bool was_kept = kept_triangles.count({ix[0], ix[1], ix[2]}) > 0;
                    if (!was_kept) ++dropped;
                    // The tolerance is one-sided. Dropping a triangle that faces the viewer or
                    // stands edge-on is always wrong, while keeping one that is barely turned away
                    // costs nothing visible: kept at -0.0005 passes, kept at -0.002 does not.
                    if ((!was_kept && facing >= 0) || (was_kept && facing < -1e-3f)) ++wrong;
                }
                EXPECT_EQ(wrong, 0u) << p.what << ", shape " << static_cast<int>(shape);
                // The set hides duplicates, and a kept triangle foreign to the mesh is never
                // looked up. Either would push this sum above the mesh's triangle count.
                EXPECT_EQ(kept.size() / 3 + dropped, mesh.indices.size() / 3) << p.what;
                // Convex shapes seen from outside turn a quarter or more of their triangles away.
                EXPECT_GE(dropped * 4, mesh.indices.size() / 3)
                    << p.what << ", shape " << static_cast<int>(shape);
            }
}

}  // namespace
