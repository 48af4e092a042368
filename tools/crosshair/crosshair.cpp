// holdline_crosshair: draws the first-person crosshair from code, so the image the game shows is built from
// this file. The build runs it.
//
//     holdline_crosshair OUTFILE      writes a 64 x 64 RGBA PNG
//
// The mark: a thin ring with four ticks pointing at a centre dot, white with a dark edge so that it reads
// on sky and on ground alike. Edges are anti-aliased by coverage over a 4 x 4 grid of samples per pixel.
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kSize = 64;
constexpr int kSamples = 4;  // per pixel side
constexpr float kCentre = kSize / 2.0f;

// How far (pixels) a point lies inside the white mark; negative outside it.
float mark_depth(float x, float y) {
    float dx = x - kCentre, dy = y - kCentre;
    float r = std::sqrt(dx * dx + dy * dy);
    float ring = 1.6f - std::abs(r - 20.0f);  // ring of radius 20, 3.2 px wide
    float dot = 2.6f - r;                     // centre dot
    // Ticks from the ring inwards, 3 px wide, leaving a gap around the dot.
    float ax = std::abs(dx), ay = std::abs(dy);
    float along = std::max(ax, ay), across = std::min(ax, ay);
    float tick = std::min(1.5f - across, std::min(along - 8.0f, 22.0f - along));
    return std::max({ring, dot, tick});
}

// Fraction of the pixel's samples for which `inside` holds.
template <class F>
float coverage(int px, int py, F inside) {
    int hits = 0;
    for (int sy = 0; sy < kSamples; ++sy)
        for (int sx = 0; sx < kSamples; ++sx)
            hits += inside(px + (sx + 0.5f) / kSamples, py + (sy + 0.5f) / kSamples) ? 1 : 0;
    return static_cast<float>(hits) / (kSamples * kSamples);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: holdline_crosshair OUTFILE.png\n");
        return 2;
    }
    std::vector<unsigned char> pixels(kSize * kSize * 4);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            float white = coverage(x, y, [](float u, float v) { return mark_depth(u, v) >= 0; });
            float edge = coverage(x, y, [](float u, float v) { return mark_depth(u, v) >= -1.2f; });
            unsigned char* p = &pixels[(y * kSize + x) * 4];
            // White over a dark edge: colour from the white share of what is covered.
            float level = edge > 0 ? white / edge : 0;
            unsigned char c = static_cast<unsigned char>(std::lround(30 + 225 * level));
            p[0] = p[1] = p[2] = c;
            p[3] = static_cast<unsigned char>(std::lround(255 * std::max(white, edge * 0.7f)));
        }
    std::filesystem::path out(argv[1]);
    std::error_code ec;
    if (out.has_parent_path()) std::filesystem::create_directories(out.parent_path(), ec);
    if (!stbi_write_png(out.string().c_str(), kSize, kSize, 4, pixels.data(), kSize * 4)) {
        std::fprintf(stderr, "holdline_crosshair: cannot write %s\n", out.string().c_str());
        return 1;
    }
    return 0;
}
