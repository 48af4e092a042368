// FollowCam: keeps its own object 3 metres behind the player officer on the world z axis, at the height
// it was given in the scene, and turns it to look at the player, every frame.
#pragma once

#include "engine_api/component.h"
#include "engine_api/handle.h"
#include "engine_api/math.h"
#include "engine_api/reflect.h"

class FollowCam : public hl::Component {
public:
    static constexpr float kBehind = 3;  // metres behind the player along world z

    // Moves the rig to (player x, its own height, player z - 3); the height never changes.
    void FollowPlayer(hl::ObjectRef target);

    void on_start() override;
    void on_update() override;

    // ---- read-outs of private state, for tests and tools ----
    hl::ObjectRef followed() const { return player; }
    hl::Vec3 start_position() const { return _iniPos; }

private:
    hl::ObjectRef player;  // the object named "Player", refreshed every frame
    hl::Vec3 _iniPos;      // the rig's position when the scene started; nothing reads it
};
