#pragma once
// An effect kind with several templates, one of which is picked at random per spawn.
#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/scene/TemplateRef.h"

#include <string>
#include <vector>

namespace dr {

class Transform;

struct Effectclass2 {
    std::string About;
    std::vector<TemplateRef> EffectPrefab;
    Ref<Transform> EffectParent;
    Vec3 EffectOffset{0, 0, 0};
    float DestroyTime = 3;
};

} // namespace dr
