// Camera: a view of the scene drawn into a rectangle of the screen.
//
// Coordinates: screen points are pixels of the whole screen with the origin at the bottom-left; viewport
// points run 0..1 across this camera's own rectangle (0,0 its bottom-left corner, 1,1 its top-right). In
// both, z is the distance in metres in front of the camera along its forward axis.
//
// Enabled cameras on objects active in the scene draw in ascending depth (scene order among equal depths),
// each over the ones before it inside its rectangle. Switching a camera on or off takes effect in the same
// frame. The math works headless: the screen is then 1920 x 1080 pixels.
#pragma once

#include <vector>

#include "engine_api/component.h"
#include "engine_api/math.h"

namespace hl {

// A half-line from `origin` along the unit vector `direction`.
struct Ray {
    Vec3 origin;
    Vec3 direction;
    Vec3 point(float distance) const { return origin + direction * distance; }
};

// The drawable size of the screen in pixels. The window front end provides it as an engine service and
// keeps it current; without one the screen is 1920 x 1080.
struct ScreenSize {
    int width = 1920;
    int height = 1080;
};

class Camera : public Component {
public:
    // ---- fields (scene files) ----
    float depth = 0;         // drawing order; higher depths draw later, over lower ones
    float fieldOfView = 60;  // vertical, degrees, 1..179
    float nearClip = 0.3f;   // metres, > 0
    float farClip = 1000;    // metres, > nearClip
    Rect rect{0, 0, 1, 1};   // the part of the screen it draws into, in 0..1 of the screen

    // ---- finding cameras ----
    // The first enabled camera, in scene order, on an object tagged "MainCamera" active in the scene;
    // null when there is none.
    static Camera* main();
    // Enabled cameras on active objects in drawing order (ascending depth, then scene order).
    static std::vector<Camera*> drawing_order();
    // The camera the renderer is drawing now, or, after the world pass, the last one it drew this frame
    // (what drawing passes that follow use); null before any camera has drawn.
    static Camera* current();

    // Screen size in pixels (see ScreenSize).
    static int screen_width();
    static int screen_height();

    // ---- this camera's rectangle ----
    Rect pixel_rect() const;  // rect clamped to the screen, in pixels, origin bottom-left
    int pixel_width() const;
    int pixel_height() const;
    float aspect() const;  // pixel width / pixel height

    // ---- conversions ----
    Ray screen_point_to_ray(Vec3 screen) const;      // z is ignored; starts on the near plane
    Ray viewport_point_to_ray(Vec3 viewport) const;  // z is ignored; starts on the near plane
    Vec3 world_to_screen_point(Vec3 world) const;    // z < 0: behind the camera
    Vec3 world_to_viewport_point(Vec3 world) const;
    Vec3 screen_to_world_point(Vec3 screen) const;      // z: metres in front of the camera
    Vec3 viewport_to_world_point(Vec3 viewport) const;  // z: metres in front of the camera
    Vec3 screen_to_viewport_point(Vec3 screen) const;
    Vec3 viewport_to_screen_point(Vec3 viewport) const;

    // ---- matrices for drawing code (column-major, as OpenGL takes them) ----
    // World to eye space in OpenGL's convention: x right, y up, looking down -z.
    void view_matrix(float out[16]) const;
    // Eye space to OpenGL clip space (depth -1..1) for this camera's aspect.
    void projection_matrix(float out[16]) const;
    // projection * view.
    void view_projection_matrix(float out[16]) const;

private:
    friend struct CoreAccess;
    static void set_current(Camera* camera);  // the renderer's, through CoreAccess
};

}  // namespace hl
