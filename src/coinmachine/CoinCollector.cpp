#include "coinmachine/CoinCollector.h"

#include "coinmachine/CoinDozerP.h"
#include "coinmachine/Coinvalue.h"
#include "coinmachine/ScoreManager.h"
#include "match/TagHandler.h"
#include "platform/core/Log.h"
#include "platform/physics/Collider.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/Scene.h"
#include "presentation/EffectManager.h"
#include "presentation/HapticManager.h"
#include "presentation/SoundManager.h"
#include "presentation/UiManager.h"

#include <cstdint>
#include <string>

namespace dr {

DR_COMPONENT(CoinCollector) { t.Field("Collectedcoins", &CoinCollector::Collectedcoins); }

void CoinCollector::Awake() {
    if (!Instance) Instance = this;
}

void CoinCollector::OnTriggerEnter(Collider* other) {
    if (!other) return;
    GameObject* coin = other->GetGameObject();
    // A coin with two colliders enters twice in one step; it counts once.
    if (coin->IsDestroyed() || !coin->CompareTag(TagHandler::CoinTag)) return;
    // After the restart payout the counters stay at what was paid; the coin
    // lies on the saved table and counts in the next level.
    if (CoinDozerP* machine = CoinDozerP::Instance.Get(); machine && machine->HasPaid()) return;
    Log::Info("Collectedcoins : " + std::to_string(Collectedcoins));
    const Coinvalue* value = coin->GetComponent<Coinvalue>();
    const int cValue = value ? value->cValue : 0;
    const int index = value ? value->index : -1;
    Collectedcoins = static_cast<int>(static_cast<uint32_t>(Collectedcoins) + static_cast<uint32_t>(cValue));
    const Vec3 at = coin->GetTransform()->GetPosition();
    Destroy(coin);
    if (ScoreManager* wallet = ScoreManager::Instance.Get()) wallet->DisplayCoinScreens = Collectedcoins;
    if (UiManager* ui = UiManager::Instance.Get()) {
        ui->UpdateCointxtScreen(Collectedcoins);
        ui->OnCoinCollected(at);
    }
    if (EffectManager* fx = EffectManager::Instance.Get())
        fx->ExecuteTextUpEffect(at, index, "+" + std::to_string(cValue));
    if (HapticManager* haptics = HapticManager::Instance.Get()) haptics->RigidHaptic();
    if (SoundManager* sound = SoundManager::Instance.Get()) sound->Drop(index);
}

} // namespace dr
