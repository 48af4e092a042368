// The soak: the Level scene headless for many frames under seeded random input, the way a restless
// player would play it (title, menu, the three levels, pause, end screens, restarts, control schemes),
// then a check of the scene and of the process's memory.
//
// Input goes through the same feed and the same headless engine as scenarios: keys, pointer moves,
// presses and drags (touches), the wheel, and clicks on the centres of the buttons shown on screen. While
// a level runs, the player mostly heads for what the level asks (the goal of the race, the nearest
// protester elsewhere) with the controls of the current scheme, and strikes when close. A level still
// running after its time budget is ended the way the scenario tests end one (the goal flag, or every
// protester marked as gone), so that every run reaches the end screens; such ends are counted apart.
// Now and then the soak reloads the scene itself with a new player's or a returning player's saved data,
// and when the game asks to quit it starts the program again on the same saved data.
//
// It fails (exit 1) when a frame reports an error or does not finish within kHangSeconds, when a position
// or velocity in the scene is not finite (checked every kFiniteCheckFrames frames and at the end), when a
// game state was never reached, or when the resident size at the end exceeds the size after the first
// reload by more than kResidentBoundMb.
#include "app/soak.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/front_ends.h"
#include "engine/core/access.h"
#include "engine/platform/log_sink.h"
#include "engine/scenario/scenario_host.h"
#include "engine_api/app.h"
#include "engine_api/camera.h"
#include "engine_api/input.h"
#include "engine_api/navigation.h"
#include "engine_api/object.h"
#include "engine_api/physics.h"
#include "engine_api/scene.h"
#include "engine_api/time.h"
#include "engine_api/ui.h"
#include "game_flow/game_controll.h"
#include "game_flow/saved_data.h"
#include "player/player_control.h"
#include "protesters/ia_controll.h"
#include "screens/end_ui.h"
#include "screens/main_ui.h"
#include "screens/tutorial_ui.h"

namespace holdline_app {

namespace {

using State = GameControll::GameState;
using Scheme = GameControll::ControllType;
using Level = GameControll::LevelType;

constexpr int kStateCount = 6;
constexpr const char* kStateNames[kStateCount] = {"Start", "Running", "Ended", "Main", "Pause", "Next"};
constexpr int kSchemeCount = 4;
constexpr int kLevelCount = 3;

// What a player can see or play, each of which a soak must reach: the screens, play in each level and
// under each control scheme, and both kinds of verdict. Each is counted in frames that end on it.
enum Place {
    kTitle,
    kMenu,
    kBanner,
    kPlayRace,
    kPlayRiot,
    kPlayMission,
    kPause,
    kVerdictPassed,
    kVerdictFailed,
    kTutorial,
    kKeyboard,
    kTouch,
    kMouseAndKeys,
    kJoystick,
    kPlaceCount
};
constexpr const char* kPlaceNames[kPlaceCount] = {
    "title",          "menu",           "banner",   "race",     "riot",  "mission",        "pause",
    "passed verdict", "failed verdict", "tutorial", "keyboard", "touch", "mouse and keys", "joystick"};
// Running under each control scheme, in the order of ControllType.
constexpr Place kSchemePlaces[kSchemeCount] = {kKeyboard, kTouch, kMouseAndKeys, kJoystick};
constexpr Place kLevelPlaces[kLevelCount] = {kPlayRace, kPlayRiot, kPlayMission};

// From this fraction of the run on, while something is still unreached, the soak reloads with saved data
// that lead there, every kDirectedEvery sixtieths of a second of play (a minute: time to pass or fail a
// race).
constexpr double kDirectedFrom = 0.4;
constexpr int kDirectedEvery = 60 * 60;

constexpr double kResidentBoundMb = 8;  // growth allowed from the first reload to the end
constexpr int kResidentSamples = 10;    // resident sizes shown in the summary, one per tenth of the run
constexpr int kFiniteCheckFrames = 30;
constexpr double kSoakReloadChance = 1.0 / 3000;  // per frame, a quarter of it while a level runs
constexpr float kStrikeReach = 2.5f;              // metres: close enough to strike a protester
constexpr int kHangSeconds = 60;                  // a frame taking longer than this is a hang

// Resident set size of this process in bytes, from /proc/self/statm; -1 when it cannot be read.
long long resident_bytes() {
    std::ifstream statm("/proc/self/statm");
    long long pages_total = 0, pages_resident = 0;
    if (!(statm >> pages_total >> pages_resident)) return -1;
    return pages_resident * static_cast<long long>(sysconf(_SC_PAGESIZE));
}

double megabytes(long long bytes) {
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

// The address sanitizer keeps freed memory in quarantine, so resident size says nothing about leaks
// there (its leak check does).
constexpr bool kResidentSizeMeaningful =
#if defined(__SANITIZE_ADDRESS__)
    false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    false;
#else
    true;
#endif
#else
    true;
#endif

class SoakRandom {
public:
    explicit SoakRandom(uint64_t seed) : engine_(seed) {}
    int range(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(engine_); }  // inclusive
    float real(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(engine_); }
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(engine_) < p; }
    template <class T>
    T& pick(std::vector<T>& items) {
        return items[static_cast<size_t>(range(0, static_cast<int>(items.size()) - 1))];
    }

private:
    std::mt19937_64 engine_;
};

struct Tally {
    int64_t frames = 0;
    int entries[kStateCount] = {};  // times each state was entered
    int levels_started[kLevelCount] = {};
    int directed_reloads = 0;  // soak reloads directed at what was still unreached
    int game_reloads = 0;      // asked for by the game (restart, next level, back to the title)
    int soak_reloads = 0;      // made by the soak with other saved data
    int restarts = 0;          // the game asked to quit; the program was started again
    int ends_by_play = 0;      // levels ended by what the player did
    int ends_forced = 0;       // levels ended by the soak after their budget
    int clicks = 0;
    int64_t place_frames[kPlaceCount] = {};
    int reloads() const { return game_reloads + soak_reloads + restarts; }
};

// Ends the process with a message when the frame count stands still for kHangSeconds: a frame that does
// not finish would otherwise hold the run until some outer time limit, saying nothing.
class Watchdog {
public:
    explicit Watchdog(const std::atomic<int64_t>& frames) : thread_([this, &frames] { watch(frames); }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

private:
    void watch(const std::atomic<int64_t>& frames) {
        std::unique_lock lock(mutex_);
        int64_t last = frames.load();
        int still = 0;
        while (!wake_.wait_for(lock, std::chrono::seconds(1), [this] { return done_; })) {
            const int64_t now = frames.load();
            still = now == last ? still + 1 : 0;
            last = now;
            if (still < kHangSeconds) continue;
            std::printf("soak failed at frame %lld: the frame has not finished after %d seconds (a hang)\n",
                        static_cast<long long>(now), kHangSeconds);
            std::fflush(stdout);
            std::_Exit(1);
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::thread thread_;  // last: starts once the rest is built
};

// The verdict a level is played for.
enum class Intent { Any, Pass, Fail };

class Soak {
public:
    explicit Soak(const hl::CommandLine& cl) : cl_(cl), random_(cl.seed ^ 0x5eed50a4c0ffeeULL) {}

    int run() {
        if (!start_program()) return 2;
        if (std::string error = load_level(); !error.empty()) {
            std::cerr << "holdline: soak: " << error << "\n";
            return 2;
        }
        Watchdog watchdog(frames_done_);
        for (frame_ = 0; frame_ < cl_.soak_frames; ++frame_) {
            if (std::string error = step(); !error.empty()) return fail(error);
            frames_done_.store(frame_ + 1);
            if ((frame_ + 1) * kResidentSamples % cl_.soak_frames < kResidentSamples)
                resident_samples_.push_back(resident_bytes());
            if (frame_ % kFiniteCheckFrames == 0)
                if (std::string error = check_finite(); !error.empty()) return fail(error);
        }
        if (std::string error = check_finite(); !error.empty()) return fail(error);
        resident_end_ = resident_bytes();
        std::cout << summary() << "\n";
        std::string verdict = judge();
        if (!verdict.empty()) return fail(verdict);
        std::cout << "soak passed\n";
        return 0;
    }

private:
    hl::Core& core() { return host_->core(); }
    hl::Scene& scene() { return core().scene(); }
    hl::InputFeed feed() { return core().input_feed(); }

    // ---- the program and its scene ----

    // A new engine on the soak's own saved-data file: what starting the program again amounts to.
    bool start_program() {
        host_.reset();
        if (prefs_path_.empty()) {
            if (!cl_.prefs_file.empty()) {
                prefs_path_ = cl_.prefs_file;
            } else {
                temp_prefs_ = std::make_unique<hl::TempPrefsFile>();
                if (temp_prefs_->path().empty()) {
                    std::cerr << "holdline: soak: " << temp_prefs_->error() << "\n";
                    return false;
                }
                prefs_path_ = temp_prefs_->path();
            }
        }
        host_ = std::make_unique<hl::HeadlessScenarioHost>(cl_.content_dir, prefs_path_);
        core().set_seed(cl_.seed);
        return true;
    }

    std::string load_level() {
        std::string error = core().load_scene("Level");
        return error.empty() ? "" : "cannot load the Level scene: " + error;
    }

    // The saved data of a new player, of one who has opened every level, or as it is; now and then a
    // level to resume straight away (as a restart of that level leaves it), and a saved control scheme,
    // the only way to the touch and joystick schemes (the menu's panel offers the keyboard and the
    // mouse-and-keys ones). Both lean towards what was played least so far, so that a short run still
    // plays every level under every scheme.
    void choose_saved_data() {
        hl::Prefs& prefs = core().prefs();
        const bool level_unplayed = !reached(kPlayRace) || !reached(kPlayRiot) || !reached(kPlayMission);
        switch (level_unplayed && random_.chance(0.6) ? 1 : random_.range(0, 2)) {
            case 0:
                prefs.clear();
                break;
            case 1:
                prefs.set_int(saved::finish(1), 1);
                prefs.set_int(saved::finish(2), 1);
                if (level_unplayed || random_.chance(0.5))
                    prefs.set_string(saved::kNivel, "Escenario" + std::to_string(level_to_resume()));
                break;
            default:
                break;
        }
        if (random_.chance(0.6)) prefs.set_string(saved::kControll, saved::scheme_text(scheme_to_save()));
    }

    // Saved data that lead to what is still unreached: a new player's (the title, the menu, the banner,
    // the first level and its tutorial) while one of those is missing, else a level to resume: the race
    // while no level was failed (a race is failed past its time limit), else the level not played yet,
    // else the race again (quick to pass); and a control scheme not played yet.
    void direct_saved_data() {
        hl::Prefs& prefs = core().prefs();
        if (!reached(kTitle) || !reached(kMenu) || !reached(kBanner) || !reached(kTutorial)) {
            prefs.clear();
        } else {
            prefs.set_int(saved::finish(1), 1);
            prefs.set_int(saved::finish(2), 1);
            const int least = least_played(kLevelPlaces, kLevelCount);
            const int level = reached(kLevelPlaces[least]) || !reached(kVerdictFailed) ? 0 : least;
            prefs.set_string(saved::kNivel, "Escenario" + std::to_string(level));
        }
        if (least_played_scheme_unplayed())
            prefs.set_string(
                saved::kControll,
                saved::scheme_text(static_cast<Scheme>(least_played(kSchemePlaces, kSchemeCount))));
    }

    bool directing() const { return frame_ >= cl_.soak_frames * kDirectedFrom; }

    // In the directed part of the run, the verdict still missing (a passed one leads on to the next
    // level): levels are played for it, without pausing or pressing buttons on the way.
    Intent verdict_wanted() const {
        if (!directing()) return Intent::Any;
        if (!reached(kVerdictFailed)) return Intent::Fail;
        if (!reached(kVerdictPassed) || tally_.entries[static_cast<int>(State::Next)] == 0)
            return Intent::Pass;
        return Intent::Any;
    }

    // The things never reached so far, by name; "" when none.
    std::string missing() const {
        std::string out;
        auto miss = [&out](const std::string& what) { out += (out.empty() ? "" : ", ") + what; };
        for (int s = 0; s < kStateCount; ++s)
            if (s != static_cast<int>(State::Main) && tally_.entries[s] == 0)
                miss(std::string("state ") + kStateNames[s]);
        for (int p = 0; p < kPlaceCount; ++p)
            if (!reached(static_cast<Place>(p))) miss(kPlaceNames[p]);
        return out;
    }

    int level_to_resume() {
        if (random_.chance(0.4)) return random_.range(0, kLevelCount - 1);
        return least_played(kLevelPlaces, kLevelCount);
    }

    bool reached(Place p) const { return tally_.place_frames[p] > 0; }
    bool least_played_scheme_unplayed() const {
        return !reached(kSchemePlaces[least_played(kSchemePlaces, kSchemeCount)]);
    }

    // The index of the place in `places` with the fewest frames so far.
    int least_played(const Place* places, int count) const {
        int least = 0;
        for (int i = 1; i < count; ++i)
            if (tally_.place_frames[places[i]] < tally_.place_frames[places[least]]) least = i;
        return least;
    }

    // Mostly the scheme played least so far, so that a short run plays under all four.
    Scheme scheme_to_save() {
        if (random_.chance(0.4)) return static_cast<Scheme>(random_.range(0, kSchemeCount - 1));
        return static_cast<Scheme>(least_played(kSchemePlaces, kSchemeCount));
    }

    // ---- one frame ----

    // Reloads the scene with saved data of the soak's choosing, or directed at what is still unreached.
    std::string soak_reload(bool directed) {
        release_everything();
        if (directed)
            direct_saved_data();
        else
            choose_saved_data();
        if (std::string error = load_level(); !error.empty()) return error;
        ++tally_.soak_reloads;
        if (directed) ++tally_.directed_reloads;
        seen_reload();
        return "";
    }

    std::string step() {
        run_due_actions();
        // A level played for its verdict is let run to its end.
        const bool played_for_verdict = state_ == static_cast<int>(State::Running) &&
                                        verdict_wanted() != Intent::Any && level_frames_ <= level_budget_;
        const bool now_and_then = random_.chance(
            state_ == static_cast<int>(State::Running) ? kSoakReloadChance / 4 : kSoakReloadChance);
        if (now_and_then && !played_for_verdict) {
            if (std::string error = soak_reload(false); !error.empty()) return error;
        } else if (frame_ >= next_direction_ && directing() && !played_for_verdict && !missing().empty()) {
            next_direction_ = frame_ + frames_of_play(kDirectedEvery);
            if (std::string error = soak_reload(true); !error.empty()) return error;
        }
        drive();
        if (std::string error = host_->frame(cl_.frame_time); !error.empty()) return error;
        if (core().app().quit_requested()) {
            ++tally_.restarts;
            pending_.clear();
            if (!start_program()) return "cannot start the program again";
            if (std::string error = load_level(); !error.empty()) return error;
            seen_reload();
        }
        observe();
        return "";
    }

    // After each frame: the state, the level, a reload the game asked for.
    void observe() {
        hl::GameObject* holder = scene().find("GameController");
        GameControll* gc = holder ? holder->get_component<GameControll>() : nullptr;
        if (had_controller_ && !controller_) {
            ++tally_.game_reloads;
            seen_reload();
        }
        controller_ = gc;
        had_controller_ = gc != nullptr;
        ++tally_.frames;
        if (!gc) return;
        const int s = static_cast<int>(gc->estado);
        if (s != state_) {
            ++tally_.entries[s];
            if (gc->estado == State::Running && state_ != static_cast<int>(State::Pause)) start_of_level(*gc);
            if (gc->estado == State::Ended && state_ == static_cast<int>(State::Running) && !forced_end_)
                ++tally_.ends_by_play;
            state_ = s;
            next_decision_ = frame_ + random_.range(10, 40);
            release_everything();
        }
        if (gc->estado == State::Running) ++level_frames_;
        note_places(*gc);
    }

    // Counts the frame for each place it ends on.
    void note_places(const GameControll& gc) {
        auto seen = [this](Place p) { ++tally_.place_frames[p]; };
        if (gc.estado == State::Start)
            if (hl::GameObject* canvas = scene().find("CanvasMainUI"))
                if (const MainUI* ui = canvas->get_component<MainUI>())
                    if (any_child_shown(*canvas)) seen(ui->preexit ? kTitle : kMenu);
        if (hl::GameObject* banner = scene().find("CanvasMision"); banner && any_child_shown(*banner))
            seen(kBanner);
        if (gc.estado == State::Running) {
            seen(kLevelPlaces[static_cast<int>(gc.tipoScoreNivel)]);
            seen(kSchemePlaces[static_cast<int>(gc.tipoControll)]);
        }
        if (gc.estado == State::Pause) seen(kPause);
        if (const EndUI* end = scene().find_component<EndUI>(); end && end->isshu) {
            const hl::GameObject* next = end->object().find_child("BotonNext");
            seen(next && next->active_in_scene() ? kVerdictPassed : kVerdictFailed);
        }
        for (const TutorialUI* tutorial : scene().find_components<TutorialUI>())
            if (any_child_shown(tutorial->object())) seen(kTutorial);
    }

    static bool any_child_shown(const hl::GameObject& o) {
        if (!o.active_in_scene()) return false;
        for (size_t i = 0; i < o.child_count(); ++i)
            if (o.child(i)->active_in_scene()) return true;
        return false;
    }

    void start_of_level(const GameControll& gc) {
        ++tally_.levels_started[static_cast<int>(gc.tipoScoreNivel)];
        level_frames_ = 0;
        level_budget_ = frames_of_play(random_.range(15 * 60, 75 * 60));
        forced_end_ = false;
        // A scheme never played yet is chosen for this level now and then, as if saved before it began.
        if (least_played_scheme_unplayed() && random_.chance(0.5))
            core().prefs().set_string(saved::kControll, saved::scheme_text(scheme_to_save()));
        // Now and then a player who never heads for the goal, so that levels are failed as well as passed
        // (more often while no level was failed yet, less while none was passed).
        aimless_ = random_.chance(!reached(kVerdictFailed) ? 0.6 : !reached(kVerdictPassed) ? 0.1 : 0.3);
        // A race is failed past its limit of 45 seconds; ended sooner, it is passed.
        const Intent intent = verdict_wanted();
        if (intent == Intent::Fail) aimless_ = true;
        if (intent == Intent::Pass) aimless_ = false;
        if (aimless_ && !reached(kVerdictFailed))
            level_budget_ = frames_of_play(random_.range(46 * 60, 55 * 60));
        if (intent == Intent::Pass) level_budget_ = frames_of_play(random_.range(15 * 60, 40 * 60));
    }

    // Frames that make `ticks` sixtieths of a second of play at the soak's frame time (as the engine
    // counts it: no frame longer than its longest).
    int64_t frames_of_play(int ticks) const {
        const double frame = std::min<double>(cl_.frame_time, hl::Time::kMaxFrame);
        return std::max<int64_t>(1, std::llround(ticks / 60.0 / frame));
    }

    void seen_reload() {
        controller_.reset();
        had_controller_ = false;
        state_ = -1;
        if (tally_.reloads() == 1) resident_first_reload_ = resident_bytes();
    }

    // ---- input ----

    // Actions to run before a later frame (releases, the second half of a click).
    void later(int frames, std::function<void()> action) {
        pending_.push_back({frame_ + frames, std::move(action)});
    }
    void run_due_actions() {
        std::vector<std::function<void()>> due;
        for (size_t i = 0; i < pending_.size();) {
            if (pending_[i].due <= frame_) {
                due.push_back(std::move(pending_[i].action));
                pending_.erase(pending_.begin() + static_cast<long>(i));
            } else {
                ++i;
            }
        }
        for (auto& action : due) action();
    }

    void tap_key(int code) {
        feed().press_key(code);
        later(1, [this, code] { feed().release_key(code); });
    }
    void hold_key(int code) {
        feed().press_key(code);
        held_keys_.push_back(code);
    }
    // A press of the pointer (mouse button 0, or a touch) at `p`, released after `frames` frames.
    void press_at(hl::Vec2 p, int frames = 1, int button = 0) {
        feed().move_pointer(p);
        feed().press_button(button);
        later(frames, [this, button] { feed().release_button(button); });
    }
    void release_everything() {
        pending_.clear();
        held_keys_.clear();
        feed().release_all();
        feed().clear_axis("Mouse X");
        feed().set_virtual_axis("Horizontal", 0);
        feed().set_virtual_axis("Vertical", 0);
        feed().set_virtual_button("Fire1", false);
    }

    // Holds exactly `keys` (releasing the others held before).
    void hold_only(const std::vector<int>& keys) {
        for (int code : held_keys_)
            if (std::find(keys.begin(), keys.end(), code) == keys.end()) feed().release_key(code);
        for (int code : keys)
            if (std::find(held_keys_.begin(), held_keys_.end(), code) == held_keys_.end())
                feed().press_key(code);
        held_keys_ = keys;
    }

    hl::Vec2 random_point() {
        return {random_.real(0, static_cast<float>(hl::Camera::screen_width())),
                random_.real(0, static_cast<float>(hl::Camera::screen_height()))};
    }

    // Buttons shown on screen now, the ones bound to quitting included.
    std::vector<hl::GameObject*> shown_buttons() {
        std::vector<hl::GameObject*> out;
        for (hl::Button* b : scene().find_components<hl::Button>())
            if (b->enabled() && b->interactable && host_->element_centre(b->object()))
                out.push_back(&b->object());
        return out;
    }

    bool click(hl::GameObject& element) {
        std::optional<hl::Vec2> centre = host_->element_centre(element);
        if (!centre) return false;
        press_at(*centre);
        last_clicked_ = &element;
        ++tally_.clicks;
        return true;
    }

    // A button shown on screen; one that quits the game is passed over most of the time, so that a run
    // mostly plays rather than restarts.
    bool click_random_button() {
        std::vector<hl::GameObject*> buttons = shown_buttons();
        if (buttons.empty()) return false;
        hl::GameObject* chosen = random_.pick(buttons);
        if (calls(*chosen, "ExitGame") && random_.chance(0.85)) chosen = random_.pick(buttons);
        return click(*chosen);
    }

    bool click_button_calling(const char* name) {
        for (hl::GameObject* b : shown_buttons())
            if (calls(*b, name)) return click(*b);
        return false;
    }

    // Whether the button's click runs the operation `name`.
    static bool calls(const hl::GameObject& element, const char* name) {
        const hl::Button* button = element.get_component<hl::Button>();
        if (!button) return false;
        for (const hl::BoundCall& call : button->onClick)
            if (call.operation == name) return true;
        return false;
    }

    // Something a player might do anywhere: a key, a tap, a pointer move, the wheel.
    void noise() {
        static const std::vector<int> keys = {hl::key::Space,
                                              hl::key::Return,
                                              hl::key::Escape,
                                              hl::key::Tab,
                                              hl::key::Up,
                                              hl::key::Down,
                                              hl::key::Left,
                                              hl::key::Right,
                                              'w',
                                              'a',
                                              's',
                                              'd',
                                              'm',
                                              hl::key::F1};
        switch (random_.range(0, 4)) {
            case 0: {
                std::vector<int> k = keys;
                tap_key(random_.pick(k));
                break;
            }
            case 1:
                press_at(random_point(), random_.range(1, 20), random_.chance(0.8) ? 0 : random_.range(1, 2));
                break;
            case 2:
                feed().move_pointer(random_point());
                break;
            case 3:
                feed().add_wheel(random_.real(-3, 3));
                break;
            default:
                feed().hold_axis("Mouse X", random_.real(-5, 5));
                later(random_.range(1, 30), [this] { feed().clear_axis("Mouse X"); });
                break;
        }
    }

    // ---- what the player does, by state ----

    void drive() {
        if (state_ == static_cast<int>(State::Running)) play();
        if (frame_ < next_decision_) return;
        switch (state_) {
            case static_cast<int>(State::Start):
                menu();
                next_decision_ = frame_ + random_.range(8, 60);
                break;
            case static_cast<int>(State::Pause):
                if (random_.chance(verdict_wanted() == Intent::Any ? 0.5 : 1))
                    tap_key(hl::key::Escape);
                else if (!click_random_button())
                    noise();
                next_decision_ = frame_ + random_.range(20, 150);
                break;
            case static_cast<int>(State::Ended):
                // A player who passed mostly goes on to the next level.
                if (random_.chance(0.15))
                    tap_key(hl::key::Escape);
                else if (!(random_.chance(tally_.entries[static_cast<int>(State::Next)] ? 0.5 : 0.9) &&
                           click_button_calling("NextLevel")) &&
                         !click_random_button())
                    noise();
                next_decision_ = frame_ + random_.range(30, 180);
                break;
            default:
                break;
        }
    }

    // Title and menu: mostly the buttons shown, a level button pressed twice in a row as the menu asks.
    void menu() {
        // The menu's scheme panel offers two schemes; a choice saved elsewhere reaches the other two.
        if (random_.chance(0.05)) {
            core().prefs().set_string(saved::kControll, saved::scheme_text(scheme_to_save()));
            return;
        }
        if (last_clicked_ && last_clicked_.get() && last_clicked_->name().rfind("Boton", 0) == 0 &&
            random_.chance(0.75) && click(*last_clicked_))
            return;
        // A level not played yet draws the player to its button, when the menu offers it.
        if (!reached(kLevelPlaces[least_played(kLevelPlaces, kLevelCount)]) && random_.chance(0.5)) {
            const std::string wanted = "Boton" + std::to_string(least_played(kLevelPlaces, kLevelCount));
            for (hl::GameObject* b : shown_buttons())
                if (b->name() == wanted && click(*b)) return;
        }
        if (random_.chance(0.8) && click_random_button()) return;
        if (random_.chance(0.5))
            press_at(random_point());
        else
            noise();
    }

    // ---- play ----

    enum class Plan { Head, Wander, Pause, Button, Idle };

    void play() {
        GameControll* gc = controller_.get();
        if (!gc) return;
        if (level_frames_ > level_budget_ && !forced_end_) force_end(*gc);
        if (frame_ >= plan_end_) choose_plan();
        switch (plan_) {
            case Plan::Head:
                head_for_target(*gc);
                break;
            case Plan::Wander:
                if (random_.chance(0.05) && verdict_wanted() == Intent::Any) noise();
                break;
            default:
                break;
        }
    }

    void choose_plan() {
        release_everything();
        const int roll = random_.range(0, 99);
        plan_ = roll < 55   ? Plan::Head
                : roll < 80 ? Plan::Wander
                : roll < 88 ? Plan::Pause
                : roll < 93 ? Plan::Button
                            : Plan::Idle;
        if (plan_ == Plan::Head && aimless_) plan_ = Plan::Wander;
        if ((plan_ == Plan::Pause || plan_ == Plan::Button) && verdict_wanted() != Intent::Any)
            plan_ = aimless_ ? Plan::Wander : Plan::Head;
        plan_start_frame_ = frame_;
        plan_end_ = frame_ + random_.range(30, 400);
        switch (plan_) {
            case Plan::Wander: {
                static const std::vector<int> walk = {
                    hl::key::Up, hl::key::Down, hl::key::Left, hl::key::Right, 'w', 'a', 's', 'd'};
                std::vector<int> w = walk;
                for (int n = random_.range(0, 2); n > 0; --n) hold_key(random_.pick(w));
                break;
            }
            case Plan::Pause:
                tap_key(hl::key::Escape);
                break;
            case Plan::Button:
                click_random_button();
                break;
            default:
                break;
        }
    }

    // What the level asks the player to reach: the goal of the race, else the nearest protester in play.
    std::optional<hl::Vec3> target(const GameControll& gc, hl::Vec3 from) {
        if (gc.tipoScoreNivel == Level::Race) {
            hl::GameObject* goal = scene().find_with_tag("PlayerGoal");
            return goal ? std::optional<hl::Vec3>(goal->position()) : std::nullopt;
        }
        std::optional<hl::Vec3> best;
        float best_distance = 1e30f;
        for (hl::GameObject* o : scene().find_all_with_tag("Enemy")) {
            IAControll* ai = o->get_component<IAControll>();
            if (!ai || ai->dead || ai->scaped || ai->goal) continue;
            const float d = (o->position() - from).length();
            if (d < best_distance) best_distance = d, best = o->position();
        }
        return best;
    }

    void head_for_target(const GameControll& gc) {
        hl::GameObject* player = gc._player.get();
        if (!player) return;
        const hl::Vec3 from = player->position();
        std::optional<hl::Vec3> to = target(gc, from);
        if (!to) return;
        hl::Vec3 d = *to - from;
        d.y = 0;
        const bool close = d.length() < kStrikeReach;
        if ((frame_ - plan_start_frame_) % 12 == 0) steer(gc.tipoControll, d, *to, close);
    }

    // One steering input towards `d` (world, level) under the scheme; a strike when close.
    void steer(Scheme scheme, hl::Vec3 d, hl::Vec3 target_point, bool close) {
        const float len = d.length();
        const int h = len > 0 && std::fabs(d.x) > 0.38f * len ? (d.x > 0 ? 1 : -1) : 0;
        const int v = len > 0 && std::fabs(d.z) > 0.38f * len ? (d.z > 0 ? 1 : -1) : 0;
        switch (scheme) {
            case Scheme::KeyBoard: {
                std::vector<int> keys;
                if (h) keys.push_back(h > 0 ? hl::key::Right : hl::key::Left);
                if (v) keys.push_back(v > 0 ? hl::key::Up : hl::key::Down);
                hold_only(keys);
                if (close) tap_key(hl::key::Space);
                break;
            }
            case Scheme::Mobile:
            case Scheme::Mixto: {
                hl::Camera* camera = hl::Camera::main();
                if (!camera) break;
                hl::Vec3 screen = camera->world_to_screen_point(target_point);
                if (screen.z <= 0) break;
                const hl::Vec2 p{screen.x, screen.y};
                if (close) {
                    if (scheme == Scheme::Mixto) {
                        tap_key(hl::key::Space);
                    } else {
                        press_at(p);  // a double tap strikes
                        later(3, [this, p] { press_at(p); });
                    }
                } else {
                    press_at(p, 4);
                }
                break;
            }
            case Scheme::Joysticks:
                touch_joystick(static_cast<float>(h), static_cast<float>(v), close);
                break;
        }
    }

    // Drags the on-screen stick towards (h, v) and presses its fire button when asked.
    void touch_joystick(float h, float v, bool fire) {
        auto* canvases = core().service<hl::Canvases>();
        if (!canvases) return;
        if (fire) {
            if (hl::VirtualButton* button = scene().find_component<hl::VirtualButton>())
                if (host_->element_centre(button->object())) click(button->object());
            return;
        }
        hl::Joystick* stick = scene().find_component<hl::Joystick>();
        if (!stick) return;
        std::optional<hl::Rect> rect = canvases->element_rect(stick->object());
        std::optional<hl::Vec2> centre = host_->element_centre(stick->object());
        if (!rect || !centre) return;
        feed().move_pointer(*centre);
        feed().press_button(0);
        const hl::Vec2 held{centre->x + h * rect->width * 0.5f, centre->y + v * rect->height * 0.5f};
        later(1, [this, held] { feed().move_pointer(held); });
        later(11, [this] { feed().release_button(0); });
    }

    // A level past its budget ends the way the scenario tests end one.
    void force_end(GameControll& gc) {
        forced_end_ = true;
        ++tally_.ends_forced;
        if (gc.tipoScoreNivel == Level::Race) {
            if (hl::GameObject* player = gc._player.get())
                if (PlayerControl* pc = player->get_component<PlayerControl>()) pc->_goal = true;
            return;
        }
        for (hl::GameObject* o : scene().find_all_with_tag("Enemy"))
            if (IAControll* ai = o->get_component<IAControll>()) ai->scaped = true;
    }

    // ---- checks ----

    std::string check_finite() { return non_finite_report(scene()); }

    std::string judge() {
        const std::string missing = this->missing();
        if (!missing.empty())
            return "never reached " + missing + " in " + std::to_string(tally_.frames) +
                   " frames (a longer run or another seed reaches them)";
        if (tally_.reloads() == 0) return "no reload in " + std::to_string(tally_.frames) + " frames";
        if (kResidentSizeMeaningful && resident_first_reload_ > 0 && resident_end_ > 0) {
            const double growth = megabytes(resident_end_ - resident_first_reload_);
            if (growth > kResidentBoundMb) {
                char text[160];
                std::snprintf(text, sizeof text,
                              "resident size grew by %.1f MB after the first reload (bound %.0f MB)", growth,
                              kResidentBoundMb);
                return text;
            }
        }
        return "";
    }

    std::string summary() const {
        std::ostringstream out;
        out << "soak: " << tally_.frames << " frames (seed " << cl_.seed << "), " << tally_.reloads()
            << " reloads (" << tally_.game_reloads << " by the game, " << tally_.soak_reloads
            << " by the soak, " << tally_.directed_reloads << " of them directed at what was unreached, "
            << tally_.restarts << " restarts after a quit), " << tally_.clicks << " clicks\n";
        out << "states entered:";
        for (int s = 0; s < kStateCount; ++s)
            if (s != static_cast<int>(State::Main)) out << " " << kStateNames[s] << " " << tally_.entries[s];
        out << " (Main is never entered)\n";
        out << "levels started: race " << tally_.levels_started[0] << ", riot " << tally_.levels_started[1]
            << ", mission " << tally_.levels_started[2] << "; ended by play " << tally_.ends_by_play
            << ", after their budget " << tally_.ends_forced << "\n";
        out << "frames on:";
        for (int p = 0; p < kPlaceCount; ++p)
            out << (p ? ", " : " ") << kPlaceNames[p] << " " << tally_.place_frames[p];
        out << "\n";
        char rss[200];
        if (resident_first_reload_ < 0)
            std::snprintf(rss, sizeof rss, "RSS %.1f MB at the end (no reload)", megabytes(resident_end_));
        else if (!kResidentSizeMeaningful)
            std::snprintf(rss, sizeof rss,
                          "RSS %.1f MB after the first reload, %.1f MB at the end (not judged "
                          "under the address sanitizer)",
                          megabytes(resident_first_reload_), megabytes(resident_end_));
        else
            std::snprintf(rss, sizeof rss,
                          "RSS %.1f MB after the first reload, %.1f MB at the end (%+.1f MB, bound %.0f MB)",
                          megabytes(resident_first_reload_), megabytes(resident_end_),
                          megabytes(resident_end_ - resident_first_reload_), kResidentBoundMb);
        out << rss << "; by tenths of the run (MB):";
        for (long long bytes : resident_samples_) {
            std::snprintf(rss, sizeof rss, " %.1f", megabytes(bytes));
            out << rss;
        }
        return out.str();
    }

    int fail(const std::string& why) {
        std::cout << "soak failed at frame " << frame_ << ": " << why << "\n";
        std::cout << "last log lines:\n";
        std::vector<std::string> lines =
            hl::log_lines_since(hl::log_line_count() > 20 ? hl::log_line_count() - 20 : 0);
        for (const std::string& line : lines) std::cout << "  " << line << "\n";
        return 1;
    }

    struct Pending {
        int64_t due;
        std::function<void()> action;
    };

    const hl::CommandLine& cl_;
    std::atomic<int64_t> frames_done_{0};  // for the watchdog
    SoakRandom random_;
    std::unique_ptr<hl::TempPrefsFile> temp_prefs_;
    std::string prefs_path_;
    std::unique_ptr<hl::HeadlessScenarioHost> host_;
    Tally tally_;
    int64_t frame_ = 0;
    hl::Ref<GameControll> controller_;  // unset by a reload
    bool had_controller_ = false;       // controller_ was set after the last frame
    int state_ = -1;                    // the controller's estado after the last frame; -1 after a reload
    int64_t next_decision_ = 0;         // frame of the next screen decision
    int64_t level_frames_ = 0;          // Running frames of the current level
    int64_t level_budget_ = 0;
    bool forced_end_ = false;
    bool aimless_ = false;        // the player of this level never heads for its goal
    int64_t next_direction_ = 0;  // frame of the next directed reload
    Plan plan_ = Plan::Idle;
    int64_t plan_end_ = 0;
    int64_t plan_start_frame_ = 0;
    hl::ObjectRef last_clicked_;
    std::vector<int> held_keys_;
    std::vector<Pending> pending_;
    long long resident_first_reload_ = -1, resident_end_ = -1;
    std::vector<long long> resident_samples_;  // at each tenth of the run
};

}  // namespace

std::string non_finite_report(const hl::Scene& scene) {
    int bad = 0;
    std::string first;
    auto note = [&](const hl::GameObject& o, const char* what, bool ok, const std::string& value) {
        if (ok) return;
        if (bad++ == 0) first = o.path() + " " + what + " " + value;
    };
    auto vec = [&](const hl::GameObject& o, const char* what, hl::Vec3 v) {
        note(o, what, hl::is_finite(v), hl::to_string(v));
    };
    for (hl::GameObject* o : scene.ordered()) {
        vec(*o, "position", o->position());
        const hl::Quat q = o->local_rotation();
        note(*o, "rotation", hl::is_finite(q), hl::to_string(q));
        vec(*o, "scale", o->local_scale());
        for (size_t i = 0; i < o->component_count(); ++i) {
            hl::Component* c = o->component(i);
            if (auto* body = dynamic_cast<hl::Body*>(c)) {
                vec(*o, "body velocity", body->velocity());
                vec(*o, "body angular velocity", body->angular_velocity());
            }
            if (auto* agent = dynamic_cast<hl::NavAgent*>(c)) {
                vec(*o, "agent velocity", agent->velocity());
                vec(*o, "agent destination", agent->destination());
            }
        }
    }
    if (!bad) return "";
    return std::to_string(bad) + (bad == 1 ? " value is" : " values are") +
           " not finite (positions, rotations and scales of objects, velocities of bodies and navigation "
           "agents, agents' destinations), the first " +
           first;
}

int run_soak(const hl::CommandLine& cl) {
    hl::set_log_to_stderr(false);
    Soak soak(cl);
    return soak.run();
}

}  // namespace holdline_app
