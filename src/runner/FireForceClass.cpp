/*
 * Ties text names to the members of FireForceClass, the entries PlayerMain searches by stack size
 * when choosing its fire settings.
 */
#include "runner/FireForceClass.h"

#include "platform/scene/ComponentRegistry.h"

namespace dr {

DR_RECORD(FireForceClass) {
    t.Field("About", &FireForceClass::About);
    t.Field("playerCount", &FireForceClass::playerCount);
    t.Field("fireForce", &FireForceClass::fireForce);
    t.Field("fireRate", &FireForceClass::fireRate);
}

} // namespace dr
