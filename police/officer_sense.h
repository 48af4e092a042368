// What the sight and reach volumes of a police officer share: while a protester's body (tagged "Enemy",
// named otherwise than the volume's own object) enters or stays in the volume, one flag of the officer on
// the volume's direct parent is set; when it leaves, the flag is cleared. No officer there: nothing.
#pragma once

#include "engine_api/component.h"
#include "engine_api/object.h"
#include "engine_api/physics.h"
#include "police/cop_ia_controll.h"

namespace police {

template <bool CopIAControll::*Flag>
class OfficerSense : public hl::Component {
public:
    void on_trigger_enter(hl::Volume& other) override { sense(other, true); }
    void on_trigger_stay(hl::Volume& other) override { sense(other, true); }
    void on_trigger_exit(hl::Volume& other) override { sense(other, false); }

private:
    void sense(const hl::Volume& other, bool value) const {
        const hl::GameObject& o = other.object();
        if (!o.compare_tag("Enemy") || o.name() == object().name()) return;
        hl::GameObject* parent = object().parent();
        if (auto* officer = parent ? parent->get_component<CopIAControll>() : nullptr) officer->*Flag = value;
    }
};

}  // namespace police
