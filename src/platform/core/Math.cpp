/*
 * Implements the vector, colour and rotation helpers over glm as functions that keep no state
 * between calls. Vector normalization tests the length before dividing, and AngleAxis and
 * LookRotation rest on it. Euler and EulerAngles are two halves of one convention, q = qy * qx *
 * qz, so a change of order or sign in one must be mirrored in the other.
 */
#include "platform/core/Math.h"

#include "platform/core/FloatChars.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace dr::math {

bool Approximately(const Vec3& a, const Vec3& b) {
    Vec3 d = a - b;
    return glm::dot(d, d) < 1e-10f;
}
bool Approximately(const Vec2& a, const Vec2& b) {
    Vec2 d = a - b;
    return glm::dot(d, d) < 1e-10f;
}
// Expects unit quaternions. The dot product is the cosine of half the turn between them, so the
// limit lets about 0.16 degrees pass as equal.
bool Approximately(const Quat& a, const Quat& b) { return std::abs(glm::dot(a, b)) > 1.0f - 1e-6f; }

Vec3 Normalize(const Vec3& v) {
    float m = glm::length(v);
    return m < kEpsilon ? Vec3{0, 0, 0} : v / m;
}
Vec2 Normalize(const Vec2& v) {
    float m = glm::length(v);
    return m < kEpsilon ? Vec2{0, 0} : v / m;
}
float Magnitude(const Vec3& v) { return glm::length(v); }
float SqrMagnitude(const Vec3& v) { return glm::dot(v, v); }
float Distance(const Vec3& a, const Vec3& b) { return glm::length(a - b); }

Vec3 MoveTowards(const Vec3& current, const Vec3& target, float maxDelta) {
    Vec3 d = target - current;
    float sq = glm::dot(d, d);
    // The zero test keeps the division below from 0 / 0. The sign test is needed because squaring
    // would hide a negative maxDelta, which moves away from the target instead.
    if (sq == 0.0f || (maxDelta >= 0.0f && sq <= maxDelta * maxDelta)) return target;
    float dist = std::sqrt(sq);
    return current + d / dist * maxDelta;
}
float MoveTowards(float current, float target, float maxDelta) {
    if (std::abs(target - current) <= maxDelta) return target;
    return current + (target > current ? maxDelta : -maxDelta);
}

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
float Clamp01(float v) { return Clamp(v, 0.0f, 1.0f); }
int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
Vec3 Lerp(const Vec3& a, const Vec3& b, float t) { return a + (b - a) * Clamp01(t); }
Color Lerp(const Color& a, const Color& b, float t) {
    t = Clamp01(t);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}
float LerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
Vec3 LerpUnclamped(const Vec3& a, const Vec3& b, float t) { return a + (b - a) * t; }

Quat AngleAxis(float degrees, const Vec3& axis) { return glm::angleAxis(degrees * kDeg2Rad, Normalize(axis)); }

Quat Euler(const Vec3& d) {
    Quat qx = glm::angleAxis(d.x * kDeg2Rad, kRight);
    Quat qy = glm::angleAxis(d.y * kDeg2Rad, kUp);
    Quat qz = glm::angleAxis(d.z * kDeg2Rad, kForward);
    return glm::normalize(qy * qx * qz);
}
Quat Euler(float x, float y, float z) { return Euler(Vec3{x, y, z}); }

static float Wrap360(float deg) {
    float r = std::fmod(deg, 360.0f);
    if (r < 0) r += 360.0f;
    // Adding 360 to a tiny negative such as -1e-6 rounds to exactly 360 in a float, which must
    // read 0. A plain case: -90 gives 270.
    if (r >= 360.0f) r -= 360.0f;
    return r;
}

Vec3 EulerAngles(const Quat& qIn) {
    // R = Ry * Rx * Rz. Row 1, column 2 of R is -sin(x).
    Quat q = glm::normalize(qIn);
    glm::mat3 m = glm::mat3_cast(q); // column-major: m[col][row]
    float sx = -m[2][1];
    // Rounding can leave the sine just past 1, where asin returns NaN.
    sx = Clamp(sx, -1.0f, 1.0f);
    float x, y, z;
    // cos(x) scales both arguments of each atan2 and cancels out, but near 90 degrees it vanishes
    // and y and z can't be told apart.
    if (std::abs(sx) < 0.9999995f) {
        x = std::asin(sx);
        y = std::atan2(m[2][0], m[2][2]);
        z = std::atan2(m[0][1], m[1][1]);
    } else {
        // Gimbal lock: fold all the turn into y.
        x = sx > 0 ? 1.5707963f : -1.5707963f;
        z = 0;
        // With z at 0, column 0 of R is (cos y, 0, -sin y).
        y = std::atan2(-m[0][2], m[0][0]);
    }
    return {Wrap360(x * kRad2Deg), Wrap360(y * kRad2Deg), Wrap360(z * kRad2Deg)};
}

Quat LookRotation(const Vec3& forward, const Vec3& upwards) {
    Vec3 f = Normalize(forward);
    if (f == Vec3{0, 0, 0}) return kIdentity;
    Vec3 up = Normalize(upwards);
    Vec3 r = glm::cross(up, f); // left-handed: right = up x forward
    // r is also zero when upwards is zero, so this covers that too. Looking straight up with the
    // default upwards gives r = (-1, 0, 0) and u = (0, 0, 1).
    if (glm::dot(r, r) < 1e-10f) {
        // forward parallel to up: pick any perpendicular right axis
        r = glm::cross(std::abs(f.y) < 0.99f ? kUp : kForward, f);
    }
    r = glm::normalize(r);
    Vec3 u = glm::cross(f, r);
    glm::mat3 m(r, u, f); // columns: right, up, forward
    return glm::normalize(glm::quat_cast(m));
}

Quat Slerp(const Quat& a, const Quat& b, float t) { return glm::slerp(a, b, Clamp01(t)); }
Quat Inverse(const Quat& q) { return glm::inverse(q); }
float Angle(const Quat& a, const Quat& b) {
    // acos gives half the angle, hence the doubling: a dot of 0.7071 is 45 degrees, a turn of 90.
    // The absolute value picks the shorter way round.
    float d = std::min(std::abs(glm::dot(a, b)), 1.0f);
    return d > 1.0f - 1e-6f ? 0.0f : std::acos(d) * 2.0f * kRad2Deg;
}
float Angle(const Vec3& a, const Vec3& b) {
    float denom = std::sqrt(glm::dot(a, a) * glm::dot(b, b));
    if (denom < 1e-15f) return 0.0f;
    return std::acos(Clamp(glm::dot(a, b) / denom, -1.0f, 1.0f)) * kRad2Deg;
}
Vec3 Rotate(const Quat& q, const Vec3& v) { return q * v; }

bool IsFinite(float v) { return std::isfinite(v); }
bool IsFinite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool IsFinite(const Quat& q) {
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

std::string ToLogString(const Vec3& v) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "(%.2f, %.2f, %.2f)", static_cast<double>(v.x), static_cast<double>(v.y),
                  static_cast<double>(v.z));
    // snprintf follows the C locale, which the program never changes.
    return buf;
}

std::string FloatToString(float v) {
    char buf[64];
    auto res = FloatChars::Write(buf, buf + sizeof buf, v);
    // Built from the range up to res.ptr, so no terminating zero is needed.
    return std::string(buf, res.ptr);
}

} // namespace dr::math
