#include <iostream>

#include "app/front_ends.h"

namespace holdline_app {

int run_scenario_front_end(const hl::CommandLine&) {
    std::cerr << "holdline: scenarios are not part of this build yet\n";
    return 2;
}

}  // namespace holdline_app
