/*
 * Samples a ballistic path point by point, cuts it at the first obstacle or at the floor height,
 * and shows it through a LineRenderer on a child object. Predict3D computes the points first and
 * only then asks EnsureLine for a line, so the points are returned even when there is no scene to
 * create one in. A collider test based on Physics is installed as the shared default blocker at
 * start-up.
 */
#include "platform/render/TrajectoryPredictor.h"
#include "platform/physics/Physics.h"

#include "platform/render/LineRenderer.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Scene.h"
#include "platform/scene/Transform.h"

#include <algorithm>

namespace dr {

DR_COMPONENT(TrajectoryPredictor) {
    t.Field("accuracy", &TrajectoryPredictor::accuracy);
    t.Field("lineWidth", &TrajectoryPredictor::lineWidth);
    t.Field("iterationLimit", &TrajectoryPredictor::iterationLimit);
    t.Field("reuseLine", &TrajectoryPredictor::reuseLine);
    t.Field("lineColor", &TrajectoryPredictor::lineColor);
    t.Field("widthPerUnit", &TrajectoryPredictor::widthPerUnit);
    t.Field("floorHeight", &TrajectoryPredictor::floorHeight);
}

// Out of line so that code using the type links this file and its registration.
TrajectoryPredictor::~TrajectoryPredictor() = default;

namespace {
constexpr const char* kLineName = "TrajectoryLine";
} // namespace

Vec3 TrajectoryPredictor::PhysicsGravity() { return Physics::Gravity(); }

namespace {
// Without a blocker of its own, a path stops where it first meets a solid collider.
const bool kDefaultBlockerInstalled = [] {
    // Runs during static initialisation. DefaultBlocker is defined in the header, ahead of this
    // constant, so it is already constructed when assigned.
    TrajectoryPredictor::DefaultBlocker = [](Vec3 a, Vec3 b, Vec3& hit) {
        Vec3 d = b - a;
        float len = math::Magnitude(d);
        // Two equal points have no direction, and the division below would be by zero.
        if (len <= 0) return false;
        RaycastHit h;
        if (!Physics::Raycast(a, d / len, h, len, Physics::kAllLayers, false)) return false;
        hit = h.point;
        return true;
    };
    return true;
}();
} // namespace

float TrajectoryPredictor::StepSeconds() const { return std::clamp(0.02f * (1.0f - accuracy) / 0.01f, 0.001f, 0.1f); }

LineRenderer* TrajectoryPredictor::Line() const { return m_line.Get(); }

LineRenderer* TrajectoryPredictor::EnsureLine() {
    if (LineRenderer* l = m_line.Get(); l && reuseLine) return l;
    Transform* self = GetTransform();
    if (reuseLine) {
        // Adopts a line child that already exists when the reference is empty, so no second one is
        // created.
        if (Transform* child = self->Find(kLineName))
            if (LineRenderer* l = child->GetComponent<LineRenderer>()) {
                m_line = l;
                return l;
            }
    } else if (LineRenderer* old = m_line.Get()) {
        // Without reuse the previous line object is destroyed first, so old paths do not pile up.
        Destroy(old->GetGameObject());
    }
    Scene* scene = GetGameObject()->GetScene();
    if (!scene) return nullptr;
    GameObject* o = scene->CreateObject(kLineName, self);
    LineRenderer* l = o->AddComponent<LineRenderer>();
    m_line = l;
    return l;
}

// The returned reference is to the member list, which the next call overwrites.
const std::vector<Vec3>& TrajectoryPredictor::Predict3D(Vec3 start, Vec3 velocity, Vec3 gravity) {
    m_points.clear();
    m_hit = false;
    const Blocker& block = blocker ? blocker : DefaultBlocker;
    const float dt = StepSeconds();
    const int limit = std::max(1, iterationLimit);
    m_points.reserve(static_cast<size_t>(limit) + 1);
    m_points.push_back(start);
    for (int i = 1; i <= limit; ++i) {
        // Time comes from the step index, not from a running sum, so rounding errors do not build
        // up.
        const float t = dt * static_cast<float>(i);
        const Vec3 p = start + velocity * t + gravity * (0.5f * t * t);
        Vec3 hit;
        // Tested before the floor, so an obstacle met in the same step decides the end point.
        if (block && block(m_points.back(), p, hit)) {
            m_points.push_back(hit);
            m_hit = true;
            break;
        }
        if (p.y < floorHeight) {
            // Where the path crosses the floor height, and no further.
            const Vec3 a = m_points.back();
            // From height 3 to -1 with the floor at 0, the fraction is 3 / 4. A start already
            // below the floor and falling gives a negative fraction, clamped to 0, so the path
            // ends where it began.
            const float f = a.y > p.y ? (a.y - floorHeight) / (a.y - p.y) : 1.0f;
            m_points.push_back(a + (p - a) * std::clamp(f, 0.0f, 1.0f));
            break;
        }
        m_points.push_back(p);
    }
    if (LineRenderer* line = EnsureLine()) {
        line->useWorldSpace = true;
        line->startWidth = lineWidth * widthPerUnit;
        line->color = lineColor;
        line->SetPositions(m_points);
        // Undoes an earlier HideLine.
        line->SetEnabled(true);
    }
    return m_points;
}

void TrajectoryPredictor::HideLine() {
    if (LineRenderer* l = m_line.Get()) l->SetEnabled(false);
}

} // namespace dr
