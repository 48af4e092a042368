// What the sight and reach volumes of a police officer share: a protester's body in the volume sets one
// flag of the officer on the volume's direct parent.
#pragma once

#include "engine_api/object.h"
#include "engine_api/physics.h"
#include "police/cop_ia_controll.h"

namespace police {

// Sets `flag` of the officer on `volume_owner`'s parent to `value` when `other` belongs to a protester
// (tagged "Enemy", named otherwise than the volume's own object). No officer there: nothing.
inline void sense_protester(const hl::GameObject& volume_owner, const hl::Volume& other,
                            bool CopIAControll::*flag, bool value) {
    const hl::GameObject& o = other.object();
    if (!o.compare_tag("Enemy") || o.name() == volume_owner.name()) return;
    hl::GameObject* parent = volume_owner.parent();
    if (auto* officer = parent ? parent->get_component<CopIAControll>() : nullptr) officer->*flag = value;
}

}  // namespace police
