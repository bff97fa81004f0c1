// The restart payout as the coin side decides it when the scene has no coin
// machine (with one, CoinDozerP::SaveTableAndPay pays: its own tests).
#include "EngineTest.h"
#include "coinmachine/CoinDozerP.h"
#include "coinmachine/ScoreManager.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Scene.h"
#include "platform/store/Prefs.h"

#include <gtest/gtest.h>

namespace dr::test {
namespace {

class RestartPayoutTest : public EngineTest {
  protected:
    Scene scene;
};

TEST_F(RestartPayoutTest, WithoutAMachineTheWalletPaysThisMatchsCoinsOnceAndTheHeaderShowsTheStart) {
    ScoreManager::SetTotalCoins(5);
    auto* wallet = scene.CreateObject("Score")->AddComponent<ScoreManager>();
    wallet->Start();
    wallet->DisplayCoinScreens = 7;
    ASSERT_FALSE(CoinDozerP::Instance);

    EXPECT_EQ(ScoreManager::HeaderBeforePayout(), 5);
    EXPECT_EQ(ScoreManager::PayRestart(), 12);
    EXPECT_EQ(Prefs::GetInt("TotalCoins", 0), 12);
    ScoreManager::FinishPayout(); // nothing left to store
    EXPECT_EQ(Prefs::GetInt("TotalCoins", 0), 12);
    // The header's figure is the match's start, not the stored total.
    EXPECT_EQ(ScoreManager::HeaderBeforePayout(), 5);
}

TEST_F(RestartPayoutTest, WithoutAWalletNothingIsPaidAndTheStoredTotalShows) {
    ScoreManager::SetTotalCoins(9);
    EXPECT_EQ(ScoreManager::HeaderBeforePayout(), 9);
    EXPECT_EQ(ScoreManager::PayRestart(), 9);
    EXPECT_EQ(Prefs::GetInt("TotalCoins", 0), 9);
}

TEST_F(RestartPayoutTest, AWonLevelsCoinsArePaidOnceWhetherTheRestartComesOrNot) {
    // The win screen stores the counter and the level's coins; then either the
    // restart pays them, or the game is closed and the next launch does.
    for (const bool restarted : {true, false}) {
        SCOPED_TRACE(restarted ? "restarted" : "closed on the win screen");
        Prefs::Store().DeleteKey(ScoreManager::kPendingKey);
        ScoreManager::SetTotalCoins(5);
        Prefs::SetInt("CurrentLevelIndex", 1);
        {
            Scene level;
            auto* wallet = level.CreateObject("Score")->AddComponent<ScoreManager>();
            wallet->Awake();
            wallet->Start();
            wallet->DisplayCoinScreens = 18;
            ScoreManager::StoreWin([] { Prefs::SetInt("CurrentLevelIndex", 2); });
            EXPECT_EQ(Prefs::GetInt("CurrentLevelIndex", 0), 2);
            EXPECT_EQ(Prefs::GetInt(ScoreManager::kPendingKey, -1), 18);
            EXPECT_EQ(Prefs::GetInt("TotalCoins", 0), 5) << "not paid before the restart";
            if (restarted) {
                EXPECT_EQ(ScoreManager::PayRestart(), 23);
            }
            ScoreManager::Instance = nullptr;
        }
        for (int launch = 0; launch < 2; ++launch) {
            Scene next;
            auto* wallet = next.CreateObject("Score")->AddComponent<ScoreManager>();
            wallet->Awake();
            wallet->Start();
            EXPECT_EQ(Prefs::GetInt("TotalCoins", 0), 23) << "launch " << launch + 1;
            EXPECT_EQ(wallet->DisplayCoinHeader, 23);
            EXPECT_FALSE(Prefs::HasKey(ScoreManager::kPendingKey));
            ScoreManager::Instance = nullptr;
        }
    }
}

TEST_F(RestartPayoutTest, AWinThatEarnedNothingLeavesNoPendingKeyAndALaunchChangesNothing) {
    // A stale key from an earlier win is cleared too, in the same transaction.
    Prefs::SetInt(ScoreManager::kPendingKey, 4);
    Prefs::Store().DeleteKey("TotalCoins");
    {
        Scene level;
        auto* wallet = level.CreateObject("Score")->AddComponent<ScoreManager>();
        wallet->Awake();
        wallet->DisplayCoinScreens = 0;
        ScoreManager::StoreWin([] { Prefs::SetInt("CurrentLevelIndex", 2); });
        ScoreManager::Instance = nullptr;
    }
    EXPECT_FALSE(Prefs::HasKey(ScoreManager::kPendingKey));
    Scene next;
    auto* wallet = next.CreateObject("Score")->AddComponent<ScoreManager>();
    wallet->Awake();
    wallet->Start();
    EXPECT_FALSE(Prefs::HasKey("TotalCoins")) << "a reload on such a win screen writes nothing";
    EXPECT_EQ(Prefs::GetInt("CurrentLevelIndex", 0), 2);
    ScoreManager::Instance = nullptr;
}

} // namespace
} // namespace dr::test
