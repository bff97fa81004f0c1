#pragma once
// The small set of math types the game sees. glm carries the arithmetic.
//
// Conventions: left-handed world, +x right, +y up, +z forward. A transform's
// forward axis is its local +z. Euler angles are degrees, applied about z
// first, then x, then y (q = qy * qx * qz); read back they lie in [0, 360).
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <string>

namespace dr {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    bool operator==(const Color&) const = default;
};

namespace math {

inline constexpr float kEpsilon = 1e-5f;
inline constexpr float kDeg2Rad = 0.017453292519943295f;
inline constexpr float kRad2Deg = 57.29577951308232f;

inline const Vec3 kForward{0, 0, 1};
inline const Vec3 kUp{0, 1, 0};
inline const Vec3 kRight{1, 0, 0};
inline const Quat kIdentity{1, 0, 0, 0};

/// Equal when the squared length of the difference is below 1e-10.
bool Approximately(const Vec3& a, const Vec3& b);
bool Approximately(const Vec2& a, const Vec2& b);
/// Rotations equal up to sign (q and -q are the same rotation).
bool Approximately(const Quat& a, const Quat& b);

/// Zero vector when the length is below 1e-5.
Vec3 Normalize(const Vec3& v);
Vec2 Normalize(const Vec2& v);
float Magnitude(const Vec3& v);
float SqrMagnitude(const Vec3& v);
float Distance(const Vec3& a, const Vec3& b);

/// Moves at most maxDelta along the straight line and never overshoots.
Vec3 MoveTowards(const Vec3& current, const Vec3& target, float maxDelta);
float MoveTowards(float current, float target, float maxDelta);

/// Factors clamped to [0, 1].
float Lerp(float a, float b, float t);
Vec3 Lerp(const Vec3& a, const Vec3& b, float t);
Color Lerp(const Color& a, const Color& b, float t);
float LerpUnclamped(float a, float b, float t);
Vec3 LerpUnclamped(const Vec3& a, const Vec3& b, float t);
float Clamp(float v, float lo, float hi);
float Clamp01(float v);
int Clamp(int v, int lo, int hi);

/// Euler degrees (z, then x, then y) to quaternion and back; read-back in [0, 360).
Quat Euler(const Vec3& degrees);
Quat Euler(float x, float y, float z);
Vec3 EulerAngles(const Quat& q);
Quat AngleAxis(float degrees, const Vec3& axis);

/// Rotation whose forward (+z) points along forward, with up as near as possible
/// to upwards. A zero forward gives the identity.
Quat LookRotation(const Vec3& forward, const Vec3& upwards = Vec3{0, 1, 0});
Quat Slerp(const Quat& a, const Quat& b, float t);
Quat Inverse(const Quat& q);
/// Angle in degrees between two rotations, or between two vectors.
float Angle(const Quat& a, const Quat& b);
float Angle(const Vec3& a, const Vec3& b);
Vec3 Rotate(const Quat& q, const Vec3& v);

bool IsFinite(float v);
bool IsFinite(const Vec3& v);
bool IsFinite(const Quat& q);

/// "(1.00, 0.50, -2.00)": the text form of vectors in log lines.
std::string ToLogString(const Vec3& v);
/// Shortest text that reads back to the same 32-bit float, point as separator.
std::string FloatToString(float v);

} // namespace math
} // namespace dr
