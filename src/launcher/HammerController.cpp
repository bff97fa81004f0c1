/*
 * Aims and flies a volley of discs from the current player to the next, and throws the coins of
 * the bonus shot. MouseDown and MouseDrag shape a curve from point0 to point3, MouseUp starts
 * Fireballs, and Update moves the released discs along trajectoryPoints in FlightStep. Arriving
 * discs leave `balls` while the course fills StackedBalls; EndVolley makes the second list the
 * first and asks the GameManager for the next player. The Bonus methods take another path, in
 * which physics carries the coins. Until Start has sized trajectoryPoints, no curve is drawn.
 */
#include "launcher/HammerController.h"

#include "coinmachine/CoinDozerP.h"
#include "launcher/FireBall.h"
#include "launcher/Player.h"
#include "match/BodyCaps.h"
#include "match/GameManager.h"
#include "match/LevelDetails.h"
#include "platform/anim/Animator.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/core/Time.h"
#include "platform/input/Input.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/PhysicsSystem.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Camera.h"
#include "platform/render/LineRenderer.h"
#include "platform/render/TextLabel.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Scene.h"
#include "platform/scene/SequenceScheduler.h"
#include "platform/scene/Template.h"
#include "platform/scene/Transform.h"
#include "presentation/CameraAnimator.h"
#include "presentation/HapticManager.h"
#include "presentation/SoundManager.h"
#include "presentation/UiManager.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <string>

namespace dr {

DR_COMPONENT(HammerController) {
    t.Field("rb", &HammerController::rb);
    t.Field("startStreachingPos", &HammerController::startStreachingPos);
    t.Field("numPoints", &HammerController::numPoints);
    t.Field("point0", &HammerController::point0);
    t.Field("point1", &HammerController::point1);
    t.Field("point2", &HammerController::point2);
    t.Field("point3", &HammerController::point3);
    t.Field("PointDirection", &HammerController::PointDirection);
    t.Field("additionMagnitude", &HammerController::additionMagnitude);
    t.Field("Angle", &HammerController::Angle);
    t.Field("p1MAgnitude", &HammerController::p1MAgnitude);
    t.Field("isTouch", &HammerController::isTouch);
    t.Field("isMoving", &HammerController::isMoving);
    t.Field("LR", &HammerController::LR);
    t.Field("isLastShoot", &HammerController::isLastShoot);
    t.Field("isBonusShot", &HammerController::isBonusShot);
    t.Field("YPos", &HammerController::YPos);
    t.Field("CoinYPos", &HammerController::CoinYPos);
    t.Field("BallYOffset", &HammerController::BallYOffset);
    t.Field("CoinYOffset", &HammerController::CoinYOffset);
    t.Field("RowCount", &HammerController::RowCount);
    t.Field("currentIndexCount", &HammerController::currentIndexCount);
    t.Field("totalballs", &HammerController::totalballs);
    t.Field("Speed", &HammerController::Speed);
    t.Field("SpeedIndex", &HammerController::SpeedIndex);
    t.Field("FireThrowAnimationDelay", &HammerController::FireThrowAnimationDelay);
    t.Field("LRStretchDelay", &HammerController::LRStretchDelay);
    t.Field("isBallFired", &HammerController::isBallFired);
    t.Field("FireBallPrefab", &HammerController::FireBallPrefab);
    t.Field("FireCoinPrefab", &HammerController::FireCoinPrefab);
    t.Field("FireCoinMediumPrefab", &HammerController::FireCoinMediumPrefab);
    t.Field("FireCoinLargePrefab", &HammerController::FireCoinLargePrefab);
    t.Field("amountToSpawn", &HammerController::amountToSpawn);
    t.Field("isMoreThan30", &HammerController::isMoreThan30);
    t.Field("isBonusShoot", &HammerController::isBonusShoot);
    t.Field("bonusAimCamera", &HammerController::bonusAimCamera);
    t.Method("SetUpAllBalls", &HammerController::SetUpAllBalls);
}

namespace {

Transform* Marker(const GameManager& gm, size_t i) {
    return i < gm.pointsTrnas.size() ? gm.pointsTrnas[i].Get() : nullptr;
}

Transform* PlayerTransformAt(const GameManager& gm, int k) {
    if (k < 0 || k >= static_cast<int>(gm.allPlayers.size())) return nullptr;
    return gm.allPlayers[static_cast<size_t>(k)].Get();
}

// A list can hold Refs whose disc is gone, so its size alone doesn't tell whether discs are left.
bool AnyLive(const std::vector<Ref<FireBall>>& list) {
    for (const auto& b : list)
        if (b) return true;
    return false;
}

// Bit 8 is cleared and the others are set, so the bonus aiming ray ignores layer 8.
constexpr uint32_t kBonusRayMask = ~(1u << 8);

/// The launcher whose coin templates make the coin machine's coins. A runner
/// level switches the launcher off and takes it out of its Instance slot; its
/// templates still serve to restore the stored table.
HammerController* CoinTemplates() {
    // The registered launcher wins; otherwise the first one found under the scene's roots serves.
    if (HammerController* h = HammerController::Instance.Get()) return h;
    Scene* scene = Scene::Current();
    if (!scene) return nullptr;
    for (GameObject* root : scene->Roots())
        for (HammerController* h : root->GetComponentsInChildren<HammerController>(true)) return h;
    return nullptr;
}

// The coin machine makes its table's coins from the launcher's coin templates.
[[maybe_unused]] const bool kCoinSource = [] {
    CoinDozerP::Coins.present = [] { return CoinTemplates() != nullptr; };
    CoinDozerP::Coins.kind = [](int kind) -> std::shared_ptr<const Template> {
        const HammerController* launcher = CoinTemplates();
        if (!launcher) return nullptr;
        // Any kind other than 0 and 1 gets the large coin.
        const TemplateRef& ref = kind == 0   ? launcher->FireCoinPrefab
                                 : kind == 1 ? launcher->FireCoinMediumPrefab
                                             : launcher->FireCoinLargePrefab;
        return ref.Get();
    };
    CoinDozerP::Coins.projectileType = [] { return ComponentRegistry::FindType<FireBall>(); };
    return true;
}();

} // namespace

// ---------------------------------------------------------------------------
// Lifecycle

void HammerController::Awake() {
    // The first launcher to wake keeps the slot; a later one doesn't displace it.
    if (!Instance) Instance = this;
}

void HammerController::Start() {
    // A negative numPoints becomes 0, since the cast to size_t below would turn it into a huge
    // length.
    const int count = std::max(0, numPoints);
    if (LineRenderer* line = LR.Get()) {
        line->SetPositionCount(count);
        line->SetEnabled(false);
    }
    trajectoryPoints.assign(static_cast<size_t>(count), Vec3{0, 0, 0});
    // Replaces whatever the scene stored in the field with the launcher's own body.
    rb = GetComponent<Rigidbody>();
}

void HammerController::Update() {
    GameManager* gm = GameManager::Instance.Get();
    // The curve is redrawn before the flight step, so discs in the air head for points that match
    // the present point0 to point3. The flight itself goes on in other game states too.
    if (gm && gm->currentGameState == GameStat::PLAYING) DrawQuadraticCurve();
    FlightStep();
}

// ---------------------------------------------------------------------------
// Aim

Vec3 HammerController::GetStartPos() const {
    GameManager* gm = GameManager::Instance.Get();
    return PointerReading(gm ? gm->mainCamera.Get() : nullptr);
}

Vec3 HammerController::GetBonusPos() const {
    // Both readings of a drag need the same camera, so the press and the drag of the bonus shot go
    // through this method.
    if (Camera* cam = bonusAimCamera.Get()) return PointerReading(cam);
    return GetStartPos();
}

// An orthographic camera gives the world position under the pointer, a perspective one the vector
// from the near to the far plane. The callers use just the difference of two readings, so either
// form gives a drag, though on different scales. The height is the launcher's own, so it cancels
// out as long as the launcher keeps its height.
Vec3 HammerController::PointerReading(Camera* cam) const {
    const float y = GetTransform()->GetPosition().y;
    // Without a camera the x and z readings stay at 0, so the pointer causes no sideways or
    // forward drag.
    if (!cam) return Vec3{0, y, 0};
    const Vec3 mouse = Input::MousePosition();
    if (cam->orthographic) {
        const Vec3 w = cam->ScreenToWorldPoint(Vec3{mouse.x, mouse.y, 0});
        return Vec3{w.x, y, w.z};
    }
    Camera* primary = Camera::Main();
    const float nearDepth = primary ? primary->nearClip : cam->nearClip;
    const Vec3 farPoint = cam->ScreenToWorldPoint(Vec3{mouse.x, mouse.y, cam->farClip});
    const Vec3 nearPoint = cam->ScreenToWorldPoint(Vec3{mouse.x, mouse.y, nearDepth});
    const Vec3 d = farPoint - nearPoint;
    return Vec3{d.x, y, d.z};
}

Vec3 HammerController::AngleVector(const Vec3& direction, float /*angle*/) const {
    // Turns by the Angle member; the parameter is not read.
    return math::AngleAxis(Angle, math::kForward) * direction;
}

// Turns the two pivots as mirror images: when p2main ends at a yaw of 30 degrees, p3main gets -30.
// The callers read markers 1 and 2 after this call, because the control points of the curve come
// from their world positions.
void HammerController::AimPivots(const Vec3& drag, const Vec3& p) {
    GameManager* gm = GameManager::Instance.Get();
    if (!gm) return;
    Transform* p2 = gm->p2main.Get();
    Transform* p3 = gm->p3main.Get();
    if (!p2 || !p3) return;
    const Vec3 v = AngleVector(PointDirection, Angle);
    // LookAt takes a point, not a direction, so the normalised aim is scaled and added to p.
    p2->LookAt(p + math::Normalize(drag + v) * additionMagnitude);
    const float yaw = p2->GetEulerAngles().y;
    p3->SetRotation(math::Euler(0, -yaw, 0));
}

// point0 and point3 must already hold the ends of the curve, as the steps below derive everything
// else from them. The order counts: place markers and pivots, turn the pivots, read the markers
// back, then draw.
void HammerController::MouseDown() {
    GameManager* gm = GameManager::Instance.Get();
    if (!gm) return;
    startStreachingPos = GetTransform()->GetPosition();
    isTouch = true;

    Transform* m0 = Marker(*gm, 0);
    Transform* m1 = Marker(*gm, 1);
    Transform* m2 = Marker(*gm, 2);
    Transform* m3 = Marker(*gm, 3);
    if (m0) m0->SetPosition(point0);
    if (m3) m3->SetPosition(point3);
    if (gm->p2main) gm->p2main->SetPosition(point0);
    if (gm->p3main) gm->p3main->SetPosition(point3);

    addition = (point0 + point3) / 3.0f;
    additionMagnitude = math::Magnitude(addition);

    PointDirection = point3 - point0;
    // Each control offset is a third of the span plus StreachingValue. For ends 30 apart and a
    // value of 2, d is 10 + 2 = 12; point1 gets 12 along the span and point2 gets 12 against it.
    p1MAgnitude = math::Magnitude(PointDirection / 3.0f);

    const float d = p1MAgnitude + gm->StreachingValue;
    const Vec3 n = math::Normalize(PointDirection);
    point1 = n * d;
    point2 = -n * d;
    if (m1) m1->SetLocalPosition(point1);
    if (m2) m2->SetLocalPosition(point2);

    AimPivots(Direction, GetTransform()->GetPosition());

    // Until here point1 and point2 are local offsets; the curve needs the world positions that
    // result from turning the pivots.
    if (m1) point1 = m1->GetPosition();
    if (m2) point2 = m2->GetPosition();

    // Drawn before StreatchIn reveals the line, so the line doesn't appear with the previous
    // curve.
    DrawQuadraticCurve();
    StartPosition = GetStartPos();
    StreatchIn();
    if (Player* p = gm->CurrentPlayer.Get()) p->SteatchIn();
}

void HammerController::MouseDrag() {
    GameManager* gm = GameManager::Instance.Get();
    if (!gm) return;
    // A StartPosition of about zero is taken as a press not yet recorded.
    if (math::Approximately(StartPosition, Vec3{0, 0, 0})) StartPosition = GetStartPos();
    // Half speed while aiming; MouseUp sets it back to 1.
    Time::timeScale = 0.5f;

    const Vec3 e = GetStartPos();
    EndPosition = e;
    Direction = (StartPosition - e) * gm->DirectionMultiplier;
    // Direction1 keeps the drag as read and moves the launcher below. Direction gets a z of at
    // least 0.1, so the aim can't turn backwards however the pointer is pulled.
    Direction1 = Direction;
    Direction.z = std::clamp(Direction.z, 0.1f, 500000.0f);

    float a = math::Magnitude(Direction);
    if (a > gm->MaxTrajectorymagnitude) a = gm->MaxTrajectorymagnitude;

    Transform* self = GetTransform();
    AimPivots(Direction, self->GetPosition());
    if (Transform* m1 = Marker(*gm, 1)) point1 = m1->GetPosition();
    if (Transform* m2 = Marker(*gm, 2)) point2 = m2->GetPosition();

    const float m = gm->maxStreachingMagnitude;
    const float s = gm->StreachingMultiplayer;
    const Vec3 u = math::Normalize(Direction1);
    // The launcher moves against the drag up to a limit and then shakes. With m = 3 and s = 0.5, a
    // pull of 2 shifts it by 1, and a pull of 5 by 1.5 plus a random offset. The shift is measured
    // from startStreachingPos, so neither pull nor shake adds up over frames.
    if (a > m) {
        const float r1 = Random::Range(gm->vibratingMin, gm->vibratingMax);
        const float r2 = Random::Range(gm->vibratingMin, gm->vibratingMax);
        self->SetPosition(startStreachingPos - u * s * m +
                          Vec3{r1 * gm->PlayerVibratingMAgnitude, 0, r2 * gm->PlayerVibratingMAgnitude});
    } else {
        self->SetPosition(startStreachingPos - u * s * a);
    }

    Player* thrower = gm->CurrentPlayer.Get();
    if (!thrower) return;
    thrower->SteatchInBlend(math::Normalize(Direction).x);
    // These points come from the last curve drawn; this drag shows in them after the next redraw.
    // Using the thrower's own height as the target's y keeps the figure upright.
    if (trajectoryPoints.size() > 1) {
        Transform* tt = thrower->GetTransform();
        tt->LookAt(Vec3{trajectoryPoints[1].x, tt->GetPosition().y, trajectoryPoints[1].z});
    }
}

// Sets up the flight and hands over to Fireballs. isMoving goes up before the throw delay is over,
// but FlightStep skips discs that are not released yet, so until then it moves just the launcher
// and the camera dummy.
void HammerController::MouseUp() {
    trajectoryPointsIndex = 0;
    if (Rigidbody* body = rb.Get()) {
        body->SetVelocity(Vec3{0, 0, 0});
        body->SetKinematic(false);
    }
    isMoreThan30 = false;
    isMoving = true;
    SpeedIndex = 0;
    StartSequence(Fireballs());
    isTouch = false;
    Time::timeScale = 1;
    // A reveal still waiting for its delay would switch the line on after the release.
    if (CRStreatchIn) StopSequence(CRStreatchIn);
    CRStreatchIn = {};
    if (LineRenderer* line = LR.Get()) line->SetEnabled(false);
}

void HammerController::StreatchIn() {
    // Stops an earlier reveal so that two presses in a row don't leave two pending.
    if (CRStreatchIn) StopSequence(CRStreatchIn);
    CRStreatchIn = StartSequence(IEStreatchIn());
}

Sequence HammerController::IEStreatchIn() {
    // No delay shows the curve on the press's own frame.
    if (LRStretchDelay > 0) co_await Wait(LRStretchDelay);
    if (LineRenderer* line = LR.Get()) line->SetEnabled(true);
    // Dropping the handle keeps MouseUp from stopping a sequence that has finished.
    CRStreatchIn = {};
}

bool HammerController::IsStreatchInRunning() const {
    // A held handle doesn't prove that the sequence still runs, so the scheduler is asked as well.
    return CRStreatchIn && SequenceScheduler::Get().IsRunning(CRStreatchIn);
}

// ---------------------------------------------------------------------------
// Trajectory curve

Vec3 HammerController::CalcululateCubicBezierPoint(float t, const Vec3& p0, const Vec3& p1, const Vec3& p2,
                                                   const Vec3& p3) {
    // The four weights sum to 1; at t = 0.5 they are 0.125, 0.375, 0.375 and 0.125. The height is
    // fixed at 0.5, so the path is flat whatever the heights of the control points.
    const float u = 1.0f - t;
    const float uu = u * u;
    const float uuu = uu * u;
    const float tt = t * t;
    const float ttt = tt * t;
    const float x = uuu * p0.x + 3.0f * uu * t * p1.x + 3.0f * u * tt * p2.x + ttt * p3.x;
    const float z = uuu * p0.z + 3.0f * uu * t * p1.z + 3.0f * u * tt * p2.z + ttt * p3.z;
    return Vec3{x, 0.5f, z};
}

Vec3 HammerController::CalcululateLinearBezierPoint(float t, const Vec3& p0, const Vec3& p1) {
    return p0 + (p1 - p0) * t;
}

void HammerController::HandToLine(int count) {
    // Index 8 exists from nine points on. That point places the camera target.
    if (count >= 9)
        if (CameraAnimator* director = CameraAnimator::Instance.Get())
            if (Transform* t1 = director->CameraT1.Get()) t1->SetPosition(trajectoryPoints[8]);
    // The line gets the same points the discs fly along, so what the player sees is the path
    // taken.
    if (LineRenderer* line = LR.Get()) line->positions.assign(trajectoryPoints.begin(), trajectoryPoints.end());
}

void HammerController::DrawQuadraticCurve() {
    // The smaller of the two bounds the loop, so a numPoints changed after Start can't write past
    // the array.
    const int count = std::min(numPoints, static_cast<int>(trajectoryPoints.size()));
    for (int i = 1; i <= count; ++i) {
        // i starts at 1, so with numPoints 20 the first point lies at t = 0.05 and the last at
        // exactly 1. The path thus begins one step beyond point0 and ends on point3.
        const float t = static_cast<float>(i) / static_cast<float>(numPoints);
        trajectoryPoints[static_cast<size_t>(i - 1)] = CalcululateCubicBezierPoint(t, point0, point1, point2, point3);
    }
    HandToLine(static_cast<int>(trajectoryPoints.size()));
}

void HammerController::DrawLinearCurve() {
    const int count = std::min(numPoints, static_cast<int>(trajectoryPoints.size()));
    for (int i = 1; i <= count; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(numPoints);
        // Unlike the cubic curve, this one interpolates the height too, so the line can slope
        // towards the hit point.
        trajectoryPoints[static_cast<size_t>(i - 1)] = point0 + (point1 - point0) * t;
    }
    HandToLine(static_cast<int>(trajectoryPoints.size()));
}

// ---------------------------------------------------------------------------
// Volley

void HammerController::SetUp() {
    GameManager* gm = GameManager::Instance.Get();
    std::shared_ptr<const Template> disc = FireBallPrefab.Get();
    if (!gm || !disc) return;
    int pile = -1; // the pile the label shows when the body cap cut it short
    for (int made = 0;; ++made) {
        LevelDetails* details = LevelDetails::Instance.Get();
        if (!details || made >= details->StartingDiscCount) break;
        // The cap ends the loop, while the label still shows the full starting count.
        if (!BodyCaps::Room(balls.size(), BodyCaps::kDiscsInFlight)) {
            pile = details->StartingDiscCount;
            break;
        }
        Transform* player = PlayerTransformAt(*gm, gm->CurrentPlayerIndex);
        if (!player) break;
        const Vec3 P = player->GetPosition();
        const float n = static_cast<float>(balls.size());
        // The discs already in the list give the height: with YPos 0.2, the fourth disc sits 0.6
        // above the first.
        const Vec3 at{P.x + BallYOffset.x, P.y + BallYOffset.y + YPos * n, P.z - BallYOffset.z};
        GameObject* clone = Instantiate(disc.get(), at, disc->RootRotation());
        if (!clone) break;
        clone->GetTransform()->SetParent(player, true);
        FireBall* fb = clone->GetComponent<FireBall>();
        // A clone without a FireBall is not listed, but `made` still advances, which keeps the
        // loop finite.
        if (!fb) continue;
        fb->isUsed = false;
        balls.push_back(fb);
    }
    if (!balls.empty() && balls.front())
        if (Transform* p0 = PlayerTransformAt(*gm, 0))
            if (Player* first = p0->GetComponent<Player>())
                if (Transform* hand = first->HandParent.Get()) {
                    Transform* t = balls.front()->GetTransform();
                    // The world pose is kept on reparenting, so the two lines after it are what
                    // put the disc in the hand.
                    t->SetParent(hand, true);
                    t->SetLocalPosition(Vec3{0, 0, 0});
                    t->SetLocalRotation(math::kIdentity);
                    // Put in the hand by code: a jump, not a motion through the course.
                    PhysicsSystem::Get().Teleport(t->GetGameObject());
                }
    if (Transform* pk = PlayerTransformAt(*gm, gm->CurrentPlayerIndex))
        if (Player* p = pk->GetComponent<Player>())
            if (TextLabel* label = p->DiscCounttxt.Get())
                label->SetText(std::to_string(pile >= 0 ? static_cast<size_t>(pile) : balls.size()));
}

void HammerController::SetUpAllBalls() {
    const Vec3 at = GetTransform()->GetPosition();
    for (auto& b : balls)
        if (b) b->GetTransform()->SetPosition(at);
}

Sequence HammerController::Fireballs() {
    // isBallFired stays set after the throw, so another release starts no second volley while it
    // is set.
    if (isBallFired) co_return;
    isBallFired = true;
    if (SoundManager* sound = SoundManager::Instance.Get()) sound->VolleyStarted(static_cast<int>(balls.size()));
    if (CameraAnimator* director = CameraAnimator::Instance.Get()) director->OnShootCamera();
    if (GameManager* gm = GameManager::Instance.Get())
        if (Player* p = gm->CurrentPlayer.Get()) p->Fire();

    co_await Wait(FireThrowAnimationDelay);

    const size_t n = balls.size();
    // Spreads the releases over one second whatever the size of the volley: four discs leave at 0,
    // 0.25, 0.5 and 0.75 s. With no discs the loop doesn't run and the value goes unused.
    const float spacing = 1.0f / static_cast<float>(n);
    // Iterates over a copy, so changes to `balls` can't disturb the loop.
    const std::vector<Ref<FireBall>> volley = balls;
    for (size_t i = 0; i < volley.size(); ++i) StartSequence(IEFireballs(volley[i], static_cast<float>(i) * spacing));
}

Sequence HammerController::IEFireballs(Ref<FireBall> ball, float delay) {
    Log::Error("IEFireballs");
    // The disc leaves its parent before its own delay, so from then on it no longer follows the
    // player's movements.
    if (FireBall* b = ball.Get()) {
        Transform* t = b->GetTransform();
        t->SetParent(nullptr, true);
        t->SetRotation(math::kIdentity);
    }
    co_await Wait(delay);
    // Looked up again because the disc may have been destroyed during the wait. The index is reset
    // before isMoving lets FlightStep pick the disc up.
    if (FireBall* b = ball.Get()) {
        b->fireballReachIndex = 0;
        b->isMoving = true;
        if (SoundManager* sound = SoundManager::Instance.Get()) sound->Throw();
    }
}

void HammerController::FlightStep() {
    if (!isMoving) return;
    GameManager* gm = GameManager::Instance.Get();
    if (!gm) return;
    // Speed is the distance for this frame, not a rate: 40 units per second at 0.02 s gives 0.8.
    Speed = (isMoreThan30 ? gm->moveSpeed30 : gm->moveSpeed) * Time::deltaTime;

    // A volley whose last disc was destroyed on the way while the next pile holds discs.
    if (!isBonusShot && !AnyLive(balls) && AnyLive(StackedBalls)) {
        // With -1 EndVolley logs no index, as no disc arrived.
        EndVolley(-1);
        return;
    }

    const int pointCount = static_cast<int>(trajectoryPoints.size());
    Transform* self = GetTransform();
    if (!balls.empty() && balls.front()) {
        // The launcher heads for the point the front disc is heading for, and the camera dummy
        // below copies its position.
        const int f = balls.front()->fireballReachIndex;
        if (f >= 0 && f < pointCount)
            self->SetPosition(math::MoveTowards(self->GetPosition(), trajectoryPoints[static_cast<size_t>(f)], Speed));
    }
    if (CameraAnimator* director = CameraAnimator::Instance.Get())
        if (Transform* dummy = director->DummyTransform.Get()) dummy->SetPosition(self->GetPosition());

    for (int i = 0; i < static_cast<int>(balls.size()); ++i) {
        FireBall* ball = balls[static_cast<size_t>(i)].Get();
        // A dead entry ends the pass for this frame; OnDiscDestroyed is the method that takes such
        // entries out.
        if (!ball) break;
        if (!ball->isMoving) continue;
        const int r = ball->fireballReachIndex;
        if (r < 0 || r >= pointCount) continue;
        Transform* bt = ball->GetTransform();
        const Vec3 target = trajectoryPoints[static_cast<size_t>(r)];
        bt->SetPosition(math::MoveTowards(bt->GetPosition(), target, Speed));
        const float dist = math::Distance(bt->GetPosition(), target);
        // Within 1 unit of a point the disc turns to the next one, which rounds the corners. The
        // last point asks for less than 0.8: at 0.9 the disc flies on for another frame and then
        // arrives.
        if (dist >= 1.0f) continue;
        if (r < pointCount - 1) {
            ball->fireballReachIndex = r + 1;
            continue;
        }
        if (dist >= 0.8f) continue;

        const int arrivedIndex = ArriveDisc(*ball, i, *gm);
        // EndVolley refills `balls` with the next pile, so the loop must not go on over the new
        // list. In a bonus shot arriving coins stay listed, and the volley doesn't end here.
        if (balls.empty()) {
            EndVolley(arrivedIndex);
            return;
        }
    }
}

// Takes the loop index by reference because a normal arrival removes an entry. When disc 2 is
// erased, disc 3 moves to place 2; i drops to 1 and the loop's increment brings it back to 2, so
// no disc is skipped. The returned index is the place the disc held.
int HammerController::ArriveDisc(FireBall& ball, int& i, GameManager& gm) {
    Log::Error("Move end ");
    if (Rigidbody* body = ball.rb.Get()) {
        body->SetVelocity(Vec3{0, 0, 0});
        body->SetKinematic(true);
    }
    ball.isMoving = false;
    ++SpeedIndex;
    if (HapticManager* haptics = HapticManager::Instance.Get()) haptics->SoftHaptic();
    if (SoundManager* sound = SoundManager::Instance.Get()) sound->Arrive();
    // With SpeedUpDiscCount 30, the 31st arrival switches to the faster speed, which FlightStep
    // applies from the next frame.
    if (SpeedIndex > gm.SpeedUpDiscCount) isMoreThan30 = true;
    if (isBonusShot) {
        // A bonus coin is not used up: it turns solid and goes back to physics.
        if (Rigidbody* body = ball.rb.Get()) body->SetKinematic(false);
        if (Collider* c = ball.MC.Get()) c->SetTrigger(false);
    } else {
        // Taken off the list before Destroy, so `balls` keeps no entry for a disc that is going
        // away.
        balls.erase(balls.begin() + i);
        Destroy(ball.GetGameObject());
        --i;
    }
    const int arrivedIndex = isBonusShot ? i : i + 1;
    if (!isLastShoot) PlayReceive(gm);
    return arrivedIndex;
}

void HammerController::PlayReceive(GameManager& gm) {
    // After the last player the lookup gives null and no animation plays.
    if (Transform* receiver = PlayerTransformAt(gm, gm.CurrentPlayerIndex + 1))
        if (Player* p = receiver->GetComponent<Player>())
            if (Animator* anim = p->PlayerAnimator.Get()) anim->Play("Recieve", 0, -1);
}

void HammerController::EndVolley(int lastIndex) {
    if (lastIndex >= 0) Log::Error(std::to_string(lastIndex));
    // Cleared first, so discs destroyed during the rest of the hand-over can't make
    // OnDiscDestroyed end the volley again.
    isMoving = false;
    GameManager* gm = GameManager::Instance.Get();
    if (!gm || gm->currentGameState != GameStat::PLAYING) return;
    // The hook closes the crossed block before the lists change hands. The switch to the next
    // player comes last, so by then `balls` holds the new volley and StackedBalls is free for the
    // next one.
    if (VolleyArrived) VolleyArrived(*this);
    balls.clear();
    for (auto& b : StackedBalls) balls.push_back(b);
    StackedBalls.clear();
    gm->StartSwitchToNextPlayer();
}

void HammerController::OnDiscDestroyed(FireBall* ball) {
    if (ball) {
        // Clears out other dead entries too, since one of them would stop FlightStep's loop early.
        std::erase_if(balls, [ball](const Ref<FireBall>& r) { return r.Get() == ball || !r; });
        std::erase_if(StackedBalls, [ball](const Ref<FireBall>& r) { return r.Get() == ball; });
    }
    // Covers a last disc destroyed outside FlightStep. With no live disc in StackedBalls there is
    // nothing to hand over, and the volley is not ended here.
    if (isMoving && !isBonusShot && !AnyLive(balls) && AnyLive(StackedBalls)) EndVolley(-1);
}

// ---------------------------------------------------------------------------
// Bonus shot

void HammerController::BonusMouseDown() {
    // Once the coins are thrown, isBonusShoot makes the three bonus input methods ignore further
    // aiming.
    if (isBonusShoot) return;
    StartPosition = GetBonusPos();
    if (GameManager* gm = GameManager::Instance.Get())
        if (Player* p = gm->CurrentPlayer.Get()) p->SteatchIn();
    if (LineRenderer* line = LR.Get()) line->SetEnabled(false);
}

void HammerController::BonusMouseDrag() {
    if (isBonusShoot) return;
    if (math::Approximately(StartPosition, Vec3{0, 0, 0})) StartPosition = GetBonusPos();
    const Vec3 e = GetBonusPos();
    EndPosition = e;
    Direction = StartPosition - e;
    // Holds the forward part between 80 and 210: a drag of (20, 0, 30) becomes (20, 0, 80), so a
    // short pull can't turn the thrower far to the side.
    if (Direction.z < 80)
        Direction.z = 80;
    else if (Direction.z > 210)
        Direction.z = 210;
    Log::Info("Direction : " + math::ToLogString(Direction));

    GameManager* gm = GameManager::Instance.Get();
    Player* player = gm ? gm->CurrentPlayer.Get() : nullptr;
    if (!player) return;
    Transform* pt = player->GetTransform();
    const Vec3 T = pt->GetPosition();
    // The sideways target is limited in world space: a thrower at x = 30 with a drag of 20 aims at
    // 35, not 50. Using the thrower's own height keeps the aim level.
    const float x = std::clamp(T.x + Direction.x, -35.0f, 35.0f);
    pt->LookAt(Vec3{x, T.y, T.z + Direction.z});

    RaycastHit hit;
    if (Physics::Raycast(T, pt->Forward(), hit, std::numeric_limits<float>::infinity(), kBonusRayMask)) {
        const std::string name = hit.transform ? hit.transform->GetGameObject()->GetName() : std::string();
        Log::Error("Did Hit => " + name);
        // The straight line runs from the thrower, lifted to height 2, to the hit point. Without a
        // hit the previous points and line stay as they are.
        point0 = Vec3{T.x, 2.0f, T.z};
        point1 = hit.point;
        DrawLinearCurve();
    } else {
        Log::Error("Did not Hit");
    }
}

void HammerController::BonusMouseUp() {
    if (LineRenderer* line = LR.Get()) line->SetEnabled(false);
    if (isBonusShoot) return;
    // Set before the sequence starts, so a second release can't throw the same coins again.
    isBonusShoot = true;
    Vec3 forward = math::kForward;
    if (GameManager* gm = GameManager::Instance.Get())
        if (Player* p = gm->CurrentPlayer.Get()) forward = p->GetTransform()->Forward();
    StartSequence(LastFireballs(forward));
}

Sequence HammerController::LastFireballs(Vec3 /*ForceV*/) {
    Log::Error("LastFireballs");
    if (GameManager* gm = GameManager::Instance.Get())
        if (Player* p = gm->CurrentPlayer.Get()) p->Fire();

    co_await Wait(FireThrowAnimationDelay);

    const size_t n = balls.size();
    // Same spacing as in Fireballs: the coins leave within one second.
    const float spacing = 1.0f / static_cast<float>(n);
    const std::vector<Ref<FireBall>> coins = balls;
    for (size_t i = 0; i < coins.size(); ++i) StartSequence(IEFireballsMove(coins[i], static_cast<float>(i) * spacing));

    // By the end of this wait the last coin's delay, under one second, is over. IEFireballsMove
    // doesn't set a coin's own isMoving, so for coins thrown that way FlightStep moves the
    // launcher and the camera dummy but leaves the flight to physics.
    co_await Wait(2.0f);
    isMoreThan30 = false;
    SpeedIndex = 0;
    isMoving = true;

    // The win screen follows on time alone, without asking where the coins are: with the fallback
    // of 5 it opens 7 seconds after the throw delay.
    const float winDelay = GameManager::Instance ? GameManager::Instance->GameWinDelay : 5.0f;
    co_await Wait(winDelay);
    if (UiManager* ui = UiManager::Instance.Get()) ui->GameWinScreenOn();
}

Sequence HammerController::IEFireballsMove(Ref<FireBall> ball, float delay) {
    co_await Wait(delay);
    FireBall* coin = ball.Get();
    // The coin may have gone during its delay.
    if (!coin) co_return;
    Transform* t = coin->GetTransform();
    Transform* parent = nullptr;
    // Without a coin machine the coin goes to the scene's root.
    if (CoinDozerP* dozer = CoinDozerP::Instance.Get()) parent = dozer->coinParent.Get();
    t->SetParent(parent, true);
    t->SetRotation(math::kIdentity);
    if (Collider* c = coin->MC.Get()) c->SetTrigger(false);
    Rigidbody* body = coin->rb.Get();
    // The body turns dynamic before it gets its velocity further down.
    if (body) {
        body->SetKinematic(false);
        body->SetMass(2);
    }
    GameManager* gm = GameManager::Instance.Get();
    Player* player = gm ? gm->CurrentPlayer.Get() : nullptr;
    Transform* lp = player ? player->launchPoint.Get() : nullptr;
    // Without a launch point the coin stays where it is, already dynamic, and is not thrown.
    if (!lp) co_return;
    t->SetPosition(lp->GetPosition());
    if (body) {
        // Transform and body are both put at the launch point, so the flight starts there for
        // rendering and physics alike.
        body->MovePosition(lp->GetPosition());
        // `force` is used as a speed: a value of 40 gives 40 units per second, whatever the mass
        // set above.
        body->SetVelocity(lp->Forward() * player->force);
    }
    if (SoundManager* sound = SoundManager::Instance.Get()) sound->ThrowCoin(body);
}

} // namespace dr
