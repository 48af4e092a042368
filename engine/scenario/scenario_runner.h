// The scenario runner: reads a scenario file, drives a Core frame by frame and checks what it sees.
// The language is described in docs/scenarios.md.
//
// Output, to `out`: one line per failed check and per error, each `FILE:LINE: ...`, then alone on the
// last line `N passed, M failed`. The exit status is 0 when every check passed, 1 when a check failed,
// 2 when the file could not be run (it could not be read, a line is wrong, a scene does not load, a path
// finds nothing, ...). Every line of the file is read before anything runs: when some are wrong, each is
// reported, followed by `0 passed, 0 failed`. An error while running stops the scenario there; the
// closing line then counts the checks made so far.
#pragma once

#include <functional>
#include <iostream>
#include <string>

#include "engine/scenario/scenario_host.h"

namespace hl {

struct ScenarioOptions {
    std::string file;         // the scenario file; messages name it as given
    std::string content_dir;  // for the front end's scene files
    std::string prefs_file;   // "" = a fresh temporary store
    bool window = false;      // for the front end; the runner asks the host
    // Saves a screenshot; null: the host saves it when it has a window, else `screenshot` is skipped.
    std::function<bool(const std::string& png_path)> screenshot;
    std::ostream* out = &std::cout;
};

inline constexpr int kScenarioPassed = 0;
inline constexpr int kScenarioCheckFailed = 1;
inline constexpr int kScenarioNotRun = 2;

// Runs the scenario file; returns the exit status.
int run_scenario(const ScenarioOptions& options, ScenarioHost& host);

// Runs the scenario file headless: a HeadlessScenarioHost on options.content_dir and options.prefs_file.
int run_scenario_headless(const ScenarioOptions& options);

// Runs scenario text as if it were the contents of options.file (tests).
int run_scenario_text(const std::string& text, const ScenarioOptions& options, ScenarioHost& host);

}  // namespace hl
