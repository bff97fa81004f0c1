/*
 * Ties text names to the members of Effectclass2; here EffectPrefab is a whole list, bound under
 * one name like the rest.
 */
#include "presentation/Effectclass2.h"

#include "platform/scene/ComponentRegistry.h"

namespace dr {

DR_RECORD(Effectclass2) {
    t.Field("About", &Effectclass2::About);
    t.Field("EffectPrefab", &Effectclass2::EffectPrefab);
    t.Field("EffectParent", &Effectclass2::EffectParent);
    t.Field("EffectOffset", &Effectclass2::EffectOffset);
    t.Field("DestroyTime", &Effectclass2::DestroyTime);
}

} // namespace dr
