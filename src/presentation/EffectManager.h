#pragma once
// Spawns the short-lived effects: particle bursts, flashes and floating value
// texts. Every operation clones a record's template, optionally writes a text
// into the clone's first world text label, and removes the clone after the
// record's DestroyTime; nothing keeps track of the clones. It also flies
// currency items to a counter (AnimateItem) and pulses the total-coin counters
// when one arrives. One per game scene; reached through EffectManager::Instance.
#include "platform/anim/TweenHandle.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/scene/Component.h"
#include "platform/scene/Sequence.h"
#include "presentation/Effectclass.h"
#include "presentation/Effectclass2.h"

#include <string>
#include <vector>

namespace dr {

class Animator;
class GameObject;
class ScreenText;
class Transform;

class EffectManager : public Component {
  public:
    static inline Ref<EffectManager> Instance;

    Effectclass CoinCollectMachineEffect;
    Effectclass CoinExchangeFlashEffect;
    /// Floating text of any coin kind other than 0, 1, 2.
    Effectclass TextUpEffect;
    Effectclass TextUpBronzeEffect;
    Effectclass TextUpSilverEffect;
    Effectclass TextUpGoldEffect;
    Effectclass ConfettiBlast;
    /// Flying item of a multi-item burst.
    Effectclass currencyEffect;
    /// Flying item of a single flight.
    Effectclass currencyEffectSingle;
    /// Shown by ExecuteWinEffectFallParticle.
    Ref<GameObject> WinParticleEffect;
    Effectclass HeartSliderEffect;
    Effectclass HeartHeartEffect;
    Effectclass HeartMinusSliderEffect;
    Effectclass HeartMinusHeartEffect;
    Ref<Animator> playerAnimator;
    /// Total-coin counters that pulse on an item's arrival.
    std::vector<Ref<ScreenText>> tottleCoinText;
    /// Dig effect: random template, throttled.
    Effectclass2 antDigEffect;
    Effectclass MeshEffect;
    /// Seconds the manager must have existed before a second dig effect.
    float canEffectCreateTime = 0.2f;

    void Awake() override;
    /// Runs the dig-effect throttle.
    void Update() override;

    // Record spawns at a world position (+ the record's offset), identity rotation,
    // under the record's parent. Each returns the clone (null when nothing spawned).
    GameObject* ExecuteCoinCollectMachineEffect(Vec3 Position);
    GameObject* ExecuteCoinCollectMachineEffect(Vec3 Position, const std::string& s);
    GameObject* ExecuteCoinExchangeFlashEffect(Vec3 Position);
    /// index 0 bronze, 1 silver, 2 gold, anything else the plain text record; shows `s`.
    GameObject* ExecuteTextUpEffect(Vec3 Position, int index, const std::string& s);
    GameObject* ExecuteMeshEffect(Vec3 Position);
    GameObject* ExecuteConfettiBlastEffect(Vec3 Position);
    /// At most one between two per-frame steps of the manager (see the throttle).
    GameObject* ExecuteAntDigEffect(Vec3 Position);

    // Generic spawns with the template's own rotation at the scene's top level.
    GameObject* ExecuterEffect(const Effectclass& ec, Vec3 pos, Transform* parent);
    GameObject* ExecuterEffect(const Effectclass& ec, Vec3 pos);
    /// Writes "-$ " and the amount into the clone's first text label.
    GameObject* ExecuterEffect(const Effectclass& ec, Vec3 pos, int amount);

    void ExecuteHeartSliderEffect();
    void ExecuteHeartHeartEffect();
    /// At, and under, the anchor of HeartSliderEffect.
    void ExecuteHeartMinusSliderEffect();
    /// At, and under, the anchor of HeartHeartEffect.
    void ExecuteHeartMinusHeartEffect();

    /// One currency item flying from startpos to (endPos.x, endPos.y) in its parent's plane.
    void ExecuteSingleDiamondEffect(Vec3 startpos, Vec3 endPos);
    /// The same under `parent` in place of the record's parent.
    void ExecuteSingleDiamondEffect(Vec3 startpos, Vec3 endPos, Transform* parent);
    /// Several items at once; see FlyingItemCount.
    Sequence DiamondAnimationWithDiamondCount(int TotalDiamondCount, Vec3 startpos, Vec3 endPos);
    /// Arrival of a flying item: pulses every total-coin counter.
    void DiamondCallback(int _diamond);
    /// Shows WinParticleEffect (activates it).
    void ExecuteWinEffectFallParticle();

    /// Number of items a burst of `total` flies: <= 0 none, 1..5 that many,
    /// multiples of 10 ten, any other count above 4 eleven.
    static int FlyingItemCount(int total);

    bool CanEffectCreate() const { return canEffectcreate; }
    float CanEffectCreateTimer() const { return canEffectCreateTimer; }

  private:
    GameObject* RecordSpawn(const TemplateRef& prefab, const Effectclass& ec, Vec3 position, const std::string* text);
    GameObject* RecordSpawn(const Effectclass& ec, Vec3 position, const std::string* text);
    void LaunchItem(const Effectclass& ec, Vec3 startpos, Vec3 endPos, Transform* parent);

    bool canEffectcreate = true;
    float canEffectCreateTimer = 0;
    std::vector<TweenHandle> m_pulses;
};

} // namespace dr
