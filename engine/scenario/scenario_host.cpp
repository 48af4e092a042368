#include "engine/scenario/scenario_host.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "engine/platform/file_prefs.h"
#include "engine/platform/host_bridge.h"
#include "engine_api/log.h"

#if __has_include("engine/scene/scene_loader.h")
#include "engine/scene/scene_loader.h"
#define HL_SCENARIO_HAS_SCENE_FILES 1
#endif

namespace hl {

namespace fs = std::filesystem;

TempPrefsFile::TempPrefsFile() {
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec) base = "/tmp";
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

struct HeadlessScenarioHost::Parts {
#ifdef HL_SCENARIO_HAS_SCENE_FILES
    std::unique_ptr<SceneFiles> files;
#endif
};

HeadlessScenarioHost::HeadlessScenarioHost(const std::string& content_dir, const std::string& prefs_file,
                                           SceneSource source)
    : parts_(std::make_unique<Parts>()) {
    std::unique_ptr<Prefs> prefs;
    if (prefs_file.empty()) {
        temp_prefs_ = std::make_unique<TempPrefsFile>();
        prefs_path_ = temp_prefs_->path();
        if (prefs_path_.empty()) {
            // Still a fresh store, just not on disk.
            log_line("scenario: " + temp_prefs_->error() + "; saved values are kept in memory");
            prefs = std::make_unique<MemoryPrefs>();
        }
    } else {
        prefs_path_ = prefs_file;
    }
    if (!prefs) prefs = std::make_unique<FilePrefs>(prefs_path_);

    auto host = std::make_unique<HostEvents>();
    events_ = host.get();
    core_ = std::make_unique<Core>(std::move(prefs), std::move(host));
    Core* core = core_.get();
    events_->set_clock(
        [core] { return std::make_pair(static_cast<long>(core->time().frame()), core->time().time()); });
    core_->set_headless(true);
    core_->add_registered_subsystems();

    if (!source) {
#ifdef HL_SCENARIO_HAS_SCENE_FILES
        parts_->files = std::make_unique<SceneFiles>(content_dir);
        source = parts_->files->source();
#else
        source = [content_dir](const std::string& name, Scene&) {
            return "no scene loader in this build to load \"" + name + "\" from " + content_dir;
        };
#endif
    }
    core_->set_scene_source(std::move(source));
}

HeadlessScenarioHost::~HeadlessScenarioHost() {
    core_.reset();
}

const std::vector<std::string>& HeadlessScenarioHost::host_events() const {
    return events_->sent();
}

}  // namespace hl
