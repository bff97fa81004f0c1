#include "coinmachine/ScoreManager.h"

#include "platform/scene/ComponentRegistry.h"
#include "platform/core/Log.h"
#include "platform/store/Prefs.h"

#include <limits>
#include <string>

namespace dr {

DR_COMPONENT(ScoreManager) {
    t.Field("DisplayCoinHeader", &ScoreManager::DisplayCoinHeader);
    t.Field("DisplayCoinScreens", &ScoreManager::DisplayCoinScreens);
    t.Field("CurrentMultiplier", &ScoreManager::CurrentMultiplier);
    t.Method("UpdateCurrentCoins", &ScoreManager::UpdateCurrentCoins);
}

int ScoreManager::TotalCoins() { return Prefs::Store().GetWholeInt("TotalCoins", 0); }

int ScoreManager::Plus(int total, int due) {
    const long long sum = static_cast<long long>(total) + due;
    if (sum > std::numeric_limits<int>::max() || sum < std::numeric_limits<int>::min()) {
        const int held = sum > 0 ? std::numeric_limits<int>::max() : std::numeric_limits<int>::min();
        Log::EngineError("TotalCoins: the wallet holds " + std::to_string(total) + " and cannot take " +
                         std::to_string(due) + " more; it stays at " + std::to_string(held));
        return held;
    }
    return static_cast<int>(sum);
}

void ScoreManager::SetTotalCoins(int value) { Prefs::SetInt("TotalCoins", value); }

void ScoreManager::Awake() {
    if (!Instance) Instance = this;
}

void ScoreManager::Start() { DisplayCoinHeader = TotalCoins(); }

void ScoreManager::UpdateCurrentCoins() { DisplayCoinHeader = TotalCoins(); }

} // namespace dr
