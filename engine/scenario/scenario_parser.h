// Reading scenario files: lines into commands, every syntax and name checked before anything runs.
//
// What can be checked without a scene is checked here: the command and its arguments, quoting, numbers,
// component types, fields and operations (by the component registry), and that each VALUE fits the type
// it is written for. Object paths are only read; whether they find an object is known when the line runs.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scenario/object_path.h"
#include "engine/scenario/value_text.h"
#include "engine_api/reflect.h"

namespace hl {

// PATH, PATH.Component, PATH.Component.field or PATH.Component.operation(ARGS).
struct MemberPath {
    ObjectPath object;
    std::string component;  // empty for a bare object path
    const ComponentInfo* info = nullptr;
    std::string member;  // field or operation; empty when not given
    const FieldDesc* field = nullptr;
    const OpDesc* op = nullptr;
    std::vector<ValueSyntax> args;  // an operation's arguments (zero or one)
    std::string text;               // as written

    // The type of the field, or of what the operation returns.
    const TypeDesc& value_type() const { return field ? field->type : op->result; }
};

enum class CommandKind {
    Seed,
    PrefsClear,
    PrefsInt,
    PrefsString,
    PrefsDelete,
    Load,
    Dt,
    Frames,
    Until,
    Key,
    Mouse,
    Pointer,
    Axis,
    VirtualAxis,
    VirtualButton,
    Click,
    Activate,
    Call,
    Set,
    SetAll,
    Expect,
    ExpectActive,
    ExpectExists,
    ExpectCamera,
    ExpectCursor,
    ExpectDistance,
    ExpectText,
    ExpectPref,
    ExpectEvents,
    ExpectLog,
    Count,
    ExpectQuit,
    Print,
    Screenshot,
};

enum class Press { Down, Up, Tap };
enum class PrefKind { Int, String, Absent };

struct Command {
    CommandKind kind = CommandKind::Seed;
    int line = 0;        // 1-based line in the file
    std::string word;    // the command as written ("expect", "set-all", ...)
    int64_t number = 0;  // seed, frame counts, key code, mouse button, saved int, count
    double real = 0;     // dt, axis values, pointer x, expect-distance metres
    double real2 = 0;    // pointer y
    std::string name;    // key or axis name, saved key, tag, screenshot file, log text
    std::string text;    // saved text, expected text
    Press press = Press::Down;
    PrefKind pref = PrefKind::Int;
    bool flag = false;                // activate, expect-active, expect-exists, expect-quit; cursor visible
    ObjectPath object;                // activate, expect-active, expect-exists, expect-camera, expect-text,
                                      // expect-distance, click
    ObjectPath to;                    // expect-distance: the path measured to, unless to_point
    bool to_point = false;            // expect-distance: measured to `point`
    Vec3 point;                       //
    std::string to_text;              // expect-distance: TO as written
    MemberPath member;                // call, set, set-all, expect, print
    std::string op;                   // expect, expect-distance and count: == != < <= > >= ~=
    ValueSyntax value;                // set, set-all, expect
    std::vector<std::string> events;  // expect-events
    std::vector<Command> check;       // until: the one check it waits for
};

struct ParseError {
    int line;
    std::string message;
};

struct ParsedScenario {
    std::vector<Command> commands;
    std::vector<ParseError> errors;  // in line order; the scenario runs only when empty
};

// The most frames one `frames` or `until ... within` line may run (about 28 minutes at 60 frames a
// second), so that a mistyped count cannot run for days.
inline constexpr int64_t kScenarioMaxFrames = 100000;

ParsedScenario parse_scenario(std::string_view text);

// Key names: Space, Return, Escape, Tab, Backspace, Delete, Up, Down, Left, Right, F1..F12, LeftShift,
// RightShift, LeftControl, RightControl, LeftAlt, RightAlt, a..z (A..Z read as the same key), 0..9 (the
// digit keys), or a code of two or more digits. -1 when the name is none of these.
int key_code(const std::string& name);

}  // namespace hl
