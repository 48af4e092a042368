/*
 * Plays a parsed scenario against a running game and turns what it sees into printed lines and an
 * exit status. Commands run one at a time in written order: input commands change what the next
 * frame will see, frame commands advance the game through the host, and checks compare the game's
 * state with the expected value. A check that does not hold is counted and the scenario goes on,
 * while an error ends it at that command. The frame time, seed, pending tap releases, check
 * counters and the marks into the log and event lists live in one object and carry over from
 * command to command.
 */
#include "engine/scenario/scenario_runner.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/platform/log_sink.h"
#include "engine/scenario/scenario_members.h"
#include "engine/scenario/scenario_parser.h"
#include "engine_api/app.h"
#include "engine_api/camera.h"
#include "engine_api/component.h"
#include "engine_api/object.h"
#include "engine_api/scene.h"

namespace hl {

namespace {

// Seconds per frame, about 0.0167, used until a Dt command sets another value.
constexpr float kDefaultFrameTime = 1.0f / 60;

// What a check found: it held, it did not (with the failure text), or the line could not be run.
struct CheckOutcome {
    bool held = false;
    std::string failure;     // when it did not hold
    std::string error;       // when the line could not be run
    bool not_found = false;  // the error is an object or component that is not there (yet)
};

// These three builders keep the outcomes apart. An error also has held == false, so callers must
// look at error before they treat an outcome as a failed check.
CheckOutcome held() {
    return {true, "", "", false};
}
CheckOutcome failed_with(std::string failure) {
    return {false, std::move(failure), "", false};
}
CheckOutcome error_with(std::string error, bool not_found = false) {
    return {false, "", std::move(error), not_found};
}

// Each event is quoted, so a comma inside one cannot be taken for a separator, and an event called
// none prints as "none" in quotes while an empty list prints as the bare word.
std::string join_events(const std::vector<std::string>& events) {
    if (events.empty()) return "none";
    std::string out;
    for (size_t i = 0; i < events.size(); ++i) out += (i ? ", " : "") + quote_text(events[i]);
    return out;
}

// Holds the state of one scenario run. The counters, marks and pending taps are not reset between
// runs, so each run needs a new instance.
class Runner {
public:
    // Keeps references to the options, the stream and the host, so all three must outlive the
    // runner, and options.out must not be null. The log mark starts at the current end of the log,
    // so lines written before this run do not satisfy a log check made before the first load.
    Runner(const ScenarioOptions& options, ScenarioHost& host)
        : options_(options), out_(*options.out), host_(host), log_mark_(log_line_count()) {}

    // Reports all parse errors and then runs nothing. Otherwise it executes commands until one
    // returns an error; failed checks do not return one, so the commands after them still run.
    int run(const ParsedScenario& parsed) {
        if (!parsed.errors.empty()) {
            for (const ParseError& e : parsed.errors) report(e.line, e.message);
            return finish(kScenarioNotRun);
        }
        for (const Command& c : parsed.commands) {
            std::string error = execute(c);
            if (!error.empty()) {
                report(c.line, error);
                return finish(kScenarioNotRun);
            }
        }
        // A file that checks nothing would pass whatever the game does (an empty file, /dev/null).
        if (passed_ + failed_ == 0) {
            out_ << options_.file
                 << ": no checks: a scenario needs at least one check (expect, count, until, ...)\n";
            return finish(kScenarioNotRun);
        }
        // A single failed check decides the status, however many others passed.
        return finish(failed_ ? kScenarioCheckFailed : kScenarioPassed);
    }

private:
    void report(int line, const std::string& message) {
        out_ << options_.file << ':' << line << ": " << message << '\n';
    }

    // Every way out of run() ends here, which keeps the totals the last line written. The flush
    // pushes them out before the caller gets the status.
    int finish(int status) {
        out_ << passed_ << " passed, " << failed_ << " failed\n";
        out_.flush();
        return status;
    }

    Core& core() { return host_.core(); }
    Scene& scene() { return core().scene(); }

    // ---- frames and input ----

    std::string run_frame() {
        // The error is kept and returned only after the releases below, so the taps are let go and
        // forgotten even when the frame fails.
        std::string error = host_.frame(dt_);
        // A tap holds during the frame just run and is released for the next one.
        for (int code : tap_keys_) core().input_feed().release_key(code);
        for (int button : tap_buttons_) core().input_feed().release_button(button);
        for (const std::string& name : tap_vbuttons_) core().input_feed().set_virtual_button(name, false);
        // Without clearing, a later frame would release these inputs again, even if a command had
        // pressed them to be held in the meantime.
        tap_keys_.clear();
        tap_buttons_.clear();
        tap_vbuttons_.clear();
        return error;
    }

    // Cancels the pending release of one input. If key 32 is tapped and then pressed down with no
    // frame between, the old entry would release it after the next frame although it is meant to
    // stay held. It also keeps a repeated tap from being listed twice.
    template <class T>
    static void forget(std::vector<T>& taps, const T& item) {
        taps.erase(std::remove(taps.begin(), taps.end(), item), taps.end());
    }

    // Up releases at once, Down holds until a later Up or Tap, and Tap presses now and leaves the
    // release to run_frame(). A tap with no frame after it therefore stays pressed.
    void press_key(int code, Press press) {
        forget(tap_keys_, code);
        if (press == Press::Up) {
            core().input_feed().release_key(code);
            return;
        }
        core().input_feed().press_key(code);
        if (press == Press::Tap) tap_keys_.push_back(code);
    }
    void press_button(int button, Press press) {
        forget(tap_buttons_, button);
        if (press == Press::Up) {
            core().input_feed().release_button(button);
            return;
        }
        core().input_feed().press_button(button);
        if (press == Press::Tap) tap_buttons_.push_back(button);
    }
    // Down and Tap both set the button to true; they differ only in whether run_frame() will set
    // it back to false.
    void press_vbutton(const std::string& name, Press press) {
        forget(tap_vbuttons_, name);
        core().input_feed().set_virtual_button(name, press != Press::Up);
        if (press == Press::Tap) tap_vbuttons_.push_back(name);
    }

    // ---- finding things ----

    GameObject* find(const ObjectPath& path, std::string& error) {
        std::string why;
        GameObject* object = resolve_object_path(path, scene(), &why);
        // The error text is written only on failure, so a caller's string stays as it was when the
        // object is found.
        if (!object) error = "no object at " + path.text + ": " + why;
        return object;
    }

    // What the member's field is read from (see member_owner); for a registered type, its component.
    void* find_owner(GameObject& object, const MemberPath& m, std::string& error) {
        void* owner = member_owner(object, *m.info);
        if (!owner) error = object.path() + " has no " + m.component + " component";
        return owner;
    }
    // Finds the object first and then the owner on it. A null result leaves in error the message
    // of whichever step failed.
    void* find_owner(const MemberPath& m, std::string& error) {
        GameObject* o = find(m.object, error);
        return o ? find_owner(*o, m, error) : nullptr;
    }

    // Reads the field, or calls the operation and takes its result.
    std::string read_member(void* owner, const MemberPath& m, Value& out) {
        // A field is read directly from the owner. Without a field the member must be an
        // operation, since m.op is used unchecked below.
        if (m.field) {
            out = m.field->get(owner);
            return "";
        }
        // Going back from void* is valid only because an operation's owner is a component; a
        // pointer to anything else must not reach this line.
        Component& component = *static_cast<Component*>(owner);
        Value arg;
        // The argument is converted at the moment of the call, so an object path in it refers to
        // the scene as it is now, not as it was when the file was parsed.
        if (m.op->has_arg) {
            std::string error = read_value(m.args[0], m.op->arg, RefMode::Resolve, &scene(), arg);
            if (!error.empty()) return "argument of " + m.member + ": " + error;
        }
        // An operation that takes no argument is given null instead of an empty value.
        out = m.op->call(component, m.op->has_arg ? &arg : nullptr);
        return "";
    }

    // ---- checks ----

    CheckOutcome check(const Command& c) {
        // Checks about whether an object is there or active treat a missing object as an ordinary
        // failure. Checks that need the object to read something from it return an error marked
        // not_found, which until() may wait out and a plain check may not.
        switch (c.kind) {
            case CommandKind::Expect:
                return check_expect(c);
            case CommandKind::ExpectActive: {
                std::string why;
                GameObject* o = resolve_object_path(c.object, scene(), &why);
                const std::string wanted = c.flag ? "active" : "inactive";
                // A missing object fails both forms: something that does not exist does not count
                // as inactive.
                if (!o)
                    return failed_with("expected " + c.object.text + " " + wanted + ", found no object (" +
                                       why + ")");
                if (o->active_in_scene() == c.flag) return held();
                return failed_with("expected " + c.object.text + " " + wanted + ", found " +
                                   (c.flag ? "inactive" : "active"));
            }
            case CommandKind::ExpectExists: {
                std::string why;
                GameObject* o = resolve_object_path(c.object, scene(), &why);
                // Both sides are negated to compare as booleans. With no object and flag false
                // this is true == true and the check holds; with no object and flag true it is
                // true == false and it fails.
                if (!o == !c.flag) return held();
                return failed_with(
                    c.flag ? "expected an object at " + c.object.text + ", found none (" + why + ")"
                           : "expected no object at " + c.object.text + ", found " + o->path());
            }
            case CommandKind::ExpectCamera: {
                std::string error;
                GameObject* o = find(c.object, error);
                if (!o) return error_with(error, true);
                Camera* main = Camera::main();
                // Compares object identity, not paths, so another object with the same path text
                // would not pass.
                if (main && &main->object() == o) return held();
                return failed_with("expected the main camera on " + c.object.text + ", found " +
                                   (main ? "it on " + main->object().path() : std::string("no main camera")));
            }
            case CommandKind::ExpectCursor: {
                const bool visible = core().app().cursor_visible();
                if (visible == c.flag) return held();
                return failed_with(std::string("expected the cursor ") + (c.flag ? "visible" : "hidden") +
                                   ", found it " + (visible ? "visible" : "hidden"));
            }
            case CommandKind::ExpectDistance:
                return check_distance(c);
            case CommandKind::ExpectText: {
                std::string error;
                GameObject* o = find(c.object, error);
                if (!o) return error_with(error, true);
                // The first component that returns a text decides the result; later components are
                // not looked at, even if their text would match.
                for (size_t i = 0; i < o->component_count(); ++i)
                    if (std::optional<std::string> text = o->component(i)->displayed_text()) {
                        if (*text == c.text) return held();
                        return failed_with("expected text of " + c.object.text + " == " + quote_text(c.text) +
                                           ", found " + quote_text(*text));
                    }
                // An object without any text is a failed check and not an error, so until() keeps
                // trying while the text may still appear.
                return failed_with("expected text of " + c.object.text + " == " + quote_text(c.text) +
                                   ", found no text element");
            }
            case CommandKind::ExpectPref: {
                Prefs& prefs = core().prefs();
                const std::string key = quote_text(c.name);
                switch (c.pref) {
                    case PrefKind::Int: {
                        // Only the value is compared; has() is asked just to word the failure. As
                        // an absent key reads as 0, expecting 0 also holds for a key that was
                        // never saved.
                        int32_t v = prefs.get_int(c.name);
                        if (v == c.number) return held();
                        return failed_with("expected pref int " + key + " == " + std::to_string(c.number) +
                                           ", found " +
                                           (prefs.has(c.name) ? std::to_string(v) : "absent (reads as 0)"));
                    }
                    case PrefKind::String: {
                        std::string v = prefs.get_string(c.name);
                        if (v == c.text) return held();
                        return failed_with("expected pref string " + key + " == " + quote_text(c.text) +
                                           ", found " +
                                           (prefs.has(c.name) ? quote_text(v) : "absent (reads as \"\")"));
                    }
                    case PrefKind::Absent:
                        if (!prefs.has(c.name)) return held();
                        return failed_with("expected pref " + key + " absent, found it saved");
                }
                return held();
            }
            case CommandKind::ExpectEvents: {
                const std::vector<std::string>& sent = host_.host_events();
                // The start is capped at the list's size so the iterator cannot pass the end if
                // the list is now shorter than the mark. With 5 events sent and 2 already seen,
                // the last 3 are compared, in order and in full.
                std::vector<std::string> since(sent.begin() + std::min(events_seen_, sent.size()),
                                               sent.end());
                // The mark moves whether or not the check holds, so each evaluation sees only
                // events sent since the one before it.
                events_seen_ = sent.size();
                if (since == c.events) return held();
                return failed_with("expected events " + join_events(c.events) + ", found " +
                                   join_events(since));
            }
            case CommandKind::ExpectLog: {
                // Matches c.text anywhere within a single line; text spread over two lines is not
                // found.
                for (const std::string& line : log_lines_since(log_mark_))
                    if (line.find(c.text) != std::string::npos) return held();
                return failed_with("expected a log line containing " + quote_text(c.text) +
                                   " since the load, found none");
            }
            case CommandKind::Count: {
                const size_t n = scene().find_all_with_tag(c.name).size();
                const TypeDesc int_type(ValueKind::Int);
                // The count goes through the same comparison as other values, so it accepts the
                // same operators. Three tagged objects against >= 2 holds.
                if (compare_values(Value::of_int(static_cast<int64_t>(n)), c.op, Value::of_int(c.number),
                                   int_type))
                    return held();
                return failed_with("expected count " + c.name + " " + c.op + " " + std::to_string(c.number) +
                                   ", found " + std::to_string(n));
            }
            case CommandKind::ExpectQuit:
                if (core().app().quit_requested() == c.flag) return held();
                return failed_with(c.flag ? "expected the game to have asked to quit, it has not"
                                          : "expected the game not to have asked to quit, it has");
            default:
                // execute_unprefixed() sends every kind it has no case for to check(), so a
                // command handled in neither place ends the scenario here with an error.
                return error_with("not a check");
        }
    }

    // Measures from the object to either a fixed point or a second object, both looked up afresh
    // on each call so that until() follows them as they move.
    CheckOutcome check_distance(const Command& c) {
        std::string error;
        GameObject* o = find(c.object, error);
        if (!o) return error_with(error, true);
        Vec3 to = c.point;
        if (!c.to_point) {
            GameObject* other = find(c.to, error);
            if (!other) return error_with(error, true);
            to = other->position();
        }
        // A straight-line length between positions: from (0, 0, 0) to (3, 4, 0) it is 5.
        const double distance = (o->position() - to).length();
        if (compare_values(Value::of_float(distance), c.op, Value::of_float(c.real),
                           TypeDesc(ValueKind::Float)))
            return held();
        return failed_with("expected distance from " + c.object.text + " to " + c.to_text + " " + c.op + " " +
                           format_number(c.real) + ", found " + format_number(distance));
    }

    CheckOutcome check_expect(const Command& c) {
        const MemberPath& m = c.member;
        std::string error;
        void* owner = find_owner(m, error);
        if (!owner) return error_with(error, true);
        Value actual;
        // This error is not marked not_found, so until() stops on it at once instead of waiting
        // for more frames.
        if (!(error = read_member(owner, m, actual)).empty()) return error_with(error);
        const TypeDesc& type = m.value_type();
        Value expected;
        // Compare mode turns references into path text, so the actual value must go through
        // to_compare_form() below before the two can be compared.
        if (!(error = read_value(c.value, type, RefMode::Compare, &scene(), expected)).empty())
            return error_with(error);
        if (compare_values(to_compare_form(actual, type), c.op, expected, type)) return held();
        return failed_with("expected " + m.text + " " + c.op + " " + format_value(expected, type) +
                           ", found " + format_value(actual, type));
    }

    // The one place that changes the counters. Callers must deal with outcome.error first, or an
    // error would be counted as a failed check with an empty message.
    void count(const CheckOutcome& outcome, int line, const std::string& suffix = "") {
        if (outcome.held) {
            ++passed_;
            return;
        }
        ++failed_;
        report(line, outcome.failure + suffix);
    }

    // Runs up to c.number frames and stops early once the check holds. However many frames it
    // takes, it adds exactly one to the counters, and only the last outcome is reported.
    std::string until(const Command& c) {
        const Command& wanted = c.check.front();
        CheckOutcome outcome;
        for (int64_t i = 0; i < c.number; ++i) {
            // The frame comes before the check, so a condition that already holds still costs one
            // frame.
            if (std::string error = run_frame(); !error.empty()) return error;
            outcome = check(wanted);
            // Something not there yet may appear in a later frame; it is an error only at the end.
            if (!outcome.error.empty() && !(outcome.not_found && i + 1 < c.number)) return outcome.error;
            if (outcome.held) break;
        }
        // With a limit of 3, an object missing after the first two frames is waited for, and one
        // still missing after the third has already returned as an error above. What arrives here
        // either held or failed on its last try.
        count(outcome, c.line, outcome.held ? "" : " (after " + std::to_string(c.number) + " frames)");
        return "";
    }

    // ---- commands ----

    std::string execute(const Command& c) {
        // Adds the command's word in front of the message; run() then adds the file and line
        // through report().
        std::string error = execute_unprefixed(c);
        if (error.empty()) return "";
        return c.word + ": " + error;
    }

    std::string execute_unprefixed(const Command& c) {
        std::string error;
        switch (c.kind) {
            case CommandKind::Seed:
                // Remembered as well as applied, because each Load seeds the core again from this
                // value.
                seed_ = static_cast<uint64_t>(c.number);
                core().set_seed(seed_);
                return "";
            case CommandKind::PrefsClear:
                core().prefs().clear();
                return "";
            case CommandKind::PrefsInt:
                core().prefs().set_int(c.name, static_cast<int32_t>(c.number));
                return "";
            case CommandKind::PrefsString:
                core().prefs().set_string(c.name, c.text);
                return "";
            case CommandKind::PrefsDelete:
                core().prefs().remove(c.name);
                return "";
            case CommandKind::Load:
                // The mark is taken before loading so that lines logged by the load itself can be
                // found by a log check. The event mark is left alone and runs on across loads.
                log_mark_ = log_line_count();
                // Seeding again on every load gives each loaded scene the same starting seed,
                // whatever ran before it.
                core().set_seed(seed_);
                if (!(error = core().load_scene(c.name)).empty())
                    return "cannot load scene " + quote_text(c.name) + ": " + error;
                return "";
            case CommandKind::Dt:
                dt_ = static_cast<float>(c.real);
                return "";
            case CommandKind::Frames:
                // Stops at the first frame that reports an error; the remaining frames are not
                // run.
                for (int64_t i = 0; i < c.number; ++i)
                    if (!(error = run_frame()).empty()) return error;
                return "";
            case CommandKind::Until:
                return until(c);
            case CommandKind::Key:
                press_key(static_cast<int>(c.number), c.press);
                return "";
            case CommandKind::Mouse:
                press_button(static_cast<int>(c.number), c.press);
                return "";
            case CommandKind::VirtualButton:
                press_vbutton(c.name, c.press);
                return "";
            case CommandKind::Pointer:
                core().input_feed().move_pointer({static_cast<float>(c.real), static_cast<float>(c.real2)});
                return "";
            case CommandKind::Axis:
                core().input_feed().hold_axis(c.name, static_cast<float>(c.real));
                return "";
            case CommandKind::VirtualAxis:
                core().input_feed().set_virtual_axis(c.name, static_cast<float>(c.real));
                return "";
            case CommandKind::Click:
                return click(c);
            case CommandKind::Activate: {
                GameObject* o = find(c.object, error);
                if (!o) return error;
                o->set_active(c.flag);
                return "";
            }
            case CommandKind::Call: {
                void* owner = find_owner(c.member, error);
                if (!owner) return error;
                // The call is made for its effect, so its result is dropped.
                Value ignored;
                return read_member(owner, c.member, ignored);
            }
            case CommandKind::Set: {
                const MemberPath& m = c.member;
                void* owner = find_owner(m, error);
                if (!owner) return error;
                Value v;
                // The value is read completely before anything is written, so a bad value leaves
                // the field unchanged.
                if (!(error = read_value(c.value, m.field->type, RefMode::Resolve, &scene(), v)).empty())
                    return m.member + ": " + error;
                m.field->set(owner, v);
                return "";
            }
            case CommandKind::SetAll: {
                const MemberPath& m = c.member;
                Value v;
                // Read once, before the loop: a bad value is reported even when no object matches,
                // and no object is changed.
                if (!(error = read_value(c.value, m.field->type, RefMode::Resolve, &scene(), v)).empty())
                    return m.member + ": " + error;
                // The first part of the path is used as a tag here. Matching objects that lack the
                // component are skipped, and finding none at all is not an error.
                for (GameObject* o : scene().find_all_with_tag(m.object.first))
                    if (void* owner = member_owner(*o, *m.info)) m.field->set(owner, v);
                return "";
            }
            case CommandKind::Print:
                return print(c.member);
            case CommandKind::Screenshot: {
                bool saved = false;
                // A function given in the options takes precedence, even when the host has a
                // window of its own.
                if (options_.screenshot)
                    saved = options_.screenshot(c.name);
                else if (host_.has_window())
                    saved = host_.screenshot(c.name);
                else
                    return "";  // headless: nothing to save
                return saved ? "" : "could not save " + c.name;
            }
            default: {
                CheckOutcome outcome = check(c);
                // An error must return before count(), so a check that could not be run adds
                // nothing to either total.
                if (!outcome.error.empty()) return outcome.error;
                count(outcome, c.line);
                return "";
            }
        }
    }

    // Plays a whole click and so advances the game by two frames: one with the button down and one
    // with it up.
    std::string click(const Command& c) {
        if (!host_.click_available()) return "not available in this build";
        std::string error;
        GameObject* o = find(c.object, error);
        if (!o) return error;
        std::optional<Vec2> centre = host_.element_centre(*o);
        if (!centre) return c.object.text + " is not a canvas element shown on screen";
        // Drops a pending tap of button 0, so the press below is released by this function alone
        // and not by run_frame() as well.
        forget(tap_buttons_, 0);
        // The pointer moves before the press so that the frame sees the button go down over the
        // element. It is left there afterwards.
        core().input_feed().move_pointer(*centre);
        core().input_feed().press_button(0);
        if (!(error = run_frame()).empty()) return error;
        core().input_feed().release_button(0);
        return run_frame();
    }

    // ---- print ----

    void print_fields(const void* owner, const ComponentInfo& info, const std::string& indent) {
        // The owner must be what info describes, since each field getter reads through the untyped
        // pointer.
        for (const FieldDesc& f : info.fields)
            out_ << indent << f.name << " = " << format_value(f.get(owner), f.type) << '\n';
    }

    static std::string component_heading(const Component& component) {
        std::string name = component.type_name().empty() ? "(unregistered component)" : component.type_name();
        return component.enabled() ? name : name + " (disabled)";
    }

    // Prints an object, its components and then its children, each level indented two spaces
    // further. The state tells an object switched off itself from one that is on but sits under an
    // inactive parent.
    void print_tree(GameObject& o, const std::string& indent) {
        out_ << indent << o.name() << " (tag " << o.tag() << ", "
             << (o.active_in_scene() ? "active"
                 : o.active_self()   ? "inactive (parent inactive)"
                                     : "inactive")
             << ", at " << format_value(Value::of_vec(o.position()), TypeDesc(ValueKind::Vec3)) << ")\n";
        // The transform is looked up by name and printed apart from the component loop. The result
        // is dereferenced directly, so this name must stay known to scenario_component().
        const ComponentInfo& transform = *scenario_component(kTransformName);
        out_ << indent << "  ." << transform.name << '\n';
        print_fields(member_owner(o, transform), transform, indent + "    ");
        for (size_t i = 0; i < o.component_count(); ++i) {
            const Component& component = *o.component(i);
            out_ << indent << "  ." << component_heading(component) << '\n';
            // A component whose type is not registered gets its heading only, as there is no field
            // list to print it from.
            if (const ComponentInfo* info = Registry::instance().find(component.type_name()))
                print_fields(&component, *info, indent + "    ");
        }
        for (size_t i = 0; i < o.child_count(); ++i) print_tree(*o.child(i), indent + "  ");
    }

    // The path decides how much is shown: an object alone prints its whole tree, a component
    // prints all its fields, and a member prints one value.
    std::string print(const MemberPath& m) {
        std::string error;
        GameObject* o = find(m.object, error);
        if (!o) return error;
        if (!m.info) {
            print_tree(*o, "");
            return "";
        }
        void* owner = find_owner(*o, m, error);
        if (!owner) return error;
        if (m.member.empty()) {
            // The owner is cast to Component only when it is not the transform, whose heading
            // comes from its description instead.
            out_ << m.text << ": "
                 << (is_transform(*m.info) ? m.info->name
                                           : component_heading(*static_cast<Component*>(owner)))
                 << '\n';
            print_fields(owner, *m.info, "  ");
            return "";
        }
        Value v;
        // For an operation this calls it, so a print can change the game just as a Call command
        // does.
        if (!(error = read_member(owner, m, v)).empty()) return error;
        out_ << m.text << " = " << format_value(v, m.value_type()) << '\n';
        return "";
    }

    const ScenarioOptions& options_;
    std::ostream& out_;
    ScenarioHost& host_;
    int passed_ = 0;
    int failed_ = 0;
    float dt_ = kDefaultFrameTime;
    // The seed that loads use when no Seed command has come before them.
    uint64_t seed_ = 1;
    size_t events_seen_ = 0;                   // host events already matched by expect-events
    size_t log_mark_;                          // first log line written since the last load
    std::vector<int> tap_keys_, tap_buttons_;  // to release after the next frame
    std::vector<std::string> tap_vbuttons_;
};

}  // namespace

int run_scenario_text(const std::string& text, const ScenarioOptions& options, ScenarioHost& host) {
    ParsedScenario parsed = parse_scenario(text);
    return Runner(options, host).run(parsed);
}

int run_scenario(const ScenarioOptions& options, ScenarioHost& host) {
    // Binary mode hands the bytes to the parser as they are, with no newline translation by the
    // platform.
    std::ifstream in(options.file, std::ios::binary);
    std::error_code ec;
    // Opening a directory can succeed on some systems, so that is tested separately. Passing ec
    // keeps the test from throwing.
    if (!in || std::filesystem::is_directory(options.file, ec)) {
        const char* why = in ? "it is a directory" : std::strerror(errno);
        *options.out << options.file << ": cannot read the scenario: " << why << '\n'
                     << "0 passed, 0 failed\n";
        // No Runner exists yet, so the closing totals are written above by hand to keep the last
        // line in the usual form.
        return kScenarioNotRun;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return run_scenario_text(text.str(), options, host);
}

// The host is a local variable, so it lives exactly as long as this run and is destroyed before
// the status reaches the caller.
int run_scenario_headless(const ScenarioOptions& options) {
    HeadlessScenarioHost host(options.content_dir, options.prefs_file);
    return run_scenario(options, host);
}

}  // namespace hl
