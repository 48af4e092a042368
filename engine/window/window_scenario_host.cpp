#include "engine/window/window_scenario_host.h"

#include <iostream>

#include "engine/platform/file_prefs.h"
#include "engine/platform/host_bridge.h"
#include "engine/scene/scene_loader.h"
#include "engine_api/log.h"

namespace hl {

struct WindowScenarioHost::Parts {
    std::unique_ptr<SceneFiles> files;
};

WindowScenarioHost::WindowScenarioHost(const WindowOptions& options, const std::string& content_dir,
                                       const std::string& prefs_file, SceneSource source)
    : parts_(std::make_unique<Parts>()) {
    // The window first: the renderer finds its context on the first frame.
    WindowOptions with_content = options;
    if (with_content.content_dir.empty()) with_content.content_dir = content_dir;
    error_ = window_.open(with_content);

    std::unique_ptr<Prefs> prefs;
    std::string prefs_path = prefs_file;
    if (prefs_path.empty()) {
        temp_prefs_ = std::make_unique<TempPrefsFile>();
        prefs_path = temp_prefs_->path();
        if (prefs_path.empty()) {
            log_line("scenario: " + temp_prefs_->error() + "; saved values are kept in memory");
            prefs = std::make_unique<MemoryPrefs>();
        }
    }
    if (!prefs) prefs = std::make_unique<FilePrefs>(prefs_path);
    auto host = std::make_unique<HostEvents>();
    events_ = host.get();
    core_ = std::make_unique<Core>(std::move(prefs), std::move(host));
    Core* core = core_.get();
    events_->set_clock(
        [core] { return std::make_pair(static_cast<long>(core->time().frame()), core->time().time()); });
    core_->set_headless(false);
    core_->add_registered_subsystems();
    if (!source) {
        parts_->files = std::make_unique<SceneFiles>(content_dir);
        source = parts_->files->source();
    }
    core_->set_scene_source(std::move(source));
    if (window_.is_open()) window_.attach(*core_);
}

WindowScenarioHost::~WindowScenarioHost() {
    window_.detach();
    core_.reset();  // the renderer lets go of its OpenGL objects while the context still exists
    window_.close();
}

std::string WindowScenarioHost::frame(float dt) {
    if (!window_.is_open()) return core_->run_frame(dt);
    // Show the previous frame now: its picture stayed in the back buffer for `screenshot`.
    if (drawn_) window_.present();
    drawn_ = false;
    if (!window_.pump_events(*core_)) return "the window was closed";
    std::string error = core_->run_frame(dt);
    drawn_ = true;
    return error;
}

bool WindowScenarioHost::screenshot(const std::string& png_path) {
    if (!window_.is_open() || !drawn_) return false;
    return window_.screenshot(png_path);
}

const std::vector<std::string>& WindowScenarioHost::host_events() const {
    return events_->sent();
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
