/*
 * Registers the wall layout settings and builds the row in one pass, doing nothing without a
 * template.
 */
#include "course/WallCreator.h"

#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/Template.h"
#include "platform/scene/Transform.h"

namespace dr {

DR_COMPONENT(WallCreator) {
    t.Field("WallObjectPrefab", &WallCreator::WallObjectPrefab);
    t.Field("WallObjectParent", &WallCreator::WallObjectParent);
    t.Field("CreateObjectCount", &WallCreator::CreateObjectCount);
    t.Field("ZDistanceMultiplier", &WallCreator::ZDistanceMultiplier);
    t.Method("CreateWallPrefabs", &WallCreator::CreateWallPrefabs);
}

void WallCreator::CreateWallPrefabs() {
    auto prefab = WallObjectPrefab.Get();
    if (!prefab) return;
    const Vec3 origin = GetTransform()->GetPosition();
    // With the default spacing of 5 and a count of 10, walls stand at z offsets 0 to 45; a count
    // of zero or less makes none.
    for (int i = 0; i < CreateObjectCount; ++i)
        Instantiate(prefab.get(), origin + Vec3{0, 0, ZDistanceMultiplier * static_cast<float>(i)}, math::kIdentity,
                    WallObjectParent.Get());
}

} // namespace dr
