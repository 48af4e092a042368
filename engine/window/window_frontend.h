// The window front end: an SDL2 window with an OpenGL 3.3 core context, its events fed to the engine's
// input, real frame timing, vertical sync, full screen and screenshots.
//
//     hl::WindowFrontend window;
//     if (std::string e = window.open(options); !e.empty()) { print e; exit status 2; }
//     window.attach(core);  ... loop: pump_events(core), core.run_frame(dt), present() ...
//
// or run_windowed(core, options), which does all of that until the player quits.
//
// Keys while the window runs: F11 toggles full screen; F12 saves a screenshot PNG into
// screenshot_directory() and logs its path. Both still reach the game as keys.
#pragma once

#include <memory>
#include <string>

#include "engine_api/camera.h"

struct SDL_Window;

namespace hl {

class Core;

struct WindowOptions {
    bool windowed = false;           // keep a window when the game asks for full screen
    int width = 1280, height = 720;  // the window's size in points until the game asks for full screen
    bool vsync = true;               // wait for the display's refresh when presenting
    std::string content_dir;         // model files for the renderer; "" leaves its setting alone
    std::string title = "Holdline";
};

class WindowFrontend {
public:
    WindowFrontend();
    ~WindowFrontend();
    WindowFrontend(const WindowFrontend&) = delete;
    WindowFrontend& operator=(const WindowFrontend&) = delete;

    // Opens the window and makes its OpenGL context current. Returns "" or the error; with no display
    // the error says so and names --headless and --scenario.
    std::string open(const WindowOptions& options);
    void close();
    bool is_open() const;

    // Connects a core: it gets the screen size as its ScreenSize service, and the renderer its content
    // directory. Detach (or close) before the core is destroyed.
    void attach(Core& core);
    void detach();

    // Handles the window's events: input to the core's Input, resizes, focus loss (every key and button
    // is released), F11, F12, the game's resolution requests and cursor visibility. Returns false when
    // the player closed the window.
    bool pump_events(Core& core);
    // Saves a requested F12 screenshot, then hands the frame drawn since the last present to be shown
    // (window::Presenter: on a thread of its own, while the next frame is drawn).
    void present();
    // Returns once every frame presented is on screen.
    void wait_shown();
    // Saves the frame drawn since the last present (call it after run_frame, before present) as a PNG.
    // Returns false and logs why when it cannot.
    bool screenshot(const std::string& png_path);
    // Seconds on a steady clock.
    double now() const;

    void set_full_screen(bool full_screen);
    bool full_screen() const;
    int drawable_width() const;
    int drawable_height() const;
    // The game's window (null when closed), for asking the X server about it.
    SDL_Window* sdl_window() const;

private:
    struct State;
    void apply_resolution_request(Core& core);
    void update_size();
    std::unique_ptr<State> state_;
};

// Opens a window, runs frames with real frame timing until the game quits (App::quit) or the player
// closes the window, then closes it. Loads nothing itself: load the start scene first. Returns 0, or 2
// when no window can be opened (the message is printed to standard error) or a scene fails to load.
int run_windowed(Core& core, const WindowOptions& options);
// The same with a window already open; it stays open.
int run_windowed(Core& core, WindowFrontend& window);

}  // namespace hl
