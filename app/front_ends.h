// The three ways the executable runs: headless frames, a scenario, or the window.
#pragma once

#include "engine/core/core.h"
#include "engine/platform/command_line.h"

namespace holdline_app {

// Loads the scene and runs the requested frames with a fixed frame time. Exit status 0, or 2 when the
// scene cannot be loaded.
int run_headless(hl::Core& core, const hl::CommandLine& cl);
// Runs the scenario file (headless, or in a window with --window) and returns its exit status.
int run_scenario_front_end(const hl::CommandLine& cl);
// Plays the Level scene headless for cl.soak_frames frames under input seeded by cl.seed, then checks the
// scene and the memory (app/soak.cpp). Exit status 0, 1 when a check failed, 2 when it could not start.
int run_soak(const hl::CommandLine& cl);
// Opens the window and plays until the player quits.
int run_window_front_end(hl::Core& core, const hl::CommandLine& cl);

}  // namespace holdline_app
