#include "launcher/FireBall.h"

#include "platform/Collider.h"
#include "platform/ComponentRegistry.h"
#include "platform/Rigidbody.h"

namespace dr {

DR_COMPONENT(FireBall) {
    t.Field("rb", &FireBall::rb);
    t.Field("MC", &FireBall::MC);
    t.Field("isUsed", &FireBall::isUsed);
    t.Field("fireballReachIndex", &FireBall::fireballReachIndex);
    t.Field("isMoving", &FireBall::isMoving);
}

} // namespace dr
