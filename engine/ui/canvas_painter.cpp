/*
 * Draws the UI's element boxes and immediate GUI commands through a private Dear ImGui context and
 * its OpenGL 3 back end. The first paint() with a GL context current sets everything up. Each
 * later one notes the text heights and characters it needs, rebuilds the glyph atlas if that plan
 * grew, records shapes, images and text into the background draw list, and renders it. Planning
 * has to come before the ImGui frame begins, because the atlas is locked during a frame. Textures
 * load on first use and are kept, like the atlas, between frames.
 */
#include "engine/ui/canvas_painter.h"

// Has to precede the GL header, which declares the gl functions called directly below only when
// this is defined.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <SDL.h>
#include <imgui.h>
#include <imgui_freetype.h>
#include <imgui_internal.h>
#include <stb/stb_image.h>

#include <algorithm>
#include <cfloat>
#include <fstream>
#include <map>

#include "engine/scene/scene_loader.h"
#include "engine/ui/canvas_system.h"
#include "engine/ui/cjk_font.h"
#include "engine_api/camera.h"
#include "engine_api/log.h"
#include "engine_api/object.h"

// The OpenGL 3 renderer of Dear ImGui's backends, compiled into Debian's libimgui.
bool ImGui_ImplOpenGL3_Init(const char* glsl_version);
void ImGui_ImplOpenGL3_Shutdown();
void ImGui_ImplOpenGL3_NewFrame();
void ImGui_ImplOpenGL3_RenderDrawData(ImDrawData* draw_data);
bool ImGui_ImplOpenGL3_CreateDeviceObjects();
void ImGui_ImplOpenGL3_DestroyFontsTexture();

// Where the build writes the content it draws (the crosshair); "" for none.
#ifndef HOLDLINE_GENERATED_DIR
#define HOLDLINE_GENERATED_DIR ""
#endif

namespace hl::ui {

namespace {

// A frame here is one plan_glyphs() call, so frames in which nothing is painted do not count.
constexpr long kForgetFrames = 600;  // glyph heights unused this long leave the atlas at its next build

// Adding 0.5 rounds to the nearest step instead of cutting off: 0.5 gives 127.5 + 0.5 = 128.
ImU32 to_im(Color c) {
    auto ch = [](float v) { return static_cast<int>(clamp01(v) * 255 + 0.5f); };
    return IM_COL32(ch(c.r), ch(c.g), ch(c.b), ch(c.a));
}
// Multiplies channel by channel, alpha included, so white leaves the other colour as it is.
Color tint(Color a, Color b) {
    return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}
ImVec2 tl(const Rect& r) {
    return {r.x, r.y};
}
ImVec2 br(const Rect& r) {
    return {r.x + r.width, r.y + r.height};
}

// One line of a laid-out text: bytes [begin, end) and its width in pixels.
struct Line {
    // Both pointers lead into the string that was wrapped, so a Line must not outlive that string
    // or a change to it.
    const char* begin;
    const char* end;
    float width;
};

// Owns its ImGui context, GL textures and font bytes. context_ stays null until start() runs, and
// ok_ then remembers whether drawing is possible.
class ImGuiCanvasPainter : public CanvasPainter {
public:
    // GL objects can only be deleted while a GL context is current; without one, just the ImGui
    // side is released. The back end shuts down before DestroyContext because its state hangs on
    // that ImGui context.
    ~ImGuiCanvasPainter() override {
        if (!context_) return;
        ImGui::SetCurrentContext(context_);
        if (SDL_GL_GetCurrentContext()) {
            for (auto& [path, tex] : textures_)
                if (tex) glDeleteTextures(1, &tex);
            if (font_texture_) glDeleteTextures(1, &font_texture_);
            ImGui_ImplOpenGL3_Shutdown();
        }
        ImGui::DestroyContext(context_);
    }

    void paint(CanvasSystem& system, const std::vector<ElementBox>& boxes,
               const std::vector<GuiCommand>& gui) override {
        if (!SDL_GL_GetCurrentContext()) return;
        if (!start()) return;
        // start() hands the current slot back to whichever ImGui context held it before, so ours
        // has to be selected again here.
        ImGui::SetCurrentContext(context_);
        content_dir_ = system.content_dir();
        // Set before plan_glyphs(), which turns font sizes into pixels with it.
        scale_ = system.scale();
        // Must stay ahead of ImGui::NewFrame(): a rebuild clears the atlas, and ImGui forbids
        // changing it between NewFrame() and Render().
        plan_glyphs(boxes, gui);

        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize =
            ImVec2(static_cast<float>(Camera::screen_width()), static_cast<float>(Camera::screen_height()));
        // ImGui requires a positive time step; nothing drawn here depends on its value.
        io.DeltaTime = 1.0f / 60;
        ImGui_ImplOpenGL3_NewFrame();
        ImGui::NewFrame();
        // The background list needs no ImGui window. Later entries cover earlier ones, so boxes
        // stack in the order given and GUI commands lie above them all.
        ImDrawList* list = ImGui::GetBackgroundDrawList();
        for (const ElementBox& b : boxes) paint_element(*list, b);
        for (const GuiCommand& g : gui) paint_gui(*list, g);
        ImGui::Render();
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    }

    AtlasInfo atlas() const override { return info_; }

private:
    // Does its work once and returns the remembered result afterwards, so a failed start is not
    // retried. A missing font does not count as failure: shapes and images are still drawn. Needs
    // a current GL context.
    bool start() {
        if (context_) return ok_;
        ImGuiContext* previous = ImGui::GetCurrentContext();
        context_ = ImGui::CreateContext();
        ImGui::SetCurrentContext(context_);
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.LogFilename = nullptr;
        font_file_ = find_cjk_font();
        if (font_file_.error.empty()) {
            // Opened at the end, so that tellg() gives the size of the buffer; seekg() then goes
            // back for the read.
            std::ifstream in(font_file_.path, std::ios::binary | std::ios::ate);
            font_bytes_.resize(in ? static_cast<size_t>(in.tellg()) : 0);
            in.seekg(0);
            if (!in.read(font_bytes_.data(), static_cast<std::streamsize>(font_bytes_.size())))
                font_bytes_.clear();
            // Covers both a failed read and an empty file. From here on, an empty font_file_.error
            // means that font_bytes_ holds data.
            if (font_bytes_.empty()) font_file_.error = "could not read the font " + font_file_.path;
        }
        if (!font_file_.error.empty()) log_line("canvases: " + font_file_.error + "; texts are not drawn");
        // Stays 0 if the query yields nothing, and 2048 then stands in as the largest side.
        GLint max_side = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_side);
        info_.limit = std::min(kMaxAtlasPixels, max_side > 0 ? max_side : 2048);
        // The back end makes its shader now, and an RGBA font texture that is dropped at once: the
        // atlas goes up as a one-byte texture of our own (build_atlas).
        ok_ = ImGui_ImplOpenGL3_Init("#version 330 core") && ImGui_ImplOpenGL3_CreateDeviceObjects();
        // Dropping the back end's texture also resets the atlas's texture id, so it has to happen
        // before build_atlas() sets ours.
        if (ok_)
            ImGui_ImplOpenGL3_DestroyFontsTexture();
        else
            log_line("canvases: the OpenGL 3 drawing back end could not start");
        // Runs before any text has been planned, and also without a usable font, because ImGui
        // needs a built atlas to begin a frame.
        build_atlas();
        if (previous) ImGui::SetCurrentContext(previous);
        return ok_;
    }

    // Adds one font per planned height and builds; while the texture would be too large, lowers the
    // tallest height and builds again. Then replaces the texture.
    void build_atlas() {
        ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
        for (;;) {
            // Clearing destroys the ImFont objects, so the pointers in fonts_ are dropped with
            // them. The ranges go only after the atlas that refers to them has let go.
            atlas.Clear();
            atlas.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
            fonts_.clear();
            ranges_.clear();
            info_.glyphs = 0;
            if (font_file_.error.empty()) {
                for (const auto& [pixels, size] : plan_.sizes()) {
                    ImFontGlyphRangesBuilder builder;
                    for (char32_t c : size.glyphs) builder.AddChar(static_cast<ImWchar>(c));
                    // The atlas keeps a pointer to these ranges and reads it in Build(). Map
                    // entries stay where they are as further heights are added, so the pointer
                    // holds.
                    builder.BuildRanges(&ranges_[pixels]);
                    // Counted per height: one character used at two heights adds two.
                    info_.glyphs += static_cast<int>(size.glyphs.size());
                    ImFontConfig config;
                    config.FontNo = font_file_.index;
                    // If the atlas owned the data, Clear() would free memory that belongs to
                    // font_bytes_.
                    config.FontDataOwnedByAtlas = false;  // one copy of the file serves every height
                    config.OversampleH = config.OversampleV = 1;
                    if (ImFont* f = atlas.AddFontFromMemoryTTF(
                            font_bytes_.data(), static_cast<int>(font_bytes_.size()),
                            static_cast<float>(pixels), &config, ranges_[pixels].Data))
                        fonts_[pixels] = f;
                }
            }
            // ImGui cannot run a frame without a font. This one is not entered in fonts_, so
            // font_for() still returns null and texts are skipped.
            if (fonts_.empty()) atlas.AddFontDefault();
            atlas.TexDesiredWidth = atlas_width_guess();
            bool built = atlas.Build();
            if (built && atlas.TexWidth <= info_.limit && atlas.TexHeight <= info_.limit) break;
            // A build that failed outright gives up at once; one that merely came out too large,
            // say 2048 by 4096 with a limit of 2048, goes round again as long as the plan can
            // lower its cap. Giving up leaves just the default font, and the code after the loop
            // still uploads that atlas and marks the plan built.
            if (!built || !plan_.lower_cap()) {
                log_line("canvases: the glyph atlas could not be built within " +
                         std::to_string(info_.limit) + " pixels a side; texts are not drawn");
                atlas.Clear();
                fonts_.clear();
                atlas.AddFontDefault();
                atlas.Build();
                break;
            }
            log_line("canvases: the glyph atlas is too large; glyphs taller than " +
                     std::to_string(plan_.cap()) + " pixels are enlarged from that height");
        }
        plan_.mark_built();
        upload_atlas(atlas);
        info_.width = atlas.TexWidth;
        info_.height = atlas.TexHeight;
        info_.heights.clear();
        for (const auto& [pixels, font] : fonts_) info_.heights.push_back(pixels);
        ++info_.builds;
    }

    // A power-of-two width near the square root of the glyphs' area (the builder picks the height).
    int atlas_width_guess() const {
        // Each glyph counts as a square two pixels larger than its height. 1000 glyphs of 30
        // pixels give 1000 * 32 * 32 = 1,024,000, so the width goes from 512 to 1024, whose square
        // of 1,048,576 is enough.
        double area = 0;
        for (const auto& [pixels, size] : plan_.sizes())
            area += static_cast<double>(size.glyphs.size()) * (pixels + 2) * (pixels + 2);
        int width = 512;
        while (width < info_.limit && static_cast<double>(width) * width < area) width *= 2;
        return width;
    }

    // The atlas as a one-byte texture whose red channel reads as alpha over white, which is what the
    // back end's shader expects of its RGBA font texture at a quarter of the memory.
    void upload_atlas(ImFontAtlas& atlas) {
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        atlas.GetTexDataAsAlpha8(&pixels, &w, &h);
        // The texture binding and unpack alignment are saved here and put back after the upload,
        // so GL code outside finds them unchanged.
        GLint bound = 0, alignment = 4;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        // Later builds reuse the same texture name and replace its contents.
        if (!font_texture_) glGenTextures(1, &font_texture_);
        glBindTexture(GL_TEXTURE_2D, font_texture_);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        const GLint swizzle[4] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
        glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
        // Rows are packed at one byte per pixel. With an alignment of 4, a width of 510 would be
        // read as 512 bytes a row and the picture would shear.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, w, h, 0, GL_RED, GL_UNSIGNED_BYTE, pixels);
        glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
        // Draw commands carry this id, those of plain filled shapes too, since they sample a white
        // spot in the atlas.
        atlas.SetTexID(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(font_texture_)));
        atlas.ClearTexData();  // the texture holds it now
    }

    // Planning and painting both use this, so a text looks up the height it was planned at. The
    // floor of 1 keeps tiny or zero sizes drawable; size 20 at scale 1.5 gives 30.
    float text_pixels(const Text& t) const { return std::max(1.0f, t.fontSize * scale_); }

    // Notes every text drawn this frame in the plan and rebuilds the atlas when the plan grew.
    void plan_glyphs(const std::vector<ElementBox>& boxes, const std::vector<GuiCommand>& gui) {
        plan_.next_frame();
        for (const ElementBox& b : boxes)
            for (Text* t : b.object->get_components<Text>())
                if (t->enabled() && !t->text.empty()) plan_.use(t->text, text_pixels(*t));
        // Label sizes are taken as pixels already and are not scaled.
        for (const GuiCommand& g : gui)
            if (g.kind == GuiCommand::Kind::Label && !g.text.empty()) plan_.use(g.text, g.size);
        // Without a font there is nothing to build, however much the plan grew.
        if (!plan_.changed() || !font_file_.error.empty()) return;
        // Old heights are dropped only when a rebuild is due anyway; ageing alone does not cause
        // one.
        plan_.forget_unused(kForgetFrames);
        build_atlas();
    }

    // The font that draws text `pixels` high: its planned height, else the nearest held.
    ImFont* font_for(float pixels) const {
        if (fonts_.empty()) return nullptr;
        // Takes the first held height at or above the wanted one, so glyphs are shrunk rather than
        // enlarged where possible. With 16, 24 and 48 held, 20 finds 24, while 60 runs past the
        // end and steps back to 48.
        auto it = fonts_.lower_bound(glyph_pixels_for(pixels, plan_.cap()));
        if (it == fonts_.end()) --it;
        return it->second;
    }

    // Keyed by path alone. The file is read during the first frame that draws it and the result is
    // kept for the painter's lifetime, so a later change to the file does not show.
    GLuint texture(const std::string& path) {
        auto it = textures_.find(path);
        if (it != textures_.end()) return it->second;
        GLuint tex = 0;
        std::string error;
        std::string file = resolve_content_path(content_dir_, path, error);
        // A texture that the content directory lacks may be one that the build drew.
        if (file.empty() && *HOLDLINE_GENERATED_DIR) {
            // The second reason is discarded; the log keeps the first one with the generated
            // directory added.
            std::string unused;
            file = resolve_content_path(HOLDLINE_GENERATED_DIR, path, unused);
            if (file.empty()) error += " (nor in the generated content directory " HOLDLINE_GENERATED_DIR ")";
        }
        int w = 0, h = 0, n = 0;
        // The 4 asks for RGBA whatever the file holds, to match the upload below; n receives the
        // file's own channel count and is not used.
        unsigned char* pixels = file.empty() ? nullptr : stbi_load(file.c_str(), &w, &h, &n, 4);
        if (!pixels) {
            log_line("canvases: cannot load the texture \"" + path +
                     "\": " + (file.empty() ? error : std::string(stbi_failure_reason())));
        } else {
            glGenTextures(1, &tex);
            glBindTexture(GL_TEXTURE_2D, tex);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
            stbi_image_free(pixels);
        }
        // Failures are stored too, as 0, which keeps a bad path from being read and logged again
        // every frame.
        textures_[path] = tex;
        return tex;
    }

    // Stretches the whole texture over the rectangle, multiplied by the colour. If the texture
    // cannot be loaded, the plain colour is drawn instead. An empty rectangle returns before any
    // loading.
    void fill(ImDrawList& list, const Rect& r, Color c, const std::string& texture_path = "") {
        if (r.width <= 0 || r.height <= 0) return;
        if (!texture_path.empty())
            if (GLuint tex = texture(texture_path)) {
                list.AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(tex)), tl(r), br(r),
                              ImVec2(0, 0), ImVec2(1, 1), to_im(c));
                return;
            }
        list.AddRectFilled(tl(r), br(r), to_im(c));
    }

    // Paints back to front: images, the selectable's own shapes, joysticks, virtual buttons, then
    // text on top. Disabled components are skipped.
    void paint_element(ImDrawList& list, const ElementBox& b) {
        const GameObject& o = *b.object;
        const Rect& r = b.screen;
        // With several enabled selectables on one object, the last one counts.
        Selectable* selectable = nullptr;
        for (Selectable* s : o.get_components<Selectable>())
            if (s->enabled()) selectable = s;
        bool drew_image = false;
        for (Image* image : o.get_components<Image>()) {
            if (!image->enabled()) continue;
            // Sliders and toggles show their state on their own track or box, so their images keep
            // their plain colour.
            bool tinted =
                selectable && !dynamic_cast<Slider*>(selectable) && !dynamic_cast<Toggle*>(selectable);
            fill(list, r, tinted ? tint(image->color, selectable->look_color()) : image->color,
                 image->texture);
            drew_image = true;
        }
        if (selectable) paint_selectable(list, *selectable, r, drew_image);
        for (Joystick* j : o.get_components<Joystick>()) {
            if (!j->enabled()) continue;
            ImVec2 c(r.x + r.width / 2, r.y + r.height / 2);
            float radius = std::min(r.width, r.height) / 2;
            list.AddCircleFilled(c, radius, to_im(j->color), 48);
            Vec2 shown = j->shown_offset();
            // The offset's y points up while screen y points down, hence the minus. With a radius
            // of 100 and an offset of (0, 1), the handle's centre lies 60 pixels above the middle
            // and its own radius of 40 just reaches the rim.
            ImVec2 h(c.x + shown.x * radius * 0.6f, c.y - shown.y * radius * 0.6f);
            list.AddCircleFilled(h, radius * 0.4f, to_im(j->handleColor), 32);
        }
        for (VirtualButton* v : o.get_components<VirtualButton>()) {
            if (!v->enabled()) continue;
            list.AddCircleFilled(ImVec2(r.x + r.width / 2, r.y + r.height / 2),
                                 std::min(r.width, r.height) / 2,
                                 to_im(v->held() ? v->pressedColor : v->color), 48);
        }
        for (Text* t : o.get_components<Text>())
            if (t->enabled()) paint_text(list, *t, r);
    }

    // Sliders and toggles draw themselves completely here. Other selectables get a rounded
    // rectangle only if no image was drawn, since paint_element() has already tinted the image
    // with the look colour.
    void paint_selectable(ImDrawList& list, const Selectable& s, const Rect& r, bool drew_image) {
        const Color look = s.look_color();
        if (auto* slider = dynamic_cast<const Slider*>(&s)) {
            // The track is centred vertically: a height of 40 gives 14 pixels, starting 13 below
            // the top. Below about 11 pixels of height, the minimum of 4 takes over.
            float track_h = std::max(4.0f, r.height * 0.35f);
            Rect track{r.x, r.y + (r.height - track_h) / 2, r.width, track_h};
            list.AddRectFilled(tl(track), br(track), to_im(look), track_h / 2);
            // The knob is centred on the value, so at either end half of it sticks out beyond the
            // rectangle.
            float x = r.x + r.width * slider->normalized_value();
            list.AddRectFilled(tl(track), ImVec2(x, track.y + track.height), to_im(slider->fillColor),
                               track_h / 2);
            list.AddCircleFilled(ImVec2(x, r.y + r.height / 2), r.height * 0.45f, to_im(slider->handleColor),
                                 32);
            if (s.look() == Selectable::Look::Selected || s.look() == Selectable::Look::Highlighted)
                list.AddCircle(ImVec2(x, r.y + r.height / 2), r.height * 0.5f, to_im(look), 32, 3);
            return;
        }
        if (auto* toggle = dynamic_cast<const Toggle*>(&s)) {
            float side = std::min(r.width, r.height);
            // A square at the left edge, centred vertically. The check mark is inset by 22 percent
            // a side: a side of 50 leaves 11 pixels around a mark of 28.
            Rect box{r.x, r.y + (r.height - side) / 2, side, side};
            list.AddRectFilled(tl(box), br(box), to_im(look), side * 0.15f);
            if (toggle->isOn) {
                float m = side * 0.22f;
                list.AddRectFilled(ImVec2(box.x + m, box.y + m), ImVec2(box.x + side - m, box.y + side - m),
                                   to_im(toggle->checkColor), side * 0.1f);
            }
            return;
        }
        if (!drew_image) list.AddRectFilled(tl(r), br(r), to_im(look), std::min(r.height * 0.18f, 12.0f));
    }

    // Breaks greedily, at newlines and wherever the next character would pass wrap_width. The
    // result holds at least one line, even for empty text, which draw_lines() relies on.
    static std::vector<Line> wrap_lines(const ImFont& font, const std::string& text, float size,
                                        float wrap_width) {
        std::vector<Line> lines;
        // Advances are stored at the font's own height, which may differ from the size drawn.
        const float k = size / font.FontSize;
        const char* s = text.data();
        const char* end = s + text.size();
        const char* line_begin = s;
        const char* last_space = nullptr;  // where the current line may break between words
        float width = 0, width_at_space = 0;
        while (s < end) {
            unsigned int c = 0;
            int bytes = ImTextCharFromUtf8(&c, s, end);
            // Guarantees progress, so malformed text cannot stall the loop.
            if (bytes <= 0) bytes = 1;
            if (c == '\n') {
                lines.push_back({line_begin, s, width});
                s += bytes;
                line_begin = s;
                last_space = nullptr;
                width = 0;
                continue;
            }
            // Code points beyond 16 bits are measured as the replacement character, because
            // ImWchar may be 16 bits wide.
            float advance = font.GetCharAdvance(static_cast<ImWchar>(c <= 0xFFFF ? c : 0xFFFD)) * k;
            // The second condition gives each wrapped line at least one character, even if a
            // single glyph is wider than the limit.
            if (width + advance > wrap_width && s > line_begin) {
                if (last_space && c != ' ') {  // break after the last space; the word moves down
                    lines.push_back({line_begin, last_space, width_at_space});
                    line_begin = last_space + 1;
                    // Keeps the width of the part of the word that moves down. With advances of 10
                    // and a limit of 55, "ab cde" overflows at e with width 50: "ab" is stored
                    // with 20, and 50 - (20 + 10) = 20 remains for "cd" before e is added.
                    width -= width_at_space + font.GetCharAdvance(' ') * k;
                } else {
                    // Either the line has no space, as in Chinese text, or the overflowing
                    // character is itself a space. The line ends before that character, which
                    // opens the next one.
                    lines.push_back({line_begin, s, width});
                    line_begin = s;
                    width = 0;
                }
                // The remembered space now lies before the new line's start and must not be used
                // again.
                last_space = nullptr;
            }
            if (c == ' ') {
                last_space = s;
                width_at_space = width;
            }
            width += advance;
            s += bytes;
        }
        lines.push_back({line_begin, end, width});
        return lines;
    }

    static void draw_lines(ImDrawList& list, ImFont& font, const std::vector<Line>& lines, float size,
                           float spacing, const Rect& r, int column, int row, Color color) {
        // The first line takes its plain size and each further one size * spacing: three lines of
        // 20 at 1.5 make 20 + 2 * 30 = 80. Text larger than the rectangle spills over its edges.
        float height = size + (lines.size() - 1) * size * spacing;
        float y = row == 0 ? r.y : row == 1 ? r.y + (r.height - height) / 2 : r.y + r.height - height;
        for (const Line& line : lines) {
            float x = column == 0   ? r.x
                      : column == 1 ? r.x + (r.width - line.width) / 2
                                    : r.x + r.width - line.width;
            if (line.end > line.begin)
                list.AddText(&font, size, ImVec2(x, y), to_im(color), line.begin, line.end);
            // Blank lines draw nothing but still take their height.
            y += size * spacing;
        }
    }

    void paint_text(ImDrawList& list, const Text& t, const Rect& r) {
        if (t.text.empty()) return;
        const float size = text_pixels(t);
        ImFont* font = font_for(size);
        if (!font) return;
        // The alignment is numbered row by row in threes: 5 gives column 5 % 3 = 2, right, and row
        // 5 / 3 = 1, middle.
        int a = static_cast<int>(t.alignment);
        // Wrapping to at least one text height keeps very narrow boxes readable; FLT_MAX leaves
        // only newlines to break lines.
        auto lines = wrap_lines(*font, t.text, size, t.wrap ? std::max(r.width, size) : FLT_MAX);
        draw_lines(list, *font, lines, size, t.lineSpacing, r, a % 3, a / 3, t.color);
    }

    void paint_gui(ImDrawList& list, const GuiCommand& g) {
        switch (g.kind) {
            case GuiCommand::Kind::Fill:
                fill(list, g.rect, g.color);
                break;
            case GuiCommand::Kind::Texture:
                // For this kind of command, text holds the texture's path.
                fill(list, g.rect, Color::white(), g.text);
                break;
            case GuiCommand::Kind::Label:
                // Labels sit at the top left of their rectangle, wrap to its width and use single
                // spacing.
                if (ImFont* font = font_for(g.size))
                    draw_lines(list, *font, wrap_lines(*font, g.text, g.size, std::max(g.rect.width, g.size)),
                               g.size, 1, g.rect, 0, 0, g.color);
                break;
        }
    }

    ImGuiContext* context_ = nullptr;
    bool ok_ = false;
    FontFile font_file_;
    std::vector<char> font_bytes_;             // the font file, shared by every height
    GlyphPlan plan_;                           // what the atlas should hold
    std::map<int, ImFont*> fonts_;             // by glyph height; empty without the CJK font
    std::map<int, ImVector<ImWchar>> ranges_;  // kept alive for the atlas
    GLuint font_texture_ = 0;
    // The limit is set once in start(); the other values are refreshed by each build.
    AtlasInfo info_;
    std::map<std::string, GLuint> textures_;  // 0: could not be loaded (reported once)
    // This and the scale are copied from the canvas system at each paint(), before anything reads
    // them.
    std::string content_dir_;
    float scale_ = 1;
};

}  // namespace

// Needs no GL context yet: setup waits for the first paint() that finds one.
std::unique_ptr<CanvasPainter> make_canvas_painter() {
    return std::make_unique<ImGuiCanvasPainter>();
}

}  // namespace hl::ui
