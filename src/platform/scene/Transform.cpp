/*
 * Keeps each transform's local placement as the source of truth and derives the world matrix and
 * rotation from the parent chain only when they are read. Setters store a local value and mark the
 * subtree dirty; the next world read recomputes the ancestors first, then this transform. World
 * setters convert their argument into the parent's space and go through the local setters. Two
 * counters shared by all transforms stamp recomputed placements and hierarchy changes. Even const
 * getters may write the cached values.
 */
#include "platform/scene/Transform.h"

#include "platform/scene/GameObject.h"
#include "platform/scene/Scene.h"

#include <algorithm>
#include <glm/gtc/matrix_transform.hpp>

namespace dr {

namespace {
uint64_t g_versionClock = 1;
uint64_t g_hierarchyClock = 1;
} // namespace

Transform::Transform() { m_wantsUpdate = false; }

void Transform::MarkDirty() {
    // The early return relies on a clean transform having only clean ancestors, which holds
    // because LocalToWorldMatrix cleans the parent before the child.
    if (m_dirty) return; // its whole subtree is dirty already
    m_dirty = true;
    for (Transform* c : m_children) c->MarkDirty();
}

void Transform::NoteHierarchyChange() {
    const uint64_t revision = ++g_hierarchyClock;
    // The whole chain up to the root gets the same number, so an ancestor sees a change at any
    // depth below it.
    for (Transform* t = this; t; t = t->m_parent) t->m_hierarchyRevision = revision;
}

uint64_t Transform::Version() const {
    // A pending change gets its number only when read, so several setter calls between two reads
    // raise the version once.
    if (m_dirty) LocalToWorldMatrix();
    return m_version;
}

const Mat4& Transform::LocalToWorldMatrix() const {
    if (m_dirty) {
        // Applied to a point from right to left: scale, then rotation, then translation.
        Mat4 local = glm::translate(Mat4(1.0f), m_localPosition) * glm::mat4_cast(m_localRotation) *
                     glm::scale(Mat4(1.0f), m_localScale);
        if (m_parent) {
            m_world = m_parent->LocalToWorldMatrix() * local;
            // Composed from rotations rather than extracted from the matrix, so scale cannot
            // distort it.
            m_worldRotation = glm::normalize(m_parent->GetRotation() * m_localRotation);
        } else {
            m_world = local;
            m_worldRotation = m_localRotation;
        }
        m_dirty = false;
        m_version = ++g_versionClock;
    }
    return m_world;
}

Mat4 Transform::WorldToLocalMatrix() const { return glm::inverse(LocalToWorldMatrix()); }

void Transform::SetLocalPosition(const Vec3& p) {
    m_localPosition = p;
    // Clearing the flag first gets past MarkDirty's early return, so the children are visited even
    // if this transform was already dirty.
    m_dirty = false;
    MarkDirty();
}
void Transform::SetLocalRotation(const Quat& q) {
    m_localRotation = glm::normalize(q);
    m_dirty = false;
    MarkDirty();
}
void Transform::SetLocalScale(const Vec3& s) {
    m_localScale = s;
    m_dirty = false;
    MarkDirty();
}

Vec3 Transform::GetPosition() const { return Vec3(LocalToWorldMatrix()[3]); }
Quat Transform::GetRotation() const {
    LocalToWorldMatrix();
    return m_worldRotation;
}
Vec3 Transform::GetLossyScale() const {
    Vec3 s = m_localScale;
    // A product per axis that ignores rotation: local x scale 3 under a parent of 2 gives 6.
    for (Transform* p = m_parent; p; p = p->m_parent) s *= p->m_localScale;
    return s;
}

void Transform::SetPosition(const Vec3& p) { SetLocalPosition(m_parent ? m_parent->InverseTransformPoint(p) : p); }
void Transform::SetRotation(const Quat& q) {
    SetLocalRotation(m_parent ? math::Inverse(m_parent->GetRotation()) * q : q);
}
void Transform::SetPositionAndRotation(const Vec3& p, const Quat& q) {
    SetPosition(p);
    SetRotation(q);
}

void Transform::LookAt(const Vec3& target, const Vec3& up) {
    Vec3 dir = target - GetPosition();
    // The length is squared, so targets closer than about 0.00001 units count as the own position.
    if (math::SqrMagnitude(dir) < 1e-10f) return;
    SetRotation(math::LookRotation(dir, up));
}
void Transform::LookAt(const Transform* target, const Vec3& up) {
    if (target) LookAt(target->GetPosition(), up);
}
void Transform::Rotate(const Vec3& eulerDegrees) { SetLocalRotation(m_localRotation * math::Euler(eulerDegrees)); }

Vec3 Transform::TransformPoint(const Vec3& p) const { return Vec3(LocalToWorldMatrix() * Vec4(p, 1.0f)); }
Vec3 Transform::InverseTransformPoint(const Vec3& p) const { return Vec3(WorldToLocalMatrix() * Vec4(p, 1.0f)); }

// Unlinks only; the scene's root list, the dirty flags and the hierarchy revision are left to the
// caller.
void Transform::DetachFromParent() {
    if (!m_parent) return;
    auto& siblings = m_parent->m_children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    m_parent = nullptr;
}

bool Transform::IsChildOf(const Transform* ancestor) const {
    // The walk starts at this transform, so it counts as its own child; SetParent thereby also
    // refuses parenting to itself.
    for (const Transform* t = this; t; t = t->m_parent)
        if (t == ancestor) return true;
    return false;
}

Transform* Transform::GetRoot() {
    Transform* t = this;
    while (t->m_parent) t = t->m_parent;
    return t;
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    if (parent == m_parent) return;
    if (parent && parent->IsChildOf(this)) return;
    // The world placement is needed only to keep it.
    Vec3 wp{0, 0, 0}, ws{1, 1, 1};
    Quat wr{1, 0, 0, 0};
    if (worldPositionStays) {
        // Read before the links change, since these values depend on the old parent chain.
        wp = GetPosition();
        wr = GetRotation();
        ws = GetLossyScale();
    }
    Scene* scene = GetGameObject() ? GetGameObject()->GetScene() : nullptr;
    if (!m_parent && scene) scene->RemoveRoot(GetGameObject());
    // The old ancestors must be stamped while still linked; the call at the end reaches only the
    // new chain.
    if (m_parent) m_parent->NoteHierarchyChange();
    DetachFromParent();
    m_parent = parent;
    if (parent)
        parent->m_children.push_back(this);
    else if (scene)
        scene->AddRoot(GetGameObject());
    if (worldPositionStays) {
        Vec3 ps = parent ? parent->GetLossyScale() : Vec3{1, 1, 1};
        // World scale 6 under a parent of 2 becomes local 3; an axis where the parent's scale is 0
        // gets 0 instead of a division by zero.
        m_localScale = Vec3{ps.x != 0 ? ws.x / ps.x : 0, ps.y != 0 ? ws.y / ps.y : 0, ps.z != 0 ? ws.z / ps.z : 0};
        m_localPosition = parent ? parent->InverseTransformPoint(wp) : wp;
        m_localRotation = parent ? glm::normalize(math::Inverse(parent->GetRotation()) * wr) : wr;
    }
    m_dirty = false;
    MarkDirty();
    if (GetGameObject()) GetGameObject()->UpdateActiveInHierarchy();
    NoteHierarchyChange();
}

int Transform::GetSiblingIndex() const {
    if (!m_parent) return 0;
    auto& s = m_parent->m_children;
    return static_cast<int>(std::find(s.begin(), s.end(), this) - s.begin());
}
void Transform::SetSiblingIndex(int index) {
    if (!m_parent) return;
    auto& s = m_parent->m_children;
    s.erase(std::remove(s.begin(), s.end(), this), s.end());
    // Clamped after the removal: with three children, index 5 becomes 2, the last place.
    index = std::clamp(index, 0, static_cast<int>(s.size()));
    s.insert(s.begin() + index, this);
}

// An empty path returns this transform. The first living child with a matching name is taken at
// each level, without trying a later namesake if the rest of the path fails.
Transform* Transform::Find(std::string_view path) const {
    const Transform* cur = this;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const Transform* next = nullptr;
        for (Transform* c : cur->m_children) {
            if (!c->IsDestroyed() && c->GetGameObject()->GetName() == part) {
                next = c;
                break;
            }
        }
        if (!next) return nullptr;
        cur = next;
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return const_cast<Transform*>(cur);
}

Transform* Transform::FindDeep(std::string_view name) const {
    for (Transform* c : m_children) {
        if (c->IsDestroyed()) continue;
        if (c->GetGameObject()->GetName() == name) return c;
        // A child's whole subtree is searched before its next sibling, so a deep match can win
        // over a shallower one further on.
        if (Transform* t = c->FindDeep(name)) return t;
    }
    return nullptr;
}

} // namespace dr
