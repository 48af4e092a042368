// holdline_kit: builds the cast's and the props' low-poly models from code and writes them as glTF 2.0
// files (one mesh, one primitive per material colour, data embedded), so every model the game draws is
// made by this file.
//
//     holdline_kit OUTDIR      writes OUTDIR/*.gltf (the build's `holdline_models` target: content/models)
//
// Figures are built from rigid parts, each part a model whose origin is its joint: a leg hangs from the hip,
// an arm from the shoulder, a head sits on the neck. The templates hang the parts as children and the
// Animator swings them. Parts that the game or a look variant colours (clothing, skin, hair, armour) are
// light grey or white here, so the colour a MeshRenderer multiplies in is the colour seen; fixed details
// (shoes, visor, shadows of folds) are darker and stay so under any colour.
//
// Coordinates are the engine's (x right, y up, z forward, metres); the writer mirrors x into glTF's
// right-handed axes and reverses the winding to match, as the loader undoes both.
//
// Placards carry short Chinese slogans rasterised with FreeType from the CJK font the canvases use,
// turned into geometry (one quad per run of inked pixels), so no texture is needed.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine/ui/cjk_font.h"

namespace {

constexpr float kPi = 3.14159265358979f;

struct V3 {
    float x = 0, y = 0, z = 0;
};
V3 operator+(V3 a, V3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
V3 operator-(V3 a, V3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
V3 operator*(V3 a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
V3 cross(V3 a, V3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
V3 normalized(V3 a) {
    float l = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    return l > 0 ? a * (1 / l) : V3{0, 1, 0};
}

struct Rgb {
    float r, g, b;
    bool operator<(const Rgb& o) const { return r != o.r ? r < o.r : g != o.g ? g < o.g : b < o.b; }
};

// Flat-shaded triangles grouped by colour; each triangle winds so that cross(b - a, c - a) points out.
struct Mesh {
    std::map<Rgb, std::vector<V3>> triangles;  // three corners per triangle
    Rgb paint{1, 1, 1};

    void tri(V3 a, V3 b, V3 c) {
        auto& t = triangles[paint];
        t.insert(t.end(), {a, b, c});
    }
    void quad(V3 a, V3 b, V3 c, V3 d) {  // a b c d counter-clockwise seen from outside
        tri(a, b, c);
        tri(a, c, d);
    }
    // A box between two corners.
    void box(V3 lo, V3 hi) {
        frustum(lo.y, hi.y, {(lo.x + hi.x) / 2, 0, (lo.z + hi.z) / 2}, hi.x - lo.x, hi.z - lo.z, hi.x - lo.x,
                hi.z - lo.z);
    }
    void box_at(V3 centre, V3 size) { box(centre - size * 0.5f, centre + size * 0.5f); }
    // A box whose bottom (at y0) and top (at y1) differ in width (x) and depth (z), centred on c.x, c.z.
    void frustum(float y0, float y1, V3 c, float w0, float d0, float w1, float d1) {
        V3 b[4] = {{c.x - w0 / 2, y0, c.z - d0 / 2},
                   {c.x + w0 / 2, y0, c.z - d0 / 2},
                   {c.x + w0 / 2, y0, c.z + d0 / 2},
                   {c.x - w0 / 2, y0, c.z + d0 / 2}};
        V3 t[4] = {{c.x - w1 / 2, y1, c.z - d1 / 2},
                   {c.x + w1 / 2, y1, c.z - d1 / 2},
                   {c.x + w1 / 2, y1, c.z + d1 / 2},
                   {c.x - w1 / 2, y1, c.z + d1 / 2}};
        // Left-handed (x right, y up, z forward): counter-clockwise from outside means this order.
        quad(b[0], b[1], b[2], b[3]);  // bottom, facing down
        quad(t[3], t[2], t[1], t[0]);  // top
        for (int i = 0; i < 4; ++i) {
            int j = (i + 1) % 4;
            quad(b[j], b[i], t[i], t[j]);
        }
    }
    // A cylinder along y from y0 to y1, radii r0 and r1, centred on c.x, c.z.
    void cylinder(float y0, float y1, V3 c, float r0, float r1, int sides) {
        for (int i = 0; i < sides; ++i) {
            float a0 = 2 * kPi * i / sides, a1 = 2 * kPi * (i + 1) / sides;
            V3 p0{c.x + std::cos(a0) * r0, y0, c.z + std::sin(a0) * r0};
            V3 p1{c.x + std::cos(a1) * r0, y0, c.z + std::sin(a1) * r0};
            V3 q0{c.x + std::cos(a0) * r1, y1, c.z + std::sin(a0) * r1};
            V3 q1{c.x + std::cos(a1) * r1, y1, c.z + std::sin(a1) * r1};
            quad(p0, q0, q1, p1);
            tri({c.x, y0, c.z}, p0, p1);
            tri({c.x, y1, c.z}, q1, q0);
        }
    }
    // An ellipsoid (radii r) around c; `from` and `to` cut it between latitudes (-1 bottom .. 1 top).
    void ellipsoid(V3 c, V3 r, int rings, int sides, float from = -1, float to = 1) {
        auto at = [&](float lat, float lon) {
            float y = std::sin(lat), h = std::cos(lat);
            return V3{c.x + std::cos(lon) * h * r.x, c.y + y * r.y, c.z + std::sin(lon) * h * r.z};
        };
        float la0 = std::asin(from), la1 = std::asin(to);
        for (int i = 0; i < rings; ++i) {
            float a = la0 + (la1 - la0) * i / rings, b = la0 + (la1 - la0) * (i + 1) / rings;
            for (int j = 0; j < sides; ++j) {
                float l0 = 2 * kPi * j / sides, l1 = 2 * kPi * (j + 1) / sides;
                V3 p00 = at(a, l0), p01 = at(a, l1), p10 = at(b, l0), p11 = at(b, l1);
                quad(p00, p10, p11, p01);
            }
        }
        if (from > -1)
            for (int j = 0; j < sides; ++j)
                tri({c.x, c.y + from * r.y, c.z}, at(la0, 2 * kPi * j / sides),
                    at(la0, 2 * kPi * (j + 1) / sides));
    }
    // Everything added since `first` (per colour, by count) turned by `degrees` about x through `pivot`.
    void rotate_x_since(const std::map<Rgb, size_t>& first, V3 pivot, float degrees) {
        float a = degrees * kPi / 180, c = std::cos(a), s = std::sin(a);
        for (auto& [rgb, t] : triangles) {
            auto it = first.find(rgb);
            for (size_t i = it == first.end() ? 0 : it->second; i < t.size(); ++i) {
                V3 p = t[i] - pivot;
                t[i] = pivot + V3{p.x, p.y * c - p.z * s, p.y * s + p.z * c};
            }
        }
    }
    std::map<Rgb, size_t> mark() const {
        std::map<Rgb, size_t> m;
        for (const auto& [rgb, t] : triangles) m[rgb] = t.size();
        return m;
    }
};

// ---- glTF writer ----

std::string base64(const std::vector<uint8_t>& data) {
    static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < data.size(); i += 3) {
        uint32_t v = data[i] << 16 | (i + 1 < data.size() ? data[i + 1] << 8 : 0) |
                     (i + 2 < data.size() ? data[i + 2] : 0);
        out += k[v >> 18 & 63];
        out += k[v >> 12 & 63];
        out += i + 1 < data.size() ? k[v >> 6 & 63] : '=';
        out += i + 2 < data.size() ? k[v & 63] : '=';
    }
    return out;
}

std::string num(float f) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.4g", std::abs(f) < 5e-5f ? 0.0f : f);
    return buf;
}

bool write_gltf(const std::filesystem::path& file, const std::string& name, const Mesh& mesh) {
    std::vector<uint8_t> bin;
    auto put = [&bin](float f) {
        uint8_t b[4];
        std::memcpy(b, &f, 4);
        bin.insert(bin.end(), b, b + 4);
    };
    std::string views, accessors, primitives, materials;
    int index = 0;
    for (const auto& [rgb, t] : mesh.triangles) {
        size_t count = t.size();
        V3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
        size_t pos_offset = bin.size();
        std::vector<V3> normals;
        for (size_t i = 0; i + 2 < count; i += 3) {
            V3 n = normalized(cross(t[i + 1] - t[i], t[i + 2] - t[i]));
            // Mirrored into glTF: x flips and the corners go a, c, b.
            for (size_t k : {i, i + 2, i + 1}) {
                V3 p{-t[k].x, t[k].y, t[k].z};
                lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
                hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
                put(p.x), put(p.y), put(p.z);
                normals.push_back({-n.x, n.y, n.z});
            }
        }
        size_t nrm_offset = bin.size();
        for (V3 n : normals) put(n.x), put(n.y), put(n.z);
        size_t bytes = count * 12;
        std::string sep = index ? ", " : "";
        views += sep + "{\"buffer\": 0, \"byteOffset\": " + std::to_string(pos_offset) +
                 ", \"byteLength\": " + std::to_string(bytes) +
                 ", \"target\": 34962}, {\"buffer\": 0, \"byteOffset\": " + std::to_string(nrm_offset) +
                 ", \"byteLength\": " + std::to_string(bytes) + ", \"target\": 34962}";
        accessors += sep + "{\"bufferView\": " + std::to_string(2 * index) +
                     ", \"componentType\": 5126, \"count\": " + std::to_string(count) +
                     ", \"type\": \"VEC3\", \"min\": [" + num(lo.x) + ", " + num(lo.y) + ", " + num(lo.z) +
                     "], \"max\": [" + num(hi.x) + ", " + num(hi.y) + ", " + num(hi.z) +
                     "]}, {\"bufferView\": " + std::to_string(2 * index + 1) +
                     ", \"componentType\": 5126, \"count\": " + std::to_string(count) +
                     ", \"type\": \"VEC3\"}";
        primitives += sep + "{\"attributes\": {\"POSITION\": " + std::to_string(2 * index) +
                      ", \"NORMAL\": " + std::to_string(2 * index + 1) +
                      "}, \"material\": " + std::to_string(index) + "}";
        materials += sep + "{\"pbrMetallicRoughness\": {\"baseColorFactor\": [" + num(rgb.r) + ", " +
                     num(rgb.g) + ", " + num(rgb.b) +
                     ", 1], \"metallicFactor\": 0, \"roughnessFactor\": 0.9}}";
        ++index;
    }
    std::ofstream out(file, std::ios::binary);
    out << "{\"asset\": {\"version\": \"2.0\", \"generator\": \"holdline_kit\"}, \"scene\": 0, \"scenes\": "
           "[{\"nodes\": [0]}], "
        << "\"nodes\": [{\"mesh\": 0, \"name\": \"" << name << "\"}], \"meshes\": [{\"name\": \"" << name
        << "\", \"primitives\": [" << primitives << "]}], \"materials\": [" << materials
        << "], \"accessors\": [" << accessors << "], \"bufferViews\": [" << views
        << "], \"buffers\": [{\"byteLength\": " << bin.size()
        << ", \"uri\": \"data:application/octet-stream;base64," << base64(bin) << "\"}]}\n";
    return static_cast<bool>(out);
}

// ---- colours ----

const Rgb kWhite{1, 1, 1};
const Rgb kCloth{0.93f, 0.93f, 0.93f};  // clothing, coloured by the renderer
const Rgb kFold{0.72f, 0.72f, 0.72f};   // seams and pockets, the same colour a shade darker
const Rgb kShoe{0.16f, 0.14f, 0.13f};
const Rgb kEye{0.1f, 0.08f, 0.08f};
const Rgb kArmour{0.82f, 0.86f, 0.95f};  // the officer's armour, coloured by the renderer
const Rgb kArmourEdge{0.45f, 0.5f, 0.6f};
const Rgb kBlack{0.06f, 0.06f, 0.07f};
const Rgb kVisor{0.35f, 0.5f, 0.62f};
const Rgb kMetal{0.55f, 0.57f, 0.6f};
const Rgb kWood{0.55f, 0.38f, 0.2f};

// ---- the protesters ----

// Torso with short sleeves, waist at y 0.9 to the collar at 1.48 (the figure's feet at 0).
Mesh torso(const std::string& kind) {
    Mesh m;
    m.paint = kCloth;
    m.frustum(0.84f, 0.98f, {0, 0, 0}, 0.34f, 0.2f, 0.35f, 0.21f);   // hips
    m.frustum(0.98f, 1.42f, {0, 0, 0}, 0.35f, 0.21f, 0.44f, 0.25f);  // chest
    m.frustum(1.42f, 1.5f, {0, 0, 0}, 0.44f, 0.25f, 0.3f, 0.18f);    // shoulders
    for (float side : {-1.0f, 1.0f})
        m.frustum(1.28f, 1.46f, {side * 0.25f, 0, 0}, 0.12f, 0.14f, 0.14f, 0.16f);
    m.paint = kFold;
    m.box({-0.18f, 0.84f, -0.11f}, {0.18f, 0.88f, 0.11f});  // hem
    if (kind == "sudadera") {  // hoodie: hood on the back, front pocket, drawstrings
        m.paint = kCloth;
        m.ellipsoid({0, 1.47f, -0.12f}, {0.17f, 0.1f, 0.08f}, 3, 8);
        m.paint = kFold;
        m.box({-0.13f, 1.0f, 0.1f}, {0.13f, 1.14f, 0.125f});
        m.box({-0.05f, 1.3f, 0.12f}, {-0.035f, 1.42f, 0.135f});
        m.box({0.035f, 1.3f, 0.12f}, {0.05f, 1.42f, 0.135f});
    } else if (kind == "chaqueta") {  // jacket: collar, zip, long hem
        m.paint = kCloth;
        m.frustum(0.78f, 0.86f, {0, 0, 0}, 0.36f, 0.22f, 0.35f, 0.21f);
        m.frustum(1.46f, 1.56f, {0, 0, 0}, 0.24f, 0.18f, 0.22f, 0.17f);
        m.paint = kFold;
        m.box({-0.012f, 0.8f, 0.1f}, {0.012f, 1.5f, 0.13f});
        m.box({-0.16f, 1.02f, 0.105f}, {-0.06f, 1.08f, 0.12f});
        m.box({0.06f, 1.02f, 0.105f}, {0.16f, 1.08f, 0.12f});
    } else if (kind == "chaleco") {  // shirt with a vest: bands down the front and a backpack
        m.paint = kFold;
        m.box({-0.14f, 0.98f, 0.1f}, {-0.08f, 1.44f, 0.13f});
        m.box({0.08f, 0.98f, 0.1f}, {0.14f, 1.44f, 0.13f});
        m.paint = kCloth;
        m.box({-0.15f, 1.0f, -0.27f}, {0.15f, 1.38f, -0.11f});
        m.paint = kFold;
        m.box({-0.12f, 1.04f, -0.29f}, {0.12f, 1.16f, -0.26f});
    } else {  // T-shirt: a round neck
        m.paint = kFold;
        m.frustum(1.47f, 1.5f, {0, 0, 0.02f}, 0.16f, 0.12f, 0.15f, 0.11f);
    }
    return m;
}

// Head on its neck: the origin at the base of the neck (y 1.48 on the figure).
Mesh head() {
    Mesh m;
    m.paint = kWhite;
    m.cylinder(0, 0.1f, {0, 0, 0}, 0.055f, 0.05f, 8);
    m.ellipsoid({0, 0.2f, 0.01f}, {0.1f, 0.125f, 0.11f}, 5, 10);
    m.box({-0.018f, 0.16f, 0.1f}, {0.018f, 0.22f, 0.135f});                                    // nose
    for (float side : {-1.0f, 1.0f}) m.box_at({side * 0.1f, 0.2f, 0}, {0.03f, 0.05f, 0.03f});  // ears
    m.paint = kEye;
    for (float side : {-1.0f, 1.0f}) m.box_at({side * 0.042f, 0.23f, 0.105f}, {0.026f, 0.016f, 0.02f});
    m.box_at({0, 0.135f, 0.105f}, {0.05f, 0.01f, 0.02f});  // mouth
    return m;
}

// Hair and hats, in the head's space.
Mesh hair(const std::string& kind) {
    Mesh m;
    m.paint = kWhite;
    if (kind == "corto") {
        m.ellipsoid({0, 0.215f, 0}, {0.108f, 0.125f, 0.118f}, 3, 10, 0.15f, 1);
    } else if (kind == "largo") {
        m.ellipsoid({0, 0.215f, -0.005f}, {0.11f, 0.128f, 0.12f}, 3, 10, 0.1f, 1);
        m.frustum(0.02f, 0.26f, {0, 0, -0.07f}, 0.2f, 0.06f, 0.22f, 0.08f);
    } else if (kind == "gorra") {  // a cap with its peak forward
        m.ellipsoid({0, 0.24f, 0}, {0.112f, 0.11f, 0.12f}, 3, 10, 0.05f, 1);
        m.box({-0.085f, 0.245f, 0.08f}, {0.085f, 0.265f, 0.2f});
    } else {  // "moño": short hair with a bun at the back
        m.ellipsoid({0, 0.215f, 0}, {0.108f, 0.125f, 0.118f}, 3, 10, 0.15f, 1);
        m.ellipsoid({0, 0.3f, -0.11f}, {0.05f, 0.05f, 0.05f}, 3, 8);
    }
    return m;
}

// A leg hanging from the hip (origin) to the sole at y -0.86.
Mesh leg(const Rgb& trousers, const Rgb& shoe, float width) {
    Mesh m;
    m.paint = trousers;
    m.frustum(-0.44f, 0.02f, {0, 0, 0}, width * 0.85f, width * 0.9f, width * 1.1f, width * 1.15f);   // thigh
    m.frustum(-0.78f, -0.44f, {0, 0, 0}, width * 0.7f, width * 0.75f, width * 0.85f, width * 0.9f);  // shin
    m.paint = shoe;
    m.frustum(-0.86f, -0.78f, {0, 0, 0.04f}, width * 0.85f, 0.26f, width * 0.8f, 0.2f);
    return m;
}

// A bare arm hanging from the shoulder (origin), the fist at y -0.64.
Mesh arm() {
    Mesh m;
    m.paint = kWhite;
    m.frustum(-0.3f, 0.0f, {0, 0, 0}, 0.085f, 0.09f, 0.1f, 0.1f);
    m.frustum(-0.58f, -0.3f, {0, 0, 0}, 0.07f, 0.07f, 0.085f, 0.085f);
    m.box_at({0, -0.62f, 0.005f}, {0.085f, 0.09f, 0.095f});
    return m;
}

// ---- the placards ----

struct Font {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    bool open() {
        hl::ui::FontFile file = hl::ui::find_cjk_font();
        if (file.path.empty() || FT_Init_FreeType(&library) ||
            FT_New_Face(library, file.path.c_str(), file.index, &face))
            return false;
        FT_Set_Pixel_Sizes(face, 0, kPixels);
        return true;
    }
    ~Font() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
    static constexpr int kPixels = 28;
};

// The slogan as a bitmap line of glyphs, `cells` wide and kPixels high (1 = ink).
std::vector<std::vector<uint8_t>> rasterise(Font& font, const std::string& text, int& width) {
    std::u32string glyphs = hl::ui::decode_utf8(text);
    const int cell = Font::kPixels;
    width = cell * static_cast<int>(glyphs.size());
    std::vector<std::vector<uint8_t>> rows(cell, std::vector<uint8_t>(width, 0));
    for (size_t g = 0; g < glyphs.size(); ++g) {
        if (FT_Load_Char(font.face, glyphs[g], FT_LOAD_RENDER)) continue;
        const FT_Bitmap& bm = font.face->glyph->bitmap;
        int ascent = static_cast<int>(font.face->size->metrics.ascender >> 6);
        int top = ascent - font.face->glyph->bitmap_top;
        int left = static_cast<int>(g) * cell + font.face->glyph->bitmap_left;
        for (unsigned y = 0; y < bm.rows; ++y)
            for (unsigned x = 0; x < bm.width; ++x) {
                int ry = top + static_cast<int>(y) - 1, rx = left + static_cast<int>(x);
                if (ry >= 0 && ry < cell && rx >= 0 && rx < width && bm.buffer[y * bm.pitch + x] > 110)
                    rows[ry][rx] = 1;
            }
    }
    return rows;
}

// A placard held up on a stick: the origin at the grip, the board above it facing forward (+z), the
// slogan on both faces (each reading the right way round from its side).
Mesh placard(Font& font, const std::string& slogan, const Rgb& board, const Rgb& ink) {
    Mesh m;
    m.paint = kWood;
    m.box({-0.02f, -0.12f, -0.02f}, {0.02f, 0.75f, 0.02f});
    int width = 0;
    auto rows = rasterise(font, slogan, width);
    const float board_w = std::max(0.5f, 0.17f * width / Font::kPixels + 0.12f), board_h = 0.3f;
    const float y0 = 0.55f, depth = 0.015f;
    m.paint = board;
    m.box({-board_w / 2, y0, 0.02f}, {board_w / 2, y0 + board_h, 0.02f + 2 * depth});
    // Ink a hair off each face; a pixel is 0.17 / kPixels m.
    const float px = 0.17f / Font::kPixels;
    const float text_w = px * width, left = -text_w / 2, top = y0 + board_h / 2 + px * Font::kPixels / 2;
    m.paint = ink;
    for (int face : {1, -1}) {
        float z = face > 0 ? 0.02f + 2 * depth + 0.002f : 0.02f - 0.002f;
        for (int y = 0; y < Font::kPixels; ++y)
            for (int x = 0; x < width;) {
                if (!rows[y][x]) {
                    ++x;
                    continue;
                }
                int end = x;
                while (end < width && rows[y][end]) ++end;
                // Seen from the front (looking back along -z) the reader's right is -x; from behind it is +x.
                float a = left + px * x, b = left + px * end;
                if (face > 0) a = -a, b = -b;
                float lo = std::min(a, b), hi = std::max(a, b);
                float yt = top - px * y, yb = yt - px;
                if (face > 0)
                    m.quad({lo, yb, z}, {hi, yb, z}, {hi, yt, z}, {lo, yt, z});
                else
                    m.quad({hi, yb, z}, {lo, yb, z}, {lo, yt, z}, {hi, yt, z});
                x = end;
            }
    }
    return m;
}

// ---- the officers ----

// Armour from the belt to the collar, the origin at the body's centre (the ground at y -1).
Mesh officer_torso() {
    Mesh m;
    m.paint = kArmour;
    m.frustum(-0.16f, 0.0f, {0, 0, 0}, 0.38f, 0.24f, 0.4f, 0.26f);  // hips
    m.frustum(0.0f, 0.44f, {0, 0, 0}, 0.42f, 0.27f, 0.5f, 0.3f);    // chest plate
    m.frustum(0.44f, 0.52f, {0, 0, 0}, 0.5f, 0.3f, 0.32f, 0.22f);   // collar
    for (float side : {-1.0f, 1.0f})
        m.ellipsoid({side * 0.27f, 0.42f, 0}, {0.12f, 0.1f, 0.14f}, 3, 8, -0.2f, 1);  // shoulder guards
    m.paint = kArmourEdge;
    m.box({-0.15f, 0.12f, 0.145f}, {0.15f, 0.38f, 0.16f});  // chest plate
    m.paint = kBlack;
    m.box({-0.21f, -0.04f, -0.14f}, {0.21f, 0.04f, 0.14f});  // belt
    m.box({0.12f, -0.12f, 0.1f}, {0.2f, 0.0f, 0.16f});       // pouch
    return m;
}

// Helmet with a raised visor and neck guard, on the neck (origin at the collar).
Mesh officer_helmet() {
    Mesh m;
    m.paint = kArmourEdge;
    m.cylinder(0, 0.1f, {0, 0, 0}, 0.06f, 0.055f, 8);  // neck
    m.paint = kArmour;
    m.ellipsoid({0, 0.22f, 0}, {0.145f, 0.16f, 0.16f}, 5, 12, -0.15f, 1);
    m.frustum(0.1f, 0.2f, {0, 0, -0.08f}, 0.26f, 0.1f, 0.28f, 0.12f);  // neck guard
    m.paint = kVisor;
    m.frustum(0.1f, 0.28f, {0, 0, 0.14f}, 0.25f, 0.04f, 0.27f, 0.05f);
    m.paint = kBlack;
    m.box({-0.14f, 0.28f, 0.13f}, {0.14f, 0.31f, 0.17f});  // visor hinge band
    return m;
}

Mesh officer_arm() {
    Mesh m;
    m.paint = kArmour;
    m.frustum(-0.3f, 0.0f, {0, 0, 0}, 0.11f, 0.11f, 0.13f, 0.13f);
    m.paint = kArmourEdge;
    m.frustum(-0.54f, -0.3f, {0, 0, 0}, 0.1f, 0.1f, 0.12f, 0.12f);  // forearm guard
    m.paint = kBlack;
    m.box_at({0, -0.6f, 0.005f}, {0.095f, 0.1f, 0.105f});  // glove
    return m;
}

Mesh officer_leg() {
    Mesh m = leg(kArmour, kBlack, 0.17f);
    m.paint = kArmourEdge;
    m.box({-0.075f, -0.52f, 0.06f}, {0.075f, -0.3f, 0.1f});  // knee guard
    return m;
}

// Riot shield: a clear pane in a dark frame, the origin at its centre, facing forward.
Mesh shield() {
    Mesh m;
    m.paint = {0.72f, 0.8f, 0.88f};
    m.box({-0.34f, -0.56f, -0.02f}, {0.34f, 0.56f, 0.02f});
    m.paint = kBlack;
    m.box({-0.36f, 0.54f, -0.03f}, {0.36f, 0.58f, 0.03f});
    m.box({-0.36f, -0.58f, -0.03f}, {0.36f, -0.54f, 0.03f});
    m.paint = {0.95f, 0.95f, 0.95f};
    m.box({-0.25f, 0.25f, 0.02f}, {0.25f, 0.33f, 0.03f});  // a white band across
    return m;
}

// ---- props ----

// Baton along y: the grip at the origin, the shaft up to y 0.62, a side handle.
Mesh baton() {
    Mesh m;
    m.paint = kBlack;
    m.cylinder(-0.1f, 0.62f, {0, 0, 0}, 0.022f, 0.018f, 8);
    m.paint = {0.2f, 0.2f, 0.22f};
    m.cylinder(-0.12f, -0.1f, {0, 0, 0}, 0.03f, 0.03f, 8);
    m.box({-0.015f, 0.06f, 0.0f}, {0.015f, 0.09f, 0.13f});
    return m;
}

// Pump shotgun along z, the grip at the origin.
Mesh shotgun() {
    Mesh m;
    m.paint = kBlack;
    m.box({-0.03f, -0.02f, 0.0f}, {0.03f, 0.05f, 0.35f});  // receiver
    m.paint = kMetal;
    auto first = m.mark();
    m.cylinder(0.0f, 0.5f, {0, 0, 0}, 0.018f, 0.018f, 8);  // barrel, laid along z below
    m.rotate_x_since(first, {0, 0, 0}, 90);
    for (auto& [rgb, t] : m.triangles)
        if (rgb.r == kMetal.r)
            for (V3& p : t) p = p + V3{0, 0.035f, 0.3f};
    m.paint = {0.3f, 0.2f, 0.12f};
    m.box({-0.032f, -0.03f, 0.42f}, {0.032f, 0.02f, 0.6f});                // pump
    m.frustum(-0.14f, 0.03f, {0, 0, -0.12f}, 0.05f, 0.22f, 0.05f, 0.16f);  // stock
    m.paint = kBlack;
    m.box({-0.02f, -0.1f, 0.08f}, {0.02f, -0.02f, 0.14f});  // grip
    return m;
}

// Smoke grenade canister, centred, with its lever and ring.
Mesh grenade() {
    Mesh m;
    m.paint = {0.36f, 0.42f, 0.22f};
    m.cylinder(-0.09f, 0.08f, {0, 0, 0}, 0.045f, 0.045f, 10);
    m.paint = {0.85f, 0.8f, 0.2f};
    m.cylinder(0.02f, 0.04f, {0, 0, 0}, 0.047f, 0.047f, 10);  // the smoke band
    m.paint = kMetal;
    m.cylinder(0.08f, 0.11f, {0, 0, 0}, 0.025f, 0.02f, 8);
    m.box({0.0f, 0.06f, 0.03f}, {0.015f, 0.11f, 0.05f});
    return m;
}

// Pick-ups: a crate-like token, each kind in its own shape and colour.
Mesh pickup_shells() {  // shotgun: a red box of shells with brass caps
    Mesh m;
    m.paint = {0.8f, 0.15f, 0.1f};
    m.box({-0.2f, 0.0f, -0.14f}, {0.2f, 0.2f, 0.14f});
    m.paint = {0.9f, 0.72f, 0.25f};
    for (int i = 0; i < 4; ++i) m.cylinder(0.2f, 0.3f, {-0.12f + 0.08f * i, 0, 0}, 0.03f, 0.03f, 6);
    return m;
}
Mesh pickup_grenades() {  // grenades: a green drum with a yellow band and a smoke puff
    Mesh m;
    m.paint = {0.3f, 0.55f, 0.25f};
    m.cylinder(0.0f, 0.3f, {0, 0, 0}, 0.16f, 0.16f, 10);
    m.paint = {0.95f, 0.85f, 0.2f};
    m.cylinder(0.12f, 0.18f, {0, 0, 0}, 0.165f, 0.165f, 10);
    m.paint = {0.9f, 0.92f, 0.9f};
    m.ellipsoid({0, 0.36f, 0}, {0.1f, 0.07f, 0.1f}, 3, 8);
    return m;
}

// The markers of the points protesters head for, centred on the point: a ring on the ground as wide as
// the point's reach (radius 2) and a post that shows above a crowd. A goal is a target, rings round a
// centre, with a pennant; an exit has chevrons pointing out of its ring and a sign with an arrow on both
// faces.
Mesh marker(const Rgb& colour, bool exit) {
    Mesh m;
    m.paint = colour;
    const int sides = 32;
    const float h = 0.04f;
    auto p = [](float a, float r, float y) { return V3{std::cos(a) * r, y, std::sin(a) * r}; };
    auto ring = [&](float outer, float inner) {
        for (int i = 0; i < sides; ++i) {
            float a0 = 2 * kPi * i / sides, a1 = 2 * kPi * (i + 1) / sides;
            m.quad(p(a0, outer, h), p(a0, inner, h), p(a1, inner, h), p(a1, outer, h));
            m.quad(p(a0, outer, 0), p(a0, outer, h), p(a1, outer, h), p(a1, outer, 0));
            m.quad(p(a1, inner, 0), p(a1, inner, h), p(a0, inner, h), p(a0, inner, 0));
        }
    };
    ring(2, 1.75f);
    if (!exit) {
        ring(1.15f, 0.9f);
        m.cylinder(0.0f, h, {0, 0, 0}, 0.35f, 0.35f, 16);
    }
    m.paint = kMetal;
    m.cylinder(0.0f, 2.4f, {0, 0, 0}, 0.05f, 0.04f, 8);
    m.paint = colour;
    if (!exit) {
        m.ellipsoid({0, 2.45f, 0}, {0.08f, 0.08f, 0.08f}, 3, 8);
        m.frustum(1.75f, 2.35f, {0.42f, 0, 0}, 0.8f, 0.03f, 0.8f, 0.03f);  // the pennant
        return m;
    }
    for (int k = 0; k < 4; ++k) {
        float a = 2 * kPi * k / 4 + kPi / 4, c = std::cos(a), s = std::sin(a);
        auto r = [c, s](float x, float z) { return V3{x * c - z * s, 0.05f, x * s + z * c}; };
        m.tri(r(0.9f, -0.35f), r(0.9f, 0.35f), r(1.5f, 0.0f));
    }
    m.box({-0.4f, 1.8f, -0.03f}, {0.4f, 2.35f, 0.03f});  // the sign
    m.paint = kWhite;
    for (float z : {0.032f, -0.032f}) {
        const float d = z > 0 ? 0.004f : -0.004f;
        auto at = [z, d](float x, float y) { return V3{x, y, z + d}; };
        V3 a = at(-0.25f, 2.02f), b = at(0.1f, 2.02f), c = at(0.1f, 2.13f), e = at(-0.25f, 2.13f);
        V3 t0 = at(0.1f, 1.93f), t1 = at(0.3f, 2.075f), t2 = at(0.1f, 2.22f);
        if (z > 0) {
            m.quad(a, b, c, e);
            m.tri(t0, t1, t2);
        } else {
            m.quad(b, a, e, c);
            m.tri(t1, t0, t2);
        }
    }
    return m;
}

// A section of the police line: a crowd barrier 2 m long, its origin on the ground at its middle.
Mesh barrier() {
    Mesh m;
    m.paint = kMetal;
    for (float x : {-0.95f, 0.95f}) {
        m.box({x - 0.03f, 0.0f, -0.03f}, {x + 0.03f, 1.05f, 0.03f});
        m.box({x - 0.03f, 0.0f, -0.25f}, {x + 0.03f, 0.04f, 0.25f});
    }
    m.box({-0.95f, 1.0f, -0.025f}, {0.95f, 1.05f, 0.025f});
    m.box({-0.95f, 0.25f, -0.025f}, {0.95f, 0.3f, 0.025f});
    for (int i = 0; i < 9; ++i)
        m.box({-0.8f + 0.2f * i - 0.012f, 0.3f, -0.012f}, {-0.8f + 0.2f * i + 0.012f, 1.0f, 0.012f});
    // The police plate with its blue band, on both faces.
    for (float side : {1.0f, -1.0f}) {
        m.paint = {0.95f, 0.95f, 0.95f};
        m.box({-0.6f, 0.55f, side > 0 ? 0.02f : -0.035f}, {0.6f, 0.75f, side > 0 ? 0.035f : -0.02f});
        m.paint = {0.1f, 0.25f, 0.6f};
        m.box({-0.6f, 0.62f, side > 0 ? 0.036f : -0.04f}, {0.6f, 0.68f, side > 0 ? 0.04f : -0.036f});
    }
    return m;
}

// The bullet's glowing tracer: a stretched octahedron along z, 1 long.
Mesh tracer() {
    Mesh m;
    m.paint = {1, 0.95f, 0.6f};
    V3 tip{0, 0, 0.5f}, tail{0, 0, -0.5f};
    V3 r[4] = {{0.5f, 0, 0}, {0, 0.5f, 0}, {-0.5f, 0, 0}, {0, -0.5f, 0}};
    for (int i = 0; i < 4; ++i) {
        V3 a = r[i], b = r[(i + 1) % 4];
        m.tri(tip, a, b);
        m.tri(tail, b, a);
    }
    return m;
}

// A puff of smoke: a lumpy ball of overlapping blobs, 1 across.
Mesh smoke() {
    Mesh m;
    m.paint = {0.85f, 0.87f, 0.86f};
    const V3 blobs[] = {{0, 0, 0},
                        {0.18f, 0.1f, 0.05f},
                        {-0.16f, 0.06f, -0.1f},
                        {0.05f, 0.2f, -0.12f},
                        {-0.06f, -0.05f, 0.18f}};
    for (V3 b : blobs) m.ellipsoid(b, {0.28f, 0.24f, 0.28f}, 3, 7);
    return m;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: holdline_kit OUTDIR\n");
        return 2;
    }
    std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    Font font;
    if (!font.open()) {
        std::fprintf(stderr,
                     "holdline_kit: no CJK font found through fontconfig (install fonts-wqy-microhei)\n");
        return 1;
    }
    struct Out {
        std::string name;
        Mesh mesh;
    };
    std::vector<Out> out;
    for (const char* kind : {"camiseta", "sudadera", "chaqueta", "chaleco"})
        out.push_back({std::string("protester_torso_") + kind, torso(kind)});
    out.push_back({"protester_head", head()});
    for (const char* kind : {"corto", "largo", "gorra", "mono"})
        out.push_back({std::string("hair_") + kind, hair(kind)});
    out.push_back({"protester_leg", leg(kCloth, kShoe, 0.15f)});
    out.push_back({"protester_arm", arm()});
    out.push_back({"placard_0", placard(font, "还我家园", {0.96f, 0.94f, 0.86f}, {0.75f, 0.08f, 0.06f})});
    out.push_back({"placard_1", placard(font, "我们要工作", {0.98f, 0.86f, 0.2f}, {0.1f, 0.1f, 0.12f})});
    out.push_back({"placard_2", placard(font, "反对涨价", {0.95f, 0.95f, 0.95f}, {0.1f, 0.2f, 0.6f})});
    out.push_back({"officer_torso", officer_torso()});
    out.push_back({"officer_helmet", officer_helmet()});
    out.push_back({"officer_arm", officer_arm()});
    out.push_back({"officer_leg", officer_leg()});
    out.push_back({"shield", shield()});
    out.push_back({"baton", baton()});
    out.push_back({"shotgun", shotgun()});
    out.push_back({"grenade", grenade()});
    out.push_back({"pickup_shotgun", pickup_shells()});
    out.push_back({"pickup_grenade", pickup_grenades()});
    out.push_back({"marker_goal", marker({0.9f, 0.25f, 0.2f}, false)});
    out.push_back({"marker_exit", marker({0.25f, 0.8f, 0.35f}, true)});
    out.push_back({"police_barrier", barrier()});
    out.push_back({"tracer", tracer()});
    out.push_back({"smoke_puff", smoke()});
    for (const Out& o : out)
        if (!write_gltf(dir / (o.name + ".gltf"), o.name, o.mesh)) {
            std::fprintf(stderr, "holdline_kit: cannot write %s\n", (dir / (o.name + ".gltf")).c_str());
            return 1;
        }
    return 0;
}
