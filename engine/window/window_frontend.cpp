/*
 * Runs the game's window with two OpenGL contexts on two threads: the game draws into the
 * presenter's framebuffers with one, and the presenter shows finished frames on the visible window
 * with the other. A frame starts in pump_events, which feeds SDL events to the core, settles the
 * window's size and begins a presenter frame of that size; the core then draws, and present ends
 * the frame. All of it shares State, where a null window means closed. Screenshots must be read
 * between drawing and present, while the frame is still the game's.
 */
#include "engine/window/window_frontend.h"

// Must come before the GL header, which declares the functions that screenshot calls directly only
// when this is defined.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <SDL.h>

#include <iostream>
#include <vector>

#include "engine/core/core.h"
#include "engine/render/gl_renderer.h"
#include "engine/window/presenter.h"
#include "engine/window/screenshot.h"
#include "engine/window/sdl_input.h"
#include "engine/window/server_window.h"
#include "engine_api/log.h"

namespace hl {

namespace {

// Makes the window really take `place` when SDL's own request left it at another size.
void fit_window(SDL_Window* window, const SDL_Rect& place) {
    int w = 0, h = 0;
    if (window::server_window_size(window, w, h) && (w != place.w || h != place.h))
        window::server_place_window(window, place);
}

}  // namespace

struct WindowFrontend::State {
    WindowOptions options;
    SDL_Window* window = nullptr;
    SDL_GLContext shown = nullptr;  // the presenter's, current on its thread on `window`
    // The game's context, which draws every frame into the presenter's framebuffers; current on the
    // game's thread on a hidden window of its own, so that the two threads never share a drawable.
    SDL_GLContext context = nullptr;
    SDL_Window* hidden = nullptr;
    window::Presenter presenter;
    SDL_GameController* controller = nullptr;
    // Record which SDL subsystems open started, so that close quits just those.
    bool video_started = false, controllers_started = false;
    // The attached core is given this object's address, so it has to stay in place until detach.
    ScreenSize screen;
    window::PointerSpace space;
    Core* attached = nullptr;
    // The value of the app's request counter last acted on; a different value means a new request.
    int resolution_requests_seen = 0;
    int cursor_shown = -1;  // -1: not set yet
    bool screenshot_requested = false;
};

WindowFrontend::WindowFrontend() : state_(std::make_unique<State>()) {}
// Closing also detaches, which calls into the attached core, so that core must still exist here.
WindowFrontend::~WindowFrontend() {
    close();
}

bool WindowFrontend::is_open() const {
    return state_->window != nullptr;
}

// Starts by closing whatever was open, and each failure closes again, so an error leaves no
// half-built window behind.
std::string WindowFrontend::open(const WindowOptions& options) {
    close();
    State& s = *state_;
    s.options = options;
    // Touches arrive as finger events; SDL's made-up mouse events would count them twice.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return std::string("no display to open a window on (") + SDL_GetError() +
               "); run with --headless to play without a window, or --scenario FILE to run a scenario";
    s.video_started = true;
    // Without a display SDL falls back to drivers that draw nowhere; those count only when asked for.
    std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if ((driver == "offscreen" || driver == "dummy" || driver == "evdev") && !(asked && *asked)) {
        close();
        return "no display to open a window on (DISPLAY is not set, or names no X server); run with "
               "--headless to play without a window, or --scenario FILE to run a scenario";
    }
    // A failure here is only remembered: the game still runs with keyboard, mouse and touch.
    s.controllers_started = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;

    // SDL applies these attributes to windows and contexts created later, so they are set before
    // the first window.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);  // the frames' depth is the presenter's framebuffers'
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    int w = std::max(options.width, 64), h = std::max(options.height, 64);
    s.window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!s.window) {
        // The message is built before close, whose own SDL calls could replace the error text.
        std::string e =
            std::string("cannot open a window (") + SDL_GetError() +
            "); run with --headless to play without a window, or --scenario FILE to run a scenario";
        close();
        return e;
    }
    s.shown = SDL_GL_CreateContext(s.window);
    s.hidden = s.shown ? SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN) : nullptr;
    if (s.hidden) {
        // Sharing is with whichever context is current, which is `shown`, just created above. It
        // lets both contexts use the same textures and buffers, so what the game draws can be
        // shown by the presenter.
        SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
        s.context = SDL_GL_CreateContext(s.hidden);  // made current here; `shown` is let go
        SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    }
    // One test covers all three steps: without `shown` there is no hidden window, and without a
    // hidden window no context.
    if (!s.context) {
        std::string e =
            std::string("cannot create an OpenGL 3.3 core context (") + SDL_GetError() +
            "); run with --headless to play without a window, or --scenario FILE to run a scenario";
        close();
        return e;
    }
    // The game's context is current on this thread before the presenter starts, which leaves
    // `shown` free to become current on the presenter's thread.
    SDL_GL_MakeCurrent(s.hidden, s.context);
    s.presenter.start(s.window, s.shown, options.vsync);
    update_size();
    s.presenter.begin_frame(s.screen.width, s.screen.height);
    return "";
}

// Works from any stage of opening and can be repeated, because each handle is tested and then
// cleared. The order matters: the presenter stops before its context goes, contexts go before
// their windows, and SDL's subsystems quit last.
void WindowFrontend::close() {
    State& s = *state_;
    detach();
    if (s.controller) SDL_GameControllerClose(s.controller);
    s.controller = nullptr;
    if (s.context) {
        SDL_GL_MakeCurrent(s.hidden, s.context);
        s.presenter.stop();  // shows what was handed over, then lets go of `shown`
        SDL_GL_MakeCurrent(s.hidden, nullptr);
        SDL_GL_DeleteContext(s.context);
    }
    s.context = nullptr;
    if (s.shown) SDL_GL_DeleteContext(s.shown);
    s.shown = nullptr;
    if (s.hidden) SDL_DestroyWindow(s.hidden);
    s.hidden = nullptr;
    if (s.window) SDL_DestroyWindow(s.window);
    s.window = nullptr;
    if (s.controllers_started) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    if (s.video_started) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    s.controllers_started = s.video_started = false;
    // Makes the next open set the cursor again, whatever this window last did with it.
    s.cursor_shown = -1;
}

void WindowFrontend::attach(Core& core) {
    State& s = *state_;
    if (s.attached && s.attached != &core) detach();
    s.attached = &core;
    core.provide<ScreenSize>(&s.screen);
    // Counting from 0 means that a request the core made before it was attached is still applied
    // at the next pump_events.
    s.resolution_requests_seen = 0;
    if (auto* r = core.service<render::GlRenderer>(); r && !s.options.content_dir.empty())
        r->set_content_dir(s.options.content_dir);
    // Start the pointer where the mouse is, so that its first move is not a jump from the corner.
    if (s.window) {
        int x = 0, y = 0;
        SDL_GetMouseState(&x, &y);
        core.input_feed().move_pointer(s.space.to_pixels(static_cast<float>(x), static_cast<float>(y)));
    }
}

// Withdraws the screen size from the core; does nothing when no core is attached.
void WindowFrontend::detach() {
    State& s = *state_;
    if (s.attached) s.attached->provide<ScreenSize>(nullptr);
    s.attached = nullptr;
}

void WindowFrontend::update_size() {
    State& s = *state_;
    if (!s.window) return;
    int w = 0, h = 0, dw = 0, dh = 0;
    SDL_GetWindowSize(s.window, &w, &h);
    SDL_GL_GetDrawableSize(s.window, &dw, &dh);
    // What the server says wins over what SDL believes; the drawable keeps SDL's pixels per point.
    int real_w = 0, real_h = 0;
    if (window::server_window_size(s.window, real_w, real_h) && real_w > 0 && real_h > 0 &&
        (real_w != w || real_h != h)) {
        // Scales the drawable by the same ratio as the window: with 1000 points, 2000 pixels and a
        // real width of 500, it becomes 2000 * 500 / 1000 = 1000, still two pixels per point. The
        // product is taken in long long so that it cannot overflow an int, and max keeps the
        // divisor above 0.
        dw = static_cast<int>(static_cast<long long>(dw) * real_w / std::max(w, 1));
        dh = static_cast<int>(static_cast<long long>(dh) * real_h / std::max(h, 1));
        w = real_w;
        h = real_h;
    }
    // No size falls below 1, even when SDL reports 0.
    s.space.window_width = std::max(w, 1);
    s.space.window_height = std::max(h, 1);
    s.space.drawable_width = std::max(dw, 1);
    s.space.drawable_height = std::max(dh, 1);
    s.screen.width = std::max(s.space.drawable_width, 1);
    s.screen.height = std::max(s.space.drawable_height, 1);
}

int WindowFrontend::drawable_width() const {
    return state_->screen.width;
}
int WindowFrontend::drawable_height() const {
    return state_->screen.height;
}

bool WindowFrontend::full_screen() const {
    // SDL's desktop full screen flag contains this bit too, so both kinds of full screen count.
    return state_->window && (SDL_GetWindowFlags(state_->window) & SDL_WINDOW_FULLSCREEN) != 0;
}

void WindowFrontend::set_full_screen(bool on) {
    State& s = *state_;
    if (!s.window) return;
    const int display = std::max(SDL_GetWindowDisplayIndex(s.window), 0);
    // Stays all zero if the bounds cannot be read; the window then goes to 0,0 on the way back,
    // and the full screen branch skips fit_window.
    SDL_Rect bounds{0, 0, 0, 0};
    SDL_GetDisplayBounds(display, &bounds);
    if (!on) {
        SDL_SetWindowFullscreen(s.window, 0);
        int w = std::max(s.options.width, 64), h = std::max(s.options.height, 64);
        SDL_SetWindowSize(s.window, w, h);
        // Centres the window: 1280x720 on a 1920x1080 display at 0,0 lands at 320,180. One larger
        // than the display starts at the display's corner instead of a negative offset.
        fit_window(s.window, {bounds.x + std::max(bounds.w - w, 0) / 2,
                              bounds.y + std::max(bounds.h - h, 0) / 2, w, h});
    } else {
        // Tries a real display mode first, then falls back to covering the desktop at its present
        // mode.
        if (SDL_SetWindowFullscreen(s.window, SDL_WINDOW_FULLSCREEN) != 0)
            SDL_SetWindowFullscreen(s.window, SDL_WINDOW_FULLSCREEN_DESKTOP);
        SDL_GetDisplayBounds(display, &bounds);  // a changed display mode changes the bounds
        if (bounds.w > 0 && bounds.h > 0) fit_window(s.window, bounds);
    }
    update_size();
}

void WindowFrontend::apply_resolution_request(Core& core) {
    State& s = *state_;
    App& app = core.app();
    if (app.resolution_requests() == s.resolution_requests_seen) return;
    // Recorded before the windowed check, so a refused request is logged once and not every frame.
    // Several requests between two calls lead to one change.
    s.resolution_requests_seen = app.resolution_requests();
    int w = app.requested_width(), h = app.requested_height();
    if (s.options.windowed) {
        log_line("window: keeping the window (asked for " + std::to_string(w) + "x" + std::to_string(h) +
                 (app.requested_full_screen() ? " full screen)" : ")"));
        return;
    }
    if (app.requested_full_screen()) {
        SDL_DisplayMode mode;
        // The mode has to be set before going full screen, which uses it. Without a positive width
        // and height the window's mode stays as it is.
        if (w > 0 && h > 0 && SDL_GetWindowDisplayMode(s.window, &mode) == 0) {
            mode.w = w;
            mode.h = h;
            SDL_SetWindowDisplayMode(s.window, &mode);
        }
        set_full_screen(true);
    } else {
        // Leaving full screen first restores the size from the options; the requested size
        // replaces it afterwards, hence the second update_size.
        set_full_screen(false);
        if (w > 0 && h > 0) SDL_SetWindowSize(s.window, w, h);
        update_size();
    }
}

bool WindowFrontend::pump_events(Core& core) {
    State& s = *state_;
    if (!s.window) return false;
    if (s.attached != &core) attach(core);
    // Closing only clears this flag: the remaining events are still handled and the frame is still
    // begun.
    bool open = true;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT:
                open = false;
                break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_CLOSE) open = false;
                if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                    e.window.event == SDL_WINDOWEVENT_RESIZED ||
                    e.window.event == SDL_WINDOWEVENT_MAXIMIZED ||
                    e.window.event == SDL_WINDOWEVENT_RESTORED ||
                    e.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED)
                    update_size();
                // Keys let go while another window has the focus send no release here, so they
                // would stay held.
                if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) core.input_feed().release_all();
                break;
            case SDL_KEYDOWN:
                // Holding the key toggles once, because repeats are skipped.
                if (!e.key.repeat && e.key.keysym.sym == SDLK_F11) set_full_screen(!full_screen());
                // Only a note: the frame to save is not drawn yet, so present takes the picture.
                if (!e.key.repeat && e.key.keysym.sym == SDLK_F12) s.screenshot_requested = true;
                break;
            case SDL_DISPLAYEVENT:
                update_size();
                break;
            case SDL_CONTROLLERDEVICEADDED:
                // One controller is used at a time; others are ignored while it is open.
                if (!s.controller) s.controller = SDL_GameControllerOpen(e.cdevice.which);
                break;
            case SDL_CONTROLLERDEVICEREMOVED:
                // `which` is a device index when a controller is added but an instance id when one
                // is removed, so the open controller's instance id is compared.
                if (s.controller &&
                    SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(s.controller)) == e.cdevice.which) {
                    SDL_GameControllerClose(s.controller);
                    s.controller = nullptr;
                    // A stick or button held while unplugging would otherwise stay held.
                    core.input_feed().set_virtual_axis("Horizontal", 0);
                    core.input_feed().set_virtual_axis("Vertical", 0);
                    core.input_feed().set_virtual_button("Fire1", false);
                }
                break;
            default:
                break;
        }
        // Runs after the switch for every event, so F11 and F12 reach the game too, and a pointer
        // event is mapped with sizes that earlier resize events have already updated.
        window::feed_event(e, core.input_feed(), s.space);
    }
    apply_resolution_request(core);
    // Every frame, whether or not an event said so: a window resized or moved to another display
    // behind the game's back draws and takes clicks at its real size from this frame on.
    update_size();
    // Comes after the last size change, so the frame is drawn at the size the core sees.
    s.presenter.begin_frame(s.screen.width, s.screen.height);
    int want_cursor = core.app().cursor_visible() ? 1 : 0;
    // SDL is called only on a change; the starting -1 equals neither 0 nor 1, so the first frame
    // always sets the cursor.
    if (want_cursor != s.cursor_shown) {
        SDL_ShowCursor(want_cursor ? SDL_ENABLE : SDL_DISABLE);
        s.cursor_shown = want_cursor;
    }
    return open;
}

bool WindowFrontend::screenshot(const std::string& png_path) {
    State& s = *state_;
    if (!s.window || !s.context) {
        log_line("screenshot: no window to take it from");
        return false;
    }
    int w = s.screen.width, h = s.screen.height;
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
    // Reads the framebuffer the game draws into, since the game's context never draws on the
    // visible window.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, s.presenter.framebuffer());
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    // Leaves no padding between rows, whatever the width, to match the buffer's w * h * 4 bytes.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // Makes each pixel opaque, since alpha left by drawing would show as transparency in the PNG.
    // Alpha is every fourth byte: 3, 7, 11 and so on.
    for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
    std::string error = window::write_png(png_path, w, h, pixels);
    if (!error.empty()) {
        log_line("screenshot: " + error);
        return false;
    }
    return true;
}

void WindowFrontend::present() {
    State& s = *state_;
    if (!s.window) return;
    if (s.screenshot_requested) {
        // Cleared before trying, so a failed save is not repeated every frame.
        s.screenshot_requested = false;
        std::string path = window::new_screenshot_path(window::screenshot_directory());
        if (screenshot(path)) log_line("screenshot saved: " + path);
    }
    // Follows the screenshot because it hands the frame over to the presenter.
    s.presenter.end_frame();
}

void WindowFrontend::wait_shown() {
    state_->presenter.wait_shown();
}

SDL_Window* WindowFrontend::sdl_window() const {
    return state_->window;
}

double WindowFrontend::now() const {
    // Only differences between two calls mean anything, as the counter's zero point is arbitrary.
    return static_cast<double>(SDL_GetPerformanceCounter()) /
           static_cast<double>(SDL_GetPerformanceFrequency());
}

int run_windowed(Core& core, WindowFrontend& window) {
    window.attach(core);
    double last = window.now();
    int status = 0;
    while (window.pump_events(core)) {
        double t = window.now();
        // Subtracted as doubles and narrowed afterwards, so the small step keeps its precision
        // however large the clock has grown.
        float dt = static_cast<float>(t - last);
        last = t;
        std::string error = core.run_frame(dt);
        if (!error.empty()) {
            std::cerr << "holdline: " << error << "\n";
            log_line("scene load failed: " + error);
            // Leaves the loop without presenting, so the failed frame is not shown.
            status = 2;
            break;
        }
        window.present();
        // Tested after present, so the frame in which the game quits is still handed over.
        if (core.app().quit_requested()) break;
    }
    window.detach();
    return status;
}

int run_windowed(Core& core, const WindowOptions& options) {
    WindowFrontend window;
    std::string error = window.open(options);
    if (!error.empty()) {
        std::cerr << "holdline: " << error << "\n";
        return 2;
    }
    // The local window closes after the loop has returned its status, by which time the core is
    // detached.
    return run_windowed(core, window);
}

}  // namespace hl
