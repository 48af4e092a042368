// lifetime: on each shotgun bullet. The bullet is removed `_lifetime` seconds after it was created, and
// after its first contact it touches nothing any more.
#pragma once

#include "engine_api/component.h"
#include "engine_api/reflect.h"

namespace hl {
class Volume;
}

class lifetime : public hl::Component {
public:
    int _lifetime = 0;  // seconds of scaled game time the bullet exists

    void on_start() override;
    // A solid body stopped touching the bullet: its sphere volume is switched off.
    void on_touch_end(hl::Volume& other) override;

private:
    hl::Routine KillBullet(int seconds);
};
