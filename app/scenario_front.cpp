#include <iostream>

#include "app/front_ends.h"
#include "engine/scenario/scenario_runner.h"

namespace holdline_app {

int run_window_scenario(const hl::ScenarioOptions& options);

int run_scenario_front_end(const hl::CommandLine& cl) {
    hl::ScenarioOptions options;
    options.file = cl.scenario;
    options.content_dir = cl.content_dir;
    options.prefs_file = cl.prefs_file;
    options.window = cl.window;
    if (cl.window) return run_window_scenario(options);
    return hl::run_scenario_headless(options);
}

}  // namespace holdline_app
