#pragma once
// The match controller: match state, the chain of players, whose turn it is,
// pointer routing by state, the turn sequences and the coin exchange finale.
// One per game scene; reached through GameManager::Instance.
#include "match/GameStat.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/scene/Component.h"
#include "platform/scene/Sequence.h"

#include <vector>

namespace dr {

class Camera;
class GameObject;
class HammerController;
class Player;
class Rigidbody;
class Transform;

class GameManager : public Component {
  public:
    /// The parabola of the coin hop. Pure helpers.
    class EMath {
      public:
        /// x (and z) lerp with t clamped to [0, 1]; y is the clamped lerp plus a bump
        /// b = (a - a * t) * 4 with a = height * t and the unclamped t.
        static Vec3 Parabola(const Vec3& start, const Vec3& end, float height, float t);
        static Vec2 Parabola(const Vec2& start, const Vec2& end, float height, float t);
    };

    static inline Ref<GameManager> Instance;

    GameStat currentGameState = GameStat::START;
    bool isDebugEnable = false;
    Ref<Camera> Movementcamera;
    /// Markers of the four aim-curve control points; entry 1 is a child of p2main, entry 2 of p3main.
    std::vector<Ref<Transform>> pointsTrnas;
    /// The chain of players in throwing order (filled by the level loader).
    std::vector<Ref<Transform>> allPlayers;
    std::vector<Ref<Transform>> allLevelParents;
    std::vector<Ref<Rigidbody>> objectrb;
    Ref<Transform> finalObjectParent;
    Ref<HammerController> playerHammer;
    Ref<Transform> p2main;
    Ref<Transform> p3main;
    Ref<Camera> mainCamera;
    /// The Player of the current thrower.
    Ref<Player> CurrentPlayer;
    Vec3 BombOffsetPosition{0, 0, 0};
    float DirectionMultiplier = 1.5f;
    float MaxTrajectorymagnitude = 0;
    float TrajectoryMultiplayer = 0;
    float MinimumForceMagnitude = 0;
    float MaxForceMagnitude = 0;
    float ShotForce = 0;
    Vec3 BounceFacor{0, 0, 0};
    float StreachingValue = 0;
    float maxStreachingMagnitude = 0;
    float PlayerVibratingMAgnitude = 0;
    float StreachingMultiplayer = 0;
    float vibratingMin = 0;
    float vibratingMax = 0;
    float moveStep = 0;
    float moveSpeed = 0;
    float moveSpeed30 = 0;
    float ShootingDelay = 0.05f;
    int SpeedUpDiscCount = 30;
    int CurrentPlayerIndex = 0;
    int DiscCountBounsForSpeed = 10;
    float GameWinDelay = 5;
    /// True while the finale rearranges the scene; freezes the per-frame step.
    bool isPlayerMoving = false;

    void Awake() override;
    void Update() override;

    /// Makes entry CurrentPlayerIndex of allPlayers the thrower.
    Sequence SetUpCurrentPlayer();
    /// Passes the turn after a volley has arrived.
    Sequence SwitchToNextPlayer();
    /// The coin exchange finale (started by SwitchToNextPlayer for the last player).
    Sequence SetupLastShot();
    /// Hops one coin onto the stack beside the last player.
    Sequence MoveCoins(Ref<GameObject> go1, Vec3 newPos1, float delay);

    /// Start the sequences above on this component (what other parts call).
    void StartSetUpCurrentPlayer();
    void StartSwitchToNextPlayer();

    /// targetFov = mag / 80 + startFov on the camera director.
    void FovSetUp(float mag);
    /// startFov and targetFov both 55.
    void ZoomOut();
    /// Equips every child of finalObjectParent with a kinematic rigid body, listed in objectrb.
    void AddRigidbodyInObjects();

    /// The match state's changes made elsewhere go through these: GameManager
    /// is its only writer (its own turn sequences set OVER and BONUS). Each
    /// names where the change may come from, so a screen asks and shows and
    /// never decides; without a match controller they change nothing.
    ///
    /// The state, START without a match controller.
    static GameStat State();
    /// START -> TRANSITION (the tap to play). False from any other state; true
    /// without a match controller, where there is nothing to guard.
    static bool BeginTransition();
    /// -> PLAYING from any state (the start screen's delays end).
    static void BeginPlaying();
    /// Whether the level may end in `end` now: OVER only from PLAYING,
    /// COMPLETED from PLAYING or BONUS; false for any other state asked for.
    static bool MayEnd(GameStat end);
    /// Ends the level in `end` if MayEnd(end).
    static void EndLevel(GameStat end);

    /// The press latch of the pointer routing (read-only view for tests and the runner).
    bool IsDown() const { return isDown; }

  private:
    bool isDown = false;
};

} // namespace dr
