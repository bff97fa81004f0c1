#pragma once
// A character on the course. A wandering bot (botTypeIndex 1) walks sideways
// back and forth along its parent's local x; the first disc entering its own
// trigger stops the walk and makes it jump towards the disc, once. Discs that
// touch its catching volume (TriggerChecker -> GOnTriggerEnter) are destroyed,
// and if that leaves no disc in play, the match is lost.
//
// Animator parameters: float "Blend" (walking direction 1 / -1), triggers
// "LJump" and "RJump".
#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/scene/Component.h"
#include "platform/scene/Sequence.h"

namespace dr {

class Animator;
class Rigidbody;
class Transform;

class AiBot : public Component {
  public:
    Ref<Animator> pAnimator;
    /// 1 = wandering; any other value stands still.
    int botTypeIndex = 0;
    Ref<Rigidbody> rb;
    /// Side of the last disc: 1, -1 or 0.
    float dirNum = 0;
    /// The bot has jumped; it reacts to one disc only.
    bool isUsed = false;
    /// Width of the walk along the parent's local x.
    float localMovementX = 4;
    /// Seconds for half the width.
    float localMovementXTime = 4;

    /// Starts the walk for a wandering bot.
    void Start() override;
    /// The walking sequence: to -X/2 over T, to +X/2 over 2T, back to 0 over T, again.
    Sequence MoveObject();
    /// The jump, once, on the first disc entering the bot's own trigger.
    void OnTriggerEnter(Collider* other) override;
    /// Stops the walk (the move under way runs to its end) and jumps relative to `target`.
    void CheckDirection(Transform* target);
    /// Sign of (fwd x targetDir) . up: 1, -1 or 0.
    static float AngleDir(const Vec3& fwd, const Vec3& targetDir, const Vec3& up);
    /// The catching volume's handler (called by TriggerChecker).
    void GOnTriggerEnter(Collider* collision);

    /// The running walk, if any.
    SequenceHandle WalkHandle() const { return CRMove; }

  private:
    SequenceHandle CRMove;
};

} // namespace dr
