// GlRenderer: the world pass in OpenGL 3.3 core. Each frame it first draws one shadow map per enabled
// camera from the scene's directional light (the casters inside that map's box, at the detail its texels
// resolve), then draws every camera in depth order: every visible MeshRenderer inside the camera's view
// (one draw call per mesh and per what its pixels need, each instance's matrix and colour read from a
// buffer: a crowd of a thousand people built from a few shapes costs a few calls) with fog where any part
// of it may lie beyond the fog's start and the shadow lookup where it may reach the shadow map, the debugging
// ground grid when RenderSettings asks for it, the sky gradient where no mesh covers it, and the billboards
// its BillboardSource hands it (the particles: one instanced draw per camera). Meshes (primitives and models
// alike) whose bounding sphere lies outside a view or a shadow map's box are left out of it; each view draws
// its meshes nearest first, so that what is hidden fails the depth test before it is shaded; closed meshes
// cast shadows from their faces towards the light only. Back faces are left out of the draws on this side
// (each frame every instance's triangles that face away from the camera, or from the light for a closed
// caster, by more than rounding could turn round), so the rasteriser neither shades their corners nor
// sets them up only to cull them. Meshes whose every triangle is flat (boxes, planes,
// flat-shaded models) are lit at their triangles' corners, where the light is what each pixel would get; the
// pixel keeps its shadow lookup and its fog. A plane is drawn row by row of the view, each run of rows with
// what its part of the plane can need there: no fog on the rows where all of it lies nearer than the fog's
// start, no lookup on those where all of it lies beyond one side of the shadow map's box. Draws are handed on
// (flushed) every few thousand triangles, so that a software rasteriser fills the pixels of the first while
// the next are being prepared.
//
// It exists only with a window (the factory returns null headless) and provides itself as an engine
// service (engine.service<render::GlRenderer>()). It draws only while an OpenGL context is current; the
// window front end makes one. It owns the world's OpenGL drawing; the canvases draw into the same
// framebuffer afterwards, with Camera::current() giving the camera drawn last.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/subsystem.h"

namespace hl::render {

struct FrameStats {
    int draw_calls = 0;  // glDraw* calls of the world pass, shadow maps included
    int instances = 0;   // meshes drawn (each counted once per camera)
    int cameras = 0;
    long triangles = 0;  // triangles submitted in the colour passes (back faces left out)
    int billboards = 0;  // billboards drawn (each counted once per camera)
};

class GlRenderer : public Subsystem {
public:
    GlRenderer();
    ~GlRenderer() override;

    // Model paths in MeshRenderer are resolved inside this directory.
    void set_content_dir(const std::string& dir) { content_dir_ = dir; }
    const FrameStats& last_frame() const { return stats_; }
    // Whether each instance hands the rasteriser only the triangles that may face the pass's viewer
    // (on by default; the pictures are the same either way, which the tests compare).
    void set_back_faces_left_out(bool on) { back_faces_left_out_ = on; }

    void scene_ending(Scene&) override;
    void draw() override;

    struct Gpu;  // OpenGL objects, made on the first draw with a current context

private:
    int mesh_for_model(const std::string& path);

    std::unique_ptr<Gpu> gpu_;
    std::string content_dir_;
    FrameStats stats_;
    bool back_faces_left_out_ = true;
};

}  // namespace hl::render
