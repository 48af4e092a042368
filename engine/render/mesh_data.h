// Triangle meshes on the CPU side: the primitive shapes the renderer draws, and models read from glTF.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine_api/math.h"
#include "engine_api/renderer.h"

namespace hl::render {

struct Vertex {
    Vec3 position;  // metres, object space
    Vec3 normal;    // unit, outward
    Vec3 color;     // multiplied with the renderer's colour (white for primitives)
};

struct MeshData {
    std::vector<Vertex> vertices;
    std::vector<uint32_t> indices;  // triangles; each winds so that cross(b - a, c - a) points outward
};

// How finely round shapes are divided: High for meshes near the camera, Low and Tiny for those that
// cover fewer pixels (a crowd seen from afar), at about a third and a tenth of the triangles.
enum class Detail { High, Low, Tiny };

// The primitive for `shape` at the sizes MeshRenderer documents (empty for Shape::Model).
MeshData build_shape(MeshRenderer::Shape shape, Detail detail = Detail::High);

// The plane primitive spans this many metres either side of its origin along its x and z axes.
constexpr float kPlaneHalfSize = 5;

// Radius of a sphere about the object's origin that holds the primitive at scale 1.
float bounding_radius(MeshRenderer::Shape shape);

// Reads a glTF 2.0 file (.gltf or .glb) into one mesh: every node's meshes baked with their transforms,
// converted to the engine's left-handed axes, each primitive coloured by its material's base colour.
// External buffers must lie inside `content_dir` (the model's own directory when empty); the node graph
// must be a tree at most 64 levels deep and every accessor must fit its buffer view. Returns "" or an
// error naming the file.
std::string load_gltf(const std::string& path, MeshData& out, const std::string& content_dir = "");

}  // namespace hl::render
