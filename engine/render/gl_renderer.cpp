#include "engine/render/gl_renderer.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <limits>

#include "engine/core/core.h"
#include "engine/render/billboards.h"
#include "engine/render/face_culling.h"
#include "engine/render/gl_program.h"
#include "engine/render/mesh_data.h"
#include "engine/scene/scene_loader.h"
#include "engine_api/camera.h"
#include "engine_api/log.h"
#include "engine_api/renderer.h"

namespace hl::render {

namespace {

constexpr int kShadowMapSize = 1024;
// The shadow map keeps 16-bit depths: steps of 1/65536 of the light's depth range, fifty times finer than
// the least depth bias a lookup allows (0.0008), so finer steps would not move a surface to the other
// side of it; half the bytes to clear, test and write per texel, and to read back per lookup.
// kShadowOffsetUnits is the casters' constant depth offset in such steps: two steps of a 24-bit map,
// the offset the shadows where a caster meets what it stands on were tuned with.
constexpr GLenum kShadowDepthFormat = GL_DEPTH_COMPONENT16;
constexpr float kShadowOffsetUnits = 2.0f / 256;
// Triangles prepared before they are handed on to be drawn (see Gpu::flush_now_and_then): front faces,
// about half of the 10000 triangles the interval was tuned at when the back faces were handed on too.
constexpr long kFlushTriangles = 5000;
constexpr int kPrimitiveCount = 6;  // Box .. Plane: the table holds them at high, low, then tiny detail
// A mesh's vertex and index buffers hold copies of it, one for each instance a draw call draws (see
// GpuMesh::copies), up to this many vertices in all.
constexpr size_t kMaxCopiedVertices = 262144;

// The mesh shaders come in one program per setting of fog and shadows and per way of lighting (FOG,
// SHADOWS and FLAT defined 0 or 1 after the version line): a setting tested per pixel costs the software
// rasteriser, which runs both sides of a branch, the work of both.
// FLAT 1 is for meshes whose every triangle is flat (one normal at its three corners: boxes, planes):
// the light and the shadow-map depth bias are the same all over such a triangle, so they are worked out
// at its corners and the pixel keeps only its shadow-map lookup and its fog; the picture is the same.
const char* kMeshVertex = R"(
layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec3 a_color;
layout(location = 3) in int a_copy;  // which of the draw's instances the vertex belongs to
uniform samplerBuffer u_instances;   // five texels an instance: its world matrix's columns, its colour
uniform int u_first;                 // the draw's first instance in u_instances
uniform mat4 u_view_proj;
uniform mat4 u_shadow_from_world;  // world to shadow-map texture coordinates and depth (orthographic)
uniform vec3 u_camera_pos;
out vec3 v_from_camera;  // the world position less the camera's: interpolated, it is the pixel's
out vec3 v_shadow;
#if FLAT
uniform vec3 u_light_dir;
uniform vec3 u_light_color;
uniform vec3 u_ambient;
uniform float u_shadow_strength;
flat out vec3 v_shaded;  // the colour where the shadow map finds the light blocked
flat out vec3 v_sunlit;  // what the light adds where it is not
flat out float v_bias;   // shadow-map depth bias for the triangle's slope to the light
#else
out vec3 v_normal;
flat out vec3 v_color;  // one colour per triangle: the renderer's, times the model's material colour
#endif
void main() {
    int at = (u_first + a_copy) * 5;
    vec4 i_m0 = texelFetch(u_instances, at), i_m1 = texelFetch(u_instances, at + 1);
    vec4 i_m2 = texelFetch(u_instances, at + 2), i_m3 = texelFetch(u_instances, at + 3);
    vec4 i_color = texelFetch(u_instances, at + 4);
    mat4 m = mat4(i_m0, i_m1, i_m2, i_m3);
    vec4 w = m * vec4(a_pos, 1.0);
    // Rotation and scale only: the inverse transpose is the matrix with each column divided by its
    // squared length.
    vec3 s2 = vec3(dot(i_m0.xyz, i_m0.xyz), dot(i_m1.xyz, i_m1.xyz), dot(i_m2.xyz, i_m2.xyz));
    vec3 normal = mat3(m) * (a_normal / max(s2, vec3(1e-8)));
    v_from_camera = w.xyz - u_camera_pos;
    v_shadow = (u_shadow_from_world * w).xyz;
    gl_Position = u_view_proj * w;
#if FLAT
    // As the per-pixel program below works it out, with the triangle's one normal.
    vec3 n = normalize(normal);
    float facing = dot(n, -u_light_dir);
    float ndl = max(facing, 0.0);
    v_bias = 0.0008 + 0.002 * clamp(1.0 - facing, 0.0, 1.0);
    vec3 color = a_color * i_color.rgb;
    v_shaded = color * (u_ambient + u_light_color * (ndl * (1.0 - u_shadow_strength)));
    v_sunlit = color * u_light_color * (ndl * u_shadow_strength);
#else
    v_normal = normal;
    v_color = a_color * i_color.rgb;
#endif
}
)";

const char* kMeshFragment = R"(
// Few inputs: the software rasteriser sets up and interpolates each one for every triangle and pixel.
in vec3 v_from_camera;
in vec3 v_shadow;
uniform vec3 u_light_dir;
uniform vec3 u_light_color;
uniform vec3 u_ambient;
uniform vec3 u_fog_color;
uniform vec2 u_fog_start_scale;  // where fog begins (metres) and 1 / the metres it takes to thicken
uniform float u_shadow_strength;
uniform sampler2DShadow u_shadow_map;
out vec4 frag;
#if FLAT
flat in vec3 v_shaded;
flat in vec3 v_sunlit;
flat in float v_bias;
#else
in vec3 v_normal;
flat in vec3 v_color;
#endif
// The share of the light that reaches the point p of the shadow map, its depth moved `bias` towards the
// light.
float lit_fraction(vec3 p, float bias) {
#if !SHADOWS
    return 1.0;
#endif
    if (p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0 || p.z >= 1.0) return 1.0;
    p.z -= bias;
    // The linear filter on a depth-compare texture blends four texels' results (2 x 2 PCF). The map has
    // one level: asking for it spares the software rasteriser working out a level per pixel.
    return textureLod(u_shadow_map, p, 0.0);
}
void main() {
#if FLAT
    vec3 c = v_shaded;
#if SHADOWS
    c += v_sunlit * lit_fraction(v_shadow, v_bias);
#else
    c += v_sunlit;
#endif
#else
    vec3 n = normalize(v_normal);
    float facing = dot(n, -u_light_dir);
    float ndl = max(facing, 0.0);
    float bias = 0.0008 + 0.002 * clamp(1.0 - facing, 0.0, 1.0);
    float lit = lit_fraction(v_shadow, bias);  // of no account where the surface faces away (ndl 0)
    float shade = ndl * (1.0 - u_shadow_strength * (1.0 - lit));
    vec3 c = v_color * (u_ambient + u_light_color * shade);
#endif
#if FOG
    float d = length(v_from_camera);
    float f = clamp((d - u_fog_start_scale.x) * u_fog_start_scale.y, 0.0, 1.0);
    c = mix(c, u_fog_color, f);
#endif
    frag = vec4(c, 1.0);
}
)";

const char* kShadowVertex = R"(#version 330 core
layout(location = 0) in vec3 a_pos;
layout(location = 3) in int a_copy;
uniform samplerBuffer u_instances;  // as the mesh program's
uniform int u_first;
uniform mat4 u_light_view_proj;
void main() {
    int at = (u_first + a_copy) * 5;
    mat4 m = mat4(texelFetch(u_instances, at), texelFetch(u_instances, at + 1), texelFetch(u_instances, at + 2),
                  texelFetch(u_instances, at + 3));
    gl_Position = u_light_view_proj * m * vec4(a_pos, 1.0);
}
)";

// The shadow framebuffer has no colour attachment; the depth written by the rasteriser is the
// whole result.
const char* kShadowFragment = R"(#version 330 core
void main() {}
)";

// A triangle covering the viewport; the sky colour comes from each pixel's view direction. A perspective
// camera's rays, from the near to the far plane, vary linearly across the screen: they are worked out at
// the corners and interpolated, not unprojected per pixel.
const char* kSkyVertex = R"(#version 330 core
uniform mat4 u_inverse_view_proj;
noperspective out vec3 v_ray;
void main() {
    vec2 p = vec2((gl_VertexID == 1) ? 3.0 : -1.0, (gl_VertexID == 2) ? 3.0 : -1.0);
    vec4 a = u_inverse_view_proj * vec4(p, -1.0, 1.0);
    vec4 b = u_inverse_view_proj * vec4(p, 1.0, 1.0);
    v_ray = b.xyz / b.w - a.xyz / a.w;
    gl_Position = vec4(p, 1.0, 1.0);  // on the far plane
}
)";

// Below the horizon the sky is the horizon's colour (the blend above gives exactly that where the ray
// points down): the rows of the view wholly below it are drawn by this program, which only writes it.
const char* kHorizonFragment = R"(#version 330 core
uniform vec3 u_horizon;
out vec4 frag;
void main() { frag = vec4(u_horizon, 1.0); }
)";

const char* kSkyFragment = R"(#version 330 core
noperspective in vec3 v_ray;
uniform vec3 u_top;
uniform vec3 u_horizon;
out vec4 frag;
void main() {
    vec3 dir = normalize(v_ray);
    float t = pow(clamp(dir.y, 0.0, 1.0), 0.6);
    frag = vec4(mix(u_horizon, u_top, t), 1.0);
}
)";

// Round billboards facing the camera: a unit quad spread along the view's right and up axes.
const char* kBillboardVertex = R"(#version 330 core
layout(location = 0) in vec2 a_corner;
layout(location = 1) in vec4 i_pos_size;
layout(location = 2) in vec4 i_color;
layout(location = 3) in float i_puff;
uniform mat4 u_view_proj;
uniform vec3 u_right;
uniform vec3 u_up;
out vec2 v_uv;
out vec4 v_color;
out float v_puff;
void main() {
    vec3 world = i_pos_size.xyz + (u_right * a_corner.x + u_up * a_corner.y) * i_pos_size.w;
    gl_Position = u_view_proj * vec4(world, 1.0);
    v_uv = a_corner * 2.0;
    v_color = i_color;
    v_puff = i_puff;
}
)";

// A puff: the quad shaded as the front of a ball (lit on the sun's side, shaded below), its rim made
// lumpy by a few waves round it that the puff's own value offsets and turns.
const char* kBillboardFragment = R"(#version 330 core
in vec2 v_uv;
in vec4 v_color;
in float v_puff;
uniform vec3 u_right;
uniform vec3 u_up;
uniform vec3 u_toward;
uniform vec3 u_light_dir;
out vec4 frag;
void main() {
    float d = length(v_uv);
    if (d > 1.0) discard;
    if (v_puff <= 0.0) {
        frag = vec4(v_color.rgb, v_color.a * (1.0 - smoothstep(0.55, 1.0, d)));
        return;
    }
    float k = v_puff * 6.2831853;
    float a = atan(v_uv.y, v_uv.x) + k;
    float rim = 0.8 + 0.08 * sin(3.0 * a + k) + 0.06 * sin(5.0 * a - 2.0 * k) + 0.04 * sin(7.0 * a + 3.0 * k);
    if (d > rim) discard;
    vec2 q = v_uv / rim;
    vec3 n = normalize(u_right * q.x + u_up * q.y + u_toward * sqrt(max(1.0 - dot(q, q), 0.0)));
    float lit = 0.72 + 0.28 * max(dot(n, -u_light_dir), 0.0) + 0.1 * n.y;
    float mottle = 0.94 + 0.06 * sin(9.0 * q.x + 2.0 * k) * sin(8.0 * q.y - k);
    float alpha = v_color.a * (1.0 - smoothstep(0.35, 1.0, d / rim));
    frag = vec4(min(v_color.rgb * lit * mottle, vec3(1.0)), alpha);
}
)";

// The grid's vertices are already in world space, so no model matrix is applied.
const char* kLineVertex = R"(#version 330 core
layout(location = 0) in vec3 a_pos;
uniform mat4 u_view_proj;
void main() { gl_Position = u_view_proj * vec4(a_pos, 1.0); }
)";

const char* kLineFragment = R"(#version 330 core
uniform vec4 u_color;
out vec4 frag;
void main() { frag = u_color; }
)";

GLuint program(const char* vs, const char* fs, const char* what) {
    bool linked = false;
    return link_program(vs, fs, std::string("renderer: ") + what, linked);
}

struct Instance {
    float matrix[16];
    float color[4];
};
static_assert(sizeof(Instance) == 5 * 4 * sizeof(float), "an instance is five RGBA texels");

// A vertex of one of a mesh's copies.
struct CopyVertex {
    Vertex vertex;
    int32_t copy;
};

// A mesh's instances are drawn by one plain draw call over copies of the mesh, each vertex naming its
// copy, which reads its instance's matrix and colour from the pass's instance buffer: a software
// rasteriser runs its vertex stage once for the whole batch instead of once per instance, which for a
// crowd of small meshes costs more than their vertices do.
struct GpuMesh {
    GLuint vao = 0, vertices = 0, indices = 0;
    GLsizei index_count = 0;  // of one copy
    bool closed = false;      // a closed surface: its faces turned away from a light never cast a shadow
    bool flat = false;        // every triangle has one normal at its three corners: lit at its corners
    bool plane = false;       // the plane primitive: drawn row by row with what each row needs (plane_rows)
    float radius = 0;         // of a sphere about the origin that holds every vertex (models)
    MeshData data;            // one copy, kept for making more
    size_t copies = 0;        // copies in the vertex and index buffers: instances one draw call draws
    // What this camera sees, by what its pixels need (the Needs bits): a mesh wholly nearer than the fog
    // is drawn without it, one wholly outside the shadow map's box without the lookup, as either gives
    // nothing there.
    std::vector<Instance> batch[4];
    std::vector<Instance> shadow_batch;      // the casters this camera's shadow map sees
    size_t first[4] = {}, shadow_first = 0;  // where the batches start in their pass's instance buffer
    // Each batch's draw calls over only the triangles that may face the pass's viewer (face_culling.h):
    // ranges of the pass's front-face index buffer, which faces_vao[pass] (0 cameras, 1 shadow maps)
    // reads the copies' vertices through.
    FacePlanes planes;
    struct FrontFaces {
        size_t first;         // the draw's first instance in the pass's instance buffer
        size_t start, count;  // indices
    };
    std::vector<FrontFaces> front[4], shadow_front;
    GLuint faces_vao[2] = {};
};

// What a mesh's pixels need in a camera's view, as bits of a batch's index.
enum Needs { kNeedsFog = 1, kNeedsShadows = 2 };

// One visible MeshRenderer this frame.
struct Item {
    int mesh = -1;      // index in the mesh table at high detail
    int low_mesh = -1;  // the same shape at low detail, then tiny at low_mesh + kPrimitiveCount (models: -1)
    Instance instance;
    bool caster = true;
    Vec3 position;          // world, for choosing the detail and culling
    float radius = 0;       // metres, bounding sphere
    bool cullable = false;  // the bounding sphere is known
    bool plane = false;     // the plane primitive: opaque, it hides the sky wherever it is seen
};

// The six planes of a view-projection's clip volume, to leave out what lies wholly outside it.
struct Frustum {
    // In world space, normals pointing inwards and of unit length, so that a plane applied to a
    // point gives its distance in metres, negative outside.
    glm::vec4 planes[6];
    // A point is inside when -w <= x <= w, and likewise for y and z; each inequality is the last
    // row of the matrix plus or minus another row. glm stores columns, so a row is gathered as
    // m[0][i] to m[3][i].
    explicit Frustum(const glm::mat4& m) {
        glm::vec4 r0(m[0][0], m[1][0], m[2][0], m[3][0]), r1(m[0][1], m[1][1], m[2][1], m[3][1]),
            r2(m[0][2], m[1][2], m[2][2], m[3][2]), r3(m[0][3], m[1][3], m[2][3], m[3][3]);
        glm::vec4 p[6] = {r3 + r0, r3 - r0, r3 + r1, r3 - r1, r3 + r2, r3 - r2};
        for (int i = 0; i < 6; ++i) planes[i] = p[i] / std::max(glm::length(glm::vec3(p[i])), 1e-12f);
    }
    // Whether the sphere reaches inside.
    bool touches(Vec3 c, float radius) const {
        // Lying wholly behind one plane is enough to reject. A sphere near a corner may pass
        // although it is outside, which costs a needless draw but never loses a visible object.
        for (const glm::vec4& p : planes)
            if (p.x * c.x + p.y * c.y + p.z * c.z + p.w < -radius) return false;
        return true;
    }
};

// Meshes whose bounding sphere is smaller than these on screen (radius, pixels) use low or tiny detail.
constexpr float kLowDetailPixels = 20, kTinyDetailPixels = 7;

// Whether every triangle has one normal at its three corners, so that lighting it at its corners gives
// each of its pixels the light it would get on its own (its colour is its first corner's either way).
bool flat_faced(const MeshData& data) {
    for (size_t i = 0; i + 2 < data.indices.size(); i += 3) {
        const Vertex& a = data.vertices[data.indices[i]];
        for (size_t k = 1; k < 3; ++k) {
            const Vertex& b = data.vertices[data.indices[i + k]];
            if (!(a.normal == b.normal)) return false;
        }
    }
    return !data.indices.empty();
}

glm::vec3 to_glm(Vec3 v) {
    return {v.x, v.y, v.z};
}

glm::mat4 from_floats(const float* f) {
    return glm::make_mat4(f);
}

// The columns are the object's rotated axes, each times its scale, then its position. No shear can
// arise, which the normal calculation in the mesh shader depends on.
glm::mat4 world_matrix(const GameObject& o) {
    Vec3 p = o.position(), s = o.lossy_scale();
    Quat q = o.rotation();
    Vec3 x = q * Vec3::right() * s.x, y = q * Vec3::up() * s.y, z = q * Vec3::forward() * s.z;
    return glm::mat4(glm::vec4(to_glm(x), 0), glm::vec4(to_glm(y), 0), glm::vec4(to_glm(z), 0),
                     glm::vec4(to_glm(p), 1));
}

}  // namespace

struct GlRenderer::Gpu {
    SDL_GLContext context = nullptr;  // the context these objects belong to
    GLuint mesh_programs[8] = {};     // by fog (1), shadows (2) and flat lighting (4), each linked when first
                                      // drawn with
    GLuint shadow_program = 0, sky_program = 0, horizon_program = 0, line_program = 0, billboard_program = 0;
    // One shadow map per camera drawn this frame: every map is drawn before the screen, so that the
    // screen's pass is never interrupted by a switch of framebuffer.
    struct ShadowTarget {
        GLuint fbo = 0, texture = 0;
    };
    std::vector<ShadowTarget> shadow_targets;
    GLuint empty_vao = 0;
    GLuint grid_vao = 0, grid_vbo = 0;
    GLsizei grid_vertices = 0;
    std::vector<GpuMesh> meshes;             // primitives by Shape, then models
    std::map<std::string, int> model_index;  // model path -> mesh index, -1 when it failed to load
    std::vector<Item> items;                 // this frame's visible renderers
    struct Seen {
        float distance;  // metres from the camera
        int item;
    };
    std::vector<Seen> seen;       // the items inside the camera's view
    std::vector<int> draw_order;  // batches with instances in view (mesh * 4 + Needs), by their nearest one
    // The instances of this camera's meshes ([0]) and of its shadow casters ([1]), mesh after mesh, and
    // the buffer textures the vertex shaders read them from (texture unit 1).
    GLuint instance_buffers[2] = {}, instance_textures[2] = {};
    std::vector<Instance> pass_instances;
    // The front faces' index lists of the cameras' ([0]) and shadow maps' ([1]) draws (GpuMesh::front),
    // filled and uploaded once per pass.
    GLuint front_face_buffers[2] = {};
    std::vector<uint32_t> front_indices;
    bool cull_on_cpu = true;                                    // GlRenderer::set_back_faces_left_out
    GLint first_locations[8] = {}, shadow_first_location = -1;  // u_first in each mesh program, shadows
    std::vector<char> sky_rows;  // what the sky's draw does with each row of the camera's view (SkyRow)
    std::vector<char> plane_row_needs;  // what a plane needs in each row of the camera's view (plane_rows)
    GLuint billboard_vao = 0, billboard_quad = 0, billboard_instances = 0;
    size_t billboard_capacity = 0;      // billboards the instance buffer holds
    std::vector<Billboard> billboards;  // this frame's, drawn by every camera

    explicit Gpu(SDL_GLContext ctx) : context(ctx) {
        shadow_program = program(kShadowVertex, kShadowFragment, "shadow");
        glUseProgram(shadow_program);
        glUniform1i(glGetUniformLocation(shadow_program, "u_instances"), 1);
        shadow_first_location = glGetUniformLocation(shadow_program, "u_first");
        glGenBuffers(2, instance_buffers);
        glGenBuffers(2, front_face_buffers);
        glGenTextures(2, instance_textures);
        for (int i = 0; i < 2; ++i) {
            glBindBuffer(GL_TEXTURE_BUFFER, instance_buffers[i]);
            glBufferData(GL_TEXTURE_BUFFER, sizeof(Instance), nullptr, GL_STREAM_DRAW);
            glBindTexture(GL_TEXTURE_BUFFER, instance_textures[i]);
            glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32F, instance_buffers[i]);
        }
        glBindBuffer(GL_TEXTURE_BUFFER, 0);
        glBindTexture(GL_TEXTURE_BUFFER, 0);
        sky_program = program(kSkyVertex, kSkyFragment, "sky");
        horizon_program = program(kSkyVertex, kHorizonFragment, "sky below the horizon");
        line_program = program(kLineVertex, kLineFragment, "line");
        billboard_program = program(kBillboardVertex, kBillboardFragment, "billboard");

        glGenVertexArrays(1, &empty_vao);

        std::vector<float> grid;
        for (int i = -100; i <= 100; ++i) {
            float f = static_cast<float>(i);
            grid.insert(grid.end(), {f, 0.01f, -100, f, 0.01f, 100, -100, 0.01f, f, 100, 0.01f, f});
        }
        grid_vertices = static_cast<GLsizei>(grid.size() / 3);
        glGenVertexArrays(1, &grid_vao);
        glBindVertexArray(grid_vao);
        glGenBuffers(1, &grid_vbo);
        glBindBuffer(GL_ARRAY_BUFFER, grid_vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(grid.size() * sizeof(float)), grid.data(),
                     GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 3 * sizeof(float), nullptr);
        glBindVertexArray(0);

        const float corners[] = {-0.5f, -0.5f, 0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f};
        glGenVertexArrays(1, &billboard_vao);
        glBindVertexArray(billboard_vao);
        glGenBuffers(1, &billboard_quad);
        glBindBuffer(GL_ARRAY_BUFFER, billboard_quad);
        glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        glGenBuffers(1, &billboard_instances);
        glBindBuffer(GL_ARRAY_BUFFER, billboard_instances);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(Billboard), nullptr);
        glVertexAttribDivisor(1, 1);
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(Billboard),
                              reinterpret_cast<void*>(offsetof(Billboard, r)));
        glVertexAttribDivisor(2, 1);
        glEnableVertexAttribArray(3);
        glVertexAttribPointer(3, 1, GL_FLOAT, GL_FALSE, sizeof(Billboard),
                              reinterpret_cast<void*>(offsetof(Billboard, puff)));
        glVertexAttribDivisor(3, 1);
        glBindVertexArray(0);

        for (Detail d : {Detail::High, Detail::Low, Detail::Tiny})
            for (int s = 0; s < kPrimitiveCount; ++s) {
                auto shape = static_cast<MeshRenderer::Shape>(s);
                int mesh = add_mesh(build_shape(shape, d), shape != MeshRenderer::Shape::Plane);
                meshes[static_cast<size_t>(mesh)].plane = shape == MeshRenderer::Shape::Plane;
            }
    }

    ~Gpu() {
        if (SDL_GL_GetCurrentContext() != context) return;  // the context and its objects are gone
        for (GpuMesh& m : meshes) {
            glDeleteVertexArrays(1, &m.vao);
            glDeleteVertexArrays(2, m.faces_vao);
            GLuint buffers[2] = {m.vertices, m.indices};
            glDeleteBuffers(2, buffers);
        }
        glDeleteBuffers(2, instance_buffers);
        glDeleteBuffers(2, front_face_buffers);
        glDeleteTextures(2, instance_textures);
        glDeleteVertexArrays(1, &empty_vao);
        glDeleteVertexArrays(1, &billboard_vao);
        GLuint billboard_buffers[2] = {billboard_quad, billboard_instances};
        glDeleteBuffers(2, billboard_buffers);
        glDeleteVertexArrays(1, &grid_vao);
        glDeleteBuffers(1, &grid_vbo);
        for (const ShadowTarget& t : shadow_targets) {
            glDeleteFramebuffers(1, &t.fbo);
            glDeleteTextures(1, &t.texture);
        }
        for (GLuint p : {shadow_program, sky_program, horizon_program, line_program, billboard_program})
            glDeleteProgram(p);
        for (GLuint p : mesh_programs)
            if (p) glDeleteProgram(p);
    }

    // Where a mesh program's setting sits in mesh_programs and first_locations.
    static int program_index(bool fog, bool shadows, bool flat) {
        return (fog ? 1 : 0) + (shadows ? 2 : 0) + (flat ? 4 : 0);
    }

    GLuint mesh_program(bool fog, bool shadows, bool flat) {
        GLuint& p = mesh_programs[program_index(fog, shadows, flat)];
        if (!p) {
            std::string defines = std::string("#version 330 core\n#define FOG ") + (fog ? "1" : "0") +
                                  "\n#define SHADOWS " + (shadows ? "1" : "0") + "\n#define FLAT " +
                                  (flat ? "1" : "0") + "\n";
            p = program((defines + kMeshVertex).c_str(), (defines + kMeshFragment).c_str(), "mesh");
            glUseProgram(p);
            glUniform1i(glGetUniformLocation(p, "u_shadow_map"), 0);
            glUniform1i(glGetUniformLocation(p, "u_instances"), 1);
            first_locations[program_index(fog, shadows, flat)] = glGetUniformLocation(p, "u_first");
        }
        return p;
    }

    const ShadowTarget& shadow_target(size_t i) {
        while (shadow_targets.size() <= i) {
            ShadowTarget t;
            glGenTextures(1, &t.texture);
            glBindTexture(GL_TEXTURE_2D, t.texture);
            glTexImage2D(GL_TEXTURE_2D, 0, kShadowDepthFormat, kShadowMapSize, kShadowMapSize, 0,
                         GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, nullptr);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
            glGenFramebuffers(1, &t.fbo);
            glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, t.texture, 0);
            glDrawBuffer(GL_NONE);
            glReadBuffer(GL_NONE);
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            shadow_targets.push_back(t);
        }
        return shadow_targets[i];
    }

    int add_mesh(const MeshData& data, bool closed = false) {
        GpuMesh m;
        glGenVertexArrays(1, &m.vao);
        glGenBuffers(1, &m.vertices);
        glGenBuffers(1, &m.indices);
        glGenVertexArrays(2, m.faces_vao);
        for (int pass = 0; pass < 2; ++pass) {
            glBindVertexArray(m.faces_vao[pass]);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, front_face_buffers[pass]);
        }
        glBindVertexArray(0);
        m.planes = face_planes(data);
        m.index_count = static_cast<GLsizei>(data.indices.size());
        m.closed = closed;
        for (const Vertex& v : data.vertices) m.radius = std::max(m.radius, v.position.length());
        m.flat = flat_faced(data);
        m.data = data;
        hold_copies(m, 1);
        meshes.push_back(std::move(m));
        return static_cast<int>(meshes.size() - 1);
    }

    // Makes the mesh's buffers hold copies for `instances` instances (at least twice as many as they
    // held, so that a growing crowd seldom remakes them), as far as kMaxCopiedVertices allows.
    static void hold_copies(GpuMesh& m, size_t instances) {
        if (instances <= m.copies) return;
        const size_t vertices = std::max<size_t>(m.data.vertices.size(), 1);
        const size_t most = std::max<size_t>(kMaxCopiedVertices / vertices, 1);
        size_t copies = std::min(std::max({instances, 2 * m.copies, size_t{1}}), most);
        if (copies <= m.copies) return;
        std::vector<CopyVertex> copied;
        copied.reserve(copies * m.data.vertices.size());
        std::vector<uint32_t> indices;
        indices.reserve(copies * m.data.indices.size());
        for (size_t c = 0; c < copies; ++c) {
            for (const Vertex& v : m.data.vertices) copied.push_back({v, static_cast<int32_t>(c)});
            auto offset = static_cast<uint32_t>(c * m.data.vertices.size());
            for (uint32_t i : m.data.indices) indices.push_back(i + offset);
        }
        m.copies = copies;
        glBindVertexArray(m.vao);
        glBindBuffer(GL_ARRAY_BUFFER, m.vertices);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(copied.size() * sizeof(CopyVertex)),
                     copied.data(), GL_STATIC_DRAW);
        for (GLuint vao : {m.vao, m.faces_vao[0], m.faces_vao[1]}) {
            glBindVertexArray(vao);
            copy_vertex_attributes();
        }
        glBindVertexArray(m.vao);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.indices);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)),
                     indices.data(), GL_STATIC_DRAW);
        glBindVertexArray(0);
    }

    // Points the bound vertex array's attributes at a CopyVertex array in the bound GL_ARRAY_BUFFER.
    static void copy_vertex_attributes() {
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(
            0, 3, GL_FLOAT, GL_FALSE, sizeof(CopyVertex),
            reinterpret_cast<void*>(offsetof(CopyVertex, vertex) + offsetof(Vertex, position)));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(
            1, 3, GL_FLOAT, GL_FALSE, sizeof(CopyVertex),
            reinterpret_cast<void*>(offsetof(CopyVertex, vertex) + offsetof(Vertex, normal)));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(
            2, 3, GL_FLOAT, GL_FALSE, sizeof(CopyVertex),
            reinterpret_cast<void*>(offsetof(CopyVertex, vertex) + offsetof(Vertex, color)));
        glEnableVertexAttribArray(3);
        glVertexAttribIPointer(3, 1, GL_INT, sizeof(CopyVertex),
                               reinterpret_cast<void*>(offsetof(CopyVertex, copy)));
    }

    // Hands `batch` (this pass's instances of mesh m, from `first` on in the bound instance buffer) to
    // the rasteriser: one draw call for as many as the mesh's copies hold. `first_location` is u_first's
    // in the program in use. Returns the draw calls made.
    int draw_instances(GpuMesh& m, size_t first, size_t count, GLint first_location) {
        int calls = 0;
        glBindVertexArray(m.vao);
        for (size_t done = 0; done < count; ++calls) {
            size_t n = std::min(count - done, m.copies);
            glUniform1i(first_location, static_cast<GLint>(first + done));
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(n) * m.index_count, GL_UNSIGNED_INT, nullptr);
            flush_now_and_then(static_cast<long>(n) * (m.index_count / 3));
            done += n;
        }
        return calls;
    }

    // Gives `buffer` new storage holding `data` (one element's room when it is empty), through `target`:
    // the old storage is orphaned, so that the driver need not wait for the draws still reading it.
    template <class T>
    static void upload_orphaning(GLenum target, GLuint buffer, const std::vector<T>& data) {
        glBindBuffer(target, buffer);
        glBufferData(target, static_cast<GLsizeiptr>(std::max<size_t>(data.size(), 1) * sizeof(T)),
                     data.empty() ? nullptr : data.data(), GL_STREAM_DRAW);
        glBindBuffer(target, 0);
    }

    // Uploads `pass_instances` into instance buffer `which` (0 cameras, 1 shadow maps), new storage each
    // time, and binds its texture to unit 1.
    void upload_instances(int which) {
        upload_orphaning(GL_TEXTURE_BUFFER, instance_buffers[which], pass_instances);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_BUFFER, instance_textures[which]);
        glActiveTexture(GL_TEXTURE0);
    }

    // Fills and uploads each mesh's instances as `cam` sees them (far meshes at low detail), leaving out
    // what lies outside its view, sorted by what their pixels need: fog where any part of a mesh may lie
    // beyond `fog_start` metres (infinite: no fog), the shadow lookup where it may reach inside `shadow_box`
    // (null: no shadows). Nearest first, within each batch and across them (draw_order): what lies behind is
    // then mostly rejected by the depth test before it is shaded.
    void batch_view(const Camera& cam, const glm::mat4& view_proj, float fog_start,
                    const Frustum* shadow_box) {
        for (GpuMesh& m : meshes) {
            for (auto& batch : m.batch) batch.clear();
            for (auto& front : m.front) front.clear();
        }
        Frustum view(view_proj);
        Vec3 eye = cam.object().position();
        float tan_half = std::tan(clamp(cam.fieldOfView, 1, 179) * 0.5f * kDegToRad);
        float half_height = cam.pixel_rect().height * 0.5f;
        seen.clear();
        for (size_t i = 0; i < items.size(); ++i) {
            const Item& item = items[i];
            if (item.cullable && !view.touches(item.position, item.radius)) continue;
            seen.push_back({distance(eye, item.position), static_cast<int>(i)});
        }
        std::sort(seen.begin(), seen.end(),
                  [](const Seen& a, const Seen& b) { return a.distance < b.distance; });
        draw_order.clear();
        for (const Seen& s : seen) {
            const Item& item = items[static_cast<size_t>(s.item)];
            float d = std::max(s.distance, 1e-3f);
            int mesh = detail(item, item.radius / (d * tan_half) * half_height);
            int needs = 0;
            if (std::isfinite(fog_start) && (!item.cullable || s.distance + item.radius > fog_start))
                needs |= kNeedsFog;
            if (shadow_box && (!item.cullable || shadow_box->touches(item.position, item.radius)))
                needs |= kNeedsShadows;
            std::vector<Instance>& batch = meshes[static_cast<size_t>(mesh)].batch[needs];
            if (batch.empty()) draw_order.push_back(mesh * 4 + needs);
            batch.push_back(item.instance);
        }
        pass_instances.clear();
        for (int entry : draw_order) {
            GpuMesh& m = meshes[static_cast<size_t>(entry / 4)];
            m.first[entry % 4] = pass_instances.size();
            const std::vector<Instance>& batch = m.batch[entry % 4];
            pass_instances.insert(pass_instances.end(), batch.begin(), batch.end());
            hold_copies(m, batch.size());
        }
        upload_instances(0);
        if (!cull_on_cpu) return;
        front_indices.clear();
        for (int entry : draw_order) {
            GpuMesh& m = meshes[static_cast<size_t>(entry / 4)];
            if (drawn_by_rows(m, entry % 4)) continue;  // whole, each run of rows on its own
            list_front_faces(m, m.batch[entry % 4], m.first[entry % 4], Viewer{eye, false},
                             m.front[entry % 4]);
        }
        upload_front_faces(0);
    }

    // Appends to front_indices the triangles of each of `batch`'s instances that may face `viewer`, in
    // draws of as many instances as the mesh's copies hold (the first at `first` in the pass's instance
    // buffer), and lists those draws in `draws`.
    void list_front_faces(const GpuMesh& m, const std::vector<Instance>& batch, size_t first, Viewer viewer,
                          std::vector<GpuMesh::FrontFaces>& draws) {
        const auto vertices = static_cast<uint32_t>(m.data.vertices.size());
        for (size_t done = 0; done < batch.size();) {
            const size_t n = std::min(batch.size() - done, m.copies);
            GpuMesh::FrontFaces d{first + done, front_indices.size(), 0};
            for (size_t c = 0; c < n; ++c)
                append_front_faces(m.data, m.planes, batch[done + c].matrix, viewer,
                                   static_cast<uint32_t>(c) * vertices, front_indices);
            d.count = front_indices.size() - d.start;
            draws.push_back(d);
            done += n;
        }
    }

    // Uploads front_indices into pass `pass`'s index buffer, new storage each time. Through the copy
    // target: an element array binding belongs to whichever vertex array is bound.
    void upload_front_faces(int pass) {
        upload_orphaning(GL_COPY_WRITE_BUFFER, front_face_buffers[pass], front_indices);
    }

    // Whether a batch of mesh m with the pixel needs `needs` is drawn plane by plane in runs of rows
    // (plane_rows), each with the program its rows need, rather than all at once.
    static bool drawn_by_rows(const GpuMesh& m, int needs) { return m.plane && needs != 0; }

    // Draws a batch of mesh m in pass `pass` (0 cameras, 1 shadow maps): its listed front faces where
    // there are lists (`front`), else every triangle of `count` instances from `first`. Returns the draw
    // calls made.
    int draw_batch(GpuMesh& m, int pass, const std::vector<GpuMesh::FrontFaces>& front, size_t first,
                   size_t count, GLint first_location) {
        return front.empty() ? draw_instances(m, first, count, first_location)
                             : draw_front_faces(m, pass, front, first_location);
    }

    // Draws the listed front faces of mesh m, through its pass's vertex array. `first_location` is
    // u_first's in the program in use. Returns the draw calls made.
    int draw_front_faces(GpuMesh& m, int pass, const std::vector<GpuMesh::FrontFaces>& draws,
                         GLint first_location) {
        int calls = 0;
        glBindVertexArray(m.faces_vao[pass]);
        for (const GpuMesh::FrontFaces& d : draws) {
            if (d.count == 0) continue;
            glUniform1i(first_location, static_cast<GLint>(d.first));
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(d.count), GL_UNSIGNED_INT,
                           reinterpret_cast<void*>(d.start * sizeof(uint32_t)));
            flush_now_and_then(static_cast<long>(d.count / 3));
            ++calls;
        }
        return calls;
    }

    // What the sky's draw does with each row of a camera's view (sky_rows).
    enum SkyRow : char { kSkyShaded, kSkyHidden, kSkyBelowHorizon };

    // Marks the rows of `rows` (one per row of a w x h-pixel view, kSkyShaded or kSkyHidden) that lie
    // wholly below the horizon: there the ray the sky's vertex shader hands on, which varies linearly
    // across the view from its three corners, points downwards at every pixel with room to spare (a
    // ten-thousandth of its length), also two pixels beyond the row all round.
    static void rows_below_horizon(const glm::mat4& inverse_view_proj, int w, int h,
                                   std::vector<char>& rows) {
        glm::vec3 corner[3];
        for (int i = 0; i < 3; ++i) {
            glm::vec2 p(i == 1 ? 3.0f : -1.0f, i == 2 ? 3.0f : -1.0f);
            glm::vec4 a = inverse_view_proj * glm::vec4(p, -1, 1), b = inverse_view_proj * glm::vec4(p, 1, 1);
            corner[i] = glm::vec3(b) / b.w - glm::vec3(a) / a.w;
        }
        auto ray = [&](float x, float y) {
            return corner[0] + (corner[1] - corner[0]) * ((x + 1) / 4) +
                   (corner[2] - corner[0]) * ((y + 1) / 4);
        };
        const float dx = 4.0f / static_cast<float>(w), dy = 4.0f / static_cast<float>(h);
        for (int r = 0; r < h; ++r) {
            char& row = rows[static_cast<size_t>(r)];
            if (row != kSkyShaded) continue;
            float y = -1 + 2 * (static_cast<float>(r) + 0.5f) / static_cast<float>(h);
            // The ray's height is linear and its length convex over the band: both are largest at a corner.
            float highest = -std::numeric_limits<float>::infinity(), longest = 0;
            for (float cy : {y - dy, y + dy})
                for (float cx : {-1 - dx, 1 + dx}) {
                    glm::vec3 v = ray(cx, cy);
                    highest = std::max(highest, v.y);
                    longest = std::max(longest, glm::length(v));
                }
            if (highest < -1e-4f * longest) row = kSkyBelowHorizon;
        }
    }

    // Marks in `covered` the rows of a w x h-pixel view that some plane seen from its front covers from
    // edge to edge, two pixels to spare all round, in front of the far plane: no sky shows there.
    void rows_covered_by_planes(const glm::mat4& view_proj, Vec3 eye, int w, int h,
                                std::vector<char>& covered) {
        covered.assign(static_cast<size_t>(std::max(h, 0)), kSkyShaded);
        const float dx = 4.0f / static_cast<float>(w), dy = 4.0f / static_cast<float>(h);  // two pixels
        for (const Item& item : items) {
            if (!item.plane) continue;
            const float* m = item.instance.matrix;
            const Vec3 across{m[0], m[1], m[2]}, along{m[8], m[9], m[10]}, origin{m[12], m[13], m[14]};
            if (!(dot(eye - origin, cross(along, across)) > 0)) continue;  // seen from behind: culled
            // Its corners in clip space, clipped to in front of the near plane and a little in front of
            // the far one (a pixel on the far plane itself would let the sky through).
            const glm::mat4 to_clip = view_proj * from_floats(m);
            const float s = kPlaneHalfSize, at[4][2] = {{-s, -s}, {s, -s}, {s, s}, {-s, s}};
            glm::vec4 poly[8], next[8];
            int count = 4;
            for (int i = 0; i < 4; ++i) poly[i] = to_clip * glm::vec4(at[i][0], 0, at[i][1], 1);
            for (bool near : {true, false}) {
                auto inside = [near](const glm::vec4& v) { return near ? v.z + v.w : 0.999f * v.w - v.z; };
                int kept = 0;
                for (int i = 0; i < count; ++i) {
                    const glm::vec4 &a = poly[i], &b = poly[(i + 1) % count];
                    float da = inside(a), db = inside(b);
                    if (da >= 0) next[kept++] = a;
                    if ((da >= 0) != (db >= 0)) next[kept++] = a + (b - a) * (da / (da - db));
                }
                count = kept;
                std::copy(next, next + count, poly);
            }
            if (count < 3) continue;
            glm::vec2 ndc[8];
            for (int i = 0; i < count; ++i) ndc[i] = glm::vec2(poly[i]) / poly[i].w;
            // Whether the convex outline spans the row at height y (-1 .. 1) across the whole width.
            auto spans = [&](float y) {
                float lo = std::numeric_limits<float>::infinity(), hi = -lo;
                for (int i = 0; i < count; ++i) {
                    glm::vec2 a = ndc[i], b = ndc[(i + 1) % count];
                    if ((a.y > y) == (b.y > y)) continue;
                    float x = a.x + (b.x - a.x) * ((y - a.y) / (b.y - a.y));
                    lo = std::min(lo, x), hi = std::max(hi, x);
                }
                return lo <= -1 - dx && hi >= 1 + dx;
            };
            for (int r = 0; r < h; ++r) {
                float y = -1 + 2 * (static_cast<float>(r) + 0.5f) / static_cast<float>(h);
                if (spans(y - dy) && spans(y) && spans(y + dy)) covered[static_cast<size_t>(r)] = kSkyHidden;
            }
        }
    }

    // What each row of a w x h-pixel view needs (Needs bits) to draw the plane whose world matrix is
    // `matrix`: a row where every point of the plane's infinite surface that the row shows (two pixels
    // to spare all round) lies within `fog_start` metres of the eye needs no fog, where the fog adds
    // nothing; one where every such point lies beyond one side of `shadow_box` (null: no shadows) needs no
    // lookup, which finds the light unblocked there. Rows whose corner rays miss the surface between the
    // near and far planes need both. The region a row shows of the surface is convex with those corners,
    // and the distance from the eye is convex over it: both tests hold for the region when they hold for
    // its corners.
    static void plane_rows(const float* matrix, const glm::mat4& inverse_view_proj, Vec3 eye, float fog_start,
                           const Frustum* shadow_box, int w, int h, std::vector<char>& rows) {
        rows.assign(static_cast<size_t>(std::max(h, 0)), kNeedsFog | kNeedsShadows);
        const glm::vec3 across(matrix[0], matrix[1], matrix[2]), along(matrix[8], matrix[9], matrix[10]);
        const glm::vec3 origin(matrix[12], matrix[13], matrix[14]), normal = glm::cross(along, across);
        const glm::vec3 e = to_glm(eye);
        auto unproject = [&](float x, float y, float z) {
            glm::vec4 v = inverse_view_proj * glm::vec4(x, y, z, 1);
            return glm::vec3(v) / v.w;
        };
        const float dx = 4.0f / static_cast<float>(w), dy = 4.0f / static_cast<float>(h);  // two pixels
        for (int r = 0; r < h; ++r) {
            float y = -1 + 2 * (static_cast<float>(r) + 0.5f) / static_cast<float>(h);
            glm::vec3 hit[4];
            bool all_hit = true;
            for (int c = 0; c < 4 && all_hit; ++c) {
                float cx = c % 2 ? 1 + dx : -1 - dx, cy = c / 2 ? y + dy : y - dy;
                glm::vec3 a = unproject(cx, cy, -1), b = unproject(cx, cy, 1);
                float along_ray = glm::dot(normal, b - a);
                float t = along_ray != 0 ? glm::dot(normal, origin - a) / along_ray : -1;
                all_hit = t >= 0 && t <= 1;
                hit[c] = a + (b - a) * t;
            }
            if (!all_hit) continue;
            char needs = 0;
            for (const glm::vec3& p : hit)
                if (glm::distance(p, e) > fog_start) needs |= kNeedsFog;
            if (shadow_box) {
                bool outside = false;
                for (const glm::vec4& side : shadow_box->planes) {
                    bool beyond = true;
                    for (const glm::vec3& p : hit)
                        beyond = beyond && glm::dot(glm::vec3(side), p) + side.w < -0.01f;
                    outside = outside || beyond;
                }
                if (!outside) needs |= kNeedsShadows;
            }
            rows[static_cast<size_t>(r)] = needs;
        }
    }

    // The same for the shadow casters inside a shadow map's box, at the detail its texels resolve.
    void batch_shadows(const glm::mat4& light_vp, float texel, Vec3 light_dir) {
        for (GpuMesh& m : meshes) {
            m.shadow_batch.clear();
            m.shadow_front.clear();
        }
        Frustum box(light_vp);
        for (const Item& item : items)
            if (item.caster && (!item.cullable || box.touches(item.position, item.radius)))
                meshes[detail(item, item.radius / texel)].shadow_batch.push_back(item.instance);
        pass_instances.clear();
        for (GpuMesh& m : meshes) {
            if (m.shadow_batch.empty()) continue;
            m.shadow_first = pass_instances.size();
            pass_instances.insert(pass_instances.end(), m.shadow_batch.begin(), m.shadow_batch.end());
            hold_copies(m, m.shadow_batch.size());
        }
        upload_instances(1);
        if (!cull_on_cpu) return;
        // Faces towards the light (from the scene back along its direction) of the closed meshes, whose
        // other faces the pass culls; open meshes cast from both sides.
        front_indices.clear();
        for (GpuMesh& m : meshes)
            if (m.closed && !m.shadow_batch.empty())
                list_front_faces(m, m.shadow_batch, m.shadow_first, Viewer{-light_dir, true}, m.shadow_front);
        upload_front_faces(1);
    }

    // The mesh to draw for `item` when its bounding sphere's radius covers `pixels`.
    static int detail(const Item& item, float pixels) {
        // Models have a single level of detail, and their radius of 0 must not be compared with
        // the limits.
        if (item.low_mesh < 0) return item.mesh;
        // The smaller limit is tested first. A radius of exactly 7 pixels still gets low detail,
        // and exactly 20 gets high.
        if (pixels < kTinyDetailPixels) return item.low_mesh + kPrimitiveCount;
        if (pixels < kLowDetailPixels) return item.low_mesh;
        return item.mesh;
    }

    // This frame's billboards from the engine's billboard source, uploaded once for every camera.
    void gather_billboards(Engine& engine) {
        billboards.clear();
        if (auto* source = engine.service<BillboardSource>()) source->collect_billboards(billboards);
        if (billboards.empty()) return;
        glBindBuffer(GL_ARRAY_BUFFER, billboard_instances);
        if (billboards.size() > billboard_capacity) billboard_capacity = billboards.size() * 3 / 2 + 64;
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(billboard_capacity * sizeof(Billboard)),
                     nullptr, GL_STREAM_DRAW);
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(billboards.size() * sizeof(Billboard)),
                        billboards.data());
    }

    // The billboards as `view_proj` sees them, over this camera's meshes; puffs lit from `light_dir`.
    void draw_billboards(const glm::mat4& view_proj, const float view[16], Vec3 light_dir) {
        glUseProgram(billboard_program);
        glUniformMatrix4fv(glGetUniformLocation(billboard_program, "u_view_proj"), 1, GL_FALSE,
                           glm::value_ptr(view_proj));
        glUniform3f(glGetUniformLocation(billboard_program, "u_right"), view[0], view[4], view[8]);
        glUniform3f(glGetUniformLocation(billboard_program, "u_up"), view[1], view[5], view[9]);
        glUniform3f(glGetUniformLocation(billboard_program, "u_toward"), view[2], view[6], view[10]);
        glUniform3f(glGetUniformLocation(billboard_program, "u_light_dir"), light_dir.x, light_dir.y,
                    light_dir.z);
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDisable(GL_CULL_FACE);
        glBindVertexArray(billboard_vao);
        glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, static_cast<GLsizei>(billboards.size()));
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
    }

    // A software rasteriser prepares draws on this thread and fills their pixels on its own threads only
    // once they are flushed: handing them over every few thousand triangles lets it fill the first
    // while the next are prepared, rather than all of them at the buffer swap. Order is kept.
    long unflushed_triangles = 0;
    void flush_now_and_then(long triangles) {
        unflushed_triangles += triangles;
        if (unflushed_triangles < kFlushTriangles) return;
        glFlush();
        unflushed_triangles = 0;
    }
};

static SubsystemRegistration renderer_registration{"renderer", 100,
                                                   [](Core& core) -> std::unique_ptr<Subsystem> {
                                                       // Without a window there is nothing to draw to, so
                                                       // no renderer is made.
                                                       if (core.headless()) return nullptr;
                                                       auto renderer = std::make_unique<GlRenderer>();
                                                       // The core is handed a plain pointer here; ownership
                                                       // leaves with the returned unique_ptr.
                                                       core.provide<GlRenderer>(renderer.get());
                                                       return renderer;
                                                   }};

// Defined here because destroying the owned Gpu needs its complete type, which only this point
// has.
GlRenderer::GlRenderer() = default;
GlRenderer::~GlRenderer() = default;

// Drops the camera that draw() made current, which belongs to the scene that is ending.
void GlRenderer::scene_ending(Scene&) {
    CoreAccess::set_current_camera(nullptr);
}

// Loads a model on first use and remembers its index by path. A failure is remembered as -1, so a
// bad file is read and logged once per Gpu instead of every frame. It needs gpu_, which draw()
// sets up before calling it.
int GlRenderer::mesh_for_model(const std::string& path) {
    auto it = gpu_->model_index.find(path);
    if (it != gpu_->model_index.end()) return it->second;
    std::string error;
    std::string file = resolve_content_path(content_dir_, path, error);
    MeshData data;
    // Loads only when the path resolved; either error ends up in the one log line below.
    if (error.empty()) error = load_gltf(file, data, content_dir_);
    int index = -1;
    if (error.empty())
        index = gpu_->add_mesh(data);
    else
        log_line("renderer: model \"" + path + "\" is not drawn: " + error);
    gpu_->model_index[path] = index;
    return index;
}

void GlRenderer::draw() {
    SDL_GLContext context = SDL_GL_GetCurrentContext();
    if (!context) return;
    if (!gpu_ || gpu_->context != context) {
        if (gpu_) gpu_->context = nullptr;  // a new context: the old objects went with the old one
        gpu_.reset();
        gpu_ = std::make_unique<Gpu>(context);
    }
    stats_ = {};
    Gpu& g = *gpu_;
    g.cull_on_cpu = back_faces_left_out_;
    Engine* engine = Engine::current();
    if (!engine) return;
    Scene& scene = engine->scene();
    // The framebuffer the window front end draws this frame into (a screen of its own, or the window's).
    GLint screen_framebuffer = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &screen_framebuffer);

    // What to draw this frame; batched per camera, which picks each mesh's level of detail.
    g.items.clear();
    for (MeshRenderer* r : scene.find_components<MeshRenderer>()) {
        if (!r->enabled() || !r->visible) continue;
        Item item;
        if (r->shape == MeshRenderer::Shape::Model) {
            item.mesh = r->model.empty() ? -1 : mesh_for_model(r->model);
        } else {
            item.mesh = static_cast<int>(r->shape);
            item.low_mesh = kPrimitiveCount + item.mesh;
        }
        if (item.mesh < 0 || item.mesh >= static_cast<int>(g.meshes.size())) continue;
        const GameObject& o = r->object();
        std::memcpy(item.instance.matrix, glm::value_ptr(world_matrix(o)), sizeof item.instance.matrix);
        item.instance.color[0] = r->color.r, item.instance.color[1] = r->color.g;
        item.instance.color[2] = r->color.b, item.instance.color[3] = 1;
        item.caster = r->castShadows;
        item.position = o.position();
        Vec3 sc = o.lossy_scale();
        float biggest = std::max({std::abs(sc.x), std::abs(sc.y), std::abs(sc.z)});
        bool model = r->shape == MeshRenderer::Shape::Model;
        item.radius =
            (model ? g.meshes[static_cast<size_t>(item.mesh)].radius : bounding_radius(r->shape)) * biggest;
        item.cullable = std::isfinite(item.radius);
        item.plane = r->shape == MeshRenderer::Shape::Plane;
        g.items.push_back(item);
    }

    RenderSettings defaults;
    const RenderSettings* settings = &defaults;
    for (RenderSettings* s : scene.find_components<RenderSettings>())
        if (s->enabled()) {
            settings = s;
            break;
        }
    const Light* light = nullptr;
    for (Light* l : scene.find_components<Light>())
        if (l->enabled()) {
            light = l;
            break;
        }
    Vec3 light_dir = light ? light->object().forward().normalized() : Vec3{0.35f, -0.85f, 0.4f}.normalized();
    Color light_color = light ? light->color : Color::white();
    float intensity = light ? clamp(light->intensity, 0, 8) : 1.0f;
    bool shadows = !light || light->shadows;
    float shadow_strength = light ? clamp01(light->shadowStrength) : 0.75f;

    std::vector<Camera*> cameras;
    for (Camera* cam : Camera::drawing_order())
        if (Rect pr = cam->pixel_rect(); pr.width >= 1 && pr.height >= 1) cameras.push_back(cam);

    // Shadow maps around the part of each view nearest its camera.
    const float shadow_radius = std::max(settings->shadowDistance, 1.0f) * 0.5f;
    const float shadow_texel = 2 * shadow_radius / kShadowMapSize;  // metres across one shadow-map texel
    std::vector<glm::mat4> light_vps(cameras.size(), glm::mat4(1.0f));
    for (size_t i = 0; shadows && i < cameras.size(); ++i) {
        const Camera& cam = *cameras[i];
        float radius = shadow_radius;
        glm::vec3 centre = to_glm(cam.object().position() + cam.object().forward() * radius);
        glm::vec3 dir = to_glm(light_dir);
        glm::vec3 up = std::abs(dir.y) > 0.99f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
        float back = radius + 100.0f;
        glm::mat4 lv = glm::lookAt(centre - dir * back, centre, up);
        // Whole shadow-map texels, so that the shadows do not shimmer as the camera moves.
        float texel = shadow_texel;
        glm::vec4 origin = lv * glm::vec4(0, 0, 0, 1);
        lv = glm::translate(glm::mat4(1), glm::vec3(std::round(origin.x / texel) * texel - origin.x,
                                                    std::round(origin.y / texel) * texel - origin.y, 0)) *
             lv;
        light_vps[i] = glm::ortho(-radius, radius, -radius, radius, 0.1f, back + radius + 50.0f) * lv;
        g.batch_shadows(light_vps[i], shadow_texel, light_dir);

        glBindFramebuffer(GL_FRAMEBUFFER, g.shadow_target(i).fbo);
        glViewport(0, 0, kShadowMapSize, kShadowMapSize);
        glDisable(GL_SCISSOR_TEST);
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_TRUE);
        glClear(GL_DEPTH_BUFFER_BIT);
        // The light's view (lookAt in the engine's left-handed world) mirrors the screen's: faces towards
        // the light wind anticlockwise in it. Of a closed mesh only those can be nearest the light, so the
        // others are culled; open meshes (the plane, models) cast from both sides.
        glFrontFace(GL_CCW);
        glCullFace(GL_BACK);
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(1.5f, kShadowOffsetUnits);
        glUseProgram(g.shadow_program);
        glUniformMatrix4fv(glGetUniformLocation(g.shadow_program, "u_light_view_proj"), 1, GL_FALSE,
                           glm::value_ptr(light_vps[i]));
        for (GpuMesh& m : g.meshes) {
            if (m.shadow_batch.empty()) continue;
            if (m.closed)
                glEnable(GL_CULL_FACE);
            else
                glDisable(GL_CULL_FACE);
            stats_.draw_calls += g.draw_batch(m, 1, m.shadow_front, m.shadow_first, m.shadow_batch.size(),
                                              g.shadow_first_location);
        }
        glDisable(GL_POLYGON_OFFSET_FILL);
        glDisable(GL_CULL_FACE);
    }

    int sw = Camera::screen_width(), sh = Camera::screen_height();
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(screen_framebuffer));
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, sw, sh);
    // Black where no camera draws. A camera's own pass clears its depth and sets every pixel of its
    // viewport (meshes, then the sky wherever no mesh is), so a camera filling the screen leaves nothing
    // to clear beforehand.
    bool screen_filled = false;
    for (Camera* cam : cameras) {
        Rect pr = cam->pixel_rect();
        auto x = static_cast<GLint>(pr.x), y = static_cast<GLint>(pr.y);
        auto w = static_cast<GLsizei>(pr.width), h = static_cast<GLsizei>(pr.height);
        if (x <= 0 && y <= 0 && x + w >= sw && y + h >= sh) screen_filled = true;
    }
    if (!screen_filled) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    g.gather_billboards(*engine);

    for (size_t ci = 0; ci < cameras.size(); ++ci) {
        Camera* cam = cameras[ci];
        Rect pr = cam->pixel_rect();
        CoreAccess::set_current_camera(cam);
        ++stats_.cameras;
        float vp_f[16];
        cam->view_projection_matrix(vp_f);
        glm::mat4 view_proj = from_floats(vp_f);
        Vec3 cam_pos = cam->object().position();
        const glm::mat4& light_vp = light_vps[ci];
        const Frustum shadow_box(light_vp);
        g.batch_view(*cam, view_proj,
                     settings->fog ? settings->fogStart : std::numeric_limits<float>::infinity(),
                     shadows ? &shadow_box : nullptr);

        GLint x = static_cast<GLint>(pr.x), y = static_cast<GLint>(pr.y);
        GLsizei w = static_cast<GLsizei>(pr.width), h = static_cast<GLsizei>(pr.height);
        glViewport(x, y, w, h);
        glScissor(x, y, w, h);
        glEnable(GL_SCISSOR_TEST);
        glDepthMask(GL_TRUE);
        glClear(GL_DEPTH_BUFFER_BIT);

        // Meshes.
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        glDepthMask(GL_TRUE);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glFrontFace(GL_CW);  // outward triangles appear clockwise through the engine's left-handed view
        // Clip space (-1 .. 1) to the shadow map's texture coordinates and depth (0 .. 1).
        const glm::mat4 to_texture =
            glm::translate(glm::mat4(1), glm::vec3(0.5f)) * glm::scale(glm::mat4(1), glm::vec3(0.5f));
        const glm::mat4 shadow_from_world = to_texture * light_vp;
        // Each lighting program gets this camera's settings when first used in its pass.
        GLuint current_program = 0;
        GLint current_first_location = -1;
        bool program_set[8] = {};
        auto use_mesh_program = [&](bool fog, bool shadowed, bool flat) {
            GLuint p = g.mesh_program(fog, shadowed, flat);
            if (p == current_program) return;
            glUseProgram(p);
            current_program = p;
            int index = Gpu::program_index(fog, shadowed, flat);
            current_first_location = g.first_locations[index];
            if (program_set[index]) return;
            program_set[index] = true;
            glUniformMatrix4fv(glGetUniformLocation(p, "u_view_proj"), 1, GL_FALSE,
                               glm::value_ptr(view_proj));
            glUniformMatrix4fv(glGetUniformLocation(p, "u_shadow_from_world"), 1, GL_FALSE,
                               glm::value_ptr(shadow_from_world));
            glUniform3f(glGetUniformLocation(p, "u_light_dir"), light_dir.x, light_dir.y, light_dir.z);
            glUniform3f(glGetUniformLocation(p, "u_light_color"), light_color.r * intensity,
                        light_color.g * intensity, light_color.b * intensity);
            glUniform3f(glGetUniformLocation(p, "u_ambient"), settings->ambient.r, settings->ambient.g,
                        settings->ambient.b);
            glUniform3f(glGetUniformLocation(p, "u_camera_pos"), cam_pos.x, cam_pos.y, cam_pos.z);
            glUniform3f(glGetUniformLocation(p, "u_fog_color"), settings->fogColor.r, settings->fogColor.g,
                        settings->fogColor.b);
            glUniform2f(glGetUniformLocation(p, "u_fog_start_scale"), settings->fogStart,
                        1.0f / std::max(settings->fogEnd - settings->fogStart, 1e-3f));
            glUniform1f(glGetUniformLocation(p, "u_shadow_strength"), shadow_strength);
        };
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, shadows ? g.shadow_target(ci).texture : 0);
        const glm::mat4 inverse_view_proj = glm::inverse(view_proj);
        const float fog_start = settings->fog ? settings->fogStart : std::numeric_limits<float>::infinity();
        for (int entry : g.draw_order) {
            GpuMesh& m = g.meshes[static_cast<size_t>(entry / 4)];
            int needs = entry % 4;
            size_t seen = m.batch[needs].size();
            if (Gpu::drawn_by_rows(m, needs)) {
                // Plane by plane, each run of rows with the program it needs there (all of its two triangles:
                // the rasteriser culls the one turned away).
                for (size_t k = 0; k < seen; ++k) {
                    Gpu::plane_rows(m.batch[needs][k].matrix, inverse_view_proj, cam_pos, fog_start,
                                    shadows ? &shadow_box : nullptr, w, h, g.plane_row_needs);
                    for (int row = 0; row < h;) {
                        const int row_needs = g.plane_row_needs[static_cast<size_t>(row)] & needs;
                        int end = row;
                        while (end < h && (g.plane_row_needs[static_cast<size_t>(end)] & needs) == row_needs)
                            ++end;
                        use_mesh_program(row_needs & kNeedsFog, row_needs & kNeedsShadows, m.flat);
                        glScissor(x, y + row, w, end - row);
                        stats_.draw_calls +=
                            g.draw_instances(m, m.first[needs] + k, 1, current_first_location);
                        row = end;
                    }
                }
                glScissor(x, y, w, h);
            } else {
                use_mesh_program(needs & kNeedsFog, needs & kNeedsShadows, m.flat);
                stats_.draw_calls +=
                    g.draw_batch(m, 0, m.front[needs], m.first[needs], seen, current_first_location);
            }
            stats_.instances += static_cast<int>(seen);
            if (!m.front[needs].empty())
                for (const GpuMesh::FrontFaces& d : m.front[needs])
                    stats_.triangles += static_cast<long>(d.count / 3);
            else
                stats_.triangles += static_cast<long>(seen) * (m.index_count / 3);
        }

        if (settings->groundGrid) {
            glUseProgram(g.line_program);
            glUniformMatrix4fv(glGetUniformLocation(g.line_program, "u_view_proj"), 1, GL_FALSE,
                               glm::value_ptr(view_proj));
            glUniform4f(glGetUniformLocation(g.line_program, "u_color"), 0.1f, 0.1f, 0.1f, 1);
            glBindVertexArray(g.grid_vao);
            glDrawArrays(GL_LINES, 0, g.grid_vertices);
            ++stats_.draw_calls;
        }

        // Sky, behind everything: only the pixels no mesh covered are shaded, and the rows a plane hides
        // from edge to edge (the ground below the horizon) are left out of its draw, whose depth test
        // would turn down every pixel of them.
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_FALSE);
        glDisable(GL_CULL_FACE);
        const glm::mat4& inv = inverse_view_proj;
        for (GLuint p : {g.sky_program, g.horizon_program}) {
            glUseProgram(p);
            glUniformMatrix4fv(glGetUniformLocation(p, "u_inverse_view_proj"), 1, GL_FALSE,
                               glm::value_ptr(inv));
            glUniform3f(glGetUniformLocation(p, "u_top"), settings->skyTop.r, settings->skyTop.g,
                        settings->skyTop.b);
            glUniform3f(glGetUniformLocation(p, "u_horizon"), settings->skyHorizon.r, settings->skyHorizon.g,
                        settings->skyHorizon.b);
        }
        glBindVertexArray(g.empty_vao);
        g.rows_covered_by_planes(view_proj, cam_pos, w, h, g.sky_rows);
        Gpu::rows_below_horizon(inv, w, h, g.sky_rows);
        for (int row = 0; row < h;) {
            const char kind = g.sky_rows[static_cast<size_t>(row)];
            int end = row;
            while (end < h && g.sky_rows[static_cast<size_t>(end)] == kind) ++end;
            if (kind != Gpu::kSkyHidden) {
                glUseProgram(kind == Gpu::kSkyShaded ? g.sky_program : g.horizon_program);
                glScissor(x, y + row, w, end - row);
                glDrawArrays(GL_TRIANGLES, 0, 3);
                ++stats_.draw_calls;
            }
            row = end;
        }
        glScissor(x, y, w, h);
        glDepthFunc(GL_LESS);
        glDepthMask(GL_TRUE);

        if (!g.billboards.empty()) {
            float view[16];
            cam->view_matrix(view);
            g.draw_billboards(view_proj, view, light_dir);
            ++stats_.draw_calls;
            stats_.billboards += static_cast<int>(g.billboards.size());
        }
    }

    // Leave a plain state for the passes that follow.
    glBindVertexArray(0);
    glUseProgram(0);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glViewport(0, 0, sw, sh);
}

}  // namespace hl::render
