// What the scenario runner drives: a Core, and the front end around it (headless or a window).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/core.h"
#include "engine_api/math.h"

namespace hl {

class HostEvents;

// Where canvas elements are on screen, for `click`. The canvas subsystem provides it on the core
// (core.provide<ElementLocator>(...)); without it `click` is not available.
class ElementLocator {
public:
    virtual ~ElementLocator() = default;
    // Centre of the canvas element on `element` in pixels, bottom-left origin; nullopt when the object is
    // not a canvas element shown on screen.
    virtual std::optional<Vec2> element_centre(const GameObject& element) = 0;
};

class ScenarioHost {
public:
    virtual ~ScenarioHost() = default;

    virtual Core& core() = 0;
    // Runs one frame that lasted `dt` seconds (the window front end also handles its events and draws).
    // Returns "" or what went wrong (a scene load the game asked for failed, the window was closed).
    virtual std::string frame(float dt) = 0;
    // Every event the game sent to the host so far, oldest first.
    virtual const std::vector<std::string>& host_events() const = 0;

    // `click`: whether canvas elements can be located, and where one is.
    virtual bool click_available() { return core().service<ElementLocator>() != nullptr; }
    virtual std::optional<Vec2> element_centre(const GameObject& element) {
        ElementLocator* locator = core().service<ElementLocator>();
        return locator ? locator->element_centre(element) : std::nullopt;
    }

    // `screenshot`: a window front end saves the frame last drawn as a PNG; headless there is none.
    virtual bool has_window() const { return false; }
    virtual bool screenshot(const std::string& png_path) {
        (void)png_path;
        return false;
    }
};

// A prefs file in a new temporary directory, removed with the directory when this is destroyed.
class TempPrefsFile {
public:
    TempPrefsFile();  // on failure path() is empty and error() says why
    ~TempPrefsFile();
    TempPrefsFile(const TempPrefsFile&) = delete;
    TempPrefsFile& operator=(const TempPrefsFile&) = delete;

    const std::string& path() const { return path_; }
    const std::string& error() const { return error_; }

private:
    std::string dir_;
    std::string path_;
    std::string error_;
};

// The engine a scenario drives: saved preferences in the named file (or a fresh temporary one), recorded
// host events stamped with the frame and game time, every registered subsystem, and scene files under the
// content directory unless a source is given. Both front ends build their core with it.
class ScenarioCore {
public:
    ScenarioCore(const std::string& content_dir, const std::string& prefs_file, SceneSource source,
                 bool headless);
    ~ScenarioCore();

    Core& core() { return *core_; }
    const std::vector<std::string>& host_events() const;
    const std::string& prefs_path() const { return prefs_path_; }
    // Destroys the core now (the window front end does so while its drawing context still exists).
    void release() { core_.reset(); }

private:
    std::unique_ptr<TempPrefsFile> temp_prefs_;  // when no prefs file was named
    std::string prefs_path_;
    HostEvents* events_ = nullptr;  // owned by the core
    std::unique_ptr<Core> core_;
};

// The headless front end: no window and no audio device.
class HeadlessScenarioHost : public ScenarioHost {
public:
    // `prefs_file` empty: a fresh temporary store. `source` empty: scene files under `content_dir`.
    HeadlessScenarioHost(const std::string& content_dir, const std::string& prefs_file,
                         SceneSource source = {})
        : engine_(content_dir, prefs_file, std::move(source), true) {}

    Core& core() override { return engine_.core(); }
    std::string frame(float dt) override { return engine_.core().run_frame(dt); }
    const std::vector<std::string>& host_events() const override { return engine_.host_events(); }

    const std::string& prefs_path() const { return engine_.prefs_path(); }

private:
    ScenarioCore engine_;
};

}  // namespace hl
