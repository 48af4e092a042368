// Builds a headless engine for tests: in-memory saved preferences, a recording host bridge and every
// registered subsystem.
#pragma once

#include <memory>
#include <string>

#include "engine/core/core.h"
#include "engine/platform/file_prefs.h"
#include "engine/platform/host_bridge.h"
#include "engine/scene/scene_loader.h"

namespace hl::test {

struct TestEngine {
    HostEvents* events = nullptr;  // owned by the core
    std::unique_ptr<Core> core;

    explicit TestEngine(const std::string& content_dir = HOLDLINE_CONTENT_DIR) {
        auto host = std::make_unique<HostEvents>();
        events = host.get();
        core = std::make_unique<Core>(std::make_unique<MemoryPrefs>(), std::move(host));
        core->set_headless(true);
        core->add_registered_subsystems();
        core->set_scene_source(SceneFiles(content_dir).source());
    }
    Scene& scene() { return core->scene(); }
    void frames(int n, float dt = 1.0f / 60) {
        for (int i = 0; i < n; ++i) core->run_frame(dt);
    }
};

}  // namespace hl::test
