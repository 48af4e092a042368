/*
 * Ties a component to the object that holds it: scene and engine are reached through the owner,
 * and routine calls are passed on to the Core.
 */
#include "engine_api/component.h"

#include "engine/core/core.h"
#include "engine_api/object.h"
#include "engine_api/reflect.h"
#include "engine_api/scene.h"

namespace hl {

// Copies only the enabled flag; owner, slot and start state aren't taken over from the other
// component.
Component::Component(const Component& other) : enabled_(other.enabled_) {}

Component::~Component() = default;

// Needs an owner: object_ is dereferenced unchecked, here and in engine().
Scene& Component::scene() const {
    return object_->scene();
}
Engine& Component::engine() const {
    return object_->scene().engine();
}

const std::string& Component::type_name() const {
    static const std::string unregistered;
    return info_ ? info_->name : unregistered;
}

void Component::set_enabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    // A component without an owner, or on a template, just keeps the flag.
    if (object_ && !object_->is_template()) CoreAccess::refresh_enabled(scene(), *this);
}

bool Component::active_and_enabled() const {
    return enabled_ && object_ && object_->active_in_scene();
}

void Component::start_routine(Routine routine) {
    if (!object_ || !object_->active_in_scene()) return;  // a routine needs an active owner
    static_cast<Core&>(engine()).start_routine(*this, std::move(routine));
}

void Component::stop_routines() {
    if (object_) static_cast<Core&>(engine()).stop_routines(*this);
}

}  // namespace hl
