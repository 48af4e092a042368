// CanvasPainter: paints the laid-out canvases and the immediate-mode pass with Dear ImGui draw lists
// and a FreeType glyph atlas of the CJK font, into the current OpenGL 3.3 framebuffer. The atlas holds the
// glyphs that the texts on screen use, each rasterised at the glyph height (of the GlyphPlan ladder) at
// or just above the height it is drawn at, so large titles stay sharp; it is rebuilt when a text brings
// a new glyph or height, and kept within kMaxAtlasPixels (and the driver's GL_MAX_TEXTURE_SIZE) a side by
// lowering the tallest height until it fits.
#pragma once

#include <memory>
#include <vector>

namespace hl::ui {

class CanvasSystem;
struct ElementBox;
struct GuiCommand;

// How the glyph atlas stands after the last build.
struct AtlasInfo {
    int width = 0, height = 0;  // texture pixels (one byte each)
    int limit = 0;              // the largest side allowed
    std::vector<int> heights;   // glyph heights rasterised, ascending
    int glyphs = 0;             // over every height
    int builds = 0;             // since the painter started
};

constexpr int kMaxAtlasPixels = 4096;

class CanvasPainter {
public:
    virtual ~CanvasPainter() = default;
    // Paints over what the frame holds; does nothing while no OpenGL context is current.
    virtual void paint(CanvasSystem& system, const std::vector<ElementBox>& boxes,
                       const std::vector<GuiCommand>& gui) = 0;
    virtual AtlasInfo atlas() const = 0;
};

std::unique_ptr<CanvasPainter> make_canvas_painter();

}  // namespace hl::ui
