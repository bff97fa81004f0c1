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
    /// The stack, oldest first; the newest sits at the stack parent.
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
    void ModeOnFire();
    Sequence ModeOnWalk();
    Sequence SpinnerSattle(Ref<SpinnerBlock> other);
    Sequence MoveObjects(Ref<SpinnerBlock> other, int ind, float delay);

    /// Following of SF on or off (nothing without SF).
    void SetFollowing(bool on) override;
    bool IsFollowing() const;
    int StackCount() const override { return static_cast<int>(StackedObjects.size()); }

  private:
    void StackChanged();
    bool walkStarted = false;
};

} // namespace dr
