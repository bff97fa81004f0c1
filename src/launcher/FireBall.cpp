/*
 * Only registers the disc's fields by name; the state they hold is changed by other code such as
 * HammerController's flight step.
 */
#include "launcher/FireBall.h"

#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/scene/ComponentRegistry.h"

namespace dr {

DR_COMPONENT(FireBall) {
    t.Field("rb", &FireBall::rb);
    t.Field("MC", &FireBall::MC);
    t.Field("isUsed", &FireBall::isUsed);
    t.Field("fireballReachIndex", &FireBall::fireballReachIndex);
    t.Field("isMoving", &FireBall::isMoving);
}

} // namespace dr
