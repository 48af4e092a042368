// CanvasSystem: the canvases service. Each frame (in the advance phase) it lays out every canvas, tracks
// the pointer over the elements, sends the pointer and selection notices, feeds the on-screen controls
// and handles the arrow keys and Return. With a window it also paints the canvases and the immediate-mode
// pass (after on_gui) through a CanvasPainter; headless it runs the same logic and paints nothing.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/subsystem.h"
#include "engine/scenario/scenario_host.h"
#include "engine_api/handle.h"
#include "engine_api/math.h"
#include "engine_api/ui.h"

namespace hl {
class Core;
}

namespace hl::ui {

// One element as laid out this frame, in drawing order.
struct ElementBox {
    GameObject* object = nullptr;
    Rect rect;    // reference pixels of its canvas, top-left origin
    Rect screen;  // screen pixels, top-left origin
    bool takes_hits = false;
    int depth = 0;  // nesting depth below its canvas root
};

// One queued immediate-mode drawing.
struct GuiCommand {
    enum class Kind { Label, Texture, Fill } kind = Kind::Fill;
    Rect rect;         // screen pixels, top-left origin
    std::string text;  // label text or texture path
    float size = 24;   // label glyph height in pixels
    Color color = Color::white();
};

class CanvasPainter;

class CanvasSystem : public Subsystem, public Canvases, public ElementLocator {
public:
    CanvasSystem(Core& core, bool with_window);
    ~CanvasSystem() override;

    // ---- Canvases ----
    std::optional<Rect> element_rect(const GameObject& element) override;
    bool element_center(const GameObject& element, Vec2& pixel_bottom_left) override;
    GameObject* element_at(Vec2 pixel_bottom_left) override;
    float scale() const override { return scale_; }
    GameObject* selected() const override { return selected_.get(); }
    void set_selected(GameObject* element) override;
    void set_keyboard_navigation(bool on) override { keyboard_navigation_ = on; }
    bool keyboard_navigation() const override { return keyboard_navigation_; }

    // ---- ElementLocator (the scenario runner's `click`) ----
    std::optional<Vec2> element_centre(const GameObject& element) override;

    // ---- Subsystem ----
    void scene_ending(Scene&) override;
    void advance(float) override;
    void finish_drawing() override;

    // Lays out every canvas now, from the current screen size; returns the boxes in drawing order.
    const std::vector<ElementBox>& layout();
    void queue(GuiCommand command) { gui_.push_back(std::move(command)); }
    // Images, texts and gui textures name content-relative paths inside this directory.
    void set_content_dir(const std::string& dir);
    const std::string& content_dir() const { return content_dir_; }

    // The canvas system of the running engine, or null.
    static CanvasSystem* of_current();

private:
    const ElementBox* box_of(const GameObject& o) const;
    GameObject* hit(Vec2 top_left) const;
    void track_pointer();
    void handle_keys();
    void navigate(Vec2 direction);
    void refresh_looks();

    Core& core_;
    std::unique_ptr<CanvasPainter> painter_;  // null headless
    std::string content_dir_;
    std::vector<ElementBox> boxes_;
    float scale_ = 1;
    ObjectRef hovered_, pressed_, selected_;
    std::vector<GuiCommand> gui_;
    bool keyboard_navigation_ = true;  // arrow keys and Return drive the selection
};

}  // namespace hl::ui
