// SensorAccionPlayer: on the player's action sensor, a trigger volume that is a direct child of the player.
// A protester staying inside it becomes the player's baton target; leaving it clears nothing.
#pragma once

#include "engine_api/component.h"
#include "engine_api/handle.h"
#include "engine_api/reflect.h"

class PlayerControl;
namespace hl {
class Volume;
}

class SensorAccionPlayer : public hl::Component {
public:
    hl::Ref<PlayerControl> _player;  // the parent's controller, refreshed every frame
    hl::ObjectRef target;            // the protester last seen inside the sensor

    void on_update() override;
    void on_trigger_stay(hl::Volume& other) override;
};
