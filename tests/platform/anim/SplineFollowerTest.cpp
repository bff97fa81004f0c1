// The spline follower: a path through its points without overshoot, constant
// speed along the path, facing along it, following on and off, and events
// called once in order, also across one big frame.
#include "platform/anim/SplineFollower.h"

#include "platform/PlatformFrameFixture.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Template.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace dr::test {
namespace {

/// Records the path events it receives.
class EventProbe : public Component {
  public:
    std::vector<std::string> calls;
    SplineFollower* stopOn = nullptr;
    void Mark() { calls.push_back("Mark"); }
    void Stop() {
        calls.push_back("Stop");
        if (stopOn) stopOn->SetFollowing(false);
    }
    void Take(EventProbe* other) { calls.push_back(other ? "Take:" + other->GetGameObject()->GetName() : "Take:null"); }
};

DR_COMPONENT(EventProbe) {
    t.Method("Mark", &EventProbe::Mark);
    t.Method("Stop", &EventProbe::Stop);
    t.ArgMethod("Take", &EventProbe::Take);
}

TEST(CatmullRomPathTest, PassesThroughItsPointsWithoutLoopsOrOvershootAndMeasuresArcLength) {
    // Unevenly spaced points on a line: the curve keeps going forward and never
    // runs past a point and back (a uniform Catmull-Rom does here).
    CatmullRomPath line({{0, 0, 0}, {0, 0, 1}, {0, 0, 10}, {0, 0, 10.5f}, {0, 0, 30}});
    for (int s = 0; s < 4; ++s) {
        float last = line.Evaluate(s, 0).z;
        for (int k = 1; k <= 50; ++k) {
            const Vec3 p = line.Evaluate(s, static_cast<float>(k) / 50);
            EXPECT_NEAR(p.x, 0, 1e-5);
            EXPECT_GE(p.z, last - 1e-5f) << "segment " << s << " step " << k;
            last = p.z;
        }
    }
    // A sharp zig-zag: through every point, and no cusp or loop (the direction
    // of travel never turns back on itself between samples).
    const std::vector<Vec3> pts{{0, 0, 0}, {0, 0, 10}, {6, 0, 11}, {6, 0, 30}, {-2, 0, 31}};
    CatmullRomPath path(pts);
    for (int s = 0; s + 1 < static_cast<int>(pts.size()); ++s) {
        EXPECT_TRUE(math::Approximately(path.Evaluate(s, 0), pts[static_cast<size_t>(s)]));
        EXPECT_TRUE(math::Approximately(path.Evaluate(s, 1), pts[static_cast<size_t>(s + 1)]));
    }
    const float step = path.Length() / 400;
    for (int i = 0; i < 400; ++i) {
        const float d = step * static_cast<float>(i);
        EXPECT_GT(glm::dot(path.TangentAt(d), path.TangentAt(d + step)), 0.7f) << "at " << d;
        // Equal distances along the path are equal steps in space.
        EXPECT_NEAR(math::Distance(path.PositionAt(d), path.PositionAt(d + step)), step, step * 0.02f) << "at " << d;
    }
    EXPECT_GT(path.Length(), 10.0f + 6.08f + 19.0f + 8.06f - 0.01f);
    EXPECT_TRUE(math::Approximately(path.PositionAt(-5), pts.front()));
    EXPECT_TRUE(math::Approximately(path.PositionAt(1e6f), pts.back()));
}

TEST(CatmullRomPathTest, DegeneratePathsHaveNoLength) {
    EXPECT_EQ(CatmullRomPath(std::vector<Vec3>{}).Length(), 0);
    CatmullRomPath one({Vec3{1, 2, 3}, Vec3{1, 2, 3}});
    EXPECT_EQ(one.Length(), 0);
    EXPECT_TRUE(math::Approximately(one.PositionAt(4), Vec3{1, 2, 3}));
}

class SplineFollowerTest : public PlatformFrameFixture {
  protected:
    void SetUp() override {
        PlatformFrameFixture::SetUp();
        parent = Make("Track");
        parent->SetPosition(Vec3{100, 0, 0});
        GameObject* o = scene.CreateObject("Mover", parent);
        follower = o->AddComponent<SplineFollower>();
        follower->points = {Vec3{0, 0, 0}, Vec3{0, 0, 20}, Vec3{20, 0, 40}};
        follower->speed = 4;
        follower->RebuildPath();
        probeObject = scene.CreateObject("Probe");
        probe = probeObject->AddComponent<EventProbe>();
        probe->stopOn = follower;
    }
    SplineEvent Event(float d, const char* method, Component* arg = nullptr) {
        SplineEvent e;
        e.distance = d;
        e.target = probe;
        e.method = method;
        e.argument = arg;
        return e;
    }
    Transform* parent = nullptr;
    SplineFollower* follower = nullptr;
    GameObject* probeObject = nullptr;
    EventProbe* probe = nullptr;
};

TEST_F(SplineFollowerTest, MovesAtConstantSpeedAlongThePathFacingForward) {
    Frames(60); // 1 s at 4 units a second
    EXPECT_NEAR(follower->distance, 4, 1e-3);
    Transform* t = follower->GetTransform();
    // Control points are in the parent's space.
    EXPECT_TRUE(math::Approximately(t->GetPosition(), follower->Path().PositionAt(4) + Vec3{100, 0, 0}));
    EXPECT_NEAR(t->GetPosition().z, 4, 0.05);
    EXPECT_GT(t->Forward().z, 0.95f);
    Vec3 last = t->GetPosition();
    Frames(240); // through the bend
    EXPECT_NEAR(follower->distance, 20, 1e-2);
    Frames(120);
    const float moved = math::Distance(last, t->GetPosition());
    EXPECT_LT(moved, 24.0f) << "the chord is shorter than the path";
    // Facing along the path in the bend.
    const Vec3 ahead = follower->Path().PositionAt(follower->distance + 0.5f) + parent->GetPosition();
    EXPECT_GT(glm::dot(t->Forward(), math::Normalize(ahead - t->GetPosition())), 0.99f);
    last = t->GetPosition();
    follower->SetFollowing(false);
    Frames(30);
    EXPECT_TRUE(math::Approximately(t->GetPosition(), last));
    follower->SetFollowing(true);
    Frames(1000);
    EXPECT_TRUE(follower->AtEnd());
    EXPECT_TRUE(math::Approximately(t->GetPosition(), Vec3{120, 0, 40}));
}

TEST_F(SplineFollowerTest, EventsFireOnceInOrderAlsoAcrossOneBigStep) {
    GameObject* other = scene.CreateObject("Block");
    auto* arg = other->AddComponent<EventProbe>();
    follower->events = {Event(10, "Mark"), Event(3, "Take", arg), Event(5, "Mark"), Event(99, "Mark")};
    Frames(1, 3.0f); // 12 units in one frame: 3, 5 and 10 are passed
    EXPECT_EQ(probe->calls, (std::vector<std::string>{"Take:Block", "Mark", "Mark"}));
    Frames(60);
    EXPECT_EQ(probe->calls.size(), 3u) << "each event once";
    Frames(1, 100.0f); // beyond the end: the event past the end fires at the end
    EXPECT_EQ(probe->calls.size(), 4u);
    Frames(10);
    EXPECT_EQ(probe->calls.size(), 4u);
}

TEST_F(SplineFollowerTest, AnEventThatStopsFollowingHoldsTheFollowerAtItsDistance) {
    follower->events = {Event(6, "Stop"), Event(8, "Mark")};
    Frames(1, 3.0f); // would reach 12
    EXPECT_EQ(probe->calls, (std::vector<std::string>{"Stop"}));
    EXPECT_FLOAT_EQ(follower->distance, 6);
    follower->SetFollowing(true);
    Frames(1, 1.0f);
    EXPECT_EQ(probe->calls, (std::vector<std::string>{"Stop", "Mark"}));
    EXPECT_FLOAT_EQ(follower->distance, 10);
}

TEST_F(SplineFollowerTest, EventsLoadFromTemplatesWithTheirArgument) {
    const nlohmann::json j = {
        {"name", "Level"},
        {"children",
         {{{"name", "Probe"}, {"components", {{{"type", "EventProbe"}}}}},
          {{"name", "Block"}, {"components", {{{"type", "EventProbe"}}}}},
          {{"name", "Mover"},
           {"components",
            {{{"type", "SplineFollower"},
              {"points", {{0, 0, 0}, {0, 0, 10}}},
              {"speed", 10},
              {"events",
               {{{"distance", 2},
                 {"target", {{"ref", "Probe"}, {"type", "EventProbe"}}},
                 {"method", "Take"},
                 {"argument", {{"ref", "Block"}, {"type", "EventProbe"}}}},
                {{"distance", 4}, {"target", {{"ref", "Probe"}, {"type", "EventProbe"}}}, {"method", "Nope"}}}}}}}}}}};
    std::string error;
    auto t = Template::Parse(j, "Test/Level.json", error);
    ASSERT_TRUE(t) << error;
    GameObject* level = t->Instantiate(scene);
    ASSERT_NE(level, nullptr);
    auto* p = level->GetTransform()->Find("Probe")->GetGameObject()->GetComponent<EventProbe>();
    Frames(30);
    EXPECT_EQ(p->calls, (std::vector<std::string>{"Take:Block"}));
    ASSERT_EQ(errors.size(), 1u) << "an unknown method is reported";
    EXPECT_NE(errors[0].find("Nope"), std::string::npos);
}

} // namespace
} // namespace dr::test
