/*
 * Ties each text name to its member of Effectclass; a member missing from this table cannot be
 * reached by name through it.
 */
#include "presentation/Effectclass.h"

#include "platform/scene/ComponentRegistry.h"

namespace dr {

DR_RECORD(Effectclass) {
    t.Field("About", &Effectclass::About);
    t.Field("EffectPrefab", &Effectclass::EffectPrefab);
    t.Field("EffectParent", &Effectclass::EffectParent);
    t.Field("EffectOffset", &Effectclass::EffectOffset);
    t.Field("DestroyTime", &Effectclass::DestroyTime);
}

} // namespace dr
