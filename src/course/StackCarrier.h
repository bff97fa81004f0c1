#pragma once
// What a door and the slot machine ask of the runner that reaches them: stop
// and go on along the path, the stack's size, one object flown to them. The
// runner mode's PlayerMain is the carrier and installs the lookup at start-up
// (its Instance slot), so the course reaches it without knowing the runner.
namespace dr {

class Transform;

class StackCarrier {
  public:
    virtual ~StackCarrier() = default;

    virtual void SetFollowing(bool on) = 0;
    virtual int StackCount() const = 0;
    /// Flies the newest object of the stack to `destination`.
    virtual void ShootDoor(Transform* destination) = 0;

    /// The live carrier, nullptr without one.
    static StackCarrier* Current() { return s_lookup ? s_lookup() : nullptr; }
    static void SetLookup(StackCarrier* (*lookup)()) { s_lookup = lookup; }

  private:
    static inline StackCarrier* (*s_lookup)() = nullptr;
};

} // namespace dr
