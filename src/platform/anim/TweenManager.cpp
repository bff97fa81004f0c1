/*
 * Owns the tweens in numbered slots, hands out generation-checked handles to them and advances
 * them in creation order. The Start functions fill in a Tween and give it to Add, which picks a
 * slot and appends it to m_order; Update walks that list and then sweeps out tweens that are
 * killed or have lost their target. A tween flagged m_killed keeps its slot until a sweep or a
 * Clear, though Resolve refuses it at once.
 */
#include "platform/anim/TweenManager.h"

#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "platform/scene/Scene.h"
#include "platform/scene/Transform.h"

#include <algorithm>

namespace dr {

TweenManager& TweenManager::Get() {
    static TweenManager manager;
    return manager;
}

// Each call wraps the hook already there, so installing twice on one scene would advance the
// tweens twice a frame. The times are read when the hook runs, not here.
void TweenManager::InstallInto(Scene& scene) {
    auto previous = scene.GetHooks().afterUpdate;
    scene.GetHooks().afterUpdate = [previous] {
        if (previous) previous();
        Get().Update(Time::deltaTime, Time::unscaledDeltaTime);
    };
}

void TweenManager::Update(float deltaTime) { Update(deltaTime, Time::unscaledDeltaTime); }

void TweenManager::Update(float deltaTime, float unscaledDeltaTime) {
    // A callback that calls Update again returns here, so no tween advances twice and no sweep
    // runs under the outer loop.
    if (m_updating) return;
    m_updating = true;
    const size_t count = m_order.size(); // tweens made by callbacks start next time
    for (size_t i = 0; i < count && i < m_order.size(); ++i) {
        // Points at the tween itself, not at its Slot: a callback that starts a tween can grow
        // m_slots and move the slots, while the tween stays put.
        Tween* t = m_slots[m_order[i]].tween.get();
        if (!t || t->m_killed) continue;
        t->Advance(t->m_settings.unscaled ? unscaledDeltaTime : deltaTime);
    }
    // Tweens are deleted only after the loop, so one killed from its own callback is not freed
    // while its Advance is still running.
    m_updating = false;
    // Sweep finished tweens, keeping the creation order of the rest.
    auto keep = std::remove_if(m_order.begin(), m_order.end(), [this](uint32_t index) {
        Tween* t = m_slots[index].tween.get();
        if (t && !t->m_killed && !t->TargetLost()) return false;
        Remove(index);
        return true;
    });
    m_order.erase(keep, m_order.end());
}

Tween* TweenManager::Resolve(TweenHandle handle) const {
    if (handle.Index() == 0 || handle.Index() >= m_slots.size()) return nullptr;
    const Slot& s = m_slots[handle.Index()];
    if (s.generation != handle.Generation() || !s.tween || s.tween->m_killed) return nullptr;
    return s.tween.get();
}

// Works from a list of handles taken up front and resolves each again at its turn, since Kill may
// run callbacks that kill other tweens or add to m_order. The result counts the tweens this call
// killed itself.
int TweenManager::KillTweensOf(const Transform* target, bool complete) {
    if (!target) return 0;
    int n = 0;
    for (TweenHandle h : TweensOf(target))
        if (Tween* t = Resolve(h)) {
            t->Kill(complete);
            ++n;
        }
    return n;
}

int TweenManager::KillAll(bool complete) {
    int n = 0;
    std::vector<uint32_t> order = m_order;
    for (uint32_t index : order)
        if (Tween* t = m_slots[index].tween.get(); t && !t->m_killed) {
            t->Kill(complete);
            ++n;
        }
    return n;
}

void TweenManager::Clear() {
    // During an Update the tweens are only flagged, as one of them may be the caller; the sweep at
    // the end of that Update frees them.
    if (m_updating) {
        for (uint32_t index : m_order)
            if (Tween* t = m_slots[index].tween.get()) t->m_killed = true;
        return;
    }
    for (uint32_t index : m_order) Remove(index);
    m_order.clear();
}

int TweenManager::ActiveCount() const {
    int n = 0;
    for (uint32_t index : m_order)
        if (const Tween* t = m_slots[index].tween.get(); t && !t->m_killed && !t->TargetLost()) ++n;
    return n;
}

std::vector<TweenHandle> TweenManager::TweensOf(const Transform* target) const {
    std::vector<TweenHandle> out;
    if (!target) return out;
    for (uint32_t index : m_order) {
        const Tween* t = m_slots[index].tween.get();
        if (t && !t->m_killed && t->m_hasTarget && t->m_target.Get() == target)
            out.emplace_back(index, m_slots[index].generation);
    }
    return out;
}

// Takes the most recently freed slot first and grows m_slots only when none is free. The slot's
// generation was already raised by Remove, so the new handle differs from those of earlier
// tenants.
TweenHandle TweenManager::Add(std::unique_ptr<Tween> tween) {
    uint32_t index;
    if (!m_free.empty()) {
        index = m_free.back();
        m_free.pop_back();
    } else {
        index = static_cast<uint32_t>(m_slots.size());
        m_slots.emplace_back();
    }
    m_slots[index].tween = std::move(tween);
    m_order.push_back(index);
    return TweenHandle(index, m_slots[index].generation);
}

void TweenManager::Remove(uint32_t index) {
    Slot& s = m_slots[index];
    s.tween.reset();
    // Makes old handles stale: after a tween held as (3, 1) is removed, slot 3 has generation 2
    // and (3, 1) no longer resolves. Zero is skipped on wraparound, as it is the generation of a
    // default handle.
    if (++s.generation == 0) s.generation = 1;
    m_free.push_back(index);
}

TweenHandle TweenManager::StartTransformTween(TweenKind kind, Transform* target, Vec3 endValue, float duration) {
    if (!target || target->IsDestroyed()) {
        Log::EngineError("Tween: no target transform");
        return {};
    }
    auto t = std::unique_ptr<Tween>(new Tween());
    t->m_kind = kind;
    t->m_target = target;
    t->m_hasTarget = true;
    t->m_endValue = endValue;
    t->m_settings.duration = duration;
    return Add(std::move(t));
}

TweenHandle TweenManager::StartShake(TweenKind kind, Transform* target, float duration, Vec3 strength, int vibrato,
                                     float randomness, bool fadeOut) {
    TweenHandle h = StartTransformTween(kind, target, strength, duration);
    if (Tween* t = Resolve(h)) {
        t->m_vibrato = std::max(1, vibrato);
        t->m_randomness = randomness;
        t->m_fadeOut = fadeOut;
        t->m_seed = m_shakeSeed;
        // Unsigned arithmetic wraps here by design. Successive shakes get different seeds, yet the
        // sequence is the same in each run because it starts from a fixed value.
        m_shakeSeed = m_shakeSeed * 6364136223846793005ull + 1442695040888963407ull;
        // Shakes run evenly through their points; the easing of moves would bunch them up.
        t->m_settings.ease = Ease::Linear;
    }
    return h;
}

TweenHandle TweenManager::StartFloat(float from, float to, float duration, std::function<void(float)> setter) {
    auto t = std::unique_ptr<Tween>(new Tween());
    t->m_kind = TweenKind::Float;
    t->m_fromFloat = from;
    t->m_toFloat = to;
    t->m_floatSetter = std::move(setter);
    t->m_settings.duration = duration;
    return Add(std::move(t));
}

// Shares the float endpoints with StartFloat; integers up to 16777216 in size convert exactly.
TweenHandle TweenManager::StartInt(int from, int to, float duration, std::function<void(int)> setter) {
    auto t = std::unique_ptr<Tween>(new Tween());
    t->m_kind = TweenKind::Int;
    t->m_fromFloat = static_cast<float>(from);
    t->m_toFloat = static_cast<float>(to);
    t->m_intSetter = std::move(setter);
    t->m_settings.duration = duration;
    return Add(std::move(t));
}

} // namespace dr
