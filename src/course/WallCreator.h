#pragma once
// Lays out a row of walls from one template along world z.
#include "platform/Component.h"
#include "platform/Ref.h"
#include "platform/TemplateRef.h"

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
