/*
 * Reduces a shape description and scale to a key of final dimensions and hands out one shared
 * Bullet shape per key. Acquire builds the shape on first use and counts every call; Release finds
 * the entry through the shape's user pointer, so it needs a shape from this cache and one call per
 * Acquire.
 */
#include "platform/physics/bullet/ShapeCache.h"

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletCollision/CollisionShapes/btCylinderShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>

#include <algorithm>
#include <cmath>

namespace dr::physics {

namespace {
constexpr float kMinSize = 1e-3f;

float AtLeast(float v) { return std::max(std::fabs(v), kMinSize); }
} // namespace

ShapeCache::ShapeCache() = default;
ShapeCache::~ShapeCache() = default;

btConvexShape* ShapeCache::Acquire(const ShapeDesc& shape, const Vec3& scale) {
    const Vec3 s{std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)};
    const int dir = std::clamp(shape.direction, 0, 2);
    Key key;
    switch (shape.type) {
    case ShapeType::Box:
        // Bullet takes half extents: a size of 2 at scale -3 gives 3.
        key = {0, 0, AtLeast(shape.size.x * s.x * 0.5f), AtLeast(shape.size.y * s.y * 0.5f),
               AtLeast(shape.size.z * s.z * 0.5f)};
        break;
    case ShapeType::Sphere:
        // A sphere cannot stretch, so the largest scale counts: radius 0.5 at (1, 2, 3) becomes
        // 1.5.
        key = {1, 0, AtLeast(shape.radius * std::max({s.x, s.y, s.z})), 0, 0};
        break;
    case ShapeType::Capsule:
    case ShapeType::Cylinder: {
        // The larger scale of the two axes other than dir; for dir 2 these are 0 and 1.
        const float across = std::max(s[(dir + 1) % 3], s[(dir + 2) % 3]);
        const float radius = AtLeast(shape.radius * across);
        float height = AtLeast(shape.height * s[dir]);
        // Height 2 with radius 0.5 leaves 1; height 0.8 would leave -0.2 and becomes 0, which is a
        // ball.
        if (shape.type == ShapeType::Capsule)
            height = std::max(height - 2 * radius, 0.0f); // distance between the cap centers
        key = {shape.type == ShapeType::Capsule ? 2 : 3, dir, radius, height, 0};
        break;
    }
    }
    auto it = m_entries.find(key);
    if (it == m_entries.end()) {
        it = m_entries.emplace(key, Entry{}).first;
        it->second.shape = Build(key);
        it->second.key = key;
        // Map nodes do not move when others are added or erased, so this pointer holds as long as
        // the entry.
        it->second.shape->setUserPointer(&it->second);
    }
    ++it->second.refs;
    return it->second.shape.get();
}

void ShapeCache::Release(btCollisionShape* shape) {
    if (!shape) return;
    auto* entry = static_cast<Entry*>(shape->getUserPointer());
    // Erasing the entry destroys the shape, so no body may still use it.
    if (--entry->refs == 0) m_entries.erase(entry->key);
}

std::unique_ptr<btConvexShape> ShapeCache::Build(const Key& key) {
    const auto [type, dir, a, b, c] = key;
    switch (type) {
    case 0:
        return std::make_unique<btBoxShape>(btVector3(a, b, c));
    case 1:
        return std::make_unique<btSphereShape>(a);
    case 2:
        if (dir == 0) return std::make_unique<btCapsuleShapeX>(a, b);
        if (dir == 2) return std::make_unique<btCapsuleShapeZ>(a, b);
        return std::make_unique<btCapsuleShape>(a, b);
    default: {
        // Cylinders take half the height, whereas the capsules above take the full distance
        // between cap centers.
        const float half = b * 0.5f;
        if (dir == 0) return std::make_unique<btCylinderShapeX>(btVector3(half, a, a));
        if (dir == 2) return std::make_unique<btCylinderShapeZ>(btVector3(a, a, half));
        return std::make_unique<btCylinderShape>(btVector3(a, half, a));
    }
    }
}

} // namespace dr::physics
