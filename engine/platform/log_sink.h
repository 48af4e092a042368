// Where debug log lines go, and the in-memory record of recent lines.
//
// The log sink is the one process-wide state in the engine: every hl::log_line call writes its line to
// standard error (unless silenced), appends it to the log file (once one is set) and keeps it in memory.
// Lines are numbered from 0 in the order written; the numbers stay valid after old lines are dropped
// from memory. Calls may come from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine_api/log.h"

namespace hl {

inline constexpr std::size_t kLogLinesKept = 10000;  // the most recent lines kept in memory

// Appends every later line to the file at `path`, creating its parent directory if needed; an empty path
// stops file logging. On failure, logs a line naming the file and the reason, and returns false with
// file logging stopped.
bool set_log_file(const std::string& path);

// Turns the copy of each line on standard error on or off (on by default); tests turn it off.
void set_log_to_stderr(bool enabled);

// How many lines have been written since the program started: the number the next line will get.
std::size_t log_line_count();

// The lines numbered `index` and later that are still in memory, oldest first.
std::vector<std::string> log_lines_since(std::size_t index);

}  // namespace hl
