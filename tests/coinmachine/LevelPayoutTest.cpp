// What a level pays: its coin count times the multiplier of the wall hit
// last, rounded down, and the sum the win screen shows for it.
#include "EngineTest.h"
#include "coinmachine/ScoreManager.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Scene.h"
#include "presentation/UiManager.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>

namespace dr::test {
namespace {

// Payout is checked as a plain function first, then the text the win screen builds from its
// result, then the wallet that adds it to the stored total. A negative, NaN or infinite multiplier
// pays the bare count, while 0 pays nothing. Fractions go down, 7 x 1.5 = 10.5 to 10, and a
// product past INT_MAX stays at INT_MAX.
TEST(LevelPayoutTest, TheCountTimesTheMultiplierRoundedDown) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        int coins;
        float multiplier;
        int paid;
    };
    for (const Case& c : {Case{24, 2, 48}, Case{24, 1, 24}, Case{7, 1.5f, 10}, Case{0, 5, 0}, Case{3, 0, 0},
                          Case{9, 0.5f, 4}, Case{10, -2, 10}, Case{10, nan, 10}, Case{10, INFINITY, 10},
                          Case{INT_MAX, 2, INT_MAX}, Case{-4, 1.5f, -6}})
        EXPECT_EQ(ScoreManager::Payout(c.coins, c.multiplier), c.paid) << c.coins << " x " << c.multiplier;
}

TEST(LevelPayoutTest, TheWinScreensSumSaysWhereTheCoinsCameFrom) {
    // The slot's coins are part of the count, not added to it: 24 with slot 14 leaves 10 for the
    // machine. A multiplier of 1 is left out.
    struct Case {
        int coins, slot;
        float multiplier;
        const char* shown;
    };
    for (const Case& c : {Case{24, 0, 2, "24 \u00d7 2 = 48"}, Case{7, 0, 1.5f, "7 \u00d7 1.5 = 10"},
                          Case{24, 0, 1, "24"}, Case{0, 0, 5, "0 \u00d7 5 = 0"},
                          Case{24, 14, 1, "slot 14 + machine 10 = 24"}, Case{14, 14, 1, "slot 14"},
                          Case{24, 14, 2, "(slot 14 + machine 10) \u00d7 2 = 48"}})
        EXPECT_EQ(UiManager::PayoutLine(c.coins, c.slot, c.multiplier, ScoreManager::Payout(c.coins, c.multiplier)),
                  c.shown);
}

// A suite of its own, since GoogleTest does not allow TEST and TEST_F under one suite name.
class LevelPayoutWalletTest : public EngineTest {};

TEST_F(LevelPayoutWalletTest, WithoutAMachineTheRestartPaysTheProduct) {
    Scene scene;
    ScoreManager::SetTotalCoins(5);
    auto* wallet = scene.CreateObject("Score")->AddComponent<ScoreManager>();
    wallet->Start();
    wallet->DisplayCoinScreens = 7;
    wallet->CurrentMultiplier = 1.5f;
    // 7 x 1.5 rounds down to 10, and 5 + 10 = 15 is both returned and stored.
    EXPECT_EQ(ScoreManager::PayRestart(), 15);
    EXPECT_EQ(ScoreManager::TotalCoins(), 15);
}

} // namespace
} // namespace dr::test
