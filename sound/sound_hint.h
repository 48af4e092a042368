// SoundHint: on the sound button. The game starts silent until the player switches sound on; while no
// choice has been saved ("SoundState" absent) the title and menu show the button's child "Pista", a line
// saying how to switch it ("按 M 键或点击开启声音"). On those screens the M key works the switch as it
// does in play, so the line is true there too.
#pragma once

#include "engine_api/component.h"
#include "engine_api/reflect.h"

class SoundHint : public hl::Component {
public:
    void on_update() override;
};
