#pragma once
// The scene: owns every object and runs the frame loop in the fixed order
//   1 time  2 input  3 fixed steps (physics, trigger entries, fixed-step waits)
//   4 Start  5 Update  6 timed/next-frame waits, Invoke calls, tweens
//   7 LateUpdate  8 drawing  9 end-of-frame waits, deferred destroys, reload
// (numbered as in docs/architecture.md, "The frame loop").
// Changes to the object tree during a traversal are safe: new components join
// the dispatch lists for the next pass, destroyed ones are skipped and freed in
// step 9.
#include "platform/core/Ref.h"
#include "platform/scene/GameObject.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dr {

class Component;

class Scene {
  public:
    Scene();
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    /// The scene the engine runs (the last one constructed and not yet destroyed).
    static Scene* Current();

    GameObject* CreateObject(std::string name, Transform* parent = nullptr, bool active = true);
    /// Deferred: references read empty now (or after `delay` scaled seconds);
    /// memory is freed at the end of that frame.
    void Destroy(GameObject* object, float delay = 0);
    void Destroy(Component* component, float delay = 0);

    const std::vector<GameObject*>& Roots() const { return m_roots; }
    /// Path of names from a root object, "Root/Child/Grandchild".
    GameObject* Find(std::string_view path) const;
    template <class T> T* FindComponent(bool includeInactive = false) const {
        for (GameObject* r : m_roots)
            if (T* t = r->GetComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    size_t ObjectCount() const { return m_objects.size(); }

    /// Destroys and frees every object at once (no end-of-frame wait).
    void Clear();

    struct Hooks {
        std::function<void()> input;          // step 2
        std::function<void(float)> fixedStep; // step 3, once per fixed step (physics + trigger entries)
        std::function<void()> afterUpdate;    // step 6, after waits and Invoke calls (tweens)
        std::function<void()> render;         // step 8
        std::function<void()> endOfFrame;     // step 9, after destroys
    };
    Hooks& GetHooks() { return m_hooks; }

    /// Advances one frame of `unscaledDelta` seconds.
    void RunFrame(float unscaledDelta);

    /// How the scene file is built: set by the asset layer; used by reloads.
    void SetLoader(std::function<bool(Scene&)> loader) { m_loader = std::move(loader); }
    /// Builds the scene now through the loader.
    bool Load();
    /// At the end of this frame: destroy everything and build the scene again.
    void RequestReload() { m_reloadRequested = true; }
    int ReloadCount() const { return m_reloadCount; }
    void SetOnReload(std::function<void()> f) { m_onReload = std::move(f); }

    // Called by objects and components.
    void RegisterComponent(Component* c);
    void AddRoot(GameObject* o);
    void RemoveRoot(GameObject* o);
    void ScheduleInvoke(Component* c, const std::string& method, float delay);
    void CancelInvoke(Component* c, const std::string& method);
    void QueueFree(GameObject* o);

  private:
    friend class TemplateInstantiator;
    void RunStarts();
    void RunInvokes();
    void CarryOutDelayedDestroys();
    void FreePending();

    struct DelayedDestroy {
        Handle target;
        bool isObject;
        double when;
    };
    struct PendingInvoke {
        Handle target;
        std::string method;
        double when;
        int frame;
    };

    std::vector<std::unique_ptr<GameObject>> m_objects;
    std::vector<GameObject*> m_roots;
    std::vector<Component*> m_behaviours;
    std::vector<Component*> m_pendingStart;
    std::vector<DelayedDestroy> m_delayed;
    std::vector<PendingInvoke> m_invokes;
    bool m_freePending = false;
    bool m_reloadRequested = false;
    int m_reloadCount = 0;
    double m_fixedAccumulator = 0;
    Hooks m_hooks;
    std::function<bool(Scene&)> m_loader;
    std::function<void()> m_onReload;
};

/// Shorthands for the current scene.
void Destroy(GameObject* object, float delay = 0);
void Destroy(Component* component, float delay = 0);

} // namespace dr
