// A display for window tests: an Xvfb server started for the test binary (and stopped when it ends), or
// the one in DISPLAY when Xvfb is not installed.
#pragma once

#include <string>

namespace hl::test {

// Returns "" when a display is available (DISPLAY names it), else why not.
std::string ensure_display();

}  // namespace hl::test
