/*
 * Writes bottom-up RGBA pictures as PNG files and works out where screenshots go. A caller gets a
 * directory from screenshot_directory, a free name in it from new_screenshot_path, and hands that
 * path to write_png. No state is kept between calls, and write_png reports failure as text, with
 * "" for success.
 */
#include "engine/window/screenshot.h"

#include <stb/stb_image_write.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "engine/platform/file_prefs.h"

namespace fs = std::filesystem;

namespace hl::window {

std::string write_png(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba) {
    // Widening to size_t comes before the multiplication, as 40000 x 40000 x 4 would overflow an
    // int. The size check also keeps the row copies below inside rgba.
    if (width <= 0 || height <= 0 || rgba.size() < static_cast<size_t>(width) * height * 4)
        return path + ": no picture to write";
    std::error_code ec;
    fs::path dir = fs::path(path).parent_path();
    // The error code is not read: a directory that could not be made shows up as a failed write
    // below.
    if (!dir.empty()) fs::create_directories(dir, ec);
    // OpenGL's rows run bottom-up; PNG's top-down.
    const size_t stride = static_cast<size_t>(width) * 4;
    std::vector<uint8_t> top_down(stride * height);
    // With height 3, output row 0 is copied from input row 2.
    for (int row = 0; row < height; ++row)
        std::copy_n(rgba.data() + stride * (height - 1 - row), stride, top_down.data() + stride * row);
    if (!stbi_write_png(path.c_str(), width, height, 4, top_down.data(), static_cast<int>(stride)))
        return path + ": cannot write the PNG file";
    return "";
}

namespace {

// XDG_PICTURES_DIR from ~/.config/user-dirs.dirs (a line XDG_PICTURES_DIR="$HOME/Pictures").
std::string pictures_from_user_dirs() {
    const char* home = std::getenv("HOME");
    const char* config = std::getenv("XDG_CONFIG_HOME");
    fs::path file;
    if (config && *config == '/')
        file = fs::path(config) / "user-dirs.dirs";
    else if (home && *home == '/')
        file = fs::path(home) / ".config" / "user-dirs.dirs";
    else
        return "";
    std::ifstream in(file);
    std::string line;
    const std::string key = "XDG_PICTURES_DIR=\"";
    while (std::getline(in, line)) {
        // Matches only at the start of the line, so a line commented out with # is passed over.
        // The first match decides the result.
        if (line.rfind(key, 0) != 0) continue;
        std::string value = line.substr(key.size());
        if (value.empty() || value.back() != '"') return "";
        value.pop_back();
        // With HOME=/home/me, "$HOME/Pictures" becomes "/home/me/Pictures".
        if (value.rfind("$HOME", 0) == 0) value = (home ? std::string(home) : "") + value.substr(5);
        return value.size() > 1 && value[0] == '/' ? value : "";
    }
    return "";
}

}  // namespace

// The environment's directory need only be an absolute path, since write_png creates it; the one
// from the file must already exist.
std::string screenshot_directory() {
    const char* env = std::getenv("XDG_PICTURES_DIR");
    if (env && *env == '/') return env;
    std::string from_file = pictures_from_user_dirs();
    if (!from_file.empty() && fs::is_directory(from_file)) return from_file;
    return fs::path(FilePrefs::default_path()).parent_path().string();
}

std::string new_screenshot_path(const std::string& dir) {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    std::string base = (fs::path(dir) / (std::string("holdline-") + stamp)).string();
    std::string path = base + ".png";
    // The plain name counts as the first, so a second picture within the same second ends in -2,
    // the next in -3.
    for (int n = 2; fs::exists(path); ++n) path = base + "-" + std::to_string(n) + ".png";
    return path;
}

}  // namespace hl::window
