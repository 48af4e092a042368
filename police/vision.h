// Vision: the sight volume of a police officer, on a child of the officer's object. A protester (a body
// tagged "Enemy" not named like this child) entering or staying in the volume sets the officer's _vision;
// one leaving clears it.
#pragma once

#include "engine_api/component.h"
#include "engine_api/reflect.h"

class Vision : public hl::Component {
public:
    void on_trigger_enter(hl::Volume& other) override;
    void on_trigger_stay(hl::Volume& other) override;
    void on_trigger_exit(hl::Volume& other) override;
};
