/*
 * Copies the scenario settings from the command line into one options object and hands it to the
 * windowed or the headless runner, whose exit status is returned unchanged.
 */
#include <iostream>

#include "app/front_ends.h"
#include "engine/scenario/scenario_runner.h"

namespace holdline_app {

int run_scenario_front_end_windowed(const hl::ScenarioOptions& options, const hl::CommandLine& cl);

int run_scenario_front_end(const hl::CommandLine& cl) {
    hl::ScenarioOptions options;
    options.file = cl.scenario;
    options.content_dir = cl.content_dir;
    options.prefs_file = cl.prefs_file;
    options.window = cl.window;
    if (cl.window) return run_scenario_front_end_windowed(options, cl);
    return hl::run_scenario_headless(options);
}

}  // namespace holdline_app
