// The bonus drag as the game scene measures it: a short pull aims at the near
// end of the bonus range, a pull of a third of the screen height at the far end.
#include "support/GameSceneFixture.h"

using dr::test::GameSceneTest;
using namespace dr;

namespace {

class BonusDragRangeTest : public GameSceneTest {
  protected:
    /// Presses at the screen middle, pulls back by `fraction` of the screen height, and
    /// returns the launcher's bonus direction while the pointer is held.
    Vec3 Pull(float fraction, float sideways = 0) {
        Build();
        gm()->currentGameState = GameStat::BONUS;
        const float x = Screen::width * 0.5f, y = Screen::height * 0.6f;
        Press(x, y);
        Frame();
        MoveTo(x + sideways * Screen::width, y - fraction * Screen::height);
        Frame();
        Frame();
        const Vec3 d = hammer()->Direction;
        Release();
        Frame();
        return d;
    }
};

TEST_F(BonusDragRangeTest, AShortPullAimsAtTheNearEnd) {
    EXPECT_FLOAT_EQ(Pull(0.05f).z, 80) << "a short pull aims at the near end";
}

TEST_F(BonusDragRangeTest, AThirdOfTheScreenReachesTheFarEnd) {
    EXPECT_FLOAT_EQ(Pull(1.0f / 3.0f).z, 210);
}

TEST_F(BonusDragRangeTest, PullsInBetweenSpanTheRange) {
    const float z = Pull(0.2f).z;
    EXPECT_GT(z, 100);
    EXPECT_LT(z, 190);
}

TEST_F(BonusDragRangeTest, SidewaysDragTurnsTheThrowerTowardsTheDrag) {
    const Vec3 d = Pull(0.25f, 0.05f);
    // The pointer went right: the direction points from the pointer back to the press.
    EXPECT_LT(d.x, -5);
    EXPECT_GT(d.x, -40);
}

} // namespace
