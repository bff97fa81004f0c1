/*
 * Implements what a component can do for itself, passing the work on: sequences go to
 * SequenceScheduler, delayed calls to the scene, and calls by name to the method table of its
 * type. m_object ties the component to its object; without one, lookups return null and Invoke
 * does nothing. Enable callbacks depend on both the component's own flag and its object being
 * active.
 */
#include "platform/scene/Component.h"

#include "platform/core/Log.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Scene.h"
#include "platform/scene/SequenceScheduler.h"
#include "platform/scene/Transform.h"

namespace dr {

Component::~Component() {
    if (m_sequenceCount > 0) SequenceScheduler::Get().StopAllOwnedBy(this);
}

Transform* Component::GetTransform() const { return m_object ? m_object->GetTransform() : nullptr; }

Component* Component::LookupComponent(bool (*match)(Component*)) const {
    if (!m_object) return nullptr;
    for (auto& c : m_object->Components())
        if (!c->IsDestroyed() && match(c.get())) return c.get();
    return nullptr;
}

// The flag changes even on an inactive object, but no callback runs from here unless the object is
// active in the hierarchy.
void Component::SetEnabled(bool enabled) {
    if (m_enabled == enabled) return;
    m_enabled = enabled;
    if (!m_object || !m_object->IsActiveInHierarchy() || IsDestroyed()) return;
    if (enabled) {
        m_object->ActivateComponent(this);
    } else if (m_enabledCalled) {
        // Cleared before the callback, so code that OnDisable reaches already sees the pair as
        // closed.
        m_enabledCalled = false;
        OnDisable();
    }
}

bool Component::IsActiveAndEnabled() const {
    return m_enabled && m_object && m_object->IsActiveInHierarchy() && !IsDestroyed();
}

// Tests the object's activity, not m_enabled, so a disabled component on an active object can
// still start a sequence. A refusal returns a default handle.
SequenceHandle Component::StartSequence(Sequence sequence) {
    if (IsDestroyed() || !m_object || !m_object->IsActiveInHierarchy()) {
        // Like the engine this mirrors: a sequence cannot start on an inactive object.
        Log::EngineError("A sequence was started on an inactive or destroyed component; it does not run");
        return {};
    }
    return SequenceScheduler::Get().Start(std::move(sequence), this);
}
void Component::StopSequence(SequenceHandle handle) { SequenceScheduler::Get().Stop(handle); }
void Component::StopAllSequences() {
    if (m_sequenceCount > 0) SequenceScheduler::Get().StopAllOwnedBy(this);
}

void Component::Invoke(const std::string& name, float delay) {
    if (m_object && m_object->GetScene()) m_object->GetScene()->ScheduleInvoke(this, name, delay);
}
void Component::CancelInvoke(const std::string& name) {
    if (m_object && m_object->GetScene()) m_object->GetScene()->CancelInvoke(this, name);
}

// Searches `methods` only; a name registered just as a drag or argument method gives false.
bool Component::CallMethod(const std::string& name) {
    if (!m_type) return false;
    auto it = m_type->methods.find(name);
    if (it == m_type->methods.end()) return false;
    it->second(*this);
    return true;
}

} // namespace dr
