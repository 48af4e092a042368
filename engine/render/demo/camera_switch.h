// CameraSwitch: a key cycles through a list of cameras, leaving exactly one of them enabled.
#pragma once

#include <vector>

#include "engine_api/component.h"
#include "engine_api/handle.h"

namespace hl {

class CameraSwitch : public Component {
public:
    std::vector<ObjectRef> cameras;  // objects carrying a Camera, in the order the key visits them
    int key = 'c';                   // the engine key code that switches

    void on_update() override;
    // Enables the camera on cameras[index] (wrapped round the list) and disables the others.
    void Show(int index);
    int shown() const { return shown_; }

private:
    int shown_ = 0;
};

}  // namespace hl
