#pragma once
// Lays out a row of walls from one template along world z.
#include "platform/core/Ref.h"
#include "platform/scene/Component.h"
#include "platform/scene/TemplateRef.h"

namespace dr {

class Transform;

class WallCreator : public Component {
  public:
    TemplateRef WallObjectPrefab;
    Ref<Transform> WallObjectParent;
    int CreateObjectCount = 10;
    float ZDistanceMultiplier = 5;

    /// Wall i at the creator's position + (0, 0, ZDistanceMultiplier * i), identity
    /// rotation, under WallObjectParent. Bound in the scene; nothing calls it.
    void CreateWallPrefabs();
};

} // namespace dr
