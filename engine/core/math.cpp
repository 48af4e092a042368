// Vector, rotation and colour maths.
//
// Rotations use the usual unit-quaternion product v' = q v q*. With x right, y up and z forward
// (left-handed) that gives: a positive turn about +y takes +z towards +x, about +x takes +y
// towards +z, and about +z takes +x towards +y.
#include "engine_api/math.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>

namespace hl {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRadToDegD = 180.0 / kPi;

// Wraps an angle in degrees into [0, 360).
float wrap_degrees(double deg) {
    double r = std::fmod(deg, 360.0);
    if (r < 0) r += 360.0;
    float f = static_cast<float>(r);
    if (f >= 360.0f || f == 0.0f) f = 0.0f;  // rounding up to 360, and -0
    return f;
}

// Rotation taking the columns of the identity onto the orthonormal axes x, y, z.
Quat quat_from_axes(Vec3 x, Vec3 y, Vec3 z) {
    const double m00 = x.x, m10 = x.y, m20 = x.z;
    const double m01 = y.x, m11 = y.y, m21 = y.z;
    const double m02 = z.x, m12 = z.y, m22 = z.z;
    const double trace = m00 + m11 + m22;
    double qx, qy, qz, qw;
    if (trace > 0) {
        const double s = std::sqrt(trace + 1.0) * 2.0;
        qw = 0.25 * s;
        qx = (m21 - m12) / s;
        qy = (m02 - m20) / s;
        qz = (m10 - m01) / s;
    } else if (m00 > m11 && m00 > m22) {
        const double s = std::sqrt(1.0 + m00 - m11 - m22) * 2.0;
        qw = (m21 - m12) / s;
        qx = 0.25 * s;
        qy = (m01 + m10) / s;
        qz = (m02 + m20) / s;
    } else if (m11 > m22) {
        const double s = std::sqrt(1.0 + m11 - m00 - m22) * 2.0;
        qw = (m02 - m20) / s;
        qx = (m01 + m10) / s;
        qy = 0.25 * s;
        qz = (m12 + m21) / s;
    } else {
        const double s = std::sqrt(1.0 + m22 - m00 - m11) * 2.0;
        qw = (m10 - m01) / s;
        qx = (m02 + m20) / s;
        qy = (m12 + m21) / s;
        qz = 0.25 * s;
    }
    return Quat(static_cast<float>(qx), static_cast<float>(qy), static_cast<float>(qz),
                static_cast<float>(qw))
        .normalized();
}

std::string format_number(float v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.4f", static_cast<double>(v));
    std::string s(buf);
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    if (s == "-0") s = "0";
    return s;
}

}  // namespace

// ---- Vectors ---------------------------------------------------------------------------------

bool Vec2::operator==(Vec2 o) const {
    const float dx = x - o.x, dy = y - o.y;
    return dx * dx + dy * dy < 1e-10f;
}

Vec3 Vec3::normalized() const {
    const float len = length();
    if (len < 1e-5f) return zero();
    return *this / len;
}

// A negative step is treated as no movement.
Vec3 move_towards(Vec3 a, Vec3 b, float max_step) {
    const Vec3 d = b - a;
    const float dist = d.length();
    if (dist <= max_step || dist == 0.0f) return b;
    if (max_step <= 0.0f) return a;
    return a + d * (max_step / dist);
}

// atan2 of |a x b| and a . b stays accurate for nearly parallel vectors, and gives 0 for zero input.
float angle_between(Vec3 a, Vec3 b) {
    const double cx = double(a.y) * b.z - double(a.z) * b.y;
    const double cy = double(a.z) * b.x - double(a.x) * b.z;
    const double cz = double(a.x) * b.y - double(a.y) * b.x;
    const double d = double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z;
    return static_cast<float>(std::atan2(std::sqrt(cx * cx + cy * cy + cz * cz), d) * kRadToDegD);
}

// A negative max_length is treated as 0.
Vec3 clamp_length(Vec3 v, float max_length) {
    const float len = v.length();
    const float limit = std::max(max_length, 0.0f);
    if (len <= limit || len == 0.0f) return v;
    return v * (limit / len);
}

// ---- Quaternions ------------------------------------------------------------------------------

Quat Quat::angle_axis(float deg, Vec3 axis) {
    const Vec3 n = axis.normalized();
    if (n == Vec3::zero()) return identity();
    const float half = deg * kDegToRad * 0.5f;
    const float s = std::sin(half);
    return {n.x * s, n.y * s, n.z * s, std::cos(half)};
}

Quat Quat::euler(float x_deg, float y_deg, float z_deg) {
    // A turn of exactly +0 is the identity, bit for bit as angle_axis would give it: most animated
    // joints turn about one axis, and their other two sines and cosines are not worked out every frame.
    auto turn = [](float deg, Vec3 axis) {
        return deg == 0 && !std::signbit(deg) ? identity() : angle_axis(deg, axis);
    };
    return turn(y_deg, Vec3::up()) * turn(x_deg, Vec3::right()) * turn(z_deg, Vec3::forward());
}

// When forward is parallel to up (or up is zero) the pitch-only turn from +z is used, so looking
// straight up leaves the y axis pointing back and looking straight down leaves it pointing forward.
Quat Quat::look_rotation(Vec3 forward, Vec3 up) {
    const Vec3 f = forward.normalized();
    if (f == Vec3::zero()) return identity();
    const Vec3 r = cross(up.normalized(), f).normalized();
    if (r == Vec3::zero()) return from_to(Vec3::forward(), f);
    const Vec3 u = cross(f, r);
    return quat_from_axes(r, u, f);
}

// Opposite directions turn 180 degrees about the part of +y perpendicular to `from`, or about +x
// when `from` is vertical.
Quat Quat::from_to(Vec3 from, Vec3 to) {
    const Vec3 a = from.normalized();
    const Vec3 b = to.normalized();
    if (a == Vec3::zero() || b == Vec3::zero()) return identity();
    const float d = dot(a, b);
    if (d < -1.0f + 1e-6f) {
        Vec3 axis = (Vec3::up() - a * a.y).normalized();
        if (axis == Vec3::zero()) axis = Vec3::right();
        return {axis.x, axis.y, axis.z, 0.0f};
    }
    const Vec3 c = cross(a, b);
    return Quat(c.x, c.y, c.z, 1.0f + d).normalized();
}

// Reads the angles off the rotation matrix R = Ry * Rx * Rz:
//   R[1][2] = -sin x,  (R[0][2], R[2][2]) = cos x (sin y, cos y),  (R[1][0], R[1][1]) = cos x (sin z, cos z).
// cos x is taken from the length of (R[0][2], R[2][2]) rather than from sin x, which keeps x accurate
// near +-90. Within about 1e-6 rad of x = +-90 only y - z (or y + z) is defined; z is then reported as 0.
Vec3 Quat::euler_angles() const {
    const double n = std::sqrt(double(x) * x + double(y) * y + double(z) * z + double(w) * w);
    if (n == 0.0) return Vec3::zero();
    const double qx = x / n, qy = y / n, qz = z / n, qw = w / n;

    const double sx = -2.0 * (qy * qz - qw * qx);
    const double m02 = 2.0 * (qx * qz + qw * qy);
    const double m22 = 1.0 - 2.0 * (qx * qx + qy * qy);
    const double cx = std::sqrt(m02 * m02 + m22 * m22);
    double ax, ay, az;
    if (cx < 1e-6) {
        const double m00 = 1.0 - 2.0 * (qy * qy + qz * qz);
        const double m20 = 2.0 * (qx * qz - qw * qy);
        ax = sx > 0 ? kPi / 2 : -kPi / 2;
        ay = std::atan2(-m20, m00);
        az = 0.0;
    } else {
        const double m10 = 2.0 * (qx * qy + qw * qz);
        const double m11 = 1.0 - 2.0 * (qx * qx + qz * qz);
        ax = std::atan2(sx, cx);
        ay = std::atan2(m02, m22);
        az = std::atan2(m10, m11);
    }
    return {wrap_degrees(ax * kRadToDegD), wrap_degrees(ay * kRadToDegD), wrap_degrees(az * kRadToDegD)};
}

// The zero quaternion has no inverse; the identity is returned instead.
Quat Quat::inverse() const {
    const float n2 = dot(*this, *this);
    if (n2 == 0.0f) return identity();
    return {-x / n2, -y / n2, -z / n2, w / n2};
}

// The zero quaternion normalizes to the identity.

bool Quat::operator==(Quat o) const {
    return std::abs(dot(*this, o)) >= 1.0f - 1e-6f;
}

// Angle of the relative rotation a* b, via atan2 so small angles stay accurate.
float angle_between(Quat a, Quat b) {
    const Quat r = Quat(-a.x, -a.y, -a.z, a.w) * b;
    const double v = std::sqrt(double(r.x) * r.x + double(r.y) * r.y + double(r.z) * r.z);
    return static_cast<float>(2.0 * std::atan2(v, std::abs(double(r.w))) * kRadToDegD);
}

Quat slerp(Quat a, Quat b, float t) {
    t = clamp01(t);
    float d = dot(a, b);
    if (d < 0.0f) {
        b = {-b.x, -b.y, -b.z, -b.w};
        d = -d;
    }
    if (d > 0.9995f) {
        return Quat(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
                    a.w + (b.w - a.w) * t)
            .normalized();
    }
    const float theta = std::acos(std::min(d, 1.0f));
    const float s = std::sin(theta);
    const float wa = std::sin((1.0f - t) * theta) / s;
    const float wb = std::sin(t * theta) / s;
    return Quat(a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb)
        .normalized();
}

// A negative max_deg is treated as no turn.
Quat rotate_towards(Quat a, Quat b, float max_deg) {
    const float angle = angle_between(a, b);
    if (angle <= max_deg || angle == 0.0f) return b;
    if (max_deg <= 0.0f) return a;
    return slerp(a, b, max_deg / angle);
}

// ---- Colours and scalars ----------------------------------------------------------------------

bool Color::operator==(Color o) const {
    return std::abs(r - o.r) <= 1e-5f && std::abs(g - o.g) <= 1e-5f && std::abs(b - o.b) <= 1e-5f &&
           std::abs(a - o.a) <= 1e-5f;
}

// A negative step is treated as no movement.
float move_towards(float a, float b, float max_step) {
    const float d = b - a;
    if (std::abs(d) <= max_step) return b;
    if (max_step <= 0.0f) return a;
    return d > 0 ? a + max_step : a - max_step;
}

// "(a, b, c)" with each number as format_number writes it.
static std::string parenthesised(std::initializer_list<float> numbers) {
    std::string out = "(";
    for (float n : numbers) {
        if (out.size() > 1) out += ", ";
        out += format_number(n);
    }
    out += ")";
    return out;
}

std::string to_string(Vec3 v) {
    return parenthesised({v.x, v.y, v.z});
}
std::string to_string(Quat q) {
    return parenthesised({q.x, q.y, q.z, q.w});
}
std::string to_string(Color c) {
    return parenthesised({c.r, c.g, c.b, c.a});
}

}  // namespace hl
