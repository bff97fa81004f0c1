/*
 * Ties collider components to their bodies in the physics world and registers the fields of the
 * four concrete shapes. Enabling a collider hands it to PhysicsSystem, and disabling or destroying
 * it takes it out again. While a body exists, a changed field reaches it through SetTrigger or
 * Refresh.
 */
#include "platform/Collider.h"

#include "platform/BoxCollider.h"
#include "platform/CapsuleCollider.h"
#include "platform/ComponentRegistry.h"
#include "platform/CylinderCollider.h"
#include "platform/GameObject.h"
#include "platform/PhysicsSystem.h"
#include "platform/Rigidbody.h"
#include "platform/SphereCollider.h"
#include "platform/Transform.h"

namespace dr {

// The field is stored even without a body, because PhysicsSystem::Add reads it when it creates
// one.
void Collider::SetTrigger(bool trigger) {
    isTrigger = trigger;
    if (m_body) PhysicsSystem::Get().World().SetTrigger(m_body, trigger);
}

// Starts at the collider's own object and climbs through the parents to the first enabled
// Rigidbody. A disabled one is passed over and the climb goes on; null means that none was found
// up to the root.
Rigidbody* Collider::GetAttachedRigidbody() const {
    for (const Transform* t = GetTransform(); t; t = t->GetParent()) {
        GameObject* o = t->GetGameObject();
        if (Rigidbody* rb = o ? o->GetComponent<Rigidbody>() : nullptr; rb && rb->IsEnabled()) return rb;
    }
    return nullptr;
}

void Collider::OnEnable() { PhysicsSystem::Get().Add(this); }
void Collider::OnDisable() { PhysicsSystem::Get().Remove(this); }
// Remove returns at once for a collider without a body, so this does no harm when OnDisable has
// already run.
void Collider::OnDestroy() { PhysicsSystem::Get().Remove(this); }

void Collider::Refresh() {
    // Without a body there is nothing to update; the next Add reads the current fields anyway.
    if (!m_body) return;
    PhysicsWorld& w = PhysicsSystem::Get().World();
    w.SetShape(m_body, Shape());
    w.SetMaterial(m_body, friction, bounciness);
    w.SetTrigger(m_body, isTrigger);
}

} // namespace dr

using namespace dr;

// Each of the four registrations names the shared Collider fields itself, so a new shared field
// has to be added to all of them.
DR_COMPONENT(BoxCollider) {
    t.Field("isTrigger", &BoxCollider::isTrigger);
    t.Field("center", &BoxCollider::center);
    t.Field("friction", &BoxCollider::friction);
    t.Field("bounciness", &BoxCollider::bounciness);
    t.Field("size", &BoxCollider::size);
}
DR_COMPONENT(SphereCollider) {
    t.Field("isTrigger", &SphereCollider::isTrigger);
    t.Field("center", &SphereCollider::center);
    t.Field("friction", &SphereCollider::friction);
    t.Field("bounciness", &SphereCollider::bounciness);
    t.Field("radius", &SphereCollider::radius);
}
DR_COMPONENT(CapsuleCollider) {
    t.Field("isTrigger", &CapsuleCollider::isTrigger);
    t.Field("center", &CapsuleCollider::center);
    t.Field("friction", &CapsuleCollider::friction);
    t.Field("bounciness", &CapsuleCollider::bounciness);
    t.Field("radius", &CapsuleCollider::radius);
    t.Field("height", &CapsuleCollider::height);
    t.Field("direction", &CapsuleCollider::direction);
}
DR_COMPONENT(CylinderCollider) {
    t.Field("isTrigger", &CylinderCollider::isTrigger);
    t.Field("center", &CylinderCollider::center);
    t.Field("friction", &CylinderCollider::friction);
    t.Field("bounciness", &CylinderCollider::bounciness);
    t.Field("radius", &CylinderCollider::radius);
    t.Field("height", &CylinderCollider::height);
    t.Field("direction", &CylinderCollider::direction);
}
