/*
 * Keeps the coin total in Prefs and copies it into DisplayCoinHeader on Start and
 * UpdateCurrentCoins; SetTotalCoins alone leaves the shown number as it was.
 */
#include "coinmachine/ScoreManager.h"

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

void ScoreManager::Awake() {
    // While Instance is set, another manager that wakes does not replace it.
    if (!Instance) Instance = this;
}

void ScoreManager::Start() { DisplayCoinHeader = TotalCoins(); }

void ScoreManager::UpdateCurrentCoins() { DisplayCoinHeader = TotalCoins(); }

} // namespace dr
