// The debug log: one line per call, to standard error and to the log file beside the saved data.
#pragma once

#include <string>

namespace hl {

void log_line(const std::string& text);

}  // namespace hl
