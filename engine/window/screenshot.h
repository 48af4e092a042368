// Screenshots: PNG files of what the window shows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hl::window {

// Writes `rgba` (width * height pixels, 4 bytes each, rows from the bottom up as OpenGL reads them) as
// a PNG file, creating its directory when missing. Returns "" or an error naming the file.
std::string write_png(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba);

// Where F12 puts screenshots: $XDG_PICTURES_DIR (from the environment, else from the user's
// user-dirs.dirs), else the data directory ($XDG_DATA_HOME/holdline or ~/.local/share/holdline).
std::string screenshot_directory();

// A file name in `dir` that does not exist yet: holdline-YYYYMMDD-HHMMSS[-N].png.
std::string new_screenshot_path(const std::string& dir);

}  // namespace hl::window
