// Finding the CJK font (WenQuanYi Micro Hei, Debian's fonts-wqy-microhei) through fontconfig.
#pragma once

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

}  // namespace hl::ui
