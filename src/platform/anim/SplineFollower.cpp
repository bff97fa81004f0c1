/*
 * Moves an object along its spline by distance and calls the events it meets on the way. Update
 * turns scaled frame time into a step, and Advance splits that step at each due event: NextEvent
 * picks the nearest one, the object is placed there, and Fire looks the method up by name on the
 * target. The path is built in Awake or on the first Advance, and must be rebuilt after the points
 * change.
 */
#include "platform/anim/SplineFollower.h"

#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/Transform.h"

#include <algorithm>

namespace dr {

DR_RECORD(SplineEvent) {
    t.Field("distance", &SplineEvent::distance);
    t.Field("target", &SplineEvent::target);
    t.Field("method", &SplineEvent::method);
    t.Field("argument", &SplineEvent::argument);
    t.Field("fired", &SplineEvent::fired);
}

DR_COMPONENT(SplineFollower) {
    t.Field("points", &SplineFollower::points);
    t.Field("speed", &SplineFollower::speed);
    t.Field("follow", &SplineFollower::follow);
    t.Field("distance", &SplineFollower::distance);
    t.Field("faceAlongPath", &SplineFollower::faceAlongPath);
    t.Field("events", &SplineFollower::events);
    t.Method("StartFollowing", &SplineFollower::StartFollowing);
    t.Method("StopFollowing", &SplineFollower::StopFollowing);
}

void SplineFollower::Awake() {
    RebuildPath();
    Place();
}

void SplineFollower::RebuildPath() {
    m_path.SetPoints(points);
    m_built = true;
}

void SplineFollower::Update() {
    if (!follow) return;
    Advance(speed * Time::deltaTime);
}

int SplineFollower::NextEvent(float upTo) const {
    int best = -1;
    const float length = m_path.Length();
    for (size_t i = 0; i < events.size(); ++i) {
        const SplineEvent& e = events[i];
        if (e.fired) continue;
        // Events set beyond the path's end count as lying at its end, so they still fire. On a tie
        // the strict comparison below keeps the one listed first.
        const float at = std::min(e.distance, length);
        if (at > upTo) continue;
        if (best < 0 || at < std::min(events[static_cast<size_t>(best)].distance, length)) best = static_cast<int>(i);
    }
    return best;
}

void SplineFollower::Advance(float step) {
    if (!m_built) RebuildPath();
    if (!(step >= 0)) step = 0; // negative or NaN steps do not move
    const float length = m_path.Length();
    const float target = std::min(distance + step, length);
    // An event's method may destroy this follower, so the weak reference is checked before any
    // member is touched again.
    Ref<SplineFollower> self(this);
    for (;;) {
        const int next = NextEvent(target);
        if (next < 0) break;
        SplineEvent& e = events[static_cast<size_t>(next)];
        // Never moves backwards: an unfired event behind the follower fires from where it stands.
        // From 4 with step 3, events at 5 and 6 fire there, then the move ends at 7.
        distance = std::max(distance, std::min(e.distance, length));
        Place();
        Fire(e);
        if (!self) return;
        if (!follow) return; // stopped at this event
    }
    distance = target;
    Place();
}

void SplineFollower::Fire(SplineEvent& e) {
    // Marked before the call, so a method that advances the follower again cannot fire the same
    // event twice.
    e.fired = true;
    Component* c = e.target.Get();
    if (!c) return;
    const TypeInfo* type = c->GetTypeInfo();
    if (!type) return;
    // The form that takes a component wins when a name is registered in both tables.
    if (auto it = type->argMethods.find(e.method); it != type->argMethods.end()) {
        it->second(*c, e.argument.Get());
        return;
    }
    if (auto it = type->methods.find(e.method); it != type->methods.end()) {
        it->second(*c);
        return;
    }
    Log::EngineError("SplineFollower: " + type->name + " has no method \"" + e.method + "\"");
}

void SplineFollower::Place() {
    Transform* t = GetTransform();
    if (!t || m_path.Points().empty()) return; // no path: the object stays where it is
    t->SetLocalPosition(m_path.PositionAt(distance));
    if (faceAlongPath) {
        const Vec3 dir = m_path.TangentAt(distance);
        t->SetLocalRotation(math::LookRotation(dir, Vec3{0, 1, 0}));
    }
}

} // namespace dr
