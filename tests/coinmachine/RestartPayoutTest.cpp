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

} // namespace
} // namespace dr::test
