/*
 * Finds the Chinese font file, decodes UTF-8 text, and keeps the plan of which glyphs are needed
 * at which pixel heights. GlyphPlan::use() rounds a drawing height to a step of a fixed ladder and
 * adds the text's characters to that step's set. forget_unused() drops steps that went idle, and
 * lower_cap() folds the tallest step into the one below. All three set changed_ when the plan
 * differs afterwards.
 */
#include "engine/ui/cjk_font.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

namespace hl::ui {

// Returns either a path or an error text: any failure on the way leaves the path empty, and that
// sets the error.
FontFile find_cjk_font() {
    FontFile out;
    const char* missing =
        "no CJK font found through fontconfig (wanted WenQuanYi Micro Hei with Chinese glyphs): install "
        "Debian's fonts-wqy-microhei";
    if (!FcInit()) {
        out.error = "fontconfig could not start; " + std::string(missing);
        return out;
    }
    FcPattern* pattern = FcPatternBuild(nullptr, FC_FAMILY, FcTypeString, "WenQuanYi Micro Hei", FC_LANG,
                                        FcTypeString, "zh-cn", nullptr);
    // Both substitutions have to be applied to the pattern before FcFontMatch.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (match) {
        FcChar8* file = nullptr;
        FcLangSet* langs = nullptr;
        int index = 0;
        // Fontconfig always answers with some font; take it only when it covers Chinese.
        bool chinese =
            FcPatternGetLangSet(match, FC_LANG, 0, &langs) == FcResultMatch &&
            FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("zh-cn")) != FcLangDifferentLang;
        if (chinese && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
            // Copied into the result because the string belongs to `match`, which is destroyed
            // below.
            out.path = reinterpret_cast<const char*>(file);
            if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch) out.index = index;
        }
        FcPatternDestroy(match);
    }
    if (out.path.empty()) out.error = missing;
    return out;
}

// Never fails: a byte that starts no complete sequence becomes U+FFFD and decoding resumes at the
// next byte, so a three-byte character cut after two bytes gives two of them.
std::u32string decode_utf8(const std::string& text) {
    std::u32string out;
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        const int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        bool ok = extra >= 0 && i + extra < n;
        // The mask keeps the lead byte's payload bits. For C3 A9, extra is 1 and the mask 0x1F, so
        // 3 is kept, then (3 << 6) | 0x29 = 0xE9.
        char32_t cp = ok ? (extra == 0 ? c : c & (0x3F >> extra)) : 0;
        for (int k = 1; ok && k <= extra; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        if (!ok) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += extra + 1;
    }
    return out;
}

}  // namespace hl::ui

namespace hl::ui {

namespace {

// The ladder: ceil(8 * 2^(k/12)) without repeats, up to the cap.
const std::vector<int>& ladder() {
    static const std::vector<int> heights = [] {
        std::vector<int> out;
        for (int k = 0;; ++k) {
            // Starting from 8 this gives 8, 9, 10, 11, 12, 13 and so on. Taking off 1e-6 keeps an
            // exact doubling such as 16 from becoming 17 through rounding error.
            int h = static_cast<int>(std::ceil(kMinGlyphPixels * std::exp2(k / 12.0) - 1e-6));
            if (h > kMaxGlyphPixels) break;
            if (out.empty() || out.back() != h) out.push_back(h);
        }
        if (out.back() != kMaxGlyphPixels) out.push_back(kMaxGlyphPixels);
        return out;
    }();
    return heights;
}

// Always held at every height: what counters and short labels change between.
constexpr char32_t kSeedGlyphs[] = U"0123456789 .,:/-+%?";

}  // namespace

// Rounds up to a ladder step, so glyphs are normally shrunk rather than enlarged: 12.5 gives 13.
// The cap wins over that: with a cap of 12 the same height gives 12.
int glyph_pixels_for(float height, int cap) {
    const std::vector<int>& l = ladder();
    cap = std::clamp(cap, kMinGlyphPixels, kMaxGlyphPixels);
    if (!(height > kMinGlyphPixels)) return kMinGlyphPixels;  // also NaN
    // A hair of slack so that 36.000001 (a scale that is not quite 1) still draws from 36.
    auto it = std::lower_bound(l.begin(), l.end(), height - 0.01f,
                               [](int h, float want) { return static_cast<float>(h) < want; });
    int h = it == l.end() ? l.back() : *it;
    // glyph_pixels_below(cap + 1) is the highest step not above the cap, which itself need not be
    // on the ladder.
    return std::min(h, glyph_pixels_below(cap + 1));
}

// Strictly below, so 12 gives 11, except at the bottom, where the lowest step is returned again.
int glyph_pixels_below(int pixels) {
    const std::vector<int>& l = ladder();
    auto it = std::lower_bound(l.begin(), l.end(), pixels);
    return it == l.begin() ? kMinGlyphPixels : *std::prev(it);
}

// Returns the step the text is held at, which may differ from `height`. A text already in the plan
// only renews last_used and leaves changed_ alone.
int GlyphPlan::use(const std::string& text, float height) {
    const int pixels = glyph_pixels_for(height, cap_);
    auto [it, fresh] = sizes_.try_emplace(pixels);
    Size& size = it->second;
    if (fresh) {
        for (const char32_t* c = kSeedGlyphs; *c; ++c) size.glyphs.insert(*c);
        changed_ = true;
    }
    size.last_used = frame_;
    for (char32_t c : decode_utf8(text)) {
        if (c < 0x20) continue;
        if (c > 0xFFFF) c = 0xFFFD;  // the atlas keys glyphs by 16 bits; these draw as the fallback
        if (size.glyphs.insert(c).second) changed_ = true;
    }
    return pixels;
}

bool GlyphPlan::forget_unused(long frames) {
    bool dropped = false;
    for (auto it = sizes_.begin(); it != sizes_.end();)
        if (frame_ - it->second.last_used > frames) {
            it = sizes_.erase(it);
            dropped = true;
        } else {
            ++it;
        }
    if (dropped) changed_ = true;
    return dropped;
}

// Returns false when the plan is empty or already at the lowest step, so a caller that repeats it
// until the atlas fits comes to an end.
bool GlyphPlan::lower_cap() {
    if (sizes_.empty()) return false;
    const int tallest = sizes_.rbegin()->first;
    if (tallest <= kMinGlyphPixels) return false;
    cap_ = glyph_pixels_below(tallest);
    // Moved out before the erase that destroys the entry. The step below may already exist, so the
    // sets are merged and the later last_used is kept; a step created here gets its seed glyphs
    // from the moved set.
    Size moved = std::move(sizes_.rbegin()->second);
    sizes_.erase(tallest);
    Size& into = sizes_[cap_];
    into.glyphs.insert(moved.glyphs.begin(), moved.glyphs.end());
    into.last_used = std::max(into.last_used, moved.last_used);
    changed_ = true;
    return true;
}

}  // namespace hl::ui
