/*
 * Spawns short-lived effects from configured records and flies currency items towards the coin
 * counter. Most requests go through RecordSpawn or ExecuterEffect, which place a clone at the
 * given point plus the record's offset and schedule its removal after DestroyTime. Currency goes
 * through LaunchItem instead: the clone's AnimateItem supplies the flight, this component runs it,
 * and the arrival calls DiamondCallback to pulse the counter labels. Spawning methods that return
 * an object give null when nothing was made.
 */
#include "presentation/EffectManager.h"

#include "platform/anim/Animator.h"
#include "platform/anim/Tween.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/core/Time.h"
#include "platform/render/TextLabel.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/Scene.h"
#include "platform/scene/Template.h"
#include "platform/scene/Transform.h"
#include "platform/ui/ScreenText.h"
#include "presentation/AnimateItem.h"

#include <string>

namespace dr {

DR_COMPONENT(EffectManager) {
    t.Field("CoinCollectMachineEffect", &EffectManager::CoinCollectMachineEffect);
    t.Field("CoinExchangeFlashEffect", &EffectManager::CoinExchangeFlashEffect);
    t.Field("TextUpEffect", &EffectManager::TextUpEffect);
    t.Field("TextUpBronzeEffect", &EffectManager::TextUpBronzeEffect);
    t.Field("TextUpSilverEffect", &EffectManager::TextUpSilverEffect);
    t.Field("TextUpGoldEffect", &EffectManager::TextUpGoldEffect);
    t.Field("ConfettiBlast", &EffectManager::ConfettiBlast);
    t.Field("currencyEffect", &EffectManager::currencyEffect);
    t.Field("currencyEffectSingle", &EffectManager::currencyEffectSingle);
    t.Field("WinParticleEffect", &EffectManager::WinParticleEffect);
    t.Field("HeartSliderEffect", &EffectManager::HeartSliderEffect);
    t.Field("HeartHeartEffect", &EffectManager::HeartHeartEffect);
    t.Field("HeartMinusSliderEffect", &EffectManager::HeartMinusSliderEffect);
    t.Field("HeartMinusHeartEffect", &EffectManager::HeartMinusHeartEffect);
    t.Field("playerAnimator", &EffectManager::playerAnimator);
    t.Field("tottleCoinText", &EffectManager::tottleCoinText);
    t.Field("antDigEffect", &EffectManager::antDigEffect);
    t.Field("MeshEffect", &EffectManager::MeshEffect);
    t.Field("canEffectCreateTime", &EffectManager::canEffectCreateTime);
    t.Method("ExecuteHeartSliderEffect", &EffectManager::ExecuteHeartSliderEffect);
    t.Method("ExecuteHeartHeartEffect", &EffectManager::ExecuteHeartHeartEffect);
    t.Method("ExecuteHeartMinusSliderEffect", &EffectManager::ExecuteHeartMinusSliderEffect);
    t.Method("ExecuteHeartMinusHeartEffect", &EffectManager::ExecuteHeartMinusHeartEffect);
    t.Method("ExecuteWinEffectFallParticle", &EffectManager::ExecuteWinEffectFallParticle);
}

namespace {

// Writes to the first label found in the clone; a clone without one is left as it is.
void WriteText(GameObject* clone, const std::string& text) {
    if (TextLabel* label = clone->GetComponentInChildren<TextLabel>(true)) label->SetText(text);
}

} // namespace

// Keeps the first manager to wake as the shared Instance.
void EffectManager::Awake() {
    if (!Instance) Instance = this;
}

void EffectManager::Update() {
    canEffectCreateTimer += Time::deltaTime;
    if (canEffectCreateTimer > canEffectCreateTime) canEffectcreate = true;
}

// The prefab is passed apart from the record so that one record's placement can serve a prefab
// picked elsewhere, as ExecuteAntDigEffect does. A null `text` keeps the template's own wording,
// whereas an empty string is written. The clone starts unrotated, unlike in ExecuterEffect.
GameObject* EffectManager::RecordSpawn(const TemplateRef& prefab, const Effectclass& ec, Vec3 position,
                                       const std::string* text) {
    auto t = prefab.Get();
    if (!t) return nullptr;
    GameObject* clone = Instantiate(t.get(), position + ec.EffectOffset, math::kIdentity, ec.EffectParent.Get());
    if (!clone) return nullptr;
    if (text) WriteText(clone, *text);
    Destroy(clone, ec.DestroyTime);
    return clone;
}

GameObject* EffectManager::RecordSpawn(const Effectclass& ec, Vec3 position, const std::string* text) {
    return RecordSpawn(ec.EffectPrefab, ec, position, text);
}

GameObject* EffectManager::ExecuteCoinCollectMachineEffect(Vec3 Position) {
    return RecordSpawn(CoinCollectMachineEffect, Position, nullptr);
}

GameObject* EffectManager::ExecuteCoinCollectMachineEffect(Vec3 Position, const std::string& s) {
    return RecordSpawn(CoinCollectMachineEffect, Position, &s);
}

GameObject* EffectManager::ExecuteCoinExchangeFlashEffect(Vec3 Position) {
    return RecordSpawn(CoinExchangeFlashEffect, Position, nullptr);
}

// Indices 0, 1 and 2 choose bronze, silver and gold; another value, such as 3 or -1, falls back to
// the plain TextUpEffect.
GameObject* EffectManager::ExecuteTextUpEffect(Vec3 Position, int index, const std::string& s) {
    const Effectclass* record = &TextUpEffect;
    switch (index) {
    case 0:
        record = &TextUpBronzeEffect;
        break;
    case 1:
        record = &TextUpSilverEffect;
        break;
    case 2:
        record = &TextUpGoldEffect;
        break;
    default:
        break;
    }
    return RecordSpawn(*record, Position, &s);
}

GameObject* EffectManager::ExecuteMeshEffect(Vec3 Position) { return RecordSpawn(MeshEffect, Position, nullptr); }

GameObject* EffectManager::ExecuteConfettiBlastEffect(Vec3 Position) {
    return RecordSpawn(ConfettiBlast, Position, nullptr);
}

GameObject* EffectManager::ExecuteAntDigEffect(Vec3 Position) {
    if (!canEffectcreate) return nullptr;
    canEffectcreate = false;
    if (antDigEffect.EffectPrefab.empty()) return nullptr;
    // The pick indexes the list directly, so the upper bound has to be exclusive: three prefabs
    // need 0, 1 or 2. The empty list was turned away above, which keeps this range from being
    // empty.
    const int pick = Random::Range(0, static_cast<int>(antDigEffect.EffectPrefab.size()));
    // Carries only parent, offset and lifetime; its own prefab stays unset because the chosen one
    // is passed separately.
    Effectclass record;
    record.EffectParent = antDigEffect.EffectParent;
    record.EffectOffset = antDigEffect.EffectOffset;
    record.DestroyTime = antDigEffect.DestroyTime;
    return RecordSpawn(antDigEffect.EffectPrefab[static_cast<size_t>(pick)], record, Position, nullptr);
}

// Uses the template's root rotation and takes the parent from the argument; the record's
// EffectParent is not read here. The clone is created at its place without a parent and attached
// afterwards.
GameObject* EffectManager::ExecuterEffect(const Effectclass& ec, Vec3 pos, Transform* parent) {
    auto t = ec.EffectPrefab.Get();
    if (!t) return nullptr;
    GameObject* clone = Instantiate(t.get(), pos + ec.EffectOffset, t->RootRotation(), nullptr);
    if (!clone) return nullptr;
    if (parent) clone->GetTransform()->SetParent(parent, true);
    Destroy(clone, ec.DestroyTime);
    return clone;
}

GameObject* EffectManager::ExecuterEffect(const Effectclass& ec, Vec3 pos) { return ExecuterEffect(ec, pos, nullptr); }

// An amount of 25 reads "-$ 25"; the minus is part of the text, so pass a positive number. A
// literal 0 as third argument selects this overload, not the one taking a Transform pointer, which
// needs nullptr.
GameObject* EffectManager::ExecuterEffect(const Effectclass& ec, Vec3 pos, int amount) {
    GameObject* clone = ExecuterEffect(ec, pos, nullptr);
    if (clone) WriteText(clone, "-$ " + std::to_string(amount));
    return clone;
}

// The anchor serves as both position and parent, so the effect moves along with it; with no anchor
// nothing is spawned. The three heart methods below work the same way.
void EffectManager::ExecuteHeartSliderEffect() {
    if (Transform* anchor = HeartSliderEffect.EffectParent.Get())
        ExecuterEffect(HeartSliderEffect, anchor->GetPosition(), anchor);
}

void EffectManager::ExecuteHeartHeartEffect() {
    if (Transform* anchor = HeartHeartEffect.EffectParent.Get())
        ExecuterEffect(HeartHeartEffect, anchor->GetPosition(), anchor);
}

// Prefab, offset and lifetime come from the minus record, but the anchor is HeartSliderEffect's.
// Moving that anchor therefore moves both effects.
void EffectManager::ExecuteHeartMinusSliderEffect() {
    if (Transform* anchor = HeartSliderEffect.EffectParent.Get())
        ExecuterEffect(HeartMinusSliderEffect, anchor->GetPosition(), anchor);
}

// Likewise borrows the anchor of HeartHeartEffect.
void EffectManager::ExecuteHeartMinusHeartEffect() {
    if (Transform* anchor = HeartHeartEffect.EffectParent.Get())
        ExecuterEffect(HeartMinusHeartEffect, anchor->GetPosition(), anchor);
}

// Limits how many items fly, whatever the total: 0 or less gives 0, 4 gives 4, 20 gives 10 and 25
// gives 11. The order of the tests matters, since 0 is also a multiple of ten.
int EffectManager::FlyingItemCount(int total) {
    if (total <= 0) return 0;
    if (total <= 5) return total;
    if (total % 10 == 0) return 10;
    return 11;
}

// No timed removal is set here: the clone is the flyer's own object, so the flight removes it on
// arrival. The target's z is dropped, and x and y are used as local coordinates under `parent`.
void EffectManager::LaunchItem(const Effectclass& ec, Vec3 startpos, Vec3 endPos, Transform* parent) {
    auto t = ec.EffectPrefab.Get();
    if (!t) return;
    GameObject* clone = Instantiate(t.get(), startpos, math::kIdentity, parent);
    if (!clone) return;
    AnimateItem* flyer = clone->GetComponent<AnimateItem>();
    if (!flyer) return;
    // The callback holds a checked reference instead of a bare `this`, so an arrival after the
    // manager has gone does nothing.
    Ref<EffectManager> self(this);
    StartSequence(flyer->StartAnimateIngredient(Ref<GameObject>(clone), Vec2{endPos.x, endPos.y}, [self] {
        if (EffectManager* m = self.Get()) m->DiamondCallback(0);
    }));
}

void EffectManager::ExecuteSingleDiamondEffect(Vec3 startpos, Vec3 endPos) {
    LaunchItem(currencyEffectSingle, startpos, endPos, currencyEffectSingle.EffectParent.Get());
}

// Same item and record, but under the caller's parent, in whose local plane endPos is then read.
void EffectManager::ExecuteSingleDiamondEffect(Vec3 startpos, Vec3 endPos, Transform* parent) {
    LaunchItem(currencyEffectSingle, startpos, endPos, parent);
}

Sequence EffectManager::DiamondAnimationWithDiamondCount(int TotalDiamondCount, Vec3 startpos, Vec3 endPos) {
    Log::Error("Position : " + math::ToLogString(endPos));
    const int n = FlyingItemCount(TotalDiamondCount);
    // The items all launch in one pass with no wait between them; their separate random draws are
    // what spreads them out. A count of 0 launches none.
    for (int i = 0; i < n; ++i) LaunchItem(currencyEffect, startpos, endPos, currencyEffect.EffectParent.Get());
    co_await EndOfFrame();
}

void EffectManager::DiamondCallback(int /*_diamond*/) {
    // Keeps one tween slot per label, matched by index, even if the list has changed length since
    // the last arrival.
    m_pulses.resize(tottleCoinText.size());
    for (size_t i = 0; i < tottleCoinText.size(); ++i) {
        ScreenText* label = tottleCoinText[i].Get();
        if (!label) continue;
        Transform* t = label->GetTransform();
        // Items can land closer together than the 0.05 second pulse. The running tween is stopped
        // first so that it cannot go on writing the scale, then the label jumps to 1.2 and eases
        // back to 1.
        m_pulses[i].Kill();
        t->SetLocalScale(Vec3{1.2f, 1.2f, 1.2f});
        m_pulses[i] = tween::DoScale(t, 1.0f, 0.05f).SetEase(Ease::InOutQuad);
    }
}

// Switches on an object already in the scene instead of spawning one, so no removal is scheduled.
void EffectManager::ExecuteWinEffectFallParticle() {
    if (GameObject* particles = WinParticleEffect.Get()) particles->SetActive(true);
}

} // namespace dr
