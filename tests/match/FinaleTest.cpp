// The coin exchange finale and the parabola of the coin hop.
#include "support/GameSceneFixture.h"

#include "platform/render/TextLabel.h"
#include "platform/render/VirtualCamera.h"
#include "platform/scene/Assets.h"
#include "platform/scene/GameObject.h"

#include <cmath>
#include <limits>

using namespace dr;
using dr::test::GameSceneTest;

// Checks the hop curve as plain arithmetic, then plays the coin exchange on the real scene and
// compares its labels, objects and timing with fixed values. ReachFinale has to run first: it
// swaps in a known pile of discs, hands the turn on and notes the game time. The tests then step
// the scene forward and measure from that time, since the exchange runs in stages over several
// seconds. The last test stands apart and checks the camera's field of view.
TEST(EMathTest, ParabolaValues) {
    using EMath = GameManager::EMath;
    struct Case {
        Vec3 start, end;
        float height, t;
        Vec3 expected;
    };
    // The bump is 4 * height * (t - t * t) on top of the lerped y. For height 1 and t = 0.25 it is
    // 0.75, and y lerps from 2 to 3, giving 3.75. At t = -1 the lerp stays at the start while the
    // bump falls to -8.
    const Case cases[] = {
        {{0, 0, 0}, {10, 0, 0}, 2, 0.5f, {5, 2, 0}},
        {{0, 0, 0}, {10, 0, 0}, 2, 1.5f, {10, -6, 0}}, // x and the lerped y clamp, the bump does not
        {{0, 0, 0}, {10, 0, 0}, 2, 0, {0, 0, 0}},
        {{0, 0, 0}, {10, 0, 0}, 2, 1, {10, 0, 0}},
        {{1, 2, 3}, {5, 6, 7}, 1, 0.25f, {2, 3.75f, 4}},
        {{0, 0, 0}, {0, 4, 0}, 1, -1, {0, -8, 0}},
    };
    for (const Case& c : cases) {
        const Vec3 got = EMath::Parabola(c.start, c.end, c.height, c.t);
        EXPECT_NEAR(got.x, c.expected.x, 1e-5f) << c.t;
        EXPECT_NEAR(got.y, c.expected.y, 1e-5f) << c.t;
        EXPECT_NEAR(got.z, c.expected.z, 1e-5f) << c.t;
        // The flat overload must give the same x and y as the 3D one.
        const Vec2 flat = EMath::Parabola(Vec2{c.start.x, c.start.y}, Vec2{c.end.x, c.end.y}, c.height, c.t);
        EXPECT_NEAR(flat.x, c.expected.x, 1e-5f);
        EXPECT_NEAR(flat.y, c.expected.y, 1e-5f);
    }
}

namespace {

// Brings a match to its finale with a chosen number of discs, without playing the turns before it.
class FinaleTest : public GameSceneTest {
  protected:
    /// Builds FourDiscs, gives the launcher stand-in coin templates and moves the
    /// turn to the last player with `discs` arrived discs in `balls`.
    void ReachFinale(int discs) {
        UseLevelFile("FourDiscs.json");
        auto coin = Assets::LoadTemplateFile(std::string(DR_TEST_FIXTURES) + "/match/Coin.json");
        ASSERT_TRUE(coin);
        // Registers the coin under a name that the TemplateRefs below can look up.
        Assets::Override("TestCoins/Coin", coin);
        Build();
        StartPlay();
        RunFor(0.5f); // the start screen has gone, as in any real match that reaches its finale
        // All three sizes share one template, so the tests tell them apart by the count labels and
        // the total number of coins.
        hammer()->FireCoinPrefab = TemplateRef("TestCoins/Coin");
        hammer()->FireCoinMediumPrefab = TemplateRef("TestCoins/Coin");
        hammer()->FireCoinLargePrefab = TemplateRef("TestCoins/Coin");
        hammer()->CoinYPos = 0.5f;
        hammer()->CoinYOffset = Vec3{1, 0, 2};
        // The discs are destroyed before the list is cleared, because the list is what finds them.
        // The pile then holds exactly the requested number.
        for (auto& b : hammer()->balls) Destroy(b->GetGameObject());
        hammer()->balls.clear();
        auto disc = Assets::LoadTemplate("Prefabs/Disc");
        for (int i = 0; i < discs; ++i)
            hammer()->balls.push_back(
                Instantiate(disc.get(), Vec3{0, 0, 70}, math::kIdentity)->GetComponent<FireBall>());
        // The switch moves on from index 2, so the turn lands on 3, whose set-up starts the
        // finale.
        gm()->CurrentPlayerIndex = 2;
        gm()->StartSwitchToNextPlayer();
        RunFor(0.2f);
        ASSERT_EQ(gm()->CurrentPlayerIndex, 3);
        // With no disc the match is lost in the last set-up and the finale does not start.
        ASSERT_EQ(gm()->currentGameState, discs > 0 ? GameStat::BONUS : GameStat::OVER);
        finaleStart = Time::time;
    }
    // Game time in seconds, the zero point of the 1.5 s and 3.1 s checks.
    double finaleStart = 0;
};

} // namespace

// The exchange takes tens first, then a five, then ones: 27 = 2 * 10 + 1 * 5 + 2 * 1, which makes
// five coins.
TEST_F(FinaleTest, TwentySevenDiscsGiveTwoLargeOneMediumTwoSmall) {
    ReachFinale(27);
    EXPECT_TRUE(gm()->isPlayerMoving);
    RunFor(0.25f);
    LevelDetails* d = LevelDetails::Instance.Get();
    EXPECT_EQ(d->DiscCount2->GetText(), "27");
    EXPECT_EQ(d->LargeCoinCount->GetText(), "2");
    EXPECT_EQ(d->MedCoinCount->GetText(), "1");
    EXPECT_EQ(d->SmmalCoinCount->GetText(), "2");
    EXPECT_EQ(CameraAnimator::Instance->exchangeCamera->Follow.Get(), d->MachineTrans.Get());
    RunFor(0.15f);
    EXPECT_FALSE(d->MachineObjects[0]->IsActiveSelf());
    EXPECT_TRUE(d->MachineObjects[1]->IsActiveSelf());
    // Coins spawn at 1.5 s; each hop waits i * 0.2 s and lasts 0.5 s.
    ASSERT_TRUE(RunUntil([this] { return hammer()->balls.size() == 5; }, 2));
    // Events can only be seen at frame steps, hence the tolerance of two and a half frames.
    EXPECT_NEAR(Time::time - finaleStart, 1.5, 2.5 * kDt);
    // A copy of the references, so index i keeps meaning the same coin whatever happens to balls
    // later.
    const std::vector<Ref<FireBall>> coins = hammer()->balls;
    const Vec3 P = gm()->CurrentPlayer->GetTransform()->GetPosition();
    // -1 marks a coin not yet seen active; the loop below records only the first frame in which it
    // is.
    std::vector<double> activated(5, -1);
    const double spawned = Time::time;
    ASSERT_TRUE(RunUntil(
        [&] {
            for (size_t i = 0; i < 5; ++i)
                if (activated[i] < 0 && coins[i]->GetGameObject()->IsActiveSelf()) activated[i] = Time::time - spawned;
            return activated[4] >= 0;
        },
        2));
    for (size_t i = 0; i < 5; ++i) EXPECT_NEAR(activated[i], 0.2 * static_cast<double>(i), 2.5 * kDt) << i;
    // The last coin starts at 0.8 s and hops for 0.5 s, so 0.6 s more sees every hop finished.
    RunFor(0.6f);
    for (size_t i = 0; i < 5; ++i) {
        // CoinYPos is the step in height per coin and the z offset is subtracted: coin 3 rests at
        // P + (1, 1.5, -2).
        const Vec3 target{P.x + 1, P.y + 0.5f * static_cast<float>(i), P.z - 2};
        if (i == 0) continue; // the first coin goes into the hand at the end
        EXPECT_TRUE(math::Approximately(coins[i]->GetTransform()->GetPosition(), target)) << i;
        EXPECT_TRUE(math::Approximately(coins[i]->GetTransform()->GetRotation(), math::kIdentity)) << i;
    }
    ASSERT_TRUE(RunUntil([this] { return !gm()->isPlayerMoving; }, 2));
    // The last hop ends at 1.5 + 0.8 + 0.5 = 2.8 s, and the turn is freed 0.3 s after that.
    EXPECT_NEAR(Time::time - finaleStart, 3.1, 2.5 * kDt);
    // isBonusShot says that the shot is ready; isBonusShoot, one letter longer, says that it has
    // been taken.
    EXPECT_TRUE(hammer()->isBonusShot);
    EXPECT_EQ(coins[0]->GetTransform()->GetParent(), gm()->CurrentPlayer->HandParent.Get());
    EXPECT_TRUE(gm()->CurrentPlayer->isSetup);
    EXPECT_EQ(CameraAnimator::Instance->bonusCamera->Follow.Get(), gm()->allPlayers.back().Get());
}

TEST_F(FinaleTest, ExchangeCountsTable) {
    struct Case {
        int discs, large, medium, small;
    };
    // The cases cover each size alone and all three together: 39 = 3 * 10 + 5 + 4 gives eight
    // coins.
    for (const Case c : {Case{10, 1, 0, 0}, Case{15, 1, 1, 0}, Case{4, 0, 0, 4}, Case{5, 0, 1, 0}, Case{1, 0, 0, 1},
                         Case{39, 3, 1, 4}}) {
        SCOPED_TRACE(c.discs);
        // The framework sets up only once per test, so each case tears the scene down and builds a
        // fresh one. Ending on a set-up fixture keeps the framework's own final TearDown matched.
        TearDown();
        SetUp();
        ReachFinale(c.discs);
        RunFor(0.25f);
        LevelDetails* d = LevelDetails::Instance.Get();
        EXPECT_EQ(d->LargeCoinCount->GetText(), std::to_string(c.large));
        EXPECT_EQ(d->MedCoinCount->GetText(), std::to_string(c.medium));
        EXPECT_EQ(d->SmmalCoinCount->GetText(), std::to_string(c.small));
        // More coins take longer. With eight, the last hop starts 1.4 s after spawning, so the
        // finale ends near 3.7 s, within the limit.
        ASSERT_TRUE(RunUntil([this] { return !gm()->isPlayerMoving; }, 4));
        EXPECT_EQ(static_cast<int>(hammer()->balls.size()), c.large + c.medium + c.small);
    }
}

TEST_F(FinaleTest, FinaleWithNoDiscEndsOnTheGameOverScreenAndNeverArmsTheBonusShot) {
    ReachFinale(0);
    // The last set-up opened the game-over screen; the finale does not start on the empty pile.
    EXPECT_TRUE(Obj("UI/GameOverScreen")->IsActiveSelf());
    EXPECT_EQ(gm()->currentGameState, GameStat::OVER);
    // Longer than the 3.1 s the five-coin finale needs, so a finale started by mistake would show.
    RunFor(3.5f);
    EXPECT_EQ(gm()->currentGameState, GameStat::OVER);
    EXPECT_FALSE(gm()->isPlayerMoving);
    EXPECT_FALSE(hammer()->isBonusShot);
    EXPECT_TRUE(hammer()->balls.empty());
    // A throw after the loss must not take the bonus shot, and the long wait leaves time for a
    // delayed win to appear.
    Throw();
    RunFor(10);
    EXPECT_FALSE(hammer()->isBonusShoot);
    EXPECT_EQ(gm()->currentGameState, GameStat::OVER);
    // The level counter still reads its default of 1, so no win was stored.
    EXPECT_EQ(Prefs::GetInt("CurrentLevelIndex", 1), 1);
}

TEST_F(GameSceneTest, FieldOfViewSetters) {
    Build();
    CameraAnimator* cam = CameraAnimator::Instance.Get();
    // A fixed base makes the results independent of the scene's own value.
    cam->startFov = 50;
    gm()->FovSetUp(8);
    EXPECT_NEAR(cam->targetFov, 50.1f, 1e-5f);
    // Moves the base itself from 50 to 55 as well as the target, dropping the 0.1 that FovSetUp
    // had added.
    gm()->ZoomOut();
    EXPECT_FLOAT_EQ(cam->startFov, 55);
    EXPECT_FLOAT_EQ(cam->targetFov, 55);
    // While PLAYING the aim camera eases towards the target.
    StartPlay();
    const float before = cam->aimCamera->fieldOfView;
    Frame();
    const float after = cam->aimCamera->fieldOfView;
    // One frame closes kDt * 5 of the remaining gap, so the view eases in and does not jump.
    EXPECT_NEAR(after, before + (55 - before) * kDt * 5, 1e-3f);
}
