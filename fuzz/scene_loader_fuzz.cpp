// Scene files as the game loads them: includes and templates resolve against the game's content
// directory, so the seeds' includes reach the real templates. A file that loads then runs two frames.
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
        c->set_content_dir(HOLDLINE_CONTENT_DIR);
        c->add_registered_subsystems();
        c->set_scene_source([](const std::string& path, hl::Scene& into) {
            return hl::load_scene_file(path, HOLDLINE_CONTENT_DIR, into);
        });
        return c;
    }();
    const std::string file = holdline_fuzz::write_input("scene.json", data, size);
    if (core->load_scene(file).empty())
        for (int frame = 0; frame < 2; ++frame) core->run_frame(1.0f / 60.0f);
    return 0;
}
