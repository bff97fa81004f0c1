/*
 * Owns an object's components and carries activation and destruction through them and down the
 * transform tree. An object's own switch is combined with its parent's effective state, and only a
 * change in the result reaches components and then children. State flags are set before the
 * callbacks they guard, because a callback may switch or destroy the object again. Destruction
 * delivers its callbacks at once but leaves the freeing to the scene.
 */
#include "platform/scene/GameObject.h"

#include "platform/core/Log.h"
#include "platform/scene/Component.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/Scene.h"
#include "platform/scene/SequenceScheduler.h"
#include "platform/scene/Tags.h"
#include "platform/scene/Transform.h"

#include <algorithm>

namespace dr {

GameObject::GameObject(Scene* scene, std::string name) : m_scene(scene), m_name(std::move(name)) {
    auto t = std::make_unique<Transform>();
    m_transform = t.get();
    // m_transform must be set before this call, since Attach ends by notifying it.
    Attach(std::move(t), nullptr, false);
}

GameObject::~GameObject() {
    // Components go first (they may still read their object in destructors).
    m_components.clear();
}

bool GameObject::SetTag(const std::string& tag) {
    if (!Tags::IsKnown(tag)) {
        Log::EngineError("Unknown tag \"" + tag + "\" on object " + m_name);
        return false;
    }
    m_tag = tag;
    return true;
}

void GameObject::SetLayer(int layer) {
    if (layer < 0 || layer > 31) {
        Log::EngineError("Layer " + std::to_string(layer) + " out of range 0-31 on object " + m_name);
        return;
    }
    m_layer = layer;
}

void GameObject::Attach(std::unique_ptr<Component> component, const TypeInfo* type, bool runLifecycle) {
    Component* c = component.get();
    c->m_object = this;
    c->m_type = type ? type : ComponentRegistry::FindByInstance(*c);
    m_components.push_back(std::move(component));
    if (m_scene) m_scene->RegisterComponent(c);
    // The owner, type and scene registration are in place by now, so Awake can use them. On an
    // inactive object Awake waits for the first activation.
    if (runLifecycle && m_activeInHierarchy) ActivateComponent(c);
    if (m_transform) m_transform->NoteHierarchyChange();
}

Component* GameObject::AddComponent(const TypeInfo& type) {
    auto owned = type.create();
    Component* raw = owned.get();
    Attach(std::move(owned), &type);
    return raw;
}

void GameObject::ActivateComponent(Component* c) {
    if (c->IsDestroyed()) return;
    if (!c->m_awoken) {
        c->m_awoken = true;
        c->Awake();
        // Awake may have deactivated or destroyed the object, in which case OnEnable must not
        // follow.
        if (!m_activeInHierarchy || c->IsDestroyed()) return;
    }
    if (c->m_enabled && !c->m_enabledCalled) {
        c->m_enabledCalled = true;
        c->OnEnable();
    }
}

void GameObject::DeactivateComponent(Component* c) {
    if (c->m_enabledCalled) {
        c->m_enabledCalled = false;
        c->OnDisable();
    }
    // Checked apart from OnEnable, so a disabled component's sequences end too.
    if (c->m_sequenceCount > 0) SequenceScheduler::Get().StopAllOwnedBy(c);
}

void GameObject::SetActive(bool active) {
    if (m_activeSelf == active) return;
    m_activeSelf = active;
    UpdateActiveInHierarchy();
    m_transform->NoteHierarchyChange();
}

void GameObject::UpdateActiveInHierarchy() {
    if (IsDestroyed()) return;
    Transform* parent = m_transform->GetParent();
    // With its own switch on under an inactive parent this gives false; the parent's later
    // activation calls here again and gives true.
    bool now = m_activeSelf && (parent ? parent->GetGameObject()->m_activeInHierarchy : true);
    if (now != m_activeInHierarchy) ApplyActiveChange(now);
}

void GameObject::ApplyActiveChange(bool nowActive) {
    m_activeInHierarchy = nowActive;
    // Walks by index because a callback may add components and reallocate the vector. One added
    // and activated during the walk is visited again, but its flags prevent a second Awake or
    // OnEnable.
    for (size_t i = 0; i < m_components.size(); ++i) {
        Component* c = m_components[i].get();
        if (nowActive) {
            if (!m_activeInHierarchy) break; // a component's Awake deactivated us
            ActivateComponent(c);
        } else {
            DeactivateComponent(c);
        }
    }
    // Children copy: a callback may re-parent.
    std::vector<Transform*> children = m_transform->Children();
    for (Transform* child : children)
        if (!child->IsDestroyed()) child->GetGameObject()->UpdateActiveInHierarchy();
}

void GameObject::MarkDestroyed() {
    if (IsDestroyed() || m_destroyPending) return;
    // Noted once, at the top of the destroyed subtree.
    if (Transform* parent = m_transform->GetParent(); !parent || !parent->GetGameObject()->m_destroyPending)
        m_transform->NoteHierarchyChange();
    // Set before the recursion, so children see a pending parent and skip the hierarchy note.
    m_destroyPending = true;
    std::vector<Transform*> children = m_transform->Children();
    for (Transform* child : children) child->GetGameObject()->MarkDestroyed();
    bool wasActive = m_activeInHierarchy;
    m_activeInHierarchy = false;
    for (size_t i = 0; i < m_components.size(); ++i) {
        Component* c = m_components[i].get();
        if (c->IsDestroyed()) continue;
        if (wasActive)
            DeactivateComponent(c);
        else if (c->m_sequenceCount > 0)
            SequenceScheduler::Get().StopAllOwnedBy(c);
        if (c->m_awoken) c->OnDestroy();
    }
    // Handles are released only after the last callback, so components can still reach their
    // siblings in OnDestroy; the children are already gone by then.
    for (auto& c : m_components) c->ReleaseHandle();
    ReleaseHandle();
    if (m_scene) m_scene->QueueFree(this);
}

std::vector<GameObject*> GameObject::ChildObjects() const {
    std::vector<GameObject*> out;
    for (Transform* child : m_transform->Children())
        if (!child->IsDestroyed()) out.push_back(child->GetGameObject());
    return out;
}

void GameObject::RemoveDestroyedComponents() {
    // The transform stays even when destroyed, because m_transform is a raw pointer into this
    // list. Erasing shifts indices, so this must not run during a walk over the components.
    std::erase_if(m_components,
                  [this](const std::unique_ptr<Component>& c) { return c.get() != m_transform && c->IsDestroyed(); });
}

} // namespace dr
