#pragma once
// Carries its object along a smooth path (CatmullRomPath) at a constant speed
// measured along the path, facing the direction of travel, while following is
// switched on. Control points are given in the space of the object's parent.
//
// Events (SplineEvent) lie at distances along the path; each is called once,
// when the follower reaches its distance, in order of distance, also when one
// frame's step passes several of them. A step never carries the follower past
// an event whose call switched following off: it stops exactly at that event,
// so where it stops does not depend on the frame time.
#include "platform/anim/CatmullRomPath.h"
#include "platform/anim/SplineEvent.h"
#include "platform/scene/Component.h"

#include <vector>

namespace dr {

class SplineFollower : public Component {
  public:
    /// Control points in the parent's space (world space without a parent).
    std::vector<Vec3> points;
    /// World units per scaled second along the path.
    float speed = 5;
    /// Following on or off.
    bool follow = true;
    /// Distance travelled along the path.
    float distance = 0;
    /// Turn the object to face along the path.
    bool faceAlongPath = true;
    std::vector<SplineEvent> events;

    void Awake() override;
    void Update() override;

    void SetFollowing(bool on) { follow = on; }
    bool IsFollowing() const { return follow; }
    /// Bound methods.
    void StartFollowing() { follow = true; }
    void StopFollowing() { follow = false; }

    /// Rebuilds the path from `points` (after changing them at run time).
    void RebuildPath();
    /// Moves `step` world units on (calling the events passed); what Update does with speed x delta time.
    void Advance(float step);
    /// Puts the object at `distance` without calling events.
    void Place();
    const CatmullRomPath& Path() const { return m_path; }
    bool AtEnd() const { return distance >= m_path.Length(); }

  private:
    /// The first event not yet called whose distance is at most `upTo`, or -1.
    int NextEvent(float upTo) const;
    void Fire(SplineEvent& e);

    CatmullRomPath m_path;
    bool m_built = false;
};

} // namespace dr
