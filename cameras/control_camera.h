// ControlCamera: turns its own object towards a fixed target, after every per-frame step of the frame
// (so it sees where the target ended up), either smoothly or at once. Each frame it also keeps a copy of
// the player officer's first-person flag.
//
// Turning aims at the look rotation along (target - rig) with the world's up: the rig faces the target,
// upright. A target at the rig's own position gives no direction; the rig then keeps its orientation.
#pragma once

#include "engine_api/component.h"
#include "engine_api/handle.h"
#include "engine_api/reflect.h"

class ControlCamera : public hl::Component {
public:
    hl::ObjectRef target;     // what to look at (scene content); unset or gone: no turning
    hl::ObjectRef player;     // the object named "Player", refreshed every frame
    bool smooth = true;       // true: turn a part of the way each frame; false: face the target at once
    float minDistance = 10;   // metres; kept for the scene content, nothing reads it
    float damping = 6;        // smooth turning rate, per second (frame time x damping, clamped to 0..1)
    bool _FP = false;         // the player controller's _camFP, copied every frame

    void on_update() override;
    void on_late_update() override;

    // ---- read-outs of private state, for tests and tools ----
    hl::ObjectRef my_transform() const { return _myTransform; }

private:
    hl::ObjectRef _myTransform;  // the rig's own object, refreshed every frame
    float alpha = 1;             // kept for the scene content, nothing reads it
};
