#pragma once
// Sideways steering of the runner: drags accumulate into a target that the
// steering object's local x follows, smoothed, within the band -7..7 either
// side of the path; the turn body leans towards the drag. The component sits
// on the steering object, which hangs under the object the spline follower moves.
#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/scene/Component.h"

namespace dr {

class Transform;
class TweenAnimation;

class PlayerMovementDragSpline : public Component {
  public:
    static inline Ref<PlayerMovementDragSpline> Instance;
    /// Half width of the steering band, in world units.
    static constexpr float kBand = 7.0f;
    /// Bound of the drag target either way: a million drag units, ten thousand
    /// screen widths, where a drag back still moves it.
    static constexpr float kTargetBound = 1e6f;

    Vec3 movementVectorInput{0, 0, 0};
    float MovementLerpSpeed = 10;
    Vec3 targetvector{0, 0, 0};
    /// World units per drag unit (drag units: hundredths of the screen width).
    float currentSensitivity = 1;
    bool isRotationOn = false;
    float dragSestivity = 5;
    Ref<Transform> PlayerWalkBody;
    Ref<Transform> PlayerTurnBody;
    Ref<TweenAnimation> PlayerRotateanimation;
    float RotateSensitivity = 1;
    float zDistance = 1;
    // Desktop tuning fields; carried, read by nothing.
    float sensitivity = 1;
    float PlayermovementSpeed = 5;
    float editorDragSpeed = 1;
    float editorLerpSpeed = 1;

    void Awake() override;
    void Update() override;

    void PlayerMoveInput(Vec2 magnitude);
    void DoMovement();
    void DoRotateTowardsMovement();
    void DoRoundRotate();
    Sequence IEDoRoundRotate();

  private:
    SequenceHandle CRDoRoundRotate;
};

} // namespace dr
