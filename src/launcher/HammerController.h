#pragma once
// The launcher: aim input and stretch, the trajectory curve, the disc volley and
// its flight, and the bonus shot. One per game scene; reached through
// HammerController::Instance.
//
// Discs leaving a volley early: a course piece that destroys a disc removes it
// from `balls` (or `StackedBalls`), destroys it and calls OnDiscDestroyed(disc).
// When that was the last disc of a flying volley, the volley ends exactly as
// after the arrival of its last disc: the pile `StackedBalls` becomes the next
// volley and the turn passes. The flight step makes the same check every frame,
// so a disc destroyed without the call ends the volley on the next frame.
#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/scene/Component.h"
#include "platform/scene/Sequence.h"
#include "platform/scene/TemplateRef.h"

#include <vector>

namespace dr {

class Camera;
class FireBall;
class GameManager;
class LineRenderer;
class Rigidbody;
class SpinnerBlock;

class HammerController : public Component {
  public:
    static inline Ref<HammerController> Instance;

    Ref<Rigidbody> rb;
    // Pointer readings of the aim (kept public so tests and the runner can read them).
    /// Drag vector of the last drag frame, scaled, with its z clamped.
    Vec3 Direction{0, 0, 0};
    /// The same drag vector before the clamp.
    Vec3 Direction1{0, 0, 0};
    /// Pointer reading at the press.
    Vec3 StartPosition{0, 0, 0};
    /// Pointer reading of the last drag frame.
    Vec3 EndPosition{0, 0, 0};
    /// The launcher's world position at the press: rest position of the stretch.
    Vec3 startStreachingPos{0, 0, 0};
    int numPoints = 5;
    /// The sampled curve; entry k is the point at t = (k + 1) / numPoints.
    std::vector<Vec3> trajectoryPoints;
    Vec3 point0{0, 0, 0};
    Vec3 point1{0, 0, 0};
    Vec3 point2{0, 0, 0};
    Vec3 point3{0, 0, 0};
    Vec3 PointDirection{0, 0, 0};
    Vec3 addition{0, 0, 0};
    float additionMagnitude = 0;
    float Angle = 0;
    float p1MAgnitude = 0;
    bool isTouch = false;
    /// The volley is in flight; the launcher follows the discs.
    bool isMoving = false;
    Ref<LineRenderer> LR;
    /// The coming volley goes to the last player.
    bool isLastShoot = false;
    /// The finale has begun.
    bool isBonusShot = false;
    /// The discs of the coming or flying volley, in firing order.
    std::vector<Ref<FireBall>> balls;
    /// Discs placed at the next player during the flight; the next volley.
    std::vector<Ref<FireBall>> StackedBalls;
    float YPos = 0;
    float CoinYPos = 0;
    Vec3 BallYOffset{0, 0, 0};
    Vec3 CoinYOffset{0, 0, 0};
    int RowCount = 0;
    int currentIndexCount = 0;
    /// The spinner block crossed by the current volley (set by the block).
    Ref<SpinnerBlock> currentSpinnerBlock;
    /// Told when a volley has arrived while PLAYING, before the received pile
    /// becomes the next volley: the course completes the spinner block it
    /// crossed (course/SpinnerBlock.cpp fills it in at start-up).
    static inline void (*VolleyArrived)(HammerController& launcher);
    int totalballs = 0;
    float Speed = 0;
    /// Discs of the volley that have arrived.
    int SpeedIndex = 0;
    float FireThrowAnimationDelay = 0.5f;
    float LRStretchDelay = 0.5f;
    /// A volley has been fired this turn; cleared by the turn set-up.
    bool isBallFired = false;
    TemplateRef FireBallPrefab;
    TemplateRef FireCoinPrefab;
    TemplateRef FireCoinMediumPrefab;
    TemplateRef FireCoinLargePrefab;
    int amountToSpawn = 0;
    bool isMoreThan30 = false;
    /// The bonus shot has been released.
    bool isBonusShoot = false;
    /// Turns the pointer into world units for the bonus aim (the match
    /// controller's mainCamera when empty). Its extents set how far a finger
    /// travels for the turn and the depth of the aim.
    Ref<Camera> bonusAimCamera;

    void Awake() override;
    void Start() override;
    /// Samples the curve while PLAYING, then flies the volley.
    void Update() override;

    // Aim (called by the match controller's pointer routing).
    void MouseDown();
    void MouseDrag();
    void MouseUp();
    /// The pointer's reading in world units, y = the launcher's y.
    Vec3 GetStartPos() const;
    /// The same reading through the bonus aim's camera.
    Vec3 GetBonusPos() const;
    /// `direction` turned about the world forward axis by the field Angle (the float does not enter).
    Vec3 AngleVector(const Vec3& direction, float angle) const;
    /// Restarts the delay after which the trajectory line shows.
    void StreatchIn();
    Sequence IEStreatchIn();

    // Trajectory curve.
    void DrawQuadraticCurve();
    void DrawLinearCurve();
    static Vec3 CalcululateCubicBezierPoint(float t, const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& p3);
    static Vec3 CalcululateLinearBezierPoint(float t, const Vec3& p0, const Vec3& p1);

    // Volley.
    /// Builds the starting pile at the first player.
    void SetUp();
    void SetUpAllBalls();
    Sequence Fireballs();
    Sequence IEFireballs(Ref<FireBall> ball, float delay);
    /// A course piece destroyed `ball` on the way (after removing it from the lists).
    /// Ends the volley when no disc of it is left.
    void OnDiscDestroyed(FireBall* ball);

    // Bonus shot.
    void BonusMouseDown();
    void BonusMouseDrag();
    void BonusMouseUp();
    Sequence LastFireballs(Vec3 ForceV);
    Sequence IEFireballsMove(Ref<FireBall> ball, float delay);

    /// True while an IEStreatchIn waits.
    bool IsStreatchInRunning() const;

  private:
    /// The end of a volley: flight off and, while PLAYING, the hand-over and the turn switch.
    void EndVolley(int lastIndex);
    void AimPivots(const Vec3& drag, const Vec3& p);
    /// The pointer's reading through `cam` (see GetStartPos).
    Vec3 PointerReading(Camera* cam) const;
    void HandToLine(int count);
    /// One frame of the volley's flight: the launcher follows the front disc, each disc moves
    /// along the trajectory; a disc at the last point arrives (ArriveDisc), and the volley
    /// ends when none is left in flight.
    void FlightStep();
    /// Arrival of `ball`, the i-th of `balls`: the disc stops, counts towards the speed-up and
    /// is handed to the next character (a regular disc leaves `balls` and `i` steps back; a
    /// bonus disc stays and falls). Returns the index the volley's end reports.
    int ArriveDisc(FireBall& ball, int& i, GameManager& gm);
    /// The next character's receive animation.
    void PlayReceive(GameManager& gm);

    SequenceHandle CRStreatchIn;
    int trajectoryPointsIndex = 0;
    float step = 0;
    Quat targetRotation{0, 0, 0, 0};
    Vec3 direct{0, 0, 0};
};

} // namespace dr
