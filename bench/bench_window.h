// The window the drawing benchmarks measure in: 1280 x 720, no vsync, on the display DISPLAY names (Xvfb
// will do; Mesa's llvmpipe draws).
#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

#if defined(__linux__)
#include <dirent.h>
#include <unistd.h>
#endif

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

// CPU time so far of the process's threads, in milliseconds: the software rasteriser's own threads
// (named "llvmpipe-N" by Mesa) and all the others (the game's: the one that prepares the draws among
// them). Zero where the system does not tell.
struct ThreadTimes {
    double raster_ms = 0, other_ms = 0;
};

inline ThreadTimes thread_times() {
    ThreadTimes t;
#if defined(__linux__)
    const double ms_per_tick = 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
    DIR* dir = opendir("/proc/self/task");
    if (!dir) return t;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        std::ifstream in(std::string("/proc/self/task/") + e->d_name + "/stat");
        std::string line;
        if (!std::getline(in, line)) continue;
        // pid (comm) state ... with utime and stime the 14th and 15th fields; comm may hold spaces.
        size_t open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        std::string comm = line.substr(open + 1, close - open - 1);
        std::istringstream rest(line.substr(close + 2));
        std::string field;
        for (int i = 3; i < 14 && rest >> field; ++i) {
        }
        double utime = 0, stime = 0;
        if (!(rest >> utime >> stime)) continue;
        (comm.rfind("llvmpipe", 0) == 0 ? t.raster_ms : t.other_ms) += (utime + stime) * ms_per_tick;
    }
    closedir(dir);
#endif
    return t;
}

// Shows `core`'s frames in `window` for as long as the benchmark runs, after ten to warm up (shaders,
// buffers), calling `after_frame` after each, and reports fps (frames per wall-clock second),
// process_cpu_ms (CPU time of every thread per frame, the software rasteriser's included) and that time
// split into raster_cpu_ms (the rasteriser's threads) and game_cpu_ms (the others).
template <class F>
void time_shown_frames(benchmark::State& state, hl::WindowFrontend& window, hl::Core& core, F&& after_frame) {
    auto frame = [&] {
        show_frame(window, core);
        after_frame();
    };
    for (int i = 0; i < 10; ++i) frame();
    std::clock_t cpu_start = std::clock();
    ThreadTimes threads_start = thread_times();
    for (auto _ : state) frame();
    double cpu_ms = 1000.0 * static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC;
    ThreadTimes threads_end = thread_times();
    auto frames = static_cast<double>(state.iterations());
    state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    state.counters["process_cpu_ms"] = cpu_ms / frames;
    state.counters["raster_cpu_ms"] = (threads_end.raster_ms - threads_start.raster_ms) / frames;
    state.counters["game_cpu_ms"] = (threads_end.other_ms - threads_start.other_ms) / frames;
}

}  // namespace bench
