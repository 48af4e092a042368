// Vectors, rotations and colours as the game sees them.
//
// Axes: x right, y up, z forward (left-handed). Angles are degrees unless a name says radians.
// A rotation given as three angles turns about z first, then x, then y.
// Vectors compare equal when their squared distance is below 1e-10; interpolations clamp t to 0..1.
#pragma once

#include <cmath>
#include <string>

namespace hl {

struct Vec2 {
    float x = 0, y = 0;
    constexpr Vec2() = default;
    constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}
    Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    Vec2 operator*(float s) const { return {x * s, y * s}; }
    Vec2 operator/(float s) const { return {x / s, y / s}; }
    bool operator==(Vec2 o) const;
    bool operator!=(Vec2 o) const { return !(*this == o); }
    float length() const { return std::sqrt(x * x + y * y); }
};

struct Vec3 {
    float x = 0, y = 0, z = 0;
    constexpr Vec3() = default;
    constexpr Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vec3 operator-() const { return {-x, -y, -z}; }
    Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
    Vec3& operator+=(Vec3 o) { return *this = *this + o; }
    Vec3& operator-=(Vec3 o) { return *this = *this - o; }
    Vec3& operator*=(float s) { return *this = *this * s; }
    // Equal when the squared distance is below 1e-10.
    bool operator==(Vec3 o) const;
    bool operator!=(Vec3 o) const { return !(*this == o); }

    float length() const { return std::sqrt(x * x + y * y + z * z); }
    float length_squared() const { return x * x + y * y + z * z; }
    // Unit vector in the same direction; zero when the length is below 1e-5.
    Vec3 normalized() const;

    static constexpr Vec3 zero() { return {0, 0, 0}; }
    static constexpr Vec3 one() { return {1, 1, 1}; }
    static constexpr Vec3 up() { return {0, 1, 0}; }
    static constexpr Vec3 down() { return {0, -1, 0}; }
    static constexpr Vec3 right() { return {1, 0, 0}; }
    static constexpr Vec3 left() { return {-1, 0, 0}; }
    static constexpr Vec3 forward() { return {0, 0, 1}; }
    static constexpr Vec3 back() { return {0, 0, -1}; }
};
inline Vec3 operator*(float s, Vec3 v) {
    return v * s;
}

float dot(Vec3 a, Vec3 b);
Vec3 cross(Vec3 a, Vec3 b);
float distance(Vec3 a, Vec3 b);
// Linear interpolation, t clamped to 0..1.
Vec3 lerp(Vec3 a, Vec3 b, float t);
// Moves a towards b by at most max_step; never overshoots b.
Vec3 move_towards(Vec3 a, Vec3 b, float max_step);
// Unsigned angle between two vectors in degrees, 0..180; 0 when either is zero.
float angle_between(Vec3 a, Vec3 b);
Vec3 scale(Vec3 a, Vec3 b);  // component-wise product
// Keeps the direction, shortens the vector to at most max_length.
Vec3 clamp_length(Vec3 v, float max_length);

// Unit quaternion.
struct Quat {
    float x = 0, y = 0, z = 0, w = 1;
    constexpr Quat() = default;
    constexpr Quat(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    static constexpr Quat identity() { return {0, 0, 0, 1}; }
    // Turns about z, then x, then y (degrees).
    static Quat euler(float x_deg, float y_deg, float z_deg);
    static Quat euler(Vec3 deg) { return euler(deg.x, deg.y, deg.z); }
    static Quat angle_axis(float deg, Vec3 axis);
    // Forward becomes the z axis, up as close to `up` as possible. Zero forward gives the identity.
    static Quat look_rotation(Vec3 forward, Vec3 up = Vec3::up());
    // Shortest arc taking direction `from` onto direction `to`.
    static Quat from_to(Vec3 from, Vec3 to);

    // Angles in degrees, each in 0..360, such that euler(e) == *this.
    Vec3 euler_angles() const;
    Quat inverse() const;
    Quat normalized() const;
    Quat operator*(Quat o) const;  // apply o first, then this
    Vec3 operator*(Vec3 v) const;  // rotate a vector
    // Same rotation (q and -q are equal), within 1e-6 on the dot product.
    bool operator==(Quat o) const;
    bool operator!=(Quat o) const { return !(*this == o); }
};

float dot(Quat a, Quat b);
// Angle in degrees between two rotations, 0..180.
float angle_between(Quat a, Quat b);
// Spherical interpolation along the shortest path, t clamped to 0..1.
Quat slerp(Quat a, Quat b, float t);
// Turns a towards b by at most max_deg; never overshoots b.
Quat rotate_towards(Quat a, Quat b, float max_deg);

struct Color {
    float r = 0, g = 0, b = 0, a = 1;
    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1) : r(r_), g(g_), b(b_), a(a_) {}
    bool operator==(Color o) const;  // within 1e-5 per channel
    bool operator!=(Color o) const { return !(*this == o); }

    static constexpr Color red() { return {1, 0, 0, 1}; }
    static constexpr Color green() { return {0, 1, 0, 1}; }
    static constexpr Color blue() { return {0, 0, 1, 1}; }
    static constexpr Color yellow() { return {1, 0.9215686f, 0.0156863f, 1}; }
    static constexpr Color magenta() { return {1, 0, 1, 1}; }
    static constexpr Color white() { return {1, 1, 1, 1}; }
    static constexpr Color black() { return {0, 0, 0, 1}; }
    static constexpr Color clear() { return {0, 0, 0, 0}; }
};
// Channel-wise interpolation, t clamped to 0..1.
Color lerp(Color a, Color b, float t);

// Rectangle: position of its corner and its size.
struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    bool contains(Vec2 p) const { return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height; }
};

float clamp(float v, float lo, float hi);
float clamp01(float v);
float lerp(float a, float b, float t);  // t clamped to 0..1
float move_towards(float a, float b, float max_step);
// Every component is a finite number (no infinity, no NaN).
inline bool is_finite(Vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
inline bool is_finite(Quat q) {
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}
constexpr float kDegToRad = 0.017453292519943295f;
constexpr float kRadToDeg = 57.29577951308232f;

std::string to_string(Vec3 v);
std::string to_string(Quat q);
std::string to_string(Color c);

// ---- small operations used in every inner loop, defined here so that they inline ----

inline float clamp(float v, float lo, float hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

inline float clamp01(float v) {
    return clamp(v, 0.0f, 1.0f);
}

// Written so that t = 0 gives exactly a and t = 1 exactly b.
inline float lerp(float a, float b, float t) {
    t = clamp01(t);
    return a * (1.0f - t) + b * t;
}

inline bool Vec3::operator==(Vec3 o) const {
    return (*this - o).length_squared() < 1e-10f;
}

inline float dot(Vec3 a, Vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

inline Vec3 cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

inline float distance(Vec3 a, Vec3 b) {
    return (a - b).length();
}

inline Vec3 scale(Vec3 a, Vec3 b) {
    return {a.x * b.x, a.y * b.y, a.z * b.z};
}

inline Vec3 lerp(Vec3 a, Vec3 b, float t) {
    return {lerp(a.x, b.x, t), lerp(a.y, b.y, t), lerp(a.z, b.z, t)};
}

inline float dot(Quat a, Quat b) {
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}

inline Quat Quat::normalized() const {
    const float n = std::sqrt(dot(*this, *this));
    if (n < 1e-12f) return identity();
    return {x / n, y / n, z / n, w / n};
}

inline Quat Quat::operator*(Quat o) const {
    return {w * o.x + x * o.w + y * o.z - z * o.y, w * o.y - x * o.z + y * o.w + z * o.x,
            w * o.z + x * o.y - y * o.x + z * o.w, w * o.w - x * o.x - y * o.y - z * o.z};
}

inline Vec3 Quat::operator*(Vec3 v) const {
    const Vec3 u(x, y, z);
    const Vec3 t = cross(u, v) * 2.0f;
    return v + t * w + cross(u, t);
}

inline Color lerp(Color a, Color b, float t) {
    return {lerp(a.r, b.r, t), lerp(a.g, b.g, t), lerp(a.b, b.b, t), lerp(a.a, b.a, t)};
}

}  // namespace hl
