#include "coinmachine/ScoreManager.h"

#include "coinmachine/CoinDozerP.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/store/Prefs.h"

namespace dr {

DR_COMPONENT(ScoreManager) {
    t.Field("DisplayCoinHeader", &ScoreManager::DisplayCoinHeader);
    t.Field("DisplayCoinScreens", &ScoreManager::DisplayCoinScreens);
    t.Field("CurrentMultiplier", &ScoreManager::CurrentMultiplier);
    t.Method("UpdateCurrentCoins", &ScoreManager::UpdateCurrentCoins);
}

int ScoreManager::TotalCoins() { return Prefs::GetInt("TotalCoins", 0); }

void ScoreManager::SetTotalCoins(int value) { Prefs::SetInt("TotalCoins", value); }

int ScoreManager::PayRestart() {
    // The table save and the payout of what was collected so far are one store
    // transaction, so quitting at any moment loses no coin and pays none twice.
    if (CoinDozerP* dozer = CoinDozerP::Instance.Get()) return dozer->SaveTableAndPay();
    const ScoreManager* score = Instance.Get();
    const int collected = score ? score->DisplayCoinScreens : 0;
    Prefs::Transaction([&] { SetTotalCoins(TotalCoins() + collected); });
    return TotalCoins();
}

void ScoreManager::FinishPayout() {
    if (CoinDozerP* dozer = CoinDozerP::Instance.Get()) dozer->FinishSave();
}

int ScoreManager::HeaderBeforePayout() {
    const ScoreManager* score = Instance.Get();
    return score ? score->DisplayCoinHeader : TotalCoins();
}

void ScoreManager::Awake() {
    if (!Instance) Instance = this;
}

void ScoreManager::Start() { DisplayCoinHeader = TotalCoins(); }

void ScoreManager::UpdateCurrentCoins() { DisplayCoinHeader = TotalCoins(); }

} // namespace dr
