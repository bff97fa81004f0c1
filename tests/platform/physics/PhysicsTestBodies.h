/*
 * Builds body descriptions that a test can adjust before passing them to CreateBody, steps a world
 * by its own fixed step and reads poses back for checking. EntryLog holds entries only from steps
 * made through its own Step, so a test that counts entries must not call the world's Step directly
 * in between. ErrorCapture takes over the shared log sink for as long as it lives.
 */
#pragma once
// Bodies, loggers and step helpers shared by the PhysicsWorld tests.
#include "platform/physics/PhysicsWorld.h"

#include "platform/core/Log.h"

#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace dr::physics_test {

inline constexpr float kDt = PhysicsWorld::kFixedStep;
inline const float kNaN = std::numeric_limits<float>::quiet_NaN();
inline const float kInf = std::numeric_limits<float>::infinity();

// The size is the full edge length: centre y -0.5 with height 1 puts the top face at y 0. No rigid
// body is set here, so a test that wants a moving box sets hasRigidbody itself.
inline BodyDesc Box(Vec3 position, Vec3 size, int layer = 0) {
    BodyDesc d;
    d.shape.type = ShapeType::Box;
    d.shape.size = size;
    d.position = position;
    d.layer = layer;
    return d;
}

inline BodyDesc Sphere(Vec3 position, float radius, int layer = 0) {
    BodyDesc d;
    d.shape.type = ShapeType::Sphere;
    d.shape.radius = radius;
    d.position = position;
    d.layer = layer;
    d.hasRigidbody = true;
    return d;
}

inline BodyDesc Coin(Vec3 position, Quat rotation = Quat{1, 0, 0, 0}) {
    BodyDesc d;
    d.shape.type = ShapeType::Cylinder;
    d.shape.radius = 0.5f;
    d.shape.height = 0.16f;
    d.position = position;
    d.rotation = rotation;
    d.hasRigidbody = true;
    return d;
}

inline Vec3 PositionOf(const PhysicsWorld& w, BodyId id) {
    // NaN makes a missing pose visible: if GetPose writes nothing, a later EXPECT_NEAR, EXPECT_GT
    // or EXPECT_LT on the result fails instead of passing on a plausible zero.
    Vec3 p{kNaN, kNaN, kNaN};
    Quat q;
    w.GetPose(id, p, q);
    return p;
}

/// Records every trigger entry of every step.
struct EntryLog {
    std::vector<TriggerEnter> all;
    void Step(PhysicsWorld& w, int steps = 1) {
        for (int i = 0; i < steps; ++i) {
            w.Step(kDt);
            all.insert(all.end(), w.TriggerEnters().begin(), w.TriggerEnters().end());
        }
    }
    // Matches the pair in either order, so the caller need not know which of the two was reported
    // as the trigger.
    size_t CountFor(BodyId trigger, BodyId other) const {
        size_t n = 0;
        for (const auto& e : all)
            if ((e.triggerBody == trigger && e.otherBody == other) ||
                (e.triggerBody == other && e.otherBody == trigger))
                ++n;
        return n;
    }
};

/// Captures engine error lines for the length of a test.
struct ErrorCapture {
    std::vector<std::string> lines;
    ErrorCapture() {
        Log::SetConsole(false);
        // The sink holds a pointer to this object, so it must be removed before the object goes;
        // the destructor does that.
        Log::SetSink([this](LogLevel level, std::string_view text) {
            if (level == LogLevel::Error) lines.emplace_back(text);
        });
    }
    ~ErrorCapture() {
        Log::SetSink({});
        Log::SetConsole(true);
    }
};

/// Steps until every body sleeps (at most 10 s); true if they all did.
inline bool SettleAll(PhysicsWorld& w) {
    for (int i = 0; i < 500; ++i) {
        w.Step(kDt);
        if (w.AwakeBodyCount() == 0) return true;
    }
    return false;
}

/// The coin's own axis in the world.
inline Vec3 AxisOf(const PhysicsWorld& w, BodyId id) {
    Vec3 p;
    Quat q{1, 0, 0, 0};
    w.GetPose(id, p, q);
    return q * Vec3{0, 1, 0};
}

inline BodyDesc CoinOfRadius(Vec3 position, float radius) {
    BodyDesc d = Coin(position);
    d.shape.radius = radius;
    return d;
}

} // namespace dr::physics_test
