// Scene files as the loader reads them: includes and templates resolve against the game's content
// directory, so the seeds' includes reach the real templates.
#include <memory>

#include "engine/core/core.h"
#include "engine/platform/file_prefs.h"
#include "engine/platform/host_bridge.h"
#include "engine/platform/log_sink.h"
#include "engine/scene/scene_loader.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static hl::Core* core = [] {
        hl::set_log_to_stderr(false);
        auto* c = new hl::Core(std::make_unique<hl::MemoryPrefs>(), std::make_unique<hl::HostEvents>());
        c->set_headless(true);
        c->add_registered_subsystems();
        return c;
    }();
    const std::string file = holdline_fuzz::write_input("scene.json", data, size);
    std::string error;
    core->load_scene_with("fuzz",
                          [&](hl::Scene& s) { error = hl::load_scene_file(file, HOLDLINE_CONTENT_DIR, s); });
    return 0;
}
