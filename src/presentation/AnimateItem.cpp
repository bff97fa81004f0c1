/*
 * Moves an item along two short curves to a target point, spinning and shrinking it step by step,
 * then calls back and removes the component's own object. The StartAnimateIngredient overloads and
 * InitAnimation all lead to Flight, a coroutine that works on its own copies and references. The
 * random draws are made when the sequence is created, while the curves are built from the item's
 * local position, so the item must be in place before its flight begins.
 */
#include "presentation/AnimateItem.h"

#include "platform/anim/AnimationCurve.h"
#include "platform/core/Random.h"
#include "platform/core/Time.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/Scene.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Transform.h"
#include "platform/ui/ScreenRect.h"

namespace dr {

DR_COMPONENT(AnimateItem) {
    t.Field("ItemIndex", &AnimateItem::ItemIndex);
    t.Field("WorldTint", &AnimateItem::WorldTint);
}

// The walk begins at the own object, so a ScreenRect there or on an ancestor leaves the sprite
// untouched. The tint multiplies channel by channel: red 0.5 under a tint of 0.8 becomes 0.4.
void AnimateItem::Start() {
    for (const Transform* t = GetTransform(); t; t = t->GetParent())
        if (GameObject* o = t->GetGameObject(); o && o->GetComponent<ScreenRect>()) return;
    if (SpriteRenderer* sprite = GetGameObject()->GetComponent<SpriteRenderer>())
        sprite->color = Color{sprite->color.r * WorldTint.r, sprite->color.g * WorldTint.g,
                              sprite->color.b * WorldTint.b, sprite->color.a * WorldTint.a};
}

// Separate statements fix the order of the draws; swapping two would change the flights a given
// random state produces.
AnimateItem::FlightDraws AnimateItem::Draw() {
    FlightDraws d;
    d.rx = Random::Range(-0.1f, 0.1f);
    d.ry = Random::Range(-0.1f, 0.1f);
    d.hop = Random::Range(-1.0f, 0.5f);
    d.speed = Random::Range(0.4f, 0.6f);
    return d;
}

Sequence AnimateItem::StartAnimateIngredient(Ref<GameObject> item, Vec2 pos, std::function<void()> callBack) {
    return Flight(Ref<GameObject>(GetGameObject()), item, pos, std::move(callBack), Draw());
}

Sequence AnimateItem::StartAnimateIngredient(Vec2 pos, std::function<void()> callBack) {
    return Flight(Ref<GameObject>(GetGameObject()), Ref<GameObject>(GetGameObject()), pos, std::move(callBack), Draw());
}

Sequence AnimateItem::StartAnimateIngredient(Ref<GameObject> item, Vec2 pos, std::function<void()> callBack,
                                             FlightDraws draws) {
    return Flight(Ref<GameObject>(GetGameObject()), item, pos, std::move(callBack), draws);
}

// The body must not touch the component: it runs on whoever started it and may
// outlive it; everything is reached through the references it holds.
Sequence AnimateItem::Flight(Ref<GameObject> self, Ref<GameObject> item, Vec2 pos, std::function<void()> callBack,
                             FlightDraws draws) {
    GameObject* target = item.Get();
    if (!target) co_return;
    const Vec3 start = target->GetTransform()->GetLocalPosition();
    AnimationCurve curveX({{0, start.x}, {0.1f, start.x + draws.rx}, {0.2f, start.x + draws.rx}, {0.4f, pos.x}});
    AnimationCurve curveY({{0, start.y}, {0.1f, start.y + draws.ry}, {0.2f, start.y + draws.ry}, {0.4f, pos.y}});
    // The hop key falls on a time the curve already has, so the curve keeps its four keys.
    curveY.AddKey(0.2f, target->GetTransform()->GetLocalPosition().y + draws.hop);
    const float startTime = static_cast<float>(Time::time);
    const float speed = draws.speed;
    float distCovered = 0;
    // The first step runs in the starter's frame, later ones after a physics step.
    float dt = Time::deltaTime;
    for (;;) {
        // The item can vanish during the wait; the flight then ends without the callback and
        // without removing the own object.
        target = item.Get();
        if (!target) co_return;
        Transform* t = target->GetTransform();
        // With speed 0.5, a moment 0.6 seconds after the start gives 0.3, midway between the keys
        // at 0.2 and 0.4.
        distCovered = (static_cast<float>(Time::time) - startTime) * speed;
        t->SetLocalPosition(Vec3{curveX.Evaluate(distCovered), curveY.Evaluate(distCovered), 0});
        t->SetLocalRotation(t->GetLocalRotation() * math::AngleAxis(1000.0f * dt, Vec3{0, 0, -1}));
        const Vec3 s = t->GetLocalScale();
        // Equals s * (1 - 0.5 * dt) for dt up to 1: a dt of 0.02 keeps 0.99 of the scale.
        t->SetLocalScale(s + math::Clamp01(dt) * (0.5f * s - s));
        co_await NextFixedStep();
        dt = Time::fixedDeltaTime;
        // Tests the progress computed before the wait. The own object is looked up after the
        // callback, which may already have removed it.
        if (distCovered >= 0.5f) {
            if (callBack) callBack();
            if (GameObject* own = self.Get()) Destroy(own);
            co_return;
        }
    }
}

void AnimateItem::InitAnimation(Transform* obj, Vec2 pos, Vec2 scale, std::function<void()> callBack,
                                const std::string& sprite) {
    SpriteRenderer* renderer = GetGameObject()->AddComponent<SpriteRenderer>();
    renderer->sprite = sprite;
    renderer->sortingLayer = "UI";
    renderer->sortingOrder = 10;
    // Must precede StartSequence, as the flight starts from wherever the object then is.
    if (obj) GetTransform()->SetPosition(obj->GetPosition());
    GetTransform()->SetLocalScale(Vec3{scale.x, scale.y, 0});
    auto c = [cb = std::move(callBack)] {
        if (cb) cb();
    };
    StartSequence(StartAnimateIngredient(Ref<GameObject>(GetGameObject()), pos, c));
}

void AnimateItem::OnFinish(GameObject* item) {
    if (item) Destroy(item);
}

} // namespace dr
