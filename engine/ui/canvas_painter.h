// CanvasPainter: paints the laid-out canvases and the immediate-mode pass with Dear ImGui draw lists
// and a FreeType glyph atlas of the CJK font, into the current OpenGL 3.3 framebuffer. The atlas holds the
// glyphs that the texts on screen use and grows when a text brings new ones.
#pragma once

#include <memory>
#include <vector>

namespace hl::ui {

class CanvasSystem;
struct ElementBox;
struct GuiCommand;

class CanvasPainter {
public:
    virtual ~CanvasPainter() = default;
    // Paints over what the frame holds; does nothing while no OpenGL context is current.
    virtual void paint(CanvasSystem& system, const std::vector<ElementBox>& boxes,
                       const std::vector<GuiCommand>& gui) = 0;
};

std::unique_ptr<CanvasPainter> make_canvas_painter();

}  // namespace hl::ui
