// holdline: picks the window or the headless front end from the command line and runs the game.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>

#include "app/front_ends.h"
#include "engine/core/core.h"
#include "engine/platform/command_line.h"
#include "engine/platform/file_prefs.h"
#include "engine/platform/host_bridge.h"
#include "engine/platform/log_sink.h"
#include "engine/scene/scene_loader.h"
#include "engine_api/log.h"

namespace fs = std::filesystem;

// Turns the command line into one run of the game and returns its exit status. Bad arguments, a
// missing content directory or an unwritable host events file end it with status 2 before any
// engine is built here. A scenario or soak run leaves early; otherwise one Core is set up and lent
// to the headless or window front end.
int main(int argc, char** argv) {
    hl::CommandLine cl;
    std::string error = hl::parse_command_line(std::vector<std::string>(argv + 1, argv + argc), cl);
    if (!error.empty()) {
        std::cerr << "holdline: " << error << "\n";
        return 2;
    }
    if (cl.help) {
        std::cout << hl::usage_text();
        return 0;
    }
    if (cl.version) {
        std::cout << "holdline " << HOLDLINE_VERSION << "\n";
        return 0;
    }
    if (cl.content_dir.empty()) cl.content_dir = HOLDLINE_CONTENT_DIR;
    if (!fs::is_directory(cl.content_dir)) {
        std::cerr << "holdline: content directory \"" << cl.content_dir << "\" does not exist\n";
        return 2;
    }

    // The order sets precedence: a scenario wins over a soak, and both win over plain headless.
    if (!cl.scenario.empty()) return holdline_app::run_scenario_front_end(cl);
    if (cl.soak_frames > 0) return holdline_app::run_soak(cl);

    std::string prefs_path = cl.prefs_file.empty() ? hl::FilePrefs::default_path() : cl.prefs_file;
    hl::set_log_file((fs::path(prefs_path).parent_path() / "holdline.log").string());

    auto host = std::make_unique<hl::HostEvents>();
    // Taken before the move into Core empties host, because the clock can be set only once core
    // exists.
    hl::HostEvents* events = host.get();
    if (!cl.host_events_file.empty() && !events->open_file(cl.host_events_file)) {
        std::cerr << "holdline: cannot write host events to \"" << cl.host_events_file << "\"\n";
        return 2;
    }
    hl::Core core(std::make_unique<hl::FilePrefs>(prefs_path), std::move(host));
    events->set_clock(
        [&core] { return std::make_pair(static_cast<long>(core.time().frame()), core.time().time()); });
    core.set_seed(cl.seed);
    core.set_headless(cl.headless);
    core.set_content_dir(cl.content_dir);
    core.set_scene_source(hl::SceneFiles(cl.content_dir).source());

    if (cl.headless) return holdline_app::run_headless(core, cl);
    return holdline_app::run_window_front_end(core, cl);
}
