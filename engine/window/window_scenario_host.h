// The scenario runner's window front end: a Core with file prefs, recorded host events and every
// registered subsystem (not headless), drawn in a window. Each frame handles the window's events, runs
// the core and draws; `screenshot` saves the frame last drawn.
#pragma once

#include <memory>
#include <string>

#include "engine/scenario/scenario_host.h"
#include "engine/scenario/scenario_runner.h"
#include "engine/window/window_frontend.h"

namespace hl {

class WindowScenarioHost : public ScenarioHost {
public:
    // Opens the window; on failure error() says why (with no display: naming --headless and --scenario).
    // `prefs_file` empty: a fresh temporary store. `source` empty: scene files under `content_dir`.
    WindowScenarioHost(const WindowOptions& options, const std::string& content_dir,
                       const std::string& prefs_file, SceneSource source = {});
    ~WindowScenarioHost() override;

    const std::string& error() const { return error_; }

    Core& core() override { return engine_->core(); }
    std::string frame(float dt) override;
    const std::vector<std::string>& host_events() const override { return engine_->host_events(); }
    bool has_window() const override { return window_.is_open(); }
    bool screenshot(const std::string& png_path) override;

private:
    std::string error_;
    WindowFrontend window_;
    std::unique_ptr<ScenarioCore> engine_;  // built once the window is open
    bool drawn_ = false;                    // a frame is drawn and not yet shown
};

}  // namespace hl

namespace hl {

// Runs the scenario in a window (`holdline --scenario FILE --window`): its `screenshot` lines save what
// is on screen. Returns the scenario's exit status, or 2 when no window opens (the message goes to
// standard error and names --headless).
int run_scenario_windowed(const ScenarioOptions& options, const WindowOptions& window);

}  // namespace hl
