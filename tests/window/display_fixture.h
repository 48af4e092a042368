// A display for window tests: the one in DISPLAY, or an Xvfb server started for the test binary (and
// stopped when it ends) when DISPLAY is unset and Xvfb is installed.
#pragma once

#include <string>

namespace hl::test {

// Returns "" when a display is available (DISPLAY is set), else why not.
std::string ensure_display();

}  // namespace hl::test
