#include "engine/ui/cjk_font.h"

#include <fontconfig/fontconfig.h>

#include <cstring>

namespace hl::ui {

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
            out.path = reinterpret_cast<const char*>(file);
            if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch) out.index = index;
        }
        FcPatternDestroy(match);
    }
    if (out.path.empty()) out.error = missing;
    return out;
}

std::u32string decode_utf8(const std::string& text) {
    std::u32string out;
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        const int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        bool ok = extra >= 0 && i + extra < n;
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
