/*
 * Turns a Camera's fields and its object's pose into view and projection matrices, and converts
 * points between world, viewport and screen space with them. Viewport space runs from 0 to 1
 * across the camera's own rectangle, screen space is in pixels of the whole window, and z in both
 * is metres ahead of the camera. The picking conversions and the exported matrices share view_of()
 * and projection_of(), so a picked point agrees with the drawn image. g_current is the only state
 * kept between calls.
 */
#include "engine_api/camera.h"

#include <algorithm>
#include <cstring>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "engine_api/engine.h"
#include "engine_api/object.h"
#include "engine_api/reflect.h"
#include "engine_api/scene.h"

HL_RECORD(hl::Rect, hl::make_field<hl::Rect>("x", &hl::Rect::x), hl::make_field<hl::Rect>("y", &hl::Rect::y),
          hl::make_field<hl::Rect>("width", &hl::Rect::width),
          hl::make_field<hl::Rect>("height", &hl::Rect::height));

namespace hl {

HL_REGISTER_COMPONENT(Camera) {
    b.field("depth", &Camera::depth);
    b.field("fieldOfView", &Camera::fieldOfView);
    b.field("nearClip", &Camera::nearClip);
    b.field("farClip", &Camera::farClip);
    b.field("rect", &Camera::rect);
}

namespace {

Ref<Camera> g_current;  // the camera the renderer drew last

glm::vec3 to_glm(Vec3 v) {
    return {v.x, v.y, v.z};
}
Vec3 from_glm(glm::vec3 v) {
    return {v.x, v.y, v.z};
}

// Usable clip distances even when a scene file gives odd ones.
void clip_planes(const Camera& c, float& near_clip, float& far_clip) {
    // Near stays above zero and far stays beyond near, or the perspective matrix would divide by
    // zero. Clips of 0 and 0 become 0.001 and 0.001001.
    near_clip = std::max(c.nearClip, 1e-3f);
    far_clip = std::max(c.farClip, near_clip * 1.001f);
}

// glm indexes m[column][row]. A camera at (0, 0, -10) looking along +z puts the world origin at
// eye z = dot(f, p) = -10, which is 10 metres ahead.
glm::mat4 view_of(const Camera& c) {
    const GameObject& o = c.object();
    Vec3 p = o.position(), r = o.right(), u = o.up(), f = o.forward();
    // Rows: right, up, -forward (OpenGL eye space looks down -z).
    glm::mat4 m(1.0f);
    m[0][0] = r.x, m[1][0] = r.y, m[2][0] = r.z, m[3][0] = -dot(r, p);
    m[0][1] = u.x, m[1][1] = u.y, m[2][1] = u.z, m[3][1] = -dot(u, p);
    m[0][2] = -f.x, m[1][2] = -f.y, m[2][2] = -f.z, m[3][2] = dot(f, p);
    return m;
}

glm::mat4 projection_of(const Camera& c) {
    float n, f;
    clip_planes(c, n, f);
    // The vertical angle; at 0 or 180 degrees the tangent of its half would be zero or unbounded.
    float fov = clamp(c.fieldOfView, 1, 179) * kDegToRad;
    return glm::perspective(fov, c.aspect(), n, f);
}

void copy_out(const glm::mat4& m, float out[16]) {
    std::memcpy(out, glm::value_ptr(m), sizeof(float) * 16);
}

}  // namespace

Camera* Camera::main() {
    Engine* e = Engine::current();
    if (!e) return nullptr;
    // The first enabled camera, in scene order, on an active object tagged MainCamera.
    for (Camera* c : e->scene().find_components<Camera>())
        if (c->enabled() && c->object().compare_tag("MainCamera")) return c;
    return nullptr;
}

std::vector<Camera*> Camera::drawing_order() {
    std::vector<Camera*> out;
    Engine* e = Engine::current();
    if (!e) return out;
    for (Camera* c : e->scene().find_components<Camera>())
        if (c->enabled()) out.push_back(c);
    // Lower depth draws first, so higher depth ends up on top; the stable sort keeps scene order
    // between equal depths.
    std::stable_sort(out.begin(), out.end(), [](Camera* a, Camera* b) { return a->depth < b->depth; });
    return out;
}

Camera* Camera::current() {
    return g_current.get();
}
void Camera::set_current(Camera* camera) {
    g_current = Ref<Camera>(camera);
}

int Camera::screen_width() {
    Engine* e = Engine::current();
    ScreenSize* s = e ? e->service<ScreenSize>() : nullptr;
    return s ? std::max(s->width, 1) : ScreenSize{}.width;
}
int Camera::screen_height() {
    Engine* e = Engine::current();
    ScreenSize* s = e ? e->service<ScreenSize>() : nullptr;
    return s ? std::max(s->height, 1) : ScreenSize{}.height;
}

Rect Camera::pixel_rect() const {
    float sw = static_cast<float>(screen_width()), sh = static_cast<float>(screen_height());
    // The edges are clamped, not the width: on a 1280-pixel screen x = 0.75 with width 0.5 gives
    // 960 to 1280, 320 pixels wide.
    float x0 = clamp01(rect.x), y0 = clamp01(rect.y);
    float x1 = clamp01(rect.x + rect.width), y1 = clamp01(rect.y + rect.height);
    return {x0 * sw, y0 * sh, std::max(x1 - x0, 0.0f) * sw, std::max(y1 - y0, 0.0f) * sh};
}
int Camera::pixel_width() const {
    return static_cast<int>(pixel_rect().width + 0.5f);
}
int Camera::pixel_height() const {
    return static_cast<int>(pixel_rect().height + 0.5f);
}
float Camera::aspect() const {
    Rect r = pixel_rect();
    // An empty rectangle yields 1, so that the projection stays finite.
    return r.height > 0 && r.width > 0 ? r.width / r.height : 1.0f;
}

Vec3 Camera::screen_to_viewport_point(Vec3 s) const {
    Rect r = pixel_rect();
    return {r.width > 0 ? (s.x - r.x) / r.width : 0, r.height > 0 ? (s.y - r.y) / r.height : 0, s.z};
}
Vec3 Camera::viewport_to_screen_point(Vec3 v) const {
    Rect r = pixel_rect();
    return {r.x + v.x * r.width, r.y + v.y * r.height, v.z};
}

Vec3 Camera::world_to_viewport_point(Vec3 world) const {
    glm::vec4 eye = view_of(*this) * glm::vec4(to_glm(world), 1.0f);
    glm::vec4 clip = projection_of(*this) * eye;
    float depth_ahead = -eye.z;
    // clip.w equals the depth ahead, so it nears zero in the camera's own plane, where no
    // projection exists; the centre is returned there. Behind the camera w and the returned z are
    // negative, and x and y come out mirrored.
    if (std::abs(clip.w) < 1e-12f) return {0.5f, 0.5f, depth_ahead};
    return {(clip.x / clip.w) * 0.5f + 0.5f, (clip.y / clip.w) * 0.5f + 0.5f, depth_ahead};
}
Vec3 Camera::world_to_screen_point(Vec3 world) const {
    return viewport_to_screen_point(world_to_viewport_point(world));
}

Vec3 Camera::viewport_to_world_point(Vec3 v) const {
    // A point z metres ahead: the eye-space point on the view direction through v, scaled to depth z.
    glm::mat4 inv_proj = glm::inverse(projection_of(*this));
    glm::vec4 on_near = inv_proj * glm::vec4(v.x * 2 - 1, v.y * 2 - 1, -1, 1);
    glm::vec3 eye = glm::vec3(on_near) / on_near.w;
    // With the near plane at 0.5 and v.z = 10, eye.z is -0.5 and the point is scaled by 20. A z of
    // 0 gives the camera's position.
    eye *= v.z / -eye.z;
    glm::vec4 world = glm::inverse(view_of(*this)) * glm::vec4(eye, 1);
    return from_glm(glm::vec3(world));
}
Vec3 Camera::screen_to_world_point(Vec3 s) const {
    return viewport_to_world_point(screen_to_viewport_point(s));
}

Ray Camera::viewport_point_to_ray(Vec3 v) const {
    float n, f;
    clip_planes(*this, n, f);
    // The ray starts on the near plane, not at the camera; clip_planes() keeps the two depths
    // apart, so their difference has a direction.
    Vec3 start = viewport_to_world_point({v.x, v.y, n});
    Vec3 far_point = viewport_to_world_point({v.x, v.y, f});
    return {start, (far_point - start).normalized()};
}
Ray Camera::screen_point_to_ray(Vec3 s) const {
    return viewport_point_to_ray(screen_to_viewport_point(s));
}

void Camera::view_matrix(float out[16]) const {
    copy_out(view_of(*this), out);
}
void Camera::projection_matrix(float out[16]) const {
    copy_out(projection_of(*this), out);
}
void Camera::view_projection_matrix(float out[16]) const {
    copy_out(projection_of(*this) * view_of(*this), out);
}

}  // namespace hl
