// Core: the engine's frame loop, its services and the running scene.
#pragma once

#include <coroutine>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/access.h"
#include "engine/core/subsystem.h"
#include "engine/core/workers.h"
#include "engine_api/app.h"
#include "engine_api/engine.h"
#include "engine_api/host.h"
#include "engine_api/input.h"
#include "engine_api/prefs.h"
#include "engine_api/random.h"
#include "engine_api/routine.h"
#include "engine_api/scene.h"
#include "engine_api/time.h"

namespace hl {

// Fills an empty scene from a scene name or path; returns "" or an error naming the file and place.
using SceneSource = std::function<std::string(const std::string& name_or_path, Scene& into)>;

class Core : public Engine {
public:
    Core(std::unique_ptr<Prefs> prefs, std::unique_ptr<HostBridge> host);
    ~Core() override;

    Scene& scene() override { return *scene_; }
    Time& time() override { return time_; }
    Input& input() override { return input_; }
    Random& random() override { return random_; }
    App& app() override { return app_; }
    Prefs& prefs() override { return *prefs_; }
    HostBridge& host() override { return *host_; }
    // The front ends' side of input() (window events, scenario lines, tests).
    InputFeed input_feed() { return InputFeed(input_); }
    using Engine::provide;

    void set_scene_source(SceneSource source) { source_ = std::move(source); }
    // Subsystems take part in each frame in the order they were added; `name` names their phases.
    void add_subsystem(std::unique_ptr<Subsystem> subsystem, std::string name = "");
    // Adds every subsystem registered with SubsystemRegistration, in their order.
    void add_registered_subsystems();
    // Headless: no window, no audio device. Set before add_registered_subsystems.
    void set_headless(bool headless) { headless_ = headless; }
    bool headless() const { return headless_; }
    // Where scenes, images and sound clips live; set before add_registered_subsystems ("" = the
    // directory the build was made from).
    void set_content_dir(const std::string& dir) { content_dir_ = dir; }
    const std::string& content_dir() const { return content_dir_; }
    // Seed for the random generator, applied at every scene load.
    void set_seed(uint64_t seed) { seed_ = seed; }
    // The threads that take a frame phase's independent items side by side (the animators' poses);
    // by default as many as the CPUs the process may use, at most Workers::kMost. 1: one thread.
    Workers& workers() { return workers_; }

    // Replaces the scene at once and runs its wake and start notices. Returns "" or the error; on an
    // error the previous scene is gone and an empty one is in place.
    std::string load_scene(const std::string& name_or_path);
    // Builds the scene with `fill` instead of a scene source (tests).
    void load_scene_with(const std::string& name, const std::function<void(Scene&)>& fill);

    // One frame that lasted `raw_seconds` of real time. Returns "" or a scene-load error.
    std::string run_frame(float raw_seconds);
    int physics_steps_last_frame() const { return physics_steps_last_frame_; }
    // Timing of the frame's phases, for benchmarks: switching it on clears the sums. Off by default.
    void set_phase_timing(bool on);
    // Seconds spent in each phase since timing was switched on, in frame order: each subsystem's
    // physics steps ("physics step") and advance ("animation"), the components' per-frame notices
    // ("updates", "late updates", "physics step notices"), "routines", "starts" and "removals". Phases
    // that took no time are left out.
    std::vector<std::pair<std::string, double>> phase_times() const;

    // ---- routines and starts, used by components and the scene ----
    void start_routine(Component& owner, Routine routine);
    void stop_routines(Component& owner);
    void queue_start(Component& component) { pending_starts_.push_back(ComponentRef(&component)); }
    size_t routine_count() const;
    // A removal from `scene` while the per-frame listeners are current takes its components out of
    // them in place (those of the objects at scene order first..end-1, or only `only` there) and then
    // leaves them current, instead of having the next frame gather them from the whole scene.
    bool listeners_current(const Scene& scene) const;
    void drop_listeners(uint32_t first, uint32_t end, const Component* only);
    void listeners_now_current();

private:
    struct RoutineEntry {
        ComponentRef owner;
        Component* owner_ptr;  // identifies the owner for stop_routines; never dereferenced
        std::coroutine_handle<Routine::promise_type> handle;
        int64_t suspended_frame;
        double resume_time;
        bool dead;
    };
    // A component due for some of the per-frame notices (frame_notice bits).
    struct FrameCall {
        ComponentRef ref;
        uint8_t notices;
    };
    // Components on objects active in the scene whose type overrides one of `notices`, in scene order.
    void frame_calls(uint8_t notices, std::vector<FrameCall>& out);
    void refresh_listeners();
    void run_starts();
    void run_routines();
    void suspend_bookkeeping(RoutineEntry& e);
    void destroy_routines();
    void finish_load();

    std::unique_ptr<Prefs> prefs_;
    std::unique_ptr<HostBridge> host_;
    Time time_;
    Input input_;
    Random random_;
    App app_;
    uint64_t seed_ = 1;
    Workers workers_;
    bool headless_ = true;
    std::string content_dir_;
    std::unique_ptr<Scene> scene_;
    SceneSource source_;
    std::vector<std::unique_ptr<Subsystem>> subsystems_;
    std::vector<ComponentRef> pending_starts_;
    std::vector<RoutineEntry> routines_;
    // Every component of the scene (templates aside) whose type overrides a per-frame notice, in scene
    // order; rebuilt once objects or components were made or removed or scene order changed.
    struct Listener {
        Component* component;
        uint8_t notices;
    };
    std::vector<Listener> listeners_;
    bool listeners_fresh_ = false;
    uint64_t listeners_epoch_ = 0;  // slot epoch and scene order version they were gathered at
    uint64_t listeners_order_ = 0;
    // The calls of the current physics step and of the current frame, kept to reuse their storage.
    std::vector<FrameCall> step_calls_, frame_calls_;
    // Runs `body` and, while phase timing is on, adds its time to phase_seconds_[phase].
    template <class F>
    void timed(size_t phase, F&& body);
    size_t subsystem_phase(size_t subsystem, bool step) const { return kFixedPhases + 2 * subsystem + step; }
    enum FixedPhase : size_t {
        kStepNotices,
        kStarts,
        kUpdates,
        kRoutines,
        kLateUpdates,
        kRemovals,
        kFixedPhases
    };
    bool phase_timing_ = false;
    std::vector<double> phase_seconds_;  // by phase (FixedPhase, then two for each subsystem)
    std::vector<std::string> subsystem_names_;
    double physics_time_ = 0;  // game time up to which physics has stepped
    int physics_steps_last_frame_ = 0;
};

}  // namespace hl
