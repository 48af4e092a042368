/*
 * Turns the argument list into a CommandLine and supplies the help text. Arguments are walked once
 * from left to right: a switch sets its flag, and an option with a value also consumes the
 * argument after it, with numbers going through one strict parser and then a range check. The
 * first problem ends the walk with a message, leaving in the result whatever was already stored.
 * Rules between options are checked only after the walk, so the order in which they were given
 * doesn't matter.
 */
#include "engine/platform/command_line.h"

#include <charconv>
#include <cstdint>

namespace hl {

namespace {

// Succeeds only if the number takes up the whole text: "60" passes, while "", " 60", "+60" and
// "60x" fail. A number too large for T fails too, as does a minus sign when T is unsigned. A
// failed call may still have written `out`: "60x" stores 60 before the end check rejects it.
template <class T>
bool parse_number(const std::string& text, T& out) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end;
}

}  // namespace

// `args` must not include the program name, since the walk starts at index 0 and refuses what it
// doesn't know. Fields whose option is absent keep the value they came in with, and a repeated
// option overwrites the earlier one.
std::string parse_command_line(const std::vector<std::string>& args, CommandLine& out) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Advancing `i` here keeps the loop from reading the value as an option. The next argument
        // is taken whatever it looks like, even if it starts with dashes.
        auto value = [&](std::string& v) -> std::string {
            if (i + 1 >= args.size()) return "option " + a + " needs a value";
            v = args[++i];
            return "";
        };
        std::string v, err;
        if (a == "--help" || a == "-h") {
            out.help = true;
        } else if (a == "--version" || a == "-v") {
            out.version = true;
        } else if (a == "--headless") {
            out.headless = true;
        } else if (a == "--window") {
            out.window = true;
        } else if (a == "--windowed") {
            out.windowed = true;
        } else if (a == "--scene") {
            if (!(err = value(out.scene)).empty()) return err;
            out.scene_given = true;
        } else if (a == "--scenario") {
            if (!(err = value(out.scenario)).empty()) return err;
        } else if (a == "--content") {
            if (!(err = value(out.content_dir)).empty()) return err;
        } else if (a == "--prefs") {
            if (!(err = value(out.prefs_file)).empty()) return err;
        } else if (a == "--host-events") {
            if (!(err = value(out.host_events_file)).empty()) return err;
        } else if (a == "--frames") {
            if (!(err = value(v)).empty()) return err;
            if (!parse_number(v, out.frames) || out.frames < 0)
                return "option --frames needs a whole number of frames, not \"" + v + "\"";
        } else if (a == "--soak") {
            if (!(err = value(v)).empty()) return err;
            // Zero is refused because `soak_frames` at 0 means that no soak was asked for.
            if (!parse_number(v, out.soak_frames) || out.soak_frames < 1 || out.soak_frames > kMaxSoakFrames)
                return "option --soak needs a number of frames from 1 to " + std::to_string(kMaxSoakFrames) +
                       ", not \"" + v + "\"";
        } else if (a == "--dt") {
            if (!(err = value(v)).empty()) return err;
            // Written as !(x > 0) so that "nan", which the parser accepts, is refused as well. A
            // fraction such as "1/60" fails in the parser, which stops at the slash.
            if (!parse_number(v, out.frame_time) || !(out.frame_time > 0) || out.frame_time > 1)
                return "option --dt needs a frame time in seconds (0 < dt <= 1), not \"" + v + "\"";
        } else if (a == "--seed") {
            if (!(err = value(v)).empty()) return err;
            if (!parse_number(v, out.seed)) return "option --seed needs a whole number, not \"" + v + "\"";
        } else if (a == "--size") {
            if (!(err = value(v)).empty()) return err;
            auto x = v.find('x');
            // For "1280x720" the x is at 4, giving "1280" and "720". In "1280x720x2" the second
            // part is "720x2", which isn't wholly a number, so it is refused.
            if (x == std::string::npos || !parse_number(v.substr(0, x), out.width) ||
                !parse_number(v.substr(x + 1), out.height) || out.width < 64 || out.height < 64 ||
                out.width > 16384 || out.height > 16384)
                return "option --size needs WIDTHxHEIGHT in pixels (such as 1280x720), not \"" + v + "\"";
            out.windowed = true;
            out.size_given = true;
        } else {
            return "unknown option \"" + a + "\" (try --help)";
        }
    }
    if (out.window && out.scenario.empty()) return "option --window only goes with --scenario";
    if (out.window && out.headless) return "options --window and --headless exclude each other";
    if (out.soak_frames > 0) {
        if (!out.scenario.empty()) return "options --soak and --scenario exclude each other";
        // `scene_given` tells an explicit --scene from the default name, so even "--scene Level"
        // is refused here.
        if (out.scene_given) return "option --soak always plays the Level scene; it takes no --scene";
    }
    return "";
}

// The defaults quoted in this text are written out by hand, so a changed default in CommandLine
// must be changed here too.
std::string usage_text() {
    return R"(holdline - a riot police action game

Usage:
  holdline [--windowed] [--size WxH] [--scene NAME]
                                              play (opens the level scene, or NAME, full screen)
  holdline --headless [--scene NAME] [--frames N] [--dt S]
                                              run a scene with no window and a fixed frame time
  holdline --scenario FILE [--window]         run a scripted scenario and its checks
  holdline --soak FRAMES [--seed N]           play the Level scene headless with seeded random input for
                                              FRAMES frames, then check the scene and the memory
                                              (the full soak: holdline --soak 200000)

Options:
  --scene NAME         scene to open by name (Level, showcase, Flock, FlockLarge) or path (default Level)
  --frames N           headless: number of frames to run (default 60)
  --dt S               headless: frame time in seconds (default 1/60)
  --window             with --scenario: run it in a real window, so screenshot lines save PNGs
  --windowed           play in a window (the default is full screen; F11 switches)
  --size WxH           window size in pixels (implies --windowed)
  --content DIR        content directory (scenes, templates, sounds)
  --prefs FILE         saved-preferences file (default $XDG_DATA_HOME/holdline/prefs.json)
  --host-events FILE   append each host event to FILE as one JSON line
  --seed N             random seed (default 1); with --soak it also seeds the random input
  -h, --help           this text
  -v, --version        the version
)";
}

}  // namespace hl
