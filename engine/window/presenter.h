// Presenter: shows the game's frames in its window from a thread of its own, so that the game goes on
// to its next frame while the last one is still being filled in and handed to the display.
//
// The game draws each frame with its own OpenGL context into one of two framebuffers (colour and depth)
// of the window's size; present hands it over with a fence and returns. The presenting thread, with a
// second context that shares the game's textures and is current on the window, waits for the fence and
// shows the picture: a software rasteriser's is read (one copy, top row first) into memory shared with
// the X server and put into the window from there; a graphics card's is copied into the window's back
// buffer, which is then swapped (waiting for the display's refresh when asked to). The game draws the frame
// after next into a framebuffer only once its picture is on screen, so it never runs more than one frame
// ahead of what is shown; the frame just drawn stays in its framebuffer for screenshots until the next one
// begins.
//
// Input is read on the game's thread as before; only the copy and the swap move.
#pragma once

#include <SDL.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace hl::window {

class Presenter {
public:
    Presenter() = default;
    ~Presenter();
    Presenter(const Presenter&) = delete;
    Presenter& operator=(const Presenter&) = delete;

    // Starts showing frames in `window` with `shown`, a context current on no thread that shares its
    // objects with the one current on the calling (game) thread. `vsync`: each swap waits for the
    // display's refresh.
    void start(SDL_Window* window, SDL_GLContext shown, bool vsync);
    // Shows what was handed over, stops the thread and lets go of the framebuffers (game context
    // current).
    void stop();
    bool running() const { return thread_.joinable(); }

    // Binds the framebuffer the next frame draws into, `width` x `height` pixels (made anew at a new
    // size). Once a frame has begun, calling it again only follows a change of size.
    void begin_frame(int width, int height);
    // The framebuffer of the frame begun (0 before the first).
    unsigned framebuffer() const;
    // Hands the frame drawn since begin_frame to the presenting thread and begins the next one at the
    // same size.
    void end_frame();
    // Returns once every frame handed over is on screen.
    void wait_shown();

private:
    struct Target {
        unsigned texture = 0, framebuffer = 0;
        bool on_screen = false;  // handed over and not yet shown
    };
    struct Job {
        int target;
        void* fence;
        int width, height, generation;
    };
    void show_frames(SDL_Window* window, SDL_GLContext shown, bool vsync);
    void make_targets(int width, int height);
    void wait_until_shown(std::unique_lock<std::mutex>& lock, int target);

    Target targets_[2];
    unsigned depth_ = 0;  // one depth buffer serves both: the game's frames are drawn one after the other
    int width_ = 0, height_ = 0;
    int generation_ = 0;  // bumped whenever the targets are made anew
    int current_ = -1;    // the target being drawn into, -1 before the first frame
    bool stopping_ = false;
    std::deque<Job> jobs_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread thread_;
};

}  // namespace hl::window
