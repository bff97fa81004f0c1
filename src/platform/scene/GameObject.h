#pragma once
// A scene object: name, tag, layer, active flag, transform and components.
// Objects are created and owned by the Scene; hold them through Ref<GameObject>.
#include "platform/core/Object.h"
#include "platform/core/Ref.h"
#include "platform/scene/Component.h"

#include <memory>
#include <string>
#include <vector>

namespace dr {

class Component;
class Transform;
class Scene;
struct TypeInfo;

class GameObject final : public Object {
  public:
    GameObject(Scene* scene, std::string name);
    ~GameObject() override;

    const std::string& GetName() const { return m_name; }
    void SetName(std::string name) { m_name = std::move(name); }
    const std::string& GetTag() const { return m_tag; }
    /// Unknown tags are refused with an error line; returns false then.
    bool SetTag(const std::string& tag);
    /// Exact, case-sensitive.
    bool CompareTag(const std::string& tag) const { return m_tag == tag; }
    int GetLayer() const { return m_layer; }
    void SetLayer(int layer);

    bool IsActiveSelf() const { return m_activeSelf; }
    bool IsActiveInHierarchy() const { return m_activeInHierarchy; }
    /// Activation runs Awake (first time), OnEnable/OnDisable for the subtree.
    void SetActive(bool active);

    Transform* GetTransform() const { return m_transform; }
    Scene* GetScene() const { return m_scene; }

    template <class T> T* GetComponent() const {
        for (auto& c : m_components)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->IsDestroyed()) return t;
        return nullptr;
    }
    template <class T> std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (auto& c : m_components)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->IsDestroyed()) out.push_back(t);
        return out;
    }
    /// This object first, then its subtree depth first. Inactive ones only when asked.
    template <class T> T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T> std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;

    /// Adds a component; when the object is active, Awake and OnEnable run at once.
    template <class T> T* AddComponent() {
        auto owned = std::make_unique<T>();
        T* raw = owned.get();
        Attach(std::move(owned), nullptr);
        return raw;
    }
    /// Adds a component of a registered type (by its type information).
    Component* AddComponent(const TypeInfo& type);
    const std::vector<std::unique_ptr<Component>>& Components() const { return m_components; }

  private:
    friend class Scene;
    friend class Transform;
    friend class Component;
    friend class TemplateInstantiator;
    void Attach(std::unique_ptr<Component> component, const TypeInfo* type, bool runLifecycle = true);
    void UpdateActiveInHierarchy();
    void ApplyActiveChange(bool nowActive);
    void ActivateComponent(Component* c);
    void DeactivateComponent(Component* c);
    void MarkDestroyed();
    void RemoveDestroyedComponents();
    template <class T, class F> void WalkSubtree(bool includeInactive, F&& f) const;
    /// Live child objects in order.
    std::vector<GameObject*> ChildObjects() const;

    Scene* m_scene;
    std::string m_name;
    std::string m_tag = "Untagged";
    int m_layer = 0;
    bool m_activeSelf = true;
    bool m_activeInHierarchy = false;
    bool m_destroyPending = false;
    Transform* m_transform = nullptr;
    std::vector<std::unique_ptr<Component>> m_components;
};

} // namespace dr

#include "platform/scene/Transform.h"

namespace dr {
template <class T, class F> void GameObject::WalkSubtree(bool includeInactive, F&& f) const {
    if (!includeInactive && !m_activeInHierarchy) return;
    for (auto& c : m_components)
        if (auto* t = dynamic_cast<T*>(c.get()); t && !c->IsDestroyed()) {
            if (!f(t)) return;
        }
    for (GameObject* child : ChildObjects()) child->template WalkSubtree<T>(includeInactive, f);
}
template <class T> T* GameObject::GetComponentInChildren(bool includeInactive) const {
    T* found = nullptr;
    WalkSubtree<T>(includeInactive, [&](T* t) {
        if (!found) found = t;
        return false;
    });
    return found;
}
template <class T> std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    WalkSubtree<T>(includeInactive, [&](T* t) {
        out.push_back(t);
        return true;
    });
    return out;
}
} // namespace dr
