#include <iostream>

#include "app/front_ends.h"
#include "engine/scenario/scenario_runner.h"
#include "engine/window/window_frontend.h"
#include "engine/window/window_scenario_host.h"

namespace holdline_app {

namespace {
hl::WindowOptions window_options(const hl::CommandLine& cl) {
    hl::WindowOptions wo;
    wo.windowed = cl.windowed;
    wo.width = cl.width;
    wo.height = cl.height;
    wo.content_dir = cl.content_dir;
    return wo;
}
}  // namespace

int run_window_front_end(hl::Core& core, const hl::CommandLine& cl) {
    hl::WindowFrontend window;
    std::string error = window.open(window_options(cl));
    if (!error.empty()) {
        std::cerr << "holdline: " << error << "\n";
        return 2;
    }
    window.attach(core);
    core.add_registered_subsystems();
    error = core.load_scene(cl.scene);
    if (!error.empty()) {
        std::cerr << "holdline: " << error << "\n";
        return 2;
    }
    return hl::run_windowed(core, window);
}

int run_scenario_front_end_windowed(const hl::ScenarioOptions& options, const hl::CommandLine& cl) {
    // A scenario keeps its window at the screen size the game is laid out for (or --size), so that its
    // screenshots show what a player sees full screen, also on a display without a window manager.
    hl::WindowOptions wo = window_options(cl);
    wo.windowed = true;
    if (!cl.size_given) {
        wo.width = 1920;
        wo.height = 1080;
    }
    return hl::run_scenario_windowed(options, wo);
}

}  // namespace holdline_app
