// Finding the CJK font (WenQuanYi Micro Hei, Debian's fonts-wqy-microhei) through fontconfig, and the
// plan of which glyphs the canvases' atlas rasterises at which pixel heights.
#pragma once

#include <map>
#include <set>
#include <string>

namespace hl::ui {

struct FontFile {
    std::string path;   // "" when none was found
    int index = 0;      // face index inside a collection (.ttc)
    std::string error;  // why none was found, naming the package to install
};

FontFile find_cjk_font();

// The code points of a UTF-8 text, in order; malformed bytes read as U+FFFD.
std::u32string decode_utf8(const std::string& text);

// Glyph heights the atlas rasterises: a ladder of whole pixels about 6% apart (a twelfth of an octave)
// from kMinGlyphPixels to kMaxGlyphPixels (8, 9, 10, ... 24, ... 32, ... 48, ... 96, ... 192, 204, ...
// 256). A text is drawn from the smallest height at or above its own, so its glyphs are only ever
// shrunk by a few percent, never enlarged, up to the cap.
constexpr int kMinGlyphPixels = 8;
constexpr int kMaxGlyphPixels = 256;

// The ladder height that draws a text `height` pixels high: the smallest at or above it, but no more
// than `cap` (texts taller than the cap are enlarged from it); kMinGlyphPixels for tiny or bad heights.
int glyph_pixels_for(float height, int cap = kMaxGlyphPixels);
// The ladder height just below `pixels` (kMinGlyphPixels at the bottom).
int glyph_pixels_below(int pixels);

// Which glyphs the atlas needs at which heights. Each frame the painter notes every text it draws; when
// a height or a glyph shows up that the last build lacked, the atlas is rebuilt from the plan. Heights
// hold only the glyphs drawn at them (and the digits and a few signs, so counters do not rebuild it), so
// a big title costs only its own few glyphs.
class GlyphPlan {
public:
    struct Size {
        std::set<char32_t> glyphs;  // code points up to U+FFFF
        long last_used = 0;         // frame number of the last use
    };

    // Notes that `text` is drawn `height` pixels high in the current frame; returns the atlas height
    // that draws it.
    int use(const std::string& text, float height);
    // Advances the frame count used for forgetting.
    void next_frame() { ++frame_; }
    // Drops the heights not used in the last `frames` frames (after a window resize, say). True when
    // something was dropped.
    bool forget_unused(long frames);
    // Lowers the cap below the tallest height held (after the atlas came out too large): that height's
    // glyphs move to the next one down. False when nothing is left to lower.
    bool lower_cap();
    // True when a height or glyph was noted since mark_built().
    bool changed() const { return changed_; }
    void mark_built() { changed_ = false; }

    int cap() const { return cap_; }
    const std::map<int, Size>& sizes() const { return sizes_; }

private:
    std::map<int, Size> sizes_;
    int cap_ = kMaxGlyphPixels;
    long frame_ = 0;
    bool changed_ = false;
};

}  // namespace hl::ui
