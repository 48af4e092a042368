#include <iostream>

#include "app/front_ends.h"

namespace holdline_app {

int run_window_front_end(hl::Core&, const hl::CommandLine&) {
    std::cerr << "holdline: this build has no window front end; use --headless or --scenario\n";
    return 2;
}

}  // namespace holdline_app
