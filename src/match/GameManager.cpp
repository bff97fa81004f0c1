/*
 * Runs a match from the first throw to the bonus shot. Update routes the pointer to the launcher
 * according to currentGameState. Once a volley has arrived, SwitchToNextPlayer advances
 * CurrentPlayerIndex and SetUpCurrentPlayer moves the launcher to the new thrower, then clears
 * isBallFired so that the pointer works again. When the turn reaches the last player,
 * SetupLastShot starts too and exchanges the discs for coins in the launcher's balls list. The
 * sequences span many frames, so they look the launcher and the level details up again after
 * waiting.
 */
#include "match/GameManager.h"

#include "launcher/FireBall.h"
#include "launcher/HammerController.h"
#include "launcher/Player.h"
#include "match/BodyCaps.h"
#include "match/LevelDetails.h"
#include "match/LevelManager.h"
#include "platform/anim/Animator.h"
#include "platform/anim/Tween.h"
#include "platform/anim/TweenHandle.h"
#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "platform/input/Input.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Camera.h"
#include "platform/render/TextLabel.h"
#include "platform/render/VirtualCamera.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Scene.h"
#include "platform/scene/Template.h"
#include "platform/scene/Transform.h"
#include "platform/store/Prefs.h"
#include "presentation/BilboardScript.h"
#include "presentation/CameraAnimator.h"
#include "presentation/EffectManager.h"
#include "presentation/SoundManager.h"
#include "presentation/UiManager.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

namespace dr {

// CurrentPlayer is not listed, since SetUpCurrentPlayer derives it from allPlayers and
// CurrentPlayerIndex.
DR_COMPONENT(GameManager) {
    t.Field("currentGameState", &GameManager::currentGameState);
    t.Field("isDebugEnable", &GameManager::isDebugEnable);
    t.Field("Movementcamera", &GameManager::Movementcamera);
    t.Field("pointsTrnas", &GameManager::pointsTrnas);
    t.Field("allPlayers", &GameManager::allPlayers);
    t.Field("allLevelParents", &GameManager::allLevelParents);
    t.Field("objectrb", &GameManager::objectrb);
    t.Field("finalObjectParent", &GameManager::finalObjectParent);
    t.Field("playerHammer", &GameManager::playerHammer);
    t.Field("p2main", &GameManager::p2main);
    t.Field("p3main", &GameManager::p3main);
    t.Field("mainCamera", &GameManager::mainCamera);
    t.Field("BombOffsetPosition", &GameManager::BombOffsetPosition);
    t.Field("DirectionMultiplier", &GameManager::DirectionMultiplier);
    t.Field("MaxTrajectorymagnitude", &GameManager::MaxTrajectorymagnitude);
    t.Field("TrajectoryMultiplayer", &GameManager::TrajectoryMultiplayer);
    t.Field("MinimumForceMagnitude", &GameManager::MinimumForceMagnitude);
    t.Field("MaxForceMagnitude", &GameManager::MaxForceMagnitude);
    t.Field("ShotForce", &GameManager::ShotForce);
    t.Field("BounceFacor", &GameManager::BounceFacor);
    t.Field("StreachingValue", &GameManager::StreachingValue);
    t.Field("maxStreachingMagnitude", &GameManager::maxStreachingMagnitude);
    t.Field("PlayerVibratingMAgnitude", &GameManager::PlayerVibratingMAgnitude);
    t.Field("StreachingMultiplayer", &GameManager::StreachingMultiplayer);
    t.Field("vibratingMin", &GameManager::vibratingMin);
    t.Field("vibratingMax", &GameManager::vibratingMax);
    t.Field("moveStep", &GameManager::moveStep);
    t.Field("moveSpeed", &GameManager::moveSpeed);
    t.Field("moveSpeed30", &GameManager::moveSpeed30);
    t.Field("ShootingDelay", &GameManager::ShootingDelay);
    t.Field("SpeedUpDiscCount", &GameManager::SpeedUpDiscCount);
    t.Field("CurrentPlayerIndex", &GameManager::CurrentPlayerIndex);
    t.Field("DiscCountBounsForSpeed", &GameManager::DiscCountBounsForSpeed);
    t.Field("GameWinDelay", &GameManager::GameWinDelay);
    t.Field("isPlayerMoving", &GameManager::isPlayerMoving);
    t.Method("ZoomOut", &GameManager::ZoomOut);
    t.Method("AddRigidbodyInObjects", &GameManager::AddRigidbodyInObjects);
}

namespace {

// Prefers the launcher assigned to this match and falls back to the global instance. The result
// can be null, so callers test it.
HammerController* Launcher(const GameManager& gm) {
    if (HammerController* h = gm.playerHammer.Get()) return h;
    return HammerController::Instance.Get();
}

// Gives null for an index outside the chain, an empty entry or an entry without a Player
// component, so callers may pass CurrentPlayerIndex unchecked.
Player* PlayerAt(const GameManager& gm, int k) {
    if (k < 0 || k >= static_cast<int>(gm.allPlayers.size())) return nullptr;
    Transform* t = gm.allPlayers[static_cast<size_t>(k)].Get();
    return t ? t->GetComponent<Player>() : nullptr;
}

Transform* PlayerTransformAt(const GameManager& gm, int k) {
    if (k < 0 || k >= static_cast<int>(gm.allPlayers.size())) return nullptr;
    return gm.allPlayers[static_cast<size_t>(k)].Get();
}

// Counts entries that still refer to an object. This can be less than the list's size, because
// entries of destroyed discs stay in the list until it is cleared.
int LiveCount(const std::vector<Ref<FireBall>>& list) {
    int n = 0;
    for (const auto& b : list)
        if (b) ++n;
    return n;
}

} // namespace

// ---------------------------------------------------------------------------
// EMath

Vec3 GameManager::EMath::Parabola(const Vec3& start, const Vec3& end, float height, float t) {
    // The bump peaks at exactly `height` halfway: with height 2 and t = 0.5, a is 1 and b is (1 -
    // 0.5) * 4 = 2. It is 0 at t = 0 and t = 1, and turns negative beyond them because t is not
    // clamped there.
    const float u = std::clamp(t, 0.0f, 1.0f);
    const float a = height * t;
    const float b = (a - a * t) * 4.0f;
    return Vec3{start.x + (end.x - start.x) * u, b + (start.y + (end.y - start.y) * u),
                start.z + (end.z - start.z) * u};
}

Vec2 GameManager::EMath::Parabola(const Vec2& start, const Vec2& end, float height, float t) {
    const float u = std::clamp(t, 0.0f, 1.0f);
    const float a = height * t;
    const float b = (a - a * t) * 4.0f;
    return Vec2{start.x + (end.x - start.x) * u, b + (start.y + (end.y - start.y) * u)};
}

// ---------------------------------------------------------------------------
// Lifecycle and pointer routing

void GameManager::Awake() {
    // The first controller to wake keeps the Instance slot while it lives; a later one does not
    // replace it.
    if (!Instance) Instance = this;
    Time::targetFrameRate = 60;
    if (!isDebugEnable) Log::SetEnabled(false);
}

void GameManager::Update() {
    // Set by SetupLastShot for the length of the exchange. It holds back the camera easing below
    // as well as the pointer, so no press reaches the launcher before the bonus shot is ready.
    if (isPlayerMoving) return;
    HammerController* hammer = Launcher(*this);
    CameraAnimator* director = CameraAnimator::Instance.Get();

    // The camera target follows the launcher along z only and stays on the centre line at height
    // 0.
    if (director && hammer) {
        if (Transform* t2 = director->CameraT2.Get())
            t2->SetPosition(Vec3{0, 0, hammer->GetTransform()->GetPosition().z});
    }

    if (currentGameState == GameStat::PLAYING && director) {
        if (VirtualCamera* aim = director->aimCamera.Get()) {
            // Closes a share of the remaining gap per frame, about 8% at 60 frames a second. The
            // cap at 1 keeps a frame longer than 0.2 s from overshooting targetFov.
            const float f = std::min(1.0f, Time::deltaTime * 5.0f);
            aim->fieldOfView = aim->fieldOfView + (director->targetFov - aim->fieldOfView) * f;
        }
    }

    if (!hammer) return;

    if (currentGameState == GameStat::BONUS) {
        if (Input::GetMouseButtonDown(0)) {
            isDown = true;
            hammer->BonusMouseDown();
        }
        if (Input::GetMouseButton(0)) {
            // The button may already be held when this state begins, in which case its press went
            // unseen here. A press is then made up, so that the launcher gets a down before its
            // first drag.
            if (!isDown) {
                isDown = true;
                hammer->BonusMouseDown();
            }
            hammer->BonusMouseDrag();
        }
        if (Input::GetMouseButtonUp(0)) {
            hammer->BonusMouseUp();
            isDown = false;
        }
    }

    // Closed while a volley is in flight. SetUpCurrentPlayer opens it again by clearing
    // isBallFired once the next thrower is ready.
    if (currentGameState == GameStat::PLAYING && !hammer->isBallFired) {
        if (Input::GetMouseButtonDown(0)) {
            isDown = true;
            hammer->MouseDown();
            if (director && director->Cameraanimator) director->Cameraanimator->CrossFade("Aim", 0.1f);
        }
        if (Input::GetMouseButton(0)) {
            if (!isDown) {
                isDown = true;
                hammer->MouseDown();
            }
            hammer->MouseDrag();
        }
        if (Input::GetMouseButtonUp(0)) {
            hammer->MouseUp();
            isDown = false;
        }
    }
}

// The sequence runs on this component, so the caller does not wait for it to finish.
void GameManager::StartSetUpCurrentPlayer() { StartSequence(SetUpCurrentPlayer()); }

void GameManager::StartSwitchToNextPlayer() { StartSequence(SwitchToNextPlayer()); }

// ---------------------------------------------------------------------------
// Turn sequences

Sequence GameManager::SetUpCurrentPlayer() {
    HammerController* hammer = Launcher(*this);
    if (!hammer) co_return;
    const int k = CurrentPlayerIndex;
    const int n = static_cast<int>(allPlayers.size());

    // Set before the checks below, so it becomes null when the index names no player.
    CurrentPlayer = PlayerAt(*this, k);
    Transform* pk = PlayerTransformAt(*this, k);
    if (!pk) co_return;
    Transform* launcher = hammer->GetTransform();
    // The launcher has to move first: point0 of the aim curve is read from its new position below.
    launcher->SetPosition(pk->GetPosition() + BombOffsetPosition);

    // With four players, throwers 0 and 1 aim at the next player and thrower 2 at the machine.
    // Player 3 ends the chain, so it gets no curve and does not turn.
    if (k <= n - 2) {
        Transform* next = PlayerTransformAt(*this, k + 1);
        if (k < n - 2) {
            hammer->point0 = launcher->GetPosition();
            if (next) hammer->point3 = next->GetPosition() + BombOffsetPosition;
        } else {
            hammer->point0 = launcher->GetPosition();
            if (LevelDetails* details = LevelDetails::Instance.Get())
                if (Transform* machine = details->MachineTrans.Get()) hammer->point3 = machine->GetPosition();
        }
        // The turn takes 0.5 s, the same as the wait at the end of this sequence, so throwing
        // opens when the player has finished turning.
        if (next) tween::DoLookAt(pk, next->GetPosition(), 0.5f);
    }

    for (auto& b : hammer->StackedBalls)
        if (b) b->isUsed = false;
    for (auto& b : hammer->balls)
        if (b) b->isUsed = false;

    // Live discs are counted rather than list sizes, so entries whose disc is gone cannot keep a
    // lost match running. Returning here also skips the reset of isBallFired, so this set-up does
    // not reopen the throw.
    if (LiveCount(hammer->balls) + LiveCount(hammer->StackedBalls) == 0) {
        Log::Error("Game Over");
        if (UiManager* ui = UiManager::Instance.Get()) ui->GameOverScreenOn();
        co_return;
    }

    // The last player gets no count, because SetupLastShot exchanges that player's discs for
    // coins.
    if (k != n - 1) {
        if (Player* p = PlayerAt(*this, k))
            if (TextLabel* label = p->DiscCounttxt.Get()) label->SetText(std::to_string(hammer->balls.size()));
    }

    co_await Wait(0.5f);

    // Looked up again because the launcher may have gone during the wait. Clearing the flag lets
    // Update route the pointer to it.
    if (HammerController* h = Launcher(*this)) h->isBallFired = false;
}

Sequence GameManager::SwitchToNextPlayer() {
    {
        // CurrentPlayerIndex still names the player who has just thrown, so the label must be
        // emptied before the index moves on.
        if (Player* p = PlayerAt(*this, CurrentPlayerIndex))
            if (TextLabel* label = p->DiscCounttxt.Get()) label->SetText("");
    }

    co_await Wait(0.2f);

    Log::Error("finish SwitchToNextPlayer");
    const int k = CurrentPlayerIndex;
    const int n = static_cast<int>(allPlayers.size());
    // With four players, index 0 simply moves on, 1 also sets isLastShoot, 2 starts the finale and
    // 3 ends the match. A chain of fewer than two players goes straight to the end branch.
    if (k == n - 2) {
        CurrentPlayerIndex = k + 1;
        // The state test below depends on the set-up running up to its first wait inside this
        // call, since the empty-volley check comes before that wait.
        StartSequence(SetUpCurrentPlayer());
        // A volley that arrived with no discs ended the match in the set-up
        // (game-over screen, state OVER): there is nothing to exchange.
        if (currentGameState != GameStat::OVER) StartSequence(SetupLastShot());
        Log::Error("finish movement  game");
    } else if (k < n - 1) {
        // The next thrower, n - 2, is the last one to throw an ordinary volley; after it comes the
        // bonus shot.
        if (k == n - 3)
            if (HammerController* h = Launcher(*this)) h->isLastShoot = true;
        CurrentPlayerIndex = k + 1;
        Log::Error("switch to next player  ");
        StartSequence(SetUpCurrentPlayer());
    } else {
        // Reached when the turn is passed on from the end of the chain. The time scale goes back
        // to 1 so that a changed game speed does not outlast the match.
        currentGameState = GameStat::OVER;
        Time::timeScale = 1;
        Log::Error("cube blastStart The game");
    }
}

// ---------------------------------------------------------------------------
// Match state changes asked for by the screens

GameStat GameManager::State() {
    const GameManager* gm = Instance.Get();
    return gm ? gm->currentGameState : GameStat::START;
}

// A second tap finds TRANSITION instead of START and gets false, so the start is not run twice.
bool GameManager::BeginTransition() {
    if (State() != GameStat::START) return false;
    if (GameManager* gm = Instance.Get()) gm->currentGameState = GameStat::TRANSITION;
    return true;
}

void GameManager::BeginPlaying() {
    if (GameManager* gm = Instance.Get()) gm->currentGameState = GameStat::PLAYING;
}

// OVER is refused during BONUS, so a late loss cannot cut off the finale. Once the state is OVER
// or COMPLETED both requests fail, and the first ending stands.
bool GameManager::MayEnd(GameStat end) {
    const GameStat s = State();
    if (end == GameStat::OVER) return s == GameStat::PLAYING;
    if (end == GameStat::COMPLETED) return s == GameStat::PLAYING || s == GameStat::BONUS;
    return false;
}

void GameManager::EndLevel(GameStat end) {
    if (!MayEnd(end)) return;
    if (GameManager* gm = Instance.Get()) gm->currentGameState = end;
}

// ---------------------------------------------------------------------------
// Coin exchange finale

Sequence GameManager::SetupLastShot() {
    // The exchange runs in six timed steps. Coin counts are carried between them in locals, while
    // launcher and level details are fetched afresh because either may disappear during a wait.
    HammerController* hammer = Launcher(*this);
    LevelDetails* details = LevelDetails::Instance.Get();
    if (!hammer) co_return;
    // The finale never starts on a match already ended (an empty pile's game over).
    if (currentGameState == GameStat::OVER || currentGameState == GameStat::COMPLETED) co_return;

    // Step 1 (0 s)
    isPlayerMoving = true;
    // The freeze above comes first: in BONUS, Update would otherwise pass presses to the launcher
    // while the coins are still being laid out.
    currentGameState = GameStat::BONUS;
    {
        const Vec3 lp = hammer->GetTransform()->GetPosition();
        // The straight aim line starts at a fixed height of 2 above the launcher's x and z.
        // Without a LastWall, point1 keeps its earlier value.
        hammer->point0 = Vec3{lp.x, 2.0f, lp.z};
        if (details && details->LastWall) hammer->point1 = details->LastWall->GetPosition();
        hammer->DrawLinearCurve();
    }
    // The count is taken before the discs are destroyed. The list itself keeps its entries until
    // step 4 clears it.
    const int disccount = static_cast<int>(hammer->balls.size());
    for (auto& b : hammer->balls)
        if (b) Destroy(b->GetGameObject());
    if (Player* cp = CurrentPlayer.Get()) {
        Transform* t = cp->GetTransform();
        // Faces the player along +z, whatever direction it had turned to.
        t->LookAt(t->GetPosition() + Vec3{0, 0, 5});
    }
    co_await Wait(0.2f);

    // Step 2 (0.2 s)
    hammer = Launcher(*this);
    details = LevelDetails::Instance.Get();
    if (!hammer) co_return;
    if (CameraAnimator* director = CameraAnimator::Instance.Get()) director->OnExchangeCamera();
    // Exchanges discs for coins worth 10, 5 and 1. For 27 discs, LC is 2, the remaining 7 gives MC
    // 1 and SC 2, so five coins stand for 20 + 5 + 2.
    const int LC = disccount / 10;
    const int SC = (disccount % 10) % 5;
    const int MC = (disccount % 10) / 5;
    if (details) {
        if (details->DiscCount2) details->DiscCount2->SetText(std::to_string(disccount));
        if (details->LargeCoinCount) details->LargeCoinCount->SetText(std::to_string(LC));
        if (details->MedCoinCount) details->MedCoinCount->SetText(std::to_string(MC));
        if (details->SmmalCoinCount) details->SmmalCoinCount->SetText(std::to_string(SC));
        if (EffectManager* fx = EffectManager::Instance.Get())
            if (details->MachineTrans) fx->ExecuteCoinExchangeFlashEffect(details->MachineTrans->GetPosition());
        if (SoundManager* sound = SoundManager::Instance.Get()) sound->Clink();
    }
    co_await Wait(0.15f);

    // Step 3 (0.35 s)
    details = LevelDetails::Instance.Get();
    if (details) {
        // Swaps the machine's first object for its second. The size checks allow a level that
        // lists fewer than two.
        if (details->MachineObjects.size() > 0 && details->MachineObjects[0])
            details->MachineObjects[0]->SetActive(false);
        if (details->MachineObjects.size() > 1 && details->MachineObjects[1])
            details->MachineObjects[1]->SetActive(true);
    }
    // Spreads the coins' starts over one second: five coins start 0.2 s apart, the last at 0.8 s.
    // With no discs totalcoin is 0, but then no coin is made and the delay is not used.
    const float totalcoin = static_cast<float>(LC + SC + MC);
    const float delay = 1.0f / totalcoin;
    co_await Wait(0.15f);

    // Step 4 (0.5 s)
    hammer = Launcher(*this);
    if (!hammer) co_return;
    Log::Error(std::to_string(hammer->balls.size()));
    // From here the list holds the finale's coins instead of discs. It must be empty before step
    // 5, which takes its size as the height of the stack.
    hammer->balls.clear();
    Log::Error(std::to_string(disccount));
    co_await Wait(1.0f);

    // Step 5 (1.5 s)
    hammer = Launcher(*this);
    details = LevelDetails::Instance.Get();
    if (!hammer) co_return;
    {
        // The small coin's rotation serves all three kinds.
        const Template* small = hammer->FireCoinPrefab.Get().get();
        const Quat rotation = small ? small->RootRotation() : math::kIdentity;
        const TemplateRef* kinds[3] = {&hammer->FireCoinPrefab, &hammer->FireCoinMediumPrefab,
                                       &hammer->FireCoinLargePrefab};
        // Same order as kinds: small, medium, large. The smallest kind present therefore lies at
        // the bottom of the stack and supplies the coin that goes into the hand.
        const int counts[3] = {SC, MC, LC};
        Player* cp = CurrentPlayer.Get();
        int i = 0;
        for (int kind = 0; kind < 3; ++kind) {
            // i also advances for a coin that is skipped, so the start times of the others keep
            // their places in the one-second spread.
            for (int c = 0; c < counts[kind]; ++c, ++i) {
                std::shared_ptr<const Template> tmpl = kinds[kind]->Get();
                if (!tmpl || !details || !details->coinInstPosMachine || !cp) continue;
                // 5010 discs make 501 large coins, of which the last gets no body. The labels
                // written in step 2 still show the true counts.
                if (!BodyCaps::Room(hammer->balls.size(), BodyCaps::kDiscsInFlight)) continue;
                GameObject* clone = Instantiate(tmpl.get(), details->coinInstPosMachine->GetPosition(), rotation);
                if (!clone) continue;
                clone->GetTransform()->SetParent(cp->GetTransform(), true);
                FireBall* fb = clone->GetComponent<FireBall>();
                if (fb) fb->isUsed = false;
                // Hidden until MoveCoins shows it at its turn; otherwise the coins would all
                // appear at the machine at once.
                clone->SetActive(false);
                const Vec3 P = cp->GetTransform()->GetPosition();
                // Read before the push below, so the first coin lands at the base and the third 2
                // * CoinYPos above it.
                const float stacked = static_cast<float>(hammer->balls.size());
                const Vec3 target{P.x + hammer->CoinYOffset.x, P.y + hammer->CoinYOffset.y + hammer->CoinYPos * stacked,
                                  P.z - hammer->CoinYOffset.z};
                // A template without a FireBall adds an empty entry, which still takes up a place
                // in the stack.
                hammer->balls.push_back(fb);
                StartSequence(MoveCoins(clone, target, delay * static_cast<float>(i)));
            }
        }
        if (CameraAnimator* director = CameraAnimator::Instance.Get()) director->OnBonusCamera();
        if (cp) cp->Setup();
    }
    // The last coin starts before 1 s and hops for 0.5 s, so the hops end within this wait. A
    // shorter one could leave a hop still moving the coin that is about to be put into the hand.
    co_await Wait(1.6f);

    // Step 6 (3.1 s)
    hammer = Launcher(*this);
    if (!hammer) co_return;
    // The front entry is the bottom coin of the stack.
    FireBall* first = hammer->balls.empty() ? nullptr : hammer->balls.front().Get();
    if (!first) {
        // A finale reached with no disc: the last set-up has opened the game-over
        // screen. Nothing goes into the hand, the per-frame step stays frozen and the
        // bonus shot is never armed, so the loss cannot turn into a win.
        co_return;
    }
    if (Player* cp = CurrentPlayer.Get())
        if (Transform* hand = cp->HandParent.Get()) {
            Transform* ct = first->GetTransform();
            ct->SetParent(hand, true);
            ct->SetLocalPosition(Vec3{0, 0, 0});
            ct->SetLocalRotation(math::kIdentity);
        }
    // Lifts the freeze last, when the coin is in the hand, so Update starts routing BONUS presses
    // to a launcher that has its shot.
    isPlayerMoving = false;
    hammer->isBonusShot = true;
}

// Waits for the coin's turn, shows it and hands the movement to a 0.5 s tween. The sequence ends
// as soon as the tween is set up, and the callbacks do the rest.
Sequence GameManager::MoveCoins(Ref<GameObject> go1, Vec3 newPos1, float delay) {
    co_await Wait(delay);
    // The coin may have been destroyed while waiting, so the reference is resolved only now.
    GameObject* go = go1.Get();
    if (!go) co_return;
    go->SetActive(true);
    if (SoundManager* sound = SoundManager::Instance.Get()) sound->Clink();
    // Shared because the callbacks outlive this sequence's own locals: one writes the progress and
    // the other reads it.
    auto v = std::make_shared<float>(0.0f);
    tween::DoFloat(0.0f, 1.0f, 0.5f, [v](float value) { *v = value; })
        .SetEase(Ease::Linear)
        .SetLink(go)
        .OnUpdate([go1, newPos1, v] {
            // The parabola starts from the coin's current position rather than its first one, so a
            // frame covers the share *v of the distance still left. At *v = 1 the bump is 0 and
            // the result is exactly newPos1.
            GameObject* g = go1.Get();
            if (!g) return;
            Transform* t = g->GetTransform();
            const Vec3 p = t->GetPosition();
            t->LookAt(EMath::Parabola(p, newPos1, 1.0f, *v));
            const Vec3 p2 = t->GetPosition();
            t->SetPosition(EMath::Parabola(p2, newPos1, 2.0f, *v));
        })
        .OnComplete([go1] {
            // Undoes the tilt left by LookAt, so the coin comes to rest unrotated.
            if (GameObject* g = go1.Get()) g->GetTransform()->SetRotation(math::kIdentity);
        });
}

// ---------------------------------------------------------------------------
// Scene-bound helpers

void GameManager::FovSetUp(float mag) {
    // A mag of 400 widens the view by 5 over startFov. Only the target is set here; Update eases
    // the aim camera towards it during PLAYING.
    if (CameraAnimator* director = CameraAnimator::Instance.Get())
        director->targetFov = mag / 80.0f + director->startFov;
}

void GameManager::ZoomOut() {
    if (CameraAnimator* director = CameraAnimator::Instance.Get()) {
        // startFov changes too, because FovSetUp adds to it and a later pull would otherwise
        // return to the old base.
        director->startFov = 55;
        director->targetFov = 55;
    }
}

void GameManager::AddRigidbodyInObjects() {
    objectrb.clear();
    Transform* parent = finalObjectParent.Get();
    if (!parent) return;
    const std::vector<Transform*> children = parent->Children();
    for (Transform* child : children) {
        if (!child) continue;
        child->GetGameObject()->AddComponent<Rigidbody>();
        Rigidbody* body = child->GetComponent<Rigidbody>();
        if (!body) continue;
        // Being kinematic, the bodies stay where they are although gravity is enabled. It takes
        // effect once a body is made non-kinematic.
        body->SetKinematic(true);
        body->SetUseGravity(true);
        objectrb.push_back(body);
    }
}

// ---------------------------------------------------------------------------
// What the screens, the camera director and the billboards ask of the match

namespace {

// Fills the hooks of the screens, the camera director and the billboards during static
// initialisation; the bool exists just to run this once. The hooks look up their instances when
// called, so they can be set before a scene exists.
[[maybe_unused]] const bool kPresentationLinks = [] {
    UiManager::Match.beginTransition = &GameManager::BeginTransition;
    UiManager::Match.beginPlaying = &GameManager::BeginPlaying;
    UiManager::Match.mayLose = [] { return GameManager::MayEnd(GameStat::OVER); };
    UiManager::Match.mayWin = [] { return GameManager::MayEnd(GameStat::COMPLETED); };
    UiManager::Match.lose = [] { GameManager::EndLevel(GameStat::OVER); };
    UiManager::Match.win = [] { GameManager::EndLevel(GameStat::COMPLETED); };
    // Without a level manager the index comes from the stored preferences, with 1 as the fallback.
    UiManager::Match.levelIndex = [] {
        if (LevelManager* lm = LevelManager::Instance.Get()) return lm->CurrentLevelIndex();
        return Prefs::Store().GetWholeInt("CurrentLevelIndex", 1);
    };
    UiManager::Match.storeLevelIndex = &LevelManager::StoreLevelIndex;
    // The sum is done unsigned because overflow of a signed int is undefined in C++. Without a
    // level manager nothing advances.
    UiManager::Match.advanceLevel = [] {
        // The game's integers wrap in 32 bits: 2147483647 is followed by -2147483648.
        if (LevelManager* lm = LevelManager::Instance.Get())
            lm->SetCurrentLevelIndex(static_cast<int>(static_cast<uint32_t>(lm->CurrentLevelIndex()) + 1u));
    };
    // False means there are no level details and leaves out untouched. True does not promise a
    // target, since MachineTrans itself may be empty.
    CameraAnimator::Framing.machine = [](Ref<Transform>& out) {
        const LevelDetails* details = LevelDetails::Instance.Get();
        if (!details) return false;
        out = details->MachineTrans;
        return true;
    };
    // The empty chain is ruled out first, because back() on an empty vector is undefined.
    CameraAnimator::Framing.lastPlayer = [](Ref<Transform>& out) {
        const GameManager* gm = GameManager::Instance.Get();
        if (!gm || gm->allPlayers.empty()) return false;
        out = gm->allPlayers.back();
        return true;
    };
    // Reads Movementcamera on each call, so a camera assigned later is picked up.
    BilboardScript::MatchCamera = [](Ref<Camera>& out) {
        const GameManager* gm = GameManager::Instance.Get();
        if (!gm) return false;
        out = gm->Movementcamera;
        return true;
    };
    return true;
}();

} // namespace

} // namespace dr
