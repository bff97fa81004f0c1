#pragma once
// Base class of every component.
//
// Lifecycle contract (the scene calls these; never call them yourself):
//  - Awake: once, when the object is created active, or at its first activation.
//    For template clones it runs before Clone returns, after all fields are set.
//  - OnEnable / OnDisable: at every activation change of the component or of its
//    object (also through a parent), and OnDisable before destruction.
//  - Start: once, before the first Update, in the frame's start step.
//  - Update, LateUpdate: every frame while the component is enabled and its object
//    is active in the hierarchy.
//  - OnTriggerEnter: delivered after the physics step that found the overlap.
//  - OnDestroy: when Destroy is carried out. From then on every Ref to the
//    component reads empty; its memory stays valid until the end of the frame.
// Sequences started on a component end when it is destroyed or its object is
// deactivated. A sequence never resumes after its owner is gone.
#include "platform/core/Object.h"
#include "platform/core/Ref.h"
#include "platform/scene/Sequence.h"

#include <string>

namespace dr {

class GameObject;
class Transform;
class Collider;
struct TypeInfo;

class Component : public Object {
  public:
    ~Component() override;

    GameObject* GetGameObject() const { return m_object; }
    Transform* GetTransform() const;
    /// A live component of type T on this component's object, or null.
    template <class T> T* GetComponent() const {
        return dynamic_cast<T*>(LookupComponent([](Component* c) { return dynamic_cast<T*>(c) != nullptr; }));
    }

    bool IsEnabled() const { return m_enabled; }
    void SetEnabled(bool enabled);
    bool IsActiveAndEnabled() const;

    /// Starts a sequence on this component: it runs at once up to its first wait.
    SequenceHandle StartSequence(Sequence sequence);
    void StopSequence(SequenceHandle handle);
    void StopAllSequences();

    /// Calls the registered method `name` on this component after `delay` scaled seconds.
    void Invoke(const std::string& name, float delay);
    void CancelInvoke(const std::string& name);
    /// Calls a registered method by name at once. False when there is none.
    bool CallMethod(const std::string& name);

    const TypeInfo* GetTypeInfo() const { return m_type; }
    /// This component as a collider, or null: where the physics walks an
    /// object's components (each body made, changed or removed), a virtual
    /// call instead of a dynamic_cast through the type hierarchy.
    virtual Collider* AsCollider() { return nullptr; }

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void OnDisable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnTriggerEnter(Collider* /*other*/) {}
    virtual void OnDestroy() {}

  private:
    /// The first live component of this object that `match` accepts.
    Component* LookupComponent(bool (*match)(Component*)) const;
    friend class GameObject;
    friend class Scene;
    friend class SequenceScheduler;
    friend class TemplateInstantiator;
    friend class Transform;
    GameObject* m_object = nullptr;
    const TypeInfo* m_type = nullptr;
    bool m_enabled = true;
    bool m_awoken = false;
    bool m_started = false;
    bool m_enabledCalled = false; // OnEnable was delivered and OnDisable not yet
    bool m_wantsUpdate = true;    // false for engine components without steps (Transform)
    int m_sequenceCount = 0;
};

} // namespace dr
