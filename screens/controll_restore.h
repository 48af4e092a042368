// ControllRestore: reads the saved control scheme ("Controll") back into the game flow controller's
// tipoControll when the scene starts and every frame, so that the scheme panel's buttons select the
// scheme the player chose before (and save that one again) instead of the controller's default. Placed
// on the menu canvas, which is active from the scene's start on, before the panel ever opens.
#pragma once

#include "engine_api/component.h"
#include "engine_api/reflect.h"

class ControllRestore : public hl::Component {
public:
    void on_start() override;
    void on_update() override;

private:
    void read_back();
};
