/*
 * Builds and tears down the engine a scenario runs on. The constructor first settles where
 * preferences live (the named file, a temporary one, or memory if no temporary directory can be
 * made). It then gives the store and the event recorder to a new core, and sets the core's clock,
 * content directory, subsystems and scene source.
 */
#include "engine/scenario/scenario_host.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "engine/platform/file_prefs.h"
#include "engine/platform/host_bridge.h"
#include "engine/scene/scene_loader.h"
#include "engine_api/log.h"

namespace hl {

namespace fs = std::filesystem;

TempPrefsFile::TempPrefsFile() {
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec) base = "/tmp";
    // mkdtemp replaces the X's in place, so afterwards pattern holds the name of the directory it
    // made.
    std::string pattern = (base / "holdline-scenario-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        error_ = "cannot create a temporary directory in " + base.string() + ": " + std::strerror(errno);
        return;
    }
    dir_ = pattern;
    path_ = (fs::path(dir_) / "prefs.json").string();
}

TempPrefsFile::~TempPrefsFile() {
    if (dir_.empty()) return;
    std::error_code ec;
    fs::remove_all(dir_, ec);  // only the directory made above
}

ScenarioCore::ScenarioCore(const std::string& content_dir, const std::string& prefs_file, SceneSource source,
                           bool headless) {
    std::unique_ptr<Prefs> prefs;
    prefs_path_ = prefs_file;
    if (prefs_path_.empty()) {
        temp_prefs_ = std::make_unique<TempPrefsFile>();
        prefs_path_ = temp_prefs_->path();
        if (prefs_path_.empty()) {
            // Still a fresh store, just not on disk.
            log_line("scenario: " + temp_prefs_->error() + "; saved values are kept in memory");
            prefs = std::make_unique<MemoryPrefs>();
        }
    }
    if (!prefs) prefs = std::make_unique<FilePrefs>(prefs_path_);

    auto host = std::make_unique<HostEvents>();
    // Taken before the move below: the core owns the recorder from then on, so this pointer is
    // valid only while the core lives.
    events_ = host.get();
    core_ = std::make_unique<Core>(std::move(prefs), std::move(host));
    Core* core = core_.get();
    events_->set_clock(
        [core] { return std::make_pair(static_cast<long>(core->time().frame()), core->time().time()); });
    core_->set_headless(headless);
    core_->set_content_dir(content_dir);
    core_->add_registered_subsystems();
    core_->set_scene_source(source ? std::move(source) : SceneFiles(content_dir).source());
}

ScenarioCore::~ScenarioCore() {
    // Ends the core and its store before temp_prefs_ removes the directory that holds the file.
    core_.reset();
}

const std::vector<std::string>& ScenarioCore::host_events() const {
    // Needs a living core, so it must not be called after release().
    return events_->sent();
}

}  // namespace hl
