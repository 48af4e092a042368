// FP3Cam: sits on a camera carried by the player officer (a child of the player). While first-person
// view is on (the player controller's _camFP), each physics step turns the player towards the point 50
// metres along the main camera's ray through the pointer, a part of the way per step; the player pitches
// as well as turns. It runs whether or not its own camera is the one shown.
//
// A point at the player's own position gives no direction; the player then keeps its orientation.
#pragma once

#include "engine_api/camera.h"
#include "engine_api/component.h"
#include "engine_api/handle.h"
#include "engine_api/math.h"
#include "engine_api/reflect.h"

class FP3Cam : public hl::Component {
public:
    static constexpr float kAimDistance = 50;  // metres along the pointer ray

    float speedSmoothCam = 5;  // turning rate of the player, per second (step x rate, clamped to 0..1)
    hl::ObjectRef player;      // the rig's parent object, refreshed every physics step

    // Turns the player towards the pointer's aim point while first-person view is on.
    void ViewOrientation();

    void on_start() override;
    void on_physics_step() override;

    // ---- read-outs of private state, for tests and tools ----
    hl::Quat rotation_target() const { return rotTarget; }
    hl::Rect main_viewport() const { return screen; }
    hl::Ref<hl::Camera> own_camera() const { return _cam; }

private:
    hl::Ref<hl::Camera> _cam;  // the camera on the rig's own object, taken at start; nothing reads it
    hl::Rect screen;           // the main camera's viewport (0..1) at start; nothing reads it
    hl::Quat rotTarget;        // the orientation the player was last turned towards
};
