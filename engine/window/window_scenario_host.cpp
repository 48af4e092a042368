#include "engine/window/window_scenario_host.h"

#include <iostream>

namespace hl {

WindowScenarioHost::WindowScenarioHost(const WindowOptions& options, const std::string& content_dir,
                                       const std::string& prefs_file, SceneSource source) {
    // The window first: the renderer finds its context on the first frame.
    WindowOptions with_content = options;
    if (with_content.content_dir.empty()) with_content.content_dir = content_dir;
    error_ = window_.open(with_content);
    engine_ = std::make_unique<ScenarioCore>(content_dir, prefs_file, std::move(source), false);
    if (window_.is_open()) window_.attach(engine_->core());
}

WindowScenarioHost::~WindowScenarioHost() {
    window_.detach();
    engine_->release();  // the renderer lets go of its OpenGL objects while the context still exists
    window_.close();
}

std::string WindowScenarioHost::frame(float dt) {
    if (!window_.is_open()) return engine_->core().run_frame(dt);
    // Show the previous frame now: its picture stayed in the back buffer for `screenshot`.
    if (drawn_) window_.present();
    drawn_ = false;
    if (!window_.pump_events(engine_->core())) return "the window was closed";
    std::string error = engine_->core().run_frame(dt);
    drawn_ = true;
    return error;
}

bool WindowScenarioHost::screenshot(const std::string& png_path) {
    if (!window_.is_open() || !drawn_) return false;
    return window_.screenshot(png_path);
}

}  // namespace hl

namespace hl {

int run_scenario_windowed(const ScenarioOptions& options, const WindowOptions& window) {
    WindowScenarioHost host(window, options.content_dir, options.prefs_file);
    if (!host.error().empty()) {
        std::cerr << "holdline: " << host.error() << "\n";
        return kScenarioNotRun;
    }
    return run_scenario(options, host);
}

}  // namespace hl
