// Subsystem: an engine service that takes part in the frame (physics, navigation, rendering, canvases,
// audio, animation). The core calls these hooks at fixed points of the frame.
#pragma once

namespace hl {

class Scene;

class Subsystem {
public:
    virtual ~Subsystem() = default;
    // A new scene is about to wake (its objects exist, no notice has run yet).
    virtual void scene_starting(Scene&) {}
    // Every wake and start notice of a freshly loaded scene has run.
    virtual void scene_started(Scene&) {}
    // The scene is about to be emptied.
    virtual void scene_ending(Scene&) {}
    // Before the physics-step notices of one fixed step.
    virtual void before_physics_step(float) {}
    // One fixed step of the simulation, then that step's contact notices.
    virtual void physics_step(float) {}
    // Navigation agents, animation, particles and audio advance by the scaled frame time.
    virtual void advance(float) {}
    // Drawing before the immediate-mode pass (cameras, canvases).
    virtual void draw() {}
    // After the immediate-mode pass.
    virtual void finish_drawing() {}
};

}  // namespace hl

#include <functional>
#include <memory>
#include <vector>

namespace hl {

class Core;

// Subsystems register a factory from their own source file:
//     static hl::SubsystemRegistration physics_reg{"physics", 10, [](hl::Core& core) { ... }};
// The app and the test harness create every registered subsystem, in ascending `order`, when they
// build a Core. A factory may provide services on the core (core.provide<Physics>(...)) and returns the
// subsystem that takes part in the frame.
struct SubsystemRegistration {
    using Factory = std::function<std::unique_ptr<Subsystem>(Core&)>;
    SubsystemRegistration(const char* name, int order, Factory factory);
    const char* name;
    int order;
    Factory factory;
};

const std::vector<const SubsystemRegistration*>& registered_subsystems();  // in ascending order

}  // namespace hl
