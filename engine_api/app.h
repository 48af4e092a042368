// Requests to the application: the front end carries them out (or records them, headless).
#pragma once

#include <string>

namespace hl {

class App {
public:
    void quit() { quit_requested_ = true; }
    bool quit_requested() const { return quit_requested_; }

    // Screen resolution; the window front end may keep a window when the command line asks for one.
    void set_resolution(int width, int height, bool full_screen) {
        width_ = width;
        height_ = height;
        full_screen_ = full_screen;
        ++resolution_requests_;
    }
    int requested_width() const { return width_; }
    int requested_height() const { return height_; }
    bool requested_full_screen() const { return full_screen_; }
    int resolution_requests() const { return resolution_requests_; }

    void set_cursor_visible(bool visible) { cursor_visible_ = visible; }
    bool cursor_visible() const { return cursor_visible_; }

    // Loads a scene by name (or path) once the current frame has ended.
    void load_scene(const std::string& name) { pending_scene_ = name; }
    const std::string& pending_scene() const { return pending_scene_; }
    void clear_pending_scene() { pending_scene_.clear(); }
    const std::string& active_scene_name() const { return active_scene_; }
    void set_active_scene_name(const std::string& name) { active_scene_ = name; }

private:
    bool quit_requested_ = false;
    int width_ = 0, height_ = 0;
    bool full_screen_ = false;
    int resolution_requests_ = 0;
    bool cursor_visible_ = true;
    std::string pending_scene_;
    std::string active_scene_;
};

}  // namespace hl
