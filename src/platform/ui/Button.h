#pragma once
// A screen control bound to a registered method of a component: Press() calls
// target->CallMethod(method). Presses come from the pointer (HitTest on the
// ScreenRect of the button's object) or by method name from a replay.
#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/scene/Component.h"

#include <functional>
#include <string>
#include <vector>

namespace dr {

class Scene;

class Button : public Component {
  public:
    ~Button() override;

    Ref<Component> target;
    std::string method;
    bool interactable = true;

    /// Calls the bound method (and listeners). False when not interactable, or the
    /// target or method is missing (one engine error line then).
    bool Press();
    /// Extra code listeners, called after the bound method.
    void AddListener(std::function<void()> f) { m_listeners.push_back(std::move(f)); }
    int PressCount() const { return m_pressCount; }
    /// Enabled, on an active object, interactable.
    bool IsPressable() const;

    /// Presses the first pressable button (scene order) bound to `methodName`.
    /// False when there is none.
    static bool PressByMethodName(Scene& scene, const std::string& methodName);
    static Button* FindByMethodName(Scene& scene, const std::string& methodName);
    /// The top-most pressable button under a point in screen pixels (bottom-left
    /// origin), or null. Later elements in the hierarchy lie on top; a ScreenImage
    /// that is a raycast target above a button hides it.
    static Button* HitTest(Vec2 screenPixels);
    static Button* HitTest(Scene& scene, Vec2 screenPixels);
    /// HitTest then Press; false when nothing was hit.
    static bool PressAt(Scene& scene, Vec2 screenPixels);

  private:
    std::vector<std::function<void()>> m_listeners;
    int m_pressCount = 0;
};

} // namespace dr
