/*
 * Loads scenes and runs the frame: fixed physics steps, queued starts, updates, routines,
 * subsystem advances, late updates, drawing, removals and finally a requested scene change.
 * listeners_ caches the components that take per-frame notices, and frame_calls turns it into
 * handles that are checked again before each call. pending_starts_ and routines_ carry work from
 * frame to frame, and a scene load empties both. Subsystems are called in the order they were
 * added.
 */
#include "engine/core/core.h"

#include <chrono>

#include "engine/core/access.h"
#include "engine/core/order_runs.h"
#include "engine_api/log.h"
#include "engine_api/reflect.h"

namespace hl {

namespace {
Engine* g_current = nullptr;
}

Engine* Engine::current() {
    return g_current;
}
void Engine::set_current(Engine* engine) {
    g_current = engine;
}

Core::Core(std::unique_ptr<Prefs> prefs, std::unique_ptr<HostBridge> host)
    : prefs_(std::move(prefs)), host_(std::move(host)), scene_(std::make_unique<Scene>(*this)) {
    // The core built last becomes the current engine.
    set_current(this);
}

Core::~Core() {
    // The order matters: subsystems hear of the ending while the scene still has its objects,
    // routine frames go before the scene itself, and the subsystems outlive both.
    for (auto& s : subsystems_) s->scene_ending(*scene_);
    CoreAccess::clear(*scene_);
    destroy_routines();
    scene_.reset();
    subsystems_.clear();
    // A core built later may have become current meanwhile; it stays so.
    if (g_current == this) set_current(nullptr);
}

void Core::add_subsystem(std::unique_ptr<Subsystem> subsystem, std::string name) {
    subsystems_.push_back(std::move(subsystem));
    // The size is read after the push, so a first subsystem without a name is called "subsystem
    // 1".
    subsystem_names_.push_back(name.empty() ? "subsystem " + std::to_string(subsystems_.size()) : name);
}

// ---- phase timing ----

void Core::set_phase_timing(bool on) {
    phase_timing_ = on;
    // The index one past the last subsystem is also the number of phases: with 3 subsystems, 6 + 2
    // * 3 = 12. Subsystems added later have no entry until this is called again.
    phase_seconds_.assign(subsystem_phase(subsystems_.size(), false), 0.0);
}

template <class F>
void Core::timed(size_t phase, F&& body) {
    // A phase without an entry still runs, just unmeasured.
    if (!phase_timing_ || phase >= phase_seconds_.size()) {
        body();
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    body();
    phase_seconds_[phase] += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::vector<std::pair<std::string, double>> Core::phase_times() const {
    static const char* const fixed[kFixedPhases] = {"physics step notices", "starts",  "updates", "routines",
                                                    "late updates",         "removals"};
    std::vector<std::pair<std::string, double>> out;
    auto add = [&](std::string name, size_t phase) {
        if (phase < phase_seconds_.size() && phase_seconds_[phase] > 0)
            out.emplace_back(std::move(name), phase_seconds_[phase]);
    };
    add(fixed[kStepNotices], kStepNotices);
    // Each subsystem has two neighbouring phases, advance then step: for subsystem 1 these are 6 +
    // 2 = 8 and 9.
    for (size_t i = 0; i < subsystem_names_.size(); ++i)
        add(subsystem_names_[i] + " step", subsystem_phase(i, true));
    for (size_t i : {kStarts, kUpdates, kRoutines}) add(fixed[i], i);
    for (size_t i = 0; i < subsystem_names_.size(); ++i) add(subsystem_names_[i], subsystem_phase(i, false));
    for (size_t i : {kLateUpdates, kRemovals}) add(fixed[i], i);
    return out;
}

// ---- scene loading ----

void Core::finish_load() {
    // Subsystems learn of the filled scene before activation is released, and get scene_started
    // only after the first pass of starts.
    for (auto& s : subsystems_) s->scene_starting(*scene_);
    CoreAccess::hold_activation(*scene_, false);
    run_starts();
    for (auto& s : subsystems_) s->scene_started(*scene_);
}

std::string Core::load_scene(const std::string& name_or_path) {
    std::string error;
    load_scene_with(name_or_path, [&](Scene& scene) {
        error = source_ ? source_(name_or_path, scene) : "no scene source to load \"" + name_or_path + "\"";
        // Drops whatever the source had added before it failed; the load then finishes with an
        // empty scene.
        if (!error.empty()) CoreAccess::clear(scene);
    });
    return error;
}

void Core::load_scene_with(const std::string& name, const std::function<void(Scene&)>& fill) {
    for (auto& s : subsystems_) s->scene_ending(*scene_);
    CoreAccess::clear(*scene_);
    destroy_routines();
    pending_starts_.clear();
    app_.clear_pending_scene();
    // Reseeding at each load gives a scene the same random sequence every time for the same seed.
    random_.set_seed(seed_);
    // Physics starts level with game time, so the new scene doesn't step through a remainder left
    // by the old one.
    physics_time_ = time_.time();

    scene_ = std::make_unique<Scene>(*this, name);
    // The list still points at the old scene's components, and the new scene counts its order
    // versions by itself, so comparing versions alone wouldn't do.
    listeners_fresh_ = false;
    CoreAccess::hold_activation(*scene_, true);
    fill(*scene_);
    // Read after the fill, which may have changed the scene's name.
    app_.set_active_scene_name(scene_->name());
    finish_load();
}

// ---- the frame ----

std::string Core::run_frame(float raw_seconds) {
    time_.begin_frame(raw_seconds);
    input_feed().sample(time_.unscaled_delta());

    physics_steps_last_frame_ = 0;
    const float step = Time::kFixedStep;
    // Takes as many whole steps as fit into game time and leaves the rest for later frames: with a
    // step of 0.02 and 0.05 to cover, two steps run and 0.01 remains. The small tolerance lets a
    // step through that rounding puts just past the frame's time.
    while (physics_time_ + step <= time_.time() + 1e-7) {
        physics_time_ += step;
        ++physics_steps_last_frame_;
        for (auto& s : subsystems_) s->before_physics_step(step);
        timed(kStepNotices, [&] {
            // Gathered anew for each step, as the step before may have added, removed or
            // deactivated components.
            frame_calls(frame_notice::kPhysicsStep, step_calls_);
            for (const FrameCall& call : step_calls_)
                if (Component* c = call.ref.get())
                    if (c->active_and_enabled() && CoreAccess::started(*c)) c->on_physics_step();
        });
        for (size_t i = 0; i < subsystems_.size(); ++i)
            timed(subsystem_phase(i, true), [&] { subsystems_[i]->physics_step(step); });
    }

    timed(kStarts, [&] { run_starts(); });

    // Checked right before each call, since an earlier notice of the same frame may have removed
    // or disabled the component.
    auto due = [](const FrameCall& call, uint8_t notice) -> Component* {
        if (!(call.notices & notice)) return nullptr;
        Component* c = call.ref.get();
        return c && c->active_and_enabled() && CoreAccess::started(*c) ? c : nullptr;
    };
    // Updates, late updates and GUI calls share this one list, so a component made after it is
    // gathered gets its first per-frame notice in the next frame.
    timed(kUpdates, [&] {
        // Handles, so that components removed at once during a phase are skipped safely.
        frame_calls(frame_notice::kUpdate | frame_notice::kLateUpdate | frame_notice::kGui, frame_calls_);
        for (const FrameCall& call : frame_calls_)
            if (Component* c = due(call, frame_notice::kUpdate)) c->on_update();
    });

    timed(kRoutines, [&] { run_routines(); });

    for (size_t i = 0; i < subsystems_.size(); ++i)
        timed(subsystem_phase(i, false), [&] { subsystems_[i]->advance(time_.delta()); });

    timed(kLateUpdates, [&] {
        for (const FrameCall& call : frame_calls_)
            if (Component* c = due(call, frame_notice::kLateUpdate)) c->on_late_update();
    });

    for (auto& s : subsystems_) s->draw();
    for (const FrameCall& call : frame_calls_)
        if (Component* c = due(call, frame_notice::kGui)) c->on_gui();
    for (auto& s : subsystems_) s->finish_drawing();

    timed(kRemovals, [&] { CoreAccess::run_removals(*scene_, time_.time()); });

    // A scene change asked for during the frame waits until here, when the frame's notices and
    // routines have returned; loading clears the scene and destroys the routine frames.
    if (!app_.pending_scene().empty()) {
        // A copy, because loading clears the pending name while this one is still in use.
        std::string name = app_.pending_scene();
        return load_scene(name);
    }
    return "";
}

void Core::refresh_listeners() {
    const std::vector<GameObject*>& objects = scene_->ordered();  // brings scene order up to date first
    const uint64_t epoch = detail::slot_epoch(), order = CoreAccess::order_version(*scene_);
    // Raw component pointers in the list hold only while no slot was taken or given back and the
    // order was not rebuilt.
    if (listeners_fresh_ && listeners_epoch_ == epoch && listeners_order_ == order) return;
    listeners_.clear();
    for (GameObject* o : objects)
        for (size_t i = 0; i < o->component_count(); ++i) {
            Component* c = o->component(i);
            const ComponentInfo* info = c->type_info();
            // An unregistered type may override any of them.
            uint8_t notices = info ? info->frame_notices : frame_notice::kAll;
            if (notices) listeners_.push_back({c, notices});
        }
    listeners_fresh_ = true;
    listeners_epoch_ = epoch;
    listeners_order_ = order;
}

// Ask before removing anything: the removal itself moves the slot epoch, after which this returns
// false.
bool Core::listeners_current(const Scene& scene) const {
    return &scene == scene_.get() && listeners_fresh_ && listeners_epoch_ == detail::slot_epoch() &&
           listeners_order_ == CoreAccess::order_version(scene);
}

void Core::drop_listeners(uint32_t first, uint32_t end, const Component* only) {
    drop_order_run(listeners_, first, end, only);
}

// Stamps the list with the present counts without looking at it. That is right only if it was
// current before the removal and drop_listeners took out every component that went.
void Core::listeners_now_current() {
    listeners_epoch_ = detail::slot_epoch();
    listeners_order_ = CoreAccess::order_version(*scene_);
}

void Core::frame_calls(uint8_t notices, std::vector<FrameCall>& out) {
    refresh_listeners();
    out.clear();
    // Only the object's activity is tested here; whether the component is enabled and started is
    // left to the moment of the call.
    for (const Listener& l : listeners_)
        if ((l.notices & notices) && l.component->object().active_in_scene())
            out.push_back({ComponentRef(l.component), l.notices});
}

void Core::run_starts() {
    // Starts may create objects that queue more starts; those wait for the next pass.
    std::vector<ComponentRef> pending;
    pending.swap(pending_starts_);
    for (auto& ref : pending) {
        Component* c = ref.get();
        // Skips components that are gone, and a second entry for one already started.
        if (!c || CoreAccess::started(*c)) continue;
        if (!c->active_and_enabled()) {
            pending_starts_.push_back(ref);  // starts once it is enabled
            continue;
        }
        // Set before the call, so that code reached from on_start already sees the component as
        // started.
        CoreAccess::started(*c) = true;
        c->on_start();
    }
}

// ---- routines ----

void Core::suspend_bookkeeping(RoutineEntry& e) {
    auto& p = e.handle.promise();
    e.suspended_frame = time_.frame();
    // Waiting 0.5 seconds from time 2.0 gives 2.5. For other waits the time is unused and
    // run_routines goes by the frame number.
    e.resume_time = p.wait == Routine::promise_type::Wait::Seconds ? time_.time() + p.seconds : 0;
}

void Core::start_routine(Component& owner, Routine routine) {
    // The handle leaves the Routine, so from here on the entry in routines_ is what destroys the
    // coroutine frame.
    auto handle = routine.release();
    if (!handle) return;
    // Entered before the first resume, so that a stop_routines call from the routine's own body
    // finds it.
    routines_.push_back({ComponentRef(&owner), &owner, handle, time_.frame(), 0, false});
    ++CoreAccess::routine_count(owner);
    size_t index = routines_.size() - 1;
    handle.resume();
    // Looked up by index after the resume, because the body may start more routines and make the
    // vector move.
    RoutineEntry& e = routines_[index];
    if (handle.done()) {
        e.dead = true;
    } else if (!e.dead) {
        suspend_bookkeeping(e);
    }
}

void Core::stop_routines(Component& owner) {
    for (auto& e : routines_)
        if (e.owner_ptr == &owner && !e.dead) {
            // Only marked: the routine may be stopping itself while it runs, so its frame is left
            // for the sweep in run_routines.
            e.dead = true;
            --CoreAccess::routine_count(owner);
        }
}

void Core::run_routines() {
    size_t count = routines_.size();  // routines started during this pass wait for their first wait
    for (size_t i = 0; i < count; ++i) {
        RoutineEntry& e = routines_[i];
        if (e.dead) continue;
        Component* owner = e.owner.get();
        // An inactive object ends its routines rather than pausing them. A disabled component on
        // an active object keeps its own running.
        if (!owner || !owner->object().active_in_scene()) {
            e.dead = true;
            if (owner) --CoreAccess::routine_count(*owner);
            continue;
        }
        auto& p = e.handle.promise();
        // A timed wait is over in the first frame whose time reaches resume_time, give or take
        // rounding. Any other wait ends one frame on: suspended in frame 10, resumed in frame 11.
        bool due = p.wait == Routine::promise_type::Wait::Seconds ? time_.time() + 1e-9 >= e.resume_time
                                                                  : time_.frame() > e.suspended_frame;
        if (!due) continue;
        auto handle = e.handle;
        handle.resume();
        RoutineEntry& after = routines_[i];  // the vector may have grown
        if (handle.done()) {
            // If the body stopped its own routines, stop_routines has already lowered the count.
            if (!after.dead) {
                after.dead = true;
                if (Component* o = after.owner.get()) --CoreAccess::routine_count(*o);
            }
        } else if (!after.dead) {
            suspend_bookkeeping(after);
        }
    }
    // Sweep the finished and stopped ones.
    std::vector<RoutineEntry> live;
    // Frames are destroyed only after the pass, when none of these routines is running. Entries
    // added during the pass are carried over too, unless already dead.
    for (auto& e : routines_) {
        if (e.dead)
            e.handle.destroy();
        else
            live.push_back(e);
    }
    routines_.swap(live);
}

// Destroys live and dead entries alike. A coroutine may be destroyed only while suspended, so this
// must not be reached from inside a running routine.
void Core::destroy_routines() {
    for (auto& e : routines_) e.handle.destroy();
    routines_.clear();
}

size_t Core::routine_count() const {
    size_t n = 0;
    // Dead entries stay in the list until the next sweep and don't count.
    for (auto& e : routines_) n += e.dead ? 0 : 1;
    return n;
}

}  // namespace hl

namespace hl {

namespace {
std::vector<const SubsystemRegistration*>& subsystem_list() {
    // A local static is built on first use, so registrations made during static initialization
    // find it ready whichever source file comes first.
    static std::vector<const SubsystemRegistration*> list;
    return list;
}
}  // namespace

SubsystemRegistration::SubsystemRegistration(const char* n, int o, Factory f)
    : name(n), order(o), factory(std::move(f)) {
    auto& list = subsystem_list();
    // Goes in behind entries of equal order: a new 10 among 10 and 20 lands between them, so ties
    // keep their registration order.
    auto it = list.begin();
    while (it != list.end() && (*it)->order <= o) ++it;
    // The list holds the address, so the registration object must outlive its use.
    list.insert(it, this);
}

const std::vector<const SubsystemRegistration*>& registered_subsystems() {
    return subsystem_list();
}

void Core::add_registered_subsystems() {
    // A factory that returns null leaves its subsystem out.
    for (const SubsystemRegistration* r : registered_subsystems())
        if (auto s = r->factory(*this)) add_subsystem(std::move(s), r->name);
}

}  // namespace hl
