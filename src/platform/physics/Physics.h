#pragma once
// Scene-level physics queries and settings for game code.
#include "platform/core/Math.h"

#include <cstdint>
#include <limits>

namespace dr {

class Collider;
class Transform;

struct RaycastHit {
    Vec3 point{0, 0, 0};
    Vec3 normal{0, 0, 0};
    float distance = 0;
    Collider* collider = nullptr;
    Transform* transform = nullptr;
};

class Physics {
  public:
    static constexpr uint32_t kAllLayers = 0xffffffffu;
    /// Which colliders a ray sees (bits; see PhysicsWorld::RayKinds).
    static constexpr uint32_t kRayStatic = 1, kRayKinematic = 2, kRayDynamic = 4, kRayAll = 7;
    /// Nearest hit along the ray on the layers of layerMask (bit n = layer n),
    /// among the kinds of collider `kinds`.
    static bool Raycast(const Vec3& origin, const Vec3& direction, RaycastHit& hit,
                        float maxDistance = std::numeric_limits<float>::infinity(), uint32_t layerMask = kAllLayers,
                        bool hitTriggers = true, uint32_t kinds = kRayAll);
    /// See PhysicsWorld::FixedDepthAt.
    static float FixedDepthAt(const Vec3& point, Vec3* exit = nullptr);
    static void IgnoreLayerCollision(int layerA, int layerB, bool ignore = true);
    static bool GetIgnoreLayerCollision(int layerA, int layerB);
    static Vec3 Gravity();
    static void SetGravity(const Vec3& g);
};

} // namespace dr
