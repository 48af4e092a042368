/*
 * Subsystems are added before the scene loads, then frames run until the requested count is
 * reached or the app asks to quit; a load or frame error is printed and ends the run.
 */
#include <iostream>

#include "app/front_ends.h"
#include "engine_api/app.h"

namespace holdline_app {

int run_headless(hl::Core& core, const hl::CommandLine& cl) {
    core.add_registered_subsystems();
    std::string error = core.load_scene(cl.scene);
    if (!error.empty()) {
        std::cerr << "holdline: " << error << "\n";
        return 2;
    }
    for (int i = 0; i < cl.frames && !core.app().quit_requested(); ++i) {
        error = core.run_frame(cl.frame_time);
        if (!error.empty()) {
            std::cerr << "holdline: " << error << "\n";
            return 2;
        }
    }
    return 0;
}

}  // namespace holdline_app
