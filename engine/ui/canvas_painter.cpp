#include "engine/ui/canvas_painter.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <SDL.h>
#include <imgui.h>
#include <imgui_freetype.h>
#include <imgui_internal.h>
#include <stb/stb_image.h>

#include <algorithm>
#include <cfloat>
#include <map>
#include <set>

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
bool ImGui_ImplOpenGL3_CreateFontsTexture();
void ImGui_ImplOpenGL3_DestroyFontsTexture();

namespace hl::ui {

namespace {

constexpr float kAtlasPixels = 48;  // glyphs are rasterised at this height and scaled when drawn

ImU32 to_im(Color c) {
    auto ch = [](float v) { return static_cast<int>(clamp01(v) * 255 + 0.5f); };
    return IM_COL32(ch(c.r), ch(c.g), ch(c.b), ch(c.a));
}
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
    const char* begin;
    const char* end;
    float width;
};

class ImGuiCanvasPainter : public CanvasPainter {
public:
    ~ImGuiCanvasPainter() override {
        if (!context_) return;
        ImGui::SetCurrentContext(context_);
        if (SDL_GL_GetCurrentContext()) {
            for (auto& [path, tex] : textures_)
                if (tex) glDeleteTextures(1, &tex);
            ImGui_ImplOpenGL3_Shutdown();
        }
        ImGui::DestroyContext(context_);
    }

    void paint(CanvasSystem& system, const std::vector<ElementBox>& boxes,
               const std::vector<GuiCommand>& gui) override {
        if (!SDL_GL_GetCurrentContext()) return;
        if (!start()) return;
        ImGui::SetCurrentContext(context_);
        content_dir_ = system.content_dir();
        scale_ = system.scale();
        update_glyphs(boxes, gui);

        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize =
            ImVec2(static_cast<float>(Camera::screen_width()), static_cast<float>(Camera::screen_height()));
        io.DeltaTime = 1.0f / 60;
        ImGui_ImplOpenGL3_NewFrame();
        ImGui::NewFrame();
        ImDrawList* list = ImGui::GetBackgroundDrawList();
        for (const ElementBox& b : boxes) paint_element(*list, b);
        for (const GuiCommand& g : gui) paint_gui(*list, g);
        ImGui::Render();
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    }

private:
    bool start() {
        if (context_) return ok_;
        ImGuiContext* previous = ImGui::GetCurrentContext();
        context_ = ImGui::CreateContext();
        ImGui::SetCurrentContext(context_);
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.LogFilename = nullptr;
        font_file_ = find_cjk_font();
        if (!font_file_.error.empty()) log_line("canvases: " + font_file_.error + "; texts are not drawn");
        for (char32_t c = 0x20; c < 0x7F; ++c) glyphs_.insert(c);
        glyphs_.insert(0xFFFD);
        ok_ = ImGui_ImplOpenGL3_Init("#version 330 core");
        if (!ok_) log_line("canvases: the OpenGL 3 drawing back end could not start");
        build_atlas();
        if (previous) ImGui::SetCurrentContext(previous);
        return ok_;
    }

    void build_atlas() {
        ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
        atlas.Clear();
        atlas.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
        font_ = nullptr;
        if (font_file_.error.empty()) {
            ImFontGlyphRangesBuilder builder;
            for (char32_t c : glyphs_)
                if (c <= 0xFFFF) builder.AddChar(static_cast<ImWchar>(c));
            ranges_.clear();
            builder.BuildRanges(&ranges_);
            ImFontConfig config;
            config.FontNo = font_file_.index;
            font_ = atlas.AddFontFromFileTTF(font_file_.path.c_str(), kAtlasPixels, &config, ranges_.Data);
            if (!font_) log_line("canvases: could not read the font " + font_file_.path);
        }
        if (!font_) font_ = atlas.AddFontDefault();
        atlas.Build();
    }

    // Brings the atlas up to date with every glyph the texts on screen use.
    void update_glyphs(const std::vector<ElementBox>& boxes, const std::vector<GuiCommand>& gui) {
        size_t before = glyphs_.size();
        auto add = [&](const std::string& s) {
            for (char32_t c : decode_utf8(s))
                if (c >= 0x20) glyphs_.insert(c);
        };
        for (const ElementBox& b : boxes)
            for (Text* t : b.object->get_components<Text>()) add(t->text);
        for (const GuiCommand& g : gui)
            if (g.kind == GuiCommand::Kind::Label) add(g.text);
        if (glyphs_.size() == before || !font_file_.error.empty()) return;
        build_atlas();
        ImGui_ImplOpenGL3_DestroyFontsTexture();
        ImGui_ImplOpenGL3_CreateFontsTexture();
    }

    GLuint texture(const std::string& path) {
        auto it = textures_.find(path);
        if (it != textures_.end()) return it->second;
        GLuint tex = 0;
        std::string error;
        std::string file = resolve_content_path(content_dir_, path, error);
        int w = 0, h = 0, n = 0;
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
        textures_[path] = tex;
        return tex;
    }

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

    void paint_element(ImDrawList& list, const ElementBox& b) {
        const GameObject& o = *b.object;
        const Rect& r = b.screen;
        Selectable* selectable = nullptr;
        for (Selectable* s : o.get_components<Selectable>())
            if (s->enabled()) selectable = s;
        bool drew_image = false;
        for (Image* image : o.get_components<Image>()) {
            if (!image->enabled()) continue;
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
            ImVec2 h(c.x + j->offset().x * radius * 0.6f, c.y - j->offset().y * radius * 0.6f);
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

    void paint_selectable(ImDrawList& list, const Selectable& s, const Rect& r, bool drew_image) {
        const Color look = s.look_color();
        if (auto* slider = dynamic_cast<const Slider*>(&s)) {
            float track_h = std::max(4.0f, r.height * 0.35f);
            Rect track{r.x, r.y + (r.height - track_h) / 2, r.width, track_h};
            list.AddRectFilled(tl(track), br(track), to_im(look), track_h / 2);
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

    std::vector<Line> wrap_lines(const std::string& text, float size, float wrap_width) const {
        std::vector<Line> lines;
        const float k = size / font_->FontSize;
        const char* s = text.data();
        const char* end = s + text.size();
        const char* line_begin = s;
        const char* last_space = nullptr;  // where the current line may break between words
        float width = 0, width_at_space = 0;
        while (s < end) {
            unsigned int c = 0;
            int bytes = ImTextCharFromUtf8(&c, s, end);
            if (bytes <= 0) bytes = 1;
            if (c == '\n') {
                lines.push_back({line_begin, s, width});
                s += bytes;
                line_begin = s;
                last_space = nullptr;
                width = 0;
                continue;
            }
            float advance = font_->GetCharAdvance(static_cast<ImWchar>(c <= 0xFFFF ? c : 0xFFFD)) * k;
            if (width + advance > wrap_width && s > line_begin) {
                if (last_space && c != ' ') {  // break after the last space; the word moves down
                    lines.push_back({line_begin, last_space, width_at_space});
                    line_begin = last_space + 1;
                    width -= width_at_space + font_->GetCharAdvance(' ') * k;
                } else {
                    lines.push_back({line_begin, s, width});
                    line_begin = s;
                    width = 0;
                }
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

    void draw_lines(ImDrawList& list, const std::vector<Line>& lines, float size, float spacing,
                    const Rect& r, int column, int row, Color color) {
        float height = size + (lines.size() - 1) * size * spacing;
        float y = row == 0 ? r.y : row == 1 ? r.y + (r.height - height) / 2 : r.y + r.height - height;
        for (const Line& line : lines) {
            float x = column == 0   ? r.x
                      : column == 1 ? r.x + (r.width - line.width) / 2
                                    : r.x + r.width - line.width;
            if (line.end > line.begin)
                list.AddText(font_, size, ImVec2(x, y), to_im(color), line.begin, line.end);
            y += size * spacing;
        }
    }

    void paint_text(ImDrawList& list, const Text& t, const Rect& r) {
        if (!font_ || t.text.empty() || !font_file_.error.empty()) return;
        float size = std::max(1.0f, t.fontSize * scale_);
        int a = static_cast<int>(t.alignment);
        auto lines = wrap_lines(t.text, size, t.wrap ? std::max(r.width, size) : FLT_MAX);
        draw_lines(list, lines, size, t.lineSpacing, r, a % 3, a / 3, t.color);
    }

    void paint_gui(ImDrawList& list, const GuiCommand& g) {
        switch (g.kind) {
            case GuiCommand::Kind::Fill:
                fill(list, g.rect, g.color);
                break;
            case GuiCommand::Kind::Texture:
                fill(list, g.rect, Color::white(), g.text);
                break;
            case GuiCommand::Kind::Label:
                if (font_ && font_file_.error.empty())
                    draw_lines(list, wrap_lines(g.text, g.size, std::max(g.rect.width, g.size)), g.size, 1,
                               g.rect, 0, 0, g.color);
                break;
        }
    }

    ImGuiContext* context_ = nullptr;
    bool ok_ = false;
    FontFile font_file_;
    ImFont* font_ = nullptr;
    std::set<char32_t> glyphs_;               // every glyph the atlas holds
    ImVector<ImWchar> ranges_;                // kept alive for the atlas
    std::map<std::string, GLuint> textures_;  // 0: could not be loaded (reported once)
    std::string content_dir_;
    float scale_ = 1;
};

}  // namespace

std::unique_ptr<CanvasPainter> make_canvas_painter() {
    return std::make_unique<ImGuiCanvasPainter>();
}

}  // namespace hl::ui
