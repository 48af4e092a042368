/*
 * Steps through the listed cameras when the key goes down, each step wrapping round the list
 * through Show().
 */
#include "engine/render/demo/camera_switch.h"

#include "engine_api/camera.h"
#include "engine_api/engine.h"
#include "engine_api/input.h"
#include "engine_api/object.h"
#include "engine_api/reflect.h"

namespace hl {

HL_REGISTER_COMPONENT(CameraSwitch) {
    b.field("cameras", &CameraSwitch::cameras);
    b.field("key", &CameraSwitch::key);
    b.op("Show", &CameraSwitch::Show);
}

void CameraSwitch::on_update() {
    if (engine().input().key_down(key)) Show(shown_ + 1);
}

void CameraSwitch::Show(int index) {
    if (cameras.empty()) return;
    int n = static_cast<int>(cameras.size());
    // C++ keeps the sign in %, so n is added: with 3 cameras, -1 becomes 2 and 3 becomes 0.
    shown_ = ((index % n) + n) % n;
    for (int i = 0; i < n; ++i)
        if (GameObject* o = cameras[i].get())
            if (Camera* c = o->get_component<Camera>()) c->set_enabled(i == shown_);
}

}  // namespace hl
