#pragma once
// What a door and the slot machine ask of the runner that reaches them: stop
// and go on along the path, the stack's size, one object flown to them. The
// runner mode's PlayerMain is the carrier and installs the lookup at start-up
// (its Instance slot), so the course reaches it without knowing the runner.
#include "platform/core/Ref.h"
#include "platform/scene/Sequence.h"

namespace dr {

class Transform;

class StackCarrier {
  public:
    virtual ~StackCarrier() = default;

    virtual void SetFollowing(bool on) = 0;
    virtual int StackCount() const = 0;
    /// Flies the newest object of the stack to `destination`.
    virtual void ShootDoor(Transform* destination) = 0;
    /// ShootDoor `count` times at once (fewer when the stack runs out).
    virtual void ShootDoorMany(Transform* destination, int count) = 0;

    /// `shots` shots of the live carrier's newest object at `destination`,
    /// spread evenly over `over` seconds, the last at `over`: shot i is due at
    /// d * i (d = over / shots), as if each had waited on its own. One
    /// sequence fires, each frame, the shots that came due since the last, so
    /// its cost is per frame, not per shot, whatever their number.
    static Sequence ShootSpread(Ref<Transform> destination, int shots, float over);

    /// The live carrier, nullptr without one.
    static StackCarrier* Current() { return s_lookup ? s_lookup() : nullptr; }
    static void SetLookup(StackCarrier* (*lookup)()) { s_lookup = lookup; }

  private:
    static inline StackCarrier* (*s_lookup)() = nullptr;
};

} // namespace dr
