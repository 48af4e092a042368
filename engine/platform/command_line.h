// The command line of the holdline executable.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hl {

struct CommandLine {
    bool help = false;
    bool version = false;
    bool headless = false;
    std::string scene = "Level";  // the scene to open
    bool scene_given = false;
    int frames = 60;               // headless: frames to run
    float frame_time = 1.0f / 60;  // headless: fixed frame time in seconds
    std::string scenario;          // run this scenario file and exit
    int64_t soak_frames = 0;       // > 0: play the level scene headless with random input this long
    bool window = false;           // with --scenario: run it in a window
    bool windowed = false;         // keep a window instead of full screen
    int width = 1280, height = 720;
    bool size_given = false;       // --size was on the command line
    std::string content_dir;       // "" = the built-in content directory
    std::string prefs_file;        // "" = the default saved-preferences file
    std::string host_events_file;  // "" = host events go to the log only
    uint64_t seed = 1;
};

// Parses argv. Returns "" or a message naming the bad option.
std::string parse_command_line(const std::vector<std::string>& args, CommandLine& out);

// The longest soak --soak accepts, in frames (about 19 days of play at 60 frames per second).
inline constexpr int64_t kMaxSoakFrames = 100'000'000;

std::string usage_text();

}  // namespace hl
