/*
 * Static entry points that forward to the world of the single PhysicsSystem. Raycast also turns
 * the body it hit back into a collider and fills in the caller's result.
 */
#include "platform/physics/Physics.h"

#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsSystem.h"

namespace dr {

// `hit` is written only when the result is true; on a miss it keeps its earlier contents.
bool Physics::Raycast(const Vec3& origin, const Vec3& direction, RaycastHit& hit, float maxDistance, uint32_t layerMask,
                      bool hitTriggers, uint32_t kinds) {
    auto& sys = PhysicsSystem::Get();
    auto r = sys.World().Raycast(origin, direction, maxDistance, layerMask, hitTriggers, kinds);
    if (!r) return false;
    // The user data is a packed handle. If it no longer resolves to a collider, the whole ray
    // counts as a miss.
    Collider* c = PhysicsSystem::ColliderOf(r->userData);
    if (!c) return false;
    hit.point = r->point;
    hit.normal = r->normal;
    hit.distance = r->distance;
    hit.collider = c;
    hit.transform = c->GetTransform();
    return true;
}

// Raycast passes `kinds` through unconverted, so both sets of bits must agree; a difference stops
// the build here.
static_assert(Physics::kRayStatic == PhysicsWorld::kRayStatic &&
              Physics::kRayKinematic == PhysicsWorld::kRayKinematic &&
              Physics::kRayDynamic == PhysicsWorld::kRayDynamic && Physics::kRayAll == PhysicsWorld::kRayAll);

float Physics::FixedDepthAt(const Vec3& point, Vec3* exit) {
    return PhysicsSystem::Get().World().FixedDepthAt(point, exit);
}

void Physics::IgnoreLayerCollision(int a, int b, bool ignore) {
    PhysicsSystem::Get().World().SetLayerCollisionIgnored(a, b, ignore);
}
bool Physics::GetIgnoreLayerCollision(int a, int b) {
    return PhysicsSystem::Get().World().IsLayerCollisionIgnored(a, b);
}
Vec3 Physics::Gravity() { return PhysicsSystem::Get().World().GetGravity(); }
void Physics::SetGravity(const Vec3& g) { PhysicsSystem::Get().World().SetGravity(g); }

} // namespace dr
