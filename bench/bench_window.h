// The window the drawing benchmarks measure in: 1280 x 720, no vsync, on the display DISPLAY names (Xvfb
// will do; Mesa's llvmpipe draws).
#pragma once

#include <cstdlib>
#include <string>

#include "engine/core/core.h"
#include "engine/window/window_frontend.h"

namespace bench {

// Opens the window; "" or why it cannot (no display, no OpenGL 3.3). `content_dir` names where the
// renderer finds model files ("" leaves its setting alone).
inline std::string open_window(hl::WindowFrontend& window, const std::string& content_dir = "") {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return "needs a display: run under xvfb-run";
    hl::WindowOptions options;
    options.windowed = true;
    options.width = 1280;
    options.height = 720;
    options.vsync = false;
    options.content_dir = content_dir;
    return window.open(options);
}

// One frame at 60 frames a second, shown.
inline void show_frame(hl::WindowFrontend& window, hl::Core& core) {
    window.pump_events(core);
    core.run_frame(1.0f / 60);
    window.present();
}

}  // namespace bench
