#pragma once
// Collision shapes shared by every body of the same shape, size and scale.
// Counted: a shape is freed when its last body lets go of it.
#include "platform/physics/PhysicsWorld.h"

#include <map>
#include <memory>
#include <tuple>

class btConvexShape;
class btCollisionShape;

namespace dr::physics {

class ShapeCache {
  public:
    ShapeCache();
    ~ShapeCache();
    ShapeCache(const ShapeCache&) = delete;
    ShapeCache& operator=(const ShapeCache&) = delete;

    /// A shape for the description at this scale (absolute values of the
    /// scale; sizes below a thousandth are raised to it).
    btConvexShape* Acquire(const ShapeDesc& shape, const Vec3& scale);
    void Release(btCollisionShape* shape);
    size_t Size() const { return m_entries.size(); }

  private:
    using Key = std::tuple<int, int, float, float, float>;
    struct Entry {
        std::unique_ptr<btConvexShape> shape;
        int refs = 0;
        Key key;
    };
    static std::unique_ptr<btConvexShape> Build(const Key& key);

    std::map<Key, Entry> m_entries;
};

} // namespace dr::physics
