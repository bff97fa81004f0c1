// Levels and stored values at their limits: the level counter wraps in 32 bits
// without undefined behaviour, and an absurd starting pile makes at most the
// body cap of discs.
#include "match/BodyCaps.h"
#include "match/GameSceneFixture.h"
#include "platform/render/TextLabel.h"

#include <climits>

namespace dr::test {
namespace {

TEST_F(GameSceneTest, AWinAtTheLargestLevelWrapsTheCounter) {
    Prefs::SetInt("CurrentLevelIndex", INT_MAX);
    Build();
    StartPlay();
    ui()->GameWinScreenOn();
    EXPECT_EQ(Prefs::GetInt("CurrentLevelIndex", 0), INT_MIN);
    RunFor(0.6f);
    const auto& events = AnalyticsReporter::Get().Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1]["label"], std::to_string(INT_MIN) + "level");
}

TEST_F(GameSceneTest, AHugeStartingPileMakesAtMostTheCapOfBodies) {
    UseLevelFile("HugePile.json");
    Build();
    EXPECT_EQ(hammer()->balls.size(), BodyCaps::kDiscsInFlight);
    Player* first = PlayerAt(0);
    EXPECT_EQ(first->DiscCounttxt->GetText(), "100000"); // the label keeps the true number
}

} // namespace
} // namespace dr::test
