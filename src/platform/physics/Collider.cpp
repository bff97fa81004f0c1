/*
 * Ties collider components to their bodies in the physics world and registers the fields of the
 * concrete collider types. Enabling adds a collider to the physics system, disabling or destroying
 * removes it, and changes made in between reach the world only while a body exists.
 */
#include "platform/physics/Collider.h"

#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/CylinderCollider.h"
#include "platform/physics/PhysicsSystem.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Transform.h"

namespace dr {

void Collider::SetTrigger(bool trigger) {
    isTrigger = trigger;
    // Without a body the flag just waits in the field, and PhysicsSystem::Add reads it later.
    if (m_body) PhysicsSystem::Get().World().SetTrigger(m_body, trigger);
}

Rigidbody* Collider::GetAttachedRigidbody() const {
    // The walk starts at the collider's own object. A disabled Rigidbody does not end it, so an
    // enabled one further up can still be found.
    for (const Transform* t = GetTransform(); t; t = t->GetParent()) {
        GameObject* o = t->GetGameObject();
        if (Rigidbody* rb = o ? o->GetComponent<Rigidbody>() : nullptr; rb && rb->IsEnabled()) return rb;
    }
    return nullptr;
}

void Collider::OnEnable() { PhysicsSystem::Get().Add(this); }
void Collider::OnDisable() { PhysicsSystem::Get().Remove(this); }
// After OnDisable the body id is already empty, so this second Remove returns at once.
void Collider::OnDestroy() { PhysicsSystem::Get().Remove(this); }

void Collider::Refresh() {
    if (!m_body) return;
    PhysicsWorld& w = PhysicsSystem::Get().World();
    w.SetShape(m_body, Shape());
    w.SetMaterial(m_body, friction, bounciness);
    w.SetTrigger(m_body, isTrigger);
}

} // namespace dr

using namespace dr;

namespace {
// The fields every collider type shares.
template <class C> void ColliderFields(TypeBuilder<C>& t) {
    t.Field("isTrigger", &C::isTrigger);
    t.Field("center", &C::center);
    t.Field("friction", &C::friction);
    t.Field("bounciness", &C::bounciness);
}
template <class C> void AxialFields(TypeBuilder<C>& t) {
    ColliderFields(t);
    t.Field("radius", &C::radius);
    t.Field("height", &C::height);
    t.Field("direction", &C::direction);
}
} // namespace

DR_COMPONENT(BoxCollider) {
    ColliderFields(t);
    t.Field("size", &BoxCollider::size);
}
DR_COMPONENT(SphereCollider) {
    ColliderFields(t);
    t.Field("radius", &SphereCollider::radius);
}
DR_COMPONENT(CapsuleCollider) { AxialFields(t); }
DR_COMPONENT(CylinderCollider) { AxialFields(t); }
