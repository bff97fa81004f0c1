#pragma once
// Position, rotation and scale of an object, and its place in the hierarchy.
// Children keep their order. World values are derived from the parent chain and
// cached until something above changes.
#include "platform/core/Math.h"
#include "platform/scene/Component.h"

#include <string_view>
#include <vector>

namespace dr {

class Transform final : public Component {
  public:
    Transform();

    Vec3 GetLocalPosition() const { return m_localPosition; }
    Quat GetLocalRotation() const { return m_localRotation; }
    Vec3 GetLocalScale() const { return m_localScale; }
    void SetLocalPosition(const Vec3& p);
    void SetLocalRotation(const Quat& q);
    void SetLocalScale(const Vec3& s);
    Vec3 GetLocalEulerAngles() const { return math::EulerAngles(m_localRotation); }
    void SetLocalEulerAngles(const Vec3& e) { SetLocalRotation(math::Euler(e)); }

    Vec3 GetPosition() const;
    Quat GetRotation() const;
    Vec3 GetLossyScale() const;
    void SetPosition(const Vec3& p);
    void SetRotation(const Quat& q);
    Vec3 GetEulerAngles() const { return math::EulerAngles(GetRotation()); }
    void SetEulerAngles(const Vec3& e) { SetRotation(math::Euler(e)); }
    void SetPositionAndRotation(const Vec3& p, const Quat& q);

    Vec3 Forward() const { return GetRotation() * math::kForward; }
    Vec3 Right() const { return GetRotation() * math::kRight; }
    Vec3 Up() const { return GetRotation() * math::kUp; }

    /// Turns so that the forward axis points at `target`, with `up` as up.
    /// Looking at the own position leaves the rotation as it is.
    void LookAt(const Vec3& target, const Vec3& up = math::kUp);
    void LookAt(const Transform* target, const Vec3& up = math::kUp);
    void Translate(const Vec3& worldDelta) { SetPosition(GetPosition() + worldDelta); }
    /// Rotates by Euler degrees about the local axes.
    void Rotate(const Vec3& eulerDegrees);

    Vec3 TransformPoint(const Vec3& p) const;
    Vec3 InverseTransformPoint(const Vec3& p) const;
    Vec3 TransformDirection(const Vec3& d) const { return GetRotation() * d; }
    Vec3 InverseTransformDirection(const Vec3& d) const { return math::Inverse(GetRotation()) * d; }
    const Mat4& LocalToWorldMatrix() const;
    Mat4 WorldToLocalMatrix() const;

    Transform* GetParent() const { return m_parent; }
    /// Re-parents. worldPositionStays keeps the world placement (default); else the
    /// local values are kept. A null parent moves the object to the scene root.
    /// Parenting under an own descendant is refused.
    void SetParent(Transform* parent, bool worldPositionStays = true);
    int ChildCount() const { return static_cast<int>(m_children.size()); }
    Transform* GetChild(int i) const { return m_children[static_cast<size_t>(i)]; }
    const std::vector<Transform*>& Children() const { return m_children; }
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    /// Child by name, or by a path of names separated by '/'. Null when missing.
    Transform* Find(std::string_view path) const;
    /// Depth-first search of the whole subtree (not this) for a name.
    Transform* FindDeep(std::string_view name) const;
    bool IsChildOf(const Transform* ancestor) const;
    Transform* GetRoot();

    /// Grows whenever this transform's world placement may have changed.
    uint64_t Version() const;
    /// Grows whenever what this subtree holds may have changed: an object
    /// parented into or out of it, activated, deactivated or destroyed in it,
    /// a component added to or destroyed on one of its objects. Moves do not
    /// count (see Version). With both, a component that reads something of its
    /// subtree can cache what it found and skip frames in which neither moved.
    uint64_t HierarchyRevision() const { return m_hierarchyRevision; }

  private:
    friend class GameObject;
    friend class Scene;
    friend class TemplateInstantiator;
    void MarkDirty();
    void DetachFromParent();
    /// Gives this transform and each of its ancestors a new hierarchy revision.
    void NoteHierarchyChange();

    Vec3 m_localPosition{0, 0, 0};
    Quat m_localRotation{1, 0, 0, 0};
    Vec3 m_localScale{1, 1, 1};
    Transform* m_parent = nullptr;
    std::vector<Transform*> m_children;
    mutable Mat4 m_world{1.0f};
    mutable Quat m_worldRotation{1, 0, 0, 0};
    mutable bool m_dirty = true;
    mutable uint64_t m_version = 1;
    uint64_t m_hierarchyRevision = 1;
};

} // namespace dr
