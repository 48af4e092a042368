#include <iostream>

#include "app/front_ends.h"
#include "engine/scenario/scenario_runner.h"

namespace holdline_app {

int run_window_front_end(hl::Core&, const hl::CommandLine&) {
    std::cerr << "holdline: this build has no window front end; use --headless or --scenario\n";
    return 2;
}

}  // namespace holdline_app

namespace holdline_app {

int run_window_scenario(const hl::ScenarioOptions&) {
    std::cerr << "holdline: this build has no window front end; run the scenario without --window\n";
    return 2;
}

}  // namespace holdline_app
