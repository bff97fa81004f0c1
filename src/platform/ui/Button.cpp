/*
 * Finds a button by screen point or by bound method name, then runs its method and listeners. Both
 * lookups accept a button only if IsPressable() holds; Press() itself checks just the interactable
 * flag and leaves the enabled and active test to them.
 */
#include "platform/ui/Button.h"

#include "platform/core/Log.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Scene.h"
#include "platform/scene/Transform.h"
#include "platform/ui/ScreenImage.h"
#include "platform/ui/ScreenRect.h"

namespace dr {

DR_COMPONENT(Button) {
    t.Field("target", &Button::target);
    t.Field("method", &Button::method);
    t.Field("interactable", &Button::interactable);
}

// Out of line so that code using the type links this file and its registration.
Button::~Button() = default;

bool Button::IsPressable() const { return interactable && IsActiveAndEnabled(); }

bool Button::Press() {
    if (!interactable) return false;
    const std::string owner = GetGameObject() ? GetGameObject()->GetName() : std::string();
    bool called = false;
    if (Component* c = target.Get()) {
        if (c->CallMethod(method))
            called = true;
        else
            Log::EngineError("Button \"" + owner + "\": its target has no method \"" + method + "\"");
    } else if (!method.empty() || m_listeners.empty()) {
        // Not reached when the method name is empty and listeners exist: a button driven by
        // listeners alone needs no target.
        Log::EngineError("Button \"" + owner + "\": no target for \"" + method + "\"");
    }
    // Counts the press even if the target or method was missing.
    ++m_pressCount;
    // Growing m_listeners during the loop would invalidate its iterators. A listener added by the
    // bound method is in this copy and runs now; one added by a listener waits for the next press.
    auto listeners = m_listeners; // a listener may add more
    for (auto& f : listeners) f();
    return called || !listeners.empty();
}

Button* Button::FindByMethodName(Scene& scene, const std::string& methodName) {
    for (GameObject* root : scene.Roots())
        for (Button* b : root->GetComponentsInChildren<Button>())
            if (b->method == methodName && b->IsPressable()) return b;
    return nullptr;
}

bool Button::PressByMethodName(Scene& scene, const std::string& methodName) {
    Button* b = FindByMethodName(scene, methodName);
    return b && b->Press();
}

namespace {
// Starts at the object itself and climbs past buttons that are not pressable.
Button* PressableButtonAbove(Transform* t) {
    for (; t; t = t->GetParent())
        if (Button* b = t->GetComponent<Button>(); b && b->IsPressable()) return b;
    return nullptr;
}
} // namespace

Button* Button::HitTest(Scene& scene, Vec2 screenPixels) {
    const Vec2 p = ScreenRect::ScreenToReference(screenPixels);
    // Elements are drawn in hierarchy order, so the last one hit lies on top.
    GameObject* top = nullptr;
    for (GameObject* root : scene.Roots())
        for (ScreenRect* r : root->GetComponentsInChildren<ScreenRect>()) {
            if (!r->IsEnabled()) continue;
            GameObject* o = r->GetGameObject();
            Button* b = o->GetComponent<Button>();
            ScreenImage* img = o->GetComponent<ScreenImage>();
            bool catches = (b && b->IsPressable()) || (img && img->IsEnabled() && img->raycastTarget);
            if (catches && r->WorldRect().Contains(p)) top = o;
        }
    // The top object may be a plain image: a label image inside a button presses that button,
    // while a covering image with no pressable button among its parents gives null, even if a
    // button lies beneath it.
    return top ? PressableButtonAbove(top->GetTransform()) : nullptr;
}

Button* Button::HitTest(Vec2 screenPixels) {
    Scene* scene = Scene::Current();
    return scene ? HitTest(*scene, screenPixels) : nullptr;
}

bool Button::PressAt(Scene& scene, Vec2 screenPixels) {
    Button* b = HitTest(scene, screenPixels);
    return b && b->Press();
}

} // namespace dr
