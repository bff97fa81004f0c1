/*
 * Owns the objects of a scene and drives them through the frames. RunFrame advances the clock,
 * then runs fixed steps, Start, Update, sequences, invokes and LateUpdate in a set order, with
 * hooks in between. Destroying has two stages: objects and components are marked first, and
 * FreePending later drops them from the dispatch lists, unlinks them and frees the memory. Delayed
 * destroys and invokes hold handles instead of pointers, so a target that has gone in the meantime
 * resolves to null and is skipped.
 */
#include "platform/scene/Scene.h"

#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "platform/scene/Component.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/SequenceScheduler.h"
#include "platform/scene/Transform.h"

#include <algorithm>

namespace dr {

namespace {
Scene* g_current = nullptr;
}

Scene::Scene() { g_current = this; }
// Clear runs while this scene is still the current one, so code called during teardown can reach
// it. The global is reset only when it still points here, which leaves a scene constructed later
// in place.
Scene::~Scene() {
    Clear();
    if (g_current == this) g_current = nullptr;
}
Scene* Scene::Current() { return g_current; }

GameObject* Scene::CreateObject(std::string name, Transform* parent, bool active) {
    auto owned = std::make_unique<GameObject>(this, std::move(name));
    GameObject* o = owned.get();
    m_objects.push_back(std::move(owned));
    o->m_activeSelf = active;
    if (parent)
        o->GetTransform()->SetParent(parent, false);
    else
        AddRoot(o);
    // The cached flag starts from false, so the update below works out the state, and any
    // activation, with the parent link already made.
    o->m_activeInHierarchy = false;
    o->UpdateActiveInHierarchy();
    return o;
}

void Scene::AddRoot(GameObject* o) {
    if (std::find(m_roots.begin(), m_roots.end(), o) == m_roots.end()) m_roots.push_back(o);
}
void Scene::RemoveRoot(GameObject* o) { m_roots.erase(std::remove(m_roots.begin(), m_roots.end(), o), m_roots.end()); }

void Scene::RegisterComponent(Component* c) {
    // A component turned away here gets no Start either. One without type information is treated
    // as having an Update, and a component left out of m_behaviours still gets its Start.
    if (!c->m_wantsUpdate) return;
    // A level's many pick-ups (a trigger box, a mesh) have nothing to do
    // each frame: only components with an Update or LateUpdate are called.
    if (!c->m_type || c->m_type->framely) m_behaviours.push_back(c);
    m_pendingStart.push_back(c);
}

void Scene::Destroy(GameObject* object, float delay) {
    if (!object || object->IsDestroyed()) return;
    if (delay > 0) {
        m_delayed.push_back({object->GetHandle(), true, Time::time + delay});
        return;
    }
    object->MarkDestroyed();
}

void Scene::Destroy(Component* component, float delay) {
    if (!component || component->IsDestroyed()) return;
    GameObject* o = component->GetGameObject();
    if (component == o->GetTransform()) {
        Log::EngineError("A transform cannot be destroyed on its own; destroy its object");
        return;
    }
    if (delay > 0) {
        m_delayed.push_back({component->GetHandle(), false, Time::time + delay});
        return;
    }
    // The order matters: the component is deactivated and told of its end before its handle is
    // released. The memory stays until FreePending, so lists that still hold the pointer can test
    // it and skip it.
    o->GetTransform()->NoteHierarchyChange();
    if (o->IsActiveInHierarchy())
        o->DeactivateComponent(component);
    else if (component->m_sequenceCount > 0)
        SequenceScheduler::Get().StopAllOwnedBy(component);
    if (component->m_awoken) component->OnDestroy();
    component->ReleaseHandle();
    m_freePending = true;
}

void Destroy(GameObject* object, float delay) {
    if (Scene* s = Scene::Current()) s->Destroy(object, delay);
}
void Destroy(Component* component, float delay) {
    if (Scene* s = Scene::Current()) s->Destroy(component, delay);
}

void Scene::QueueFree(GameObject*) { m_freePending = true; }

GameObject* Scene::Find(std::string_view path) const {
    size_t slash = path.find('/');
    std::string_view rootName = path.substr(0, slash);
    for (GameObject* r : m_roots) {
        if (r->IsDestroyed() || r->GetName() != rootName) continue;
        // Several roots may share a name, so a failed lookup below one root goes on to the next.
        // For "A/B/C" the root name is "A" and the rest handed to its transform is "B/C".
        if (slash == std::string_view::npos) return r;
        Transform* t = r->GetTransform()->Find(path.substr(slash + 1));
        if (t) return t->GetGameObject();
    }
    return nullptr;
}

void Scene::Clear() {
    // The loop walks a copy, so it stays valid if marking a root changes m_roots.
    for (GameObject* r : std::vector<GameObject*>(m_roots)) r->MarkDestroyed();
    for (auto& o : m_objects) o->MarkDestroyed();
    m_delayed.clear();
    m_invokes.clear();
    FreePending();
}

void Scene::FreePending() {
    if (!m_freePending) return;
    m_freePending = false;
    // These lists hold raw pointers, so dead components must leave them before the components or
    // their objects are freed below.
    std::erase_if(m_behaviours, [](Component* c) { return c->IsDestroyed(); });
    std::erase_if(m_pendingStart, [](Component* c) { return c->IsDestroyed(); });
    // Unlink dead objects from the hierarchy first, then free them.
    for (auto& o : m_objects) {
        if (!o->IsDestroyed()) {
            o->RemoveDestroyedComponents();
            continue;
        }
        Transform* t = o->GetTransform();
        for (Transform* child : t->m_children) child->m_parent = nullptr;
        t->m_children.clear();
        if (t->m_parent) {
            auto& siblings = t->m_parent->m_children;
            siblings.erase(std::remove(siblings.begin(), siblings.end(), t), siblings.end());
            t->m_parent = nullptr;
        } else {
            RemoveRoot(o.get());
        }
    }
    std::erase_if(m_objects, [](const std::unique_ptr<GameObject>& o) { return o->IsDestroyed(); });
}

bool Scene::Load() {
    if (!m_loader) return false;
    return m_loader(*this);
}

void Scene::ScheduleInvoke(Component* c, const std::string& method, float delay) {
    m_invokes.push_back({c->GetHandle(), method, Time::time + delay, Time::frameCount});
}
void Scene::CancelInvoke(Component* c, const std::string& method) {
    Handle h = c->GetHandle();
    std::erase_if(m_invokes,
                  [&](const PendingInvoke& p) { return p.target == h && (method.empty() || p.method == method); });
}

void Scene::RunStarts() {
    // Index loop: components created by a Start also start this frame.
    for (size_t i = 0; i < m_pendingStart.size(); ++i) {
        Component* c = m_pendingStart[i];
        if (!c || c->IsDestroyed() || c->m_started) continue;
        // A disabled or inactive component stays in the list and is tried again next frame. Its
        // Start therefore runs in the first frame that finds it enabled and active.
        if (!c->m_enabled || !c->m_object->IsActiveInHierarchy()) continue;
        c->m_started = true;
        c->Start();
    }
    std::erase_if(m_pendingStart, [](Component* c) { return c->m_started && !c->IsDestroyed(); });
}

void Scene::RunInvokes() {
    if (m_invokes.empty()) return;
    std::vector<PendingInvoke> due;
    for (size_t i = 0; i < m_invokes.size();) {
        // The frame test keeps a call with zero delay from running in the frame that scheduled it.
        // The small margin absorbs rounding in the summed time: scheduled at 2.0 with a delay of
        // 0.5, it is due from 2.499999 on.
        if (m_invokes[i].frame < Time::frameCount && Time::time + 1e-6 >= m_invokes[i].when) {
            due.push_back(std::move(m_invokes[i]));
            m_invokes.erase(m_invokes.begin() + static_cast<long>(i));
        } else {
            ++i;
        }
    }
    // Due entries were moved out first, because a called method may schedule or cancel invokes and
    // so change m_invokes.
    for (auto& p : due) {
        auto* c = static_cast<Component*>(SlotTable::Resolve(p.target));
        if (!c) continue;
        if (!c->CallMethod(p.method))
            Log::EngineError("Invoke: no method \"" + p.method + "\" on " + c->GetGameObject()->GetName());
    }
}

void Scene::CarryOutDelayedDestroys() {
    if (m_delayed.empty()) return;
    std::vector<DelayedDestroy> due;
    std::erase_if(m_delayed, [&](const DelayedDestroy& d) {
        if (Time::time + 1e-6 >= d.when) {
            due.push_back(d);
            return true;
        }
        return false;
    });
    // Destroying can run OnDestroy code that adds new delayed destroys, so m_delayed must not be
    // under iteration here.
    for (auto& d : due) {
        Object* o = SlotTable::Resolve(d.target);
        if (!o) continue;
        if (d.isObject)
            Destroy(static_cast<GameObject*>(o));
        else
            Destroy(static_cast<Component*>(o));
    }
}

void Scene::RunFrame(float unscaledDelta) {
    // 1. time advances
    Time::unscaledDeltaTime = unscaledDelta;
    // A timeScale of 0 freezes scaled time and adds nothing to the fixed steps, while unscaledTime
    // and frameCount go on.
    Time::deltaTime = unscaledDelta * Time::timeScale;
    Time::time += Time::deltaTime;
    Time::unscaledTime += unscaledDelta;
    ++Time::frameCount;

    // 2. input
    if (m_hooks.input) m_hooks.input();

    // 3. fixed steps catch up with scaled time
    m_fixedAccumulator += Time::deltaTime;
    int steps = 0;
    // With a step of 0.02 and a deltaTime of 0.05, two steps run and 0.01 carries over to the next
    // frame. The test for a positive step prevents an endless loop.
    while (m_fixedAccumulator + 1e-7 >= Time::fixedDeltaTime && Time::fixedDeltaTime > 0) {
        m_fixedAccumulator -= Time::fixedDeltaTime;
        Time::fixedTime += Time::fixedDeltaTime;
        if (m_hooks.fixedStep) m_hooks.fixedStep(Time::fixedDeltaTime);
        SequenceScheduler::Get().ResumeFixedStep();
        if (++steps >= 8) {
            // With a step of 0.02, a frame of one second runs 8 steps, or 0.16 s, and the other
            // 0.84 s is lost to the fixed clock.
            m_fixedAccumulator = 0; // drop time rather than spiral
            break;
        }
    }

    // 4. Start of components added since the last frame
    RunStarts();

    // 5. Update
    size_t n = m_behaviours.size();
    // The count is taken beforehand, so components registered during this pass are left out, and
    // indexing survives a reallocation of the vector.
    for (size_t i = 0; i < n; ++i) {
        Component* c = m_behaviours[i];
        if (c->m_started && c->m_enabled && !c->IsDestroyed() && c->m_object->m_activeInHierarchy) c->Update();
    }

    // 6. sequences (waits, scheduled calls), Invoke calls, tweens
    SequenceScheduler::Get().ResumeFrame(Time::time, Time::unscaledTime, Time::frameCount);
    RunInvokes();
    if (m_hooks.afterUpdate) m_hooks.afterUpdate();

    // 7. LateUpdate
    n = m_behaviours.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = m_behaviours[i];
        if (c->m_started && c->m_enabled && !c->IsDestroyed() && c->m_object->m_activeInHierarchy) c->LateUpdate();
    }

    // 8. drawing
    if (m_hooks.render) m_hooks.render();

    // 9. end of frame: end-of-frame waits, delayed destroys, freeing, a reload asked for
    SequenceScheduler::Get().ResumeEndOfFrame();
    CarryOutDelayedDestroys();
    FreePending();
    if (m_hooks.endOfFrame) m_hooks.endOfFrame();
    if (m_reloadRequested) {
        // Cleared before the rebuild, so a reload requested while loading takes effect at the end
        // of the next frame. The reload callback runs between Clear and Load.
        m_reloadRequested = false;
        Clear();
        ++m_reloadCount;
        if (m_onReload) m_onReload();
        Load();
    }
}

} // namespace dr
