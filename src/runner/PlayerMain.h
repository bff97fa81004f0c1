#pragma once
// The runner: carried along its path by a spline follower (SF), it picks up
// objects (tag "Item") onto a stack on its back, stops at firing points to fire
// the stack forward while the finger is held, and feeds doors and the slot
// machine from the stack. One per runner level; reached through Instance.
//
// A runner level has no throw: while a runner exists the launcher of the game
// scene stands aside (deactivated, out of its slot), so no turn, volley or
// finale of the throw flow can start.
#include "course/StackCarrier.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/scene/Component.h"
#include "platform/scene/TemplateRef.h"
#include "runner/FireForceClass.h"
#include "runner/StackClass.h"
#include "runner/playerState.h"

#include <vector>

namespace dr {

class GameObject;
class SplineFollower;
class SpinnerBlock;
class Transform;

class PlayerMain : public Component, public StackCarrier {
  public:
    static inline Ref<PlayerMain> Instance;

    Ref<SplineFollower> SF;
    dr::playerState playerState = dr::playerState::Move;
    Ref<Transform> StackObjectParent;
    /// The stack's objects, oldest first; the newest sits at the stack parent.
    /// At most BodyCaps::kStackObjects of them: further ones are carried as a count
    /// only (the newest ones, taken first), so the stack's count has no cap.
    std::vector<Ref<GameObject>> StackedObjects;
    StackClass Stack;
    TemplateRef StackObjectPrefab;
    Ref<Transform> FirePoint;
    float fireRate = 15;
    float fireTimer = 0;
    float fireForce = 5;
    std::vector<FireForceClass> fireSettings;

    void Awake() override;
    void Start() override;
    void Update() override;
    void LateUpdate() override;
    void OnTriggerEnter(Collider* other) override;

    void AddToStack(int index);
    /// Adds index + 1 objects at once, newest at the stack parent.
    void Addbulk(int index);
    void RemoveFromStack();
    /// Picks fireRate and fireForce from fireSettings; an empty list keeps the runner's own.
    void UpdatefireSetting();
    void Shoot();
    /// Flies the newest object to `destination` (doors, slot).
    void ShootDoor(Transform* destination) override;
    /// ShootDoor `count` times at once (fewer when the stack runs out); the
    /// stack is re-laid and the camera and fire setting told once.
    void ShootDoorMany(Transform* destination, int count) override;
    /// Adds `count` objects to the stack's count (objects while under the cap).
    void AddCarried(int count);
    void ModeOnFire();
    Sequence ModeOnWalk();
    Sequence SpinnerSattle(Ref<SpinnerBlock> other);
    Sequence MoveObjects(Ref<SpinnerBlock> other, int ind, float delay);

    /// Following of SF on or off (nothing without SF).
    void SetFollowing(bool on) override;
    bool IsFollowing() const;
    /// Objects carried: those on the stack and those counted beyond its cap.
    int StackCount() const override;
    /// Objects carried beyond the cap, with no object of their own.
    int CarriedBeyondCap() const { return carriedBeyondCap; }
    /// Puts every stack object at its place now. A change of the stack only
    /// marks the layout, and the late step lays it out once for the frame, so a
    /// frame of many pick-ups or shots costs one pass over the stack.
    void LayOutStack();

  private:
    void StackChanged();
    /// Takes the newest object off the stack: false when the stack is empty.
    /// `top` is left empty for one carried beyond the cap.
    bool TakeTop(Ref<GameObject>& top);
    bool walkStarted = false;
    int carriedBeyondCap = 0;
    bool layoutPending = false;
};

} // namespace dr
