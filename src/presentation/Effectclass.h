#pragma once
// One kind of effect: which template to clone, under which parent, at which
// offset from the requested position, and how long the clone lives.
#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/scene/TemplateRef.h"

#include <string>

namespace dr {

class Transform;

struct Effectclass {
    /// Name for the scene's editor; nothing reads it.
    std::string About;
    TemplateRef EffectPrefab;
    /// May be empty: the clone then stays at the scene's top level.
    Ref<Transform> EffectParent;
    Vec3 EffectOffset{0, 0, 0};
    /// Seconds.
    float DestroyTime = 3;
};

} // namespace dr
