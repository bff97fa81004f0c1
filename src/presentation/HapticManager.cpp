#include "presentation/HapticManager.h"

#include "platform/input/Haptics.h"
#include "platform/scene/ComponentRegistry.h"
#include "presentation/UiManager.h"

namespace dr {

DR_COMPONENT(HapticManager) {
    t.Method("SoftHaptic", &HapticManager::SoftHaptic);
    t.Method("LightHaptic", &HapticManager::LightHaptic);
    t.Method("RigidHaptic", &HapticManager::RigidHaptic);
    t.Method("LightHapticCalled", &HapticManager::LightHapticCalled);
    t.Method("MediumHapticCalled", &HapticManager::MediumHapticCalled);
    t.Method("HeavyHapticCalled", &HapticManager::HeavyHapticCalled);
    t.Method("NotificationSucessHaptic", &HapticManager::NotificationSucessHaptic);
}

void HapticManager::Awake() {
    if (!Instance) Instance = this;
}

// The playing operations honour the player's haptics switch: with it off,
// nothing plays and nothing is traced.
void HapticManager::SoftHaptic() {
    if (UiManager::isHapticOn()) Haptics::Get().Play(HapticType::Soft);
}
void HapticManager::LightHaptic() {
    if (UiManager::isHapticOn()) Haptics::Get().Play(HapticType::Light);
}
void HapticManager::RigidHaptic() {
    if (UiManager::isHapticOn()) Haptics::Get().Play(HapticType::Rigid);
}

// These read the switch and play nothing; which pattern they should play is not settled.
void HapticManager::LightHapticCalled() { (void)UiManager::isHapticOn(); }
void HapticManager::MediumHapticCalled() { (void)UiManager::isHapticOn(); }
void HapticManager::HeavyHapticCalled() { (void)UiManager::isHapticOn(); }
void HapticManager::NotificationSucessHaptic() { (void)UiManager::isHapticOn(); }

} // namespace dr
