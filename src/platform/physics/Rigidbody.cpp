/*
 * Passes the component's calls on to the physics world, addressing the body held by the object's
 * collider. The body is looked up afresh on each call, so no handle is kept here that could go
 * stale. Without a collider, a body or its rigid-body part, setters stop quietly and getters
 * return zero or false. The mass, kinematic and gravity setters store their field before that
 * lookup, so the value is kept while no body exists.
 */
#include "platform/physics/Rigidbody.h"

#include "platform/core/Log.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsSystem.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Transform.h"

namespace dr {

namespace {
PhysicsWorld& W() { return PhysicsSystem::Get().World(); }
} // namespace

Collider* Rigidbody::BodyCollider() const {
    GameObject* o = GetGameObject();
    if (!o) return nullptr;
    for (auto& c : o->Components())
        if (Collider* col = c->AsCollider(); col && col->m_body) return col;
    return nullptr;
}

void Rigidbody::OnEnable() { PhysicsSystem::Get().Rebind(GetGameObject()); }
void Rigidbody::OnDisable() { PhysicsSystem::Get().Rebind(GetGameObject(), this); }
void Rigidbody::OnDestroy() { PhysicsSystem::Get().Rebind(GetGameObject(), this); }

// Declares c and b in the calling function, so it can stand only once per scope. An empty argument
// gives the plain return of a void function.
#define DR_BODY_OR_RETURN(...)                                                                                         \
    Collider* c = BodyCollider();                                                                                      \
    if (!c || !c->m_body || !W().HasRigidbody(c->m_body)) return __VA_ARGS__;                                          \
    BodyId b = c->m_body

Vec3 Rigidbody::GetVelocity() const {
    DR_BODY_OR_RETURN(Vec3{0, 0, 0});
    return W().GetVelocity(b);
}
void Rigidbody::SetVelocity(const Vec3& v) {
    DR_BODY_OR_RETURN();
    W().SetVelocity(b, v);
}
Vec3 Rigidbody::GetAngularVelocity() const {
    DR_BODY_OR_RETURN(Vec3{0, 0, 0});
    return W().GetAngularVelocity(b);
}
void Rigidbody::SetAngularVelocity(const Vec3& v) {
    DR_BODY_OR_RETURN();
    W().SetAngularVelocity(b, v);
}
void Rigidbody::AddForce(const Vec3& force, ForceMode mode) {
    if (!math::IsFinite(force)) {
        Log::EngineError("Rigidbody.AddForce: non-finite force ignored");
        return;
    }
    DR_BODY_OR_RETURN();
    switch (mode) {
    case ForceMode::Force:
        W().AddForce(b, force);
        break;
    case ForceMode::Acceleration:
        // The world takes a force, so mass is multiplied in: acceleration 3 with mass 2 becomes
        // force 6, and the resulting motion does not depend on mass.
        W().AddForce(b, force * mass);
        break;
    case ForceMode::Impulse:
        W().AddImpulse(b, force);
        break;
    case ForceMode::VelocityChange:
        W().AddImpulse(b, force * mass);
        break;
    }
}
void Rigidbody::SetKinematic(bool kinematic) {
    isKinematic = kinematic;
    DR_BODY_OR_RETURN();
    W().SetKinematic(b, kinematic);
}
void Rigidbody::SetUseGravity(bool on) {
    useGravity = on;
    DR_BODY_OR_RETURN();
    W().SetUseGravity(b, on);
}
void Rigidbody::SetMass(float m) {
    // The negated test also refuses NaN, which a plain m <= 0 would let through; infinity is
    // caught by the second test.
    if (!(m > 0) || !math::IsFinite(m)) {
        Log::EngineError("Rigidbody.SetMass: mass must be a positive number");
        return;
    }
    mass = m;
    DR_BODY_OR_RETURN();
    W().SetMass(b, m);
}
bool Rigidbody::IsSleeping() const {
    DR_BODY_OR_RETURN(false);
    return W().IsSleeping(b);
}
// The body need not be asleep on return: it must first stay slow for the world's sleepTime, 0.2 s
// by default. Hold does not wait.
void Rigidbody::Sleep() {
    // The world puts bodies to sleep by its own rule; stopping the body lets it.
    SetVelocity({0, 0, 0});
    SetAngularVelocity({0, 0, 0});
}
bool Rigidbody::SleepIfResting() {
    DR_BODY_OR_RETURN(false);
    return W().SleepIfResting(b);
}
bool Rigidbody::RestsOnSomething() const {
    DR_BODY_OR_RETURN(false);
    return W().RestsOnSomething(b);
}
void Rigidbody::Hold() {
    DR_BODY_OR_RETURN();
    W().Hold(b);
}
void Rigidbody::WakeUp() {
    DR_BODY_OR_RETURN();
    W().WakeUp(b);
}
// Goes through the transform, so it needs no body.
void Rigidbody::MovePosition(const Vec3& p) { GetTransform()->SetPosition(p); }

#undef DR_BODY_OR_RETURN

} // namespace dr

using namespace dr;
DR_COMPONENT(Rigidbody) {
    t.Field("mass", &Rigidbody::mass);
    t.Field("isKinematic", &Rigidbody::isKinematic);
    t.Field("useGravity", &Rigidbody::useGravity);
    t.Field("drag", &Rigidbody::drag);
    t.Field("angularDrag", &Rigidbody::angularDrag);
}
