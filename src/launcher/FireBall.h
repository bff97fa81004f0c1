#pragma once
// One disc of a volley, or one coin of the finale. No behaviour of its own: the
// launcher and the course pieces act on it.
#include "platform/core/Ref.h"
#include "platform/scene/Component.h"

namespace dr {

class Collider;
class Rigidbody;

class FireBall : public Component {
  public:
    Ref<Rigidbody> rb;
    Ref<Collider> MC;
    /// A course piece has already counted this disc.
    bool isUsed = false;
    /// Index in HammerController::trajectoryPoints of the point it heads for.
    int fireballReachIndex = 0;
    /// Flying along the trajectory points.
    bool isMoving = false;
};

} // namespace dr
