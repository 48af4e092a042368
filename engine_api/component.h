// Component: the unit of game behaviour, attached to one scene object.
//
// The engine calls the notices below (all optional). Their order within a frame:
//   input sampled -> physics steps (on_physics_step, simulation, contact notices) -> pending on_start ->
//   on_update -> routines resume -> agents, animation, particles, audio advance -> on_late_update ->
//   drawing (on_gui in the immediate-mode pass) -> pending removals -> a requested scene load.
// on_wake runs once, when the object first becomes active in the scene (at load, or at creation from a
// template); all wakes of a loaded scene come before any start, all starts before the first update. An
// object created during a frame is woken at once and started at the beginning of the next update phase.
// Within one phase components run in scene order, but game code must not rely on that.
#pragma once

#include <optional>
#include <string>

#include "engine_api/handle.h"
#include "engine_api/routine.h"

namespace hl {

class GameObject;
class Scene;
class Engine;
class Volume;
struct ComponentInfo;
struct CoreAccess;  // the engine's view of private state

class Component {
public:
    Component() = default;
    Component(const Component& other);  // copies the enabled flag only; the copy belongs to no object
    Component& operator=(const Component&) = delete;
    virtual ~Component();

    GameObject& object() const { return *object_; }
    Scene& scene() const;
    Engine& engine() const;
    const std::string& type_name() const;
    // The registered description of this component's type; null for an unregistered type.
    const ComponentInfo* type_info() const { return info_; }

    bool enabled() const { return enabled_; }
    void set_enabled(bool enabled);
    // Enabled and on an object active in the scene: the state in which the engine calls it each frame.
    bool active_and_enabled() const;

    // Starts a routine owned by this component; it runs at once up to its first wait.
    void start_routine(Routine routine);
    void stop_routines();

    // ---- notices, called by the engine ----
    virtual void on_wake() {}
    virtual void on_enable() {}
    virtual void on_disable() {}
    virtual void on_start() {}
    virtual void on_update() {}
    virtual void on_physics_step() {}
    virtual void on_late_update() {}
    virtual void on_gui() {}
    virtual void on_remove() {}

    // Contact notices, each carrying the other volume.
    virtual void on_trigger_enter(Volume&) {}
    virtual void on_trigger_stay(Volume&) {}
    virtual void on_trigger_exit(Volume&) {}
    virtual void on_touch_start(Volume&) {}
    virtual void on_touch_end(Volume&) {}
    // A particle of `system`'s particle system touched one of this object's solid volumes.
    virtual void on_particle_hit(GameObject& system) { (void)system; }

    // Canvas notices on the element this component sits on.
    virtual void on_select() {}
    virtual void on_deselect() {}
    virtual void on_pointer_enter() {}
    virtual void on_pointer_leave() {}
    virtual void on_pointer_down() {}
    virtual void on_pointer_up() {}
    virtual void on_pointer_click() {}

    // The text this component shows on screen, if it is a text element.
    virtual std::optional<std::string> displayed_text() const { return std::nullopt; }

private:
    friend struct CoreAccess;
    GameObject* object_ = nullptr;
    const ComponentInfo* info_ = nullptr;
    bool enabled_ = true;
    bool woken_ = false;
    bool started_ = false;
    bool enable_noticed_ = false;  // on_enable sent and not yet matched by on_disable
    int routine_count_ = 0;
    uint32_t slot_ = 0;
};

}  // namespace hl
