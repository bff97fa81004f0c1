// The fly-to flight: timings, the flat path in the parent's plane, spin and shrink, and removal.
#include "presentation/AnimateItem.h"
#include "support/CourseFixture.h"

namespace dr::test {
namespace {

class AnimateItemTest : public CourseFixture {
  protected:
    void SetUp() override {
        CourseFixture::SetUp();
        runner = scene.CreateObject("Runner")->AddComponent<EffectManager>();
        Transform* canvas = scene.CreateObject("Canvas")->GetTransform();
        GameObject* o = scene.CreateObject("Item", canvas);
        o->GetTransform()->SetLocalPosition(Vec3{1, 1, 7});
        item = o->AddComponent<AnimateItem>();
    }
    AnimateItem::FlightDraws Draws(float speed) {
        AnimateItem::FlightDraws d;
        d.rx = 0.05f;
        d.ry = -0.05f;
        d.hop = 0.4f;
        d.speed = speed;
        return d;
    }
    EffectManager* runner = nullptr;
    AnimateItem* item = nullptr;
};

TEST_F(AnimateItemTest, ReachesTheTargetAtProgressPointFourAndEndsAfterPointFive) {
    int calls = 0;
    double endedAt = -1, arrivedAt = -1;
    Ref<GameObject> object = item->GetGameObject();
    Transform* t = item->GetTransform();
    const double start = Time::time;
    runner->StartSequence(item->StartAnimateIngredient(
        object, Vec2{-4, 6}, [&] { ++calls; }, Draws(0.5f)));
    EXPECT_FLOAT_EQ(t->GetLocalPosition().z, 0); // forced flat at once
    float lastScale = t->GetLocalScale().x;
    float scaleAtArrival = 0;
    while (object && Time::time - start < 3) {
        Frames(1);
        if (!object) {
            endedAt = Time::time - start;
            break;
        }
        const Vec3 p = t->GetLocalPosition();
        EXPECT_FLOAT_EQ(p.z, 0);
        if (arrivedAt < 0 && math::Approximately(p, Vec3{-4, 6, 0})) {
            arrivedAt = Time::time - start;
            scaleAtArrival = t->GetLocalScale().x;
        }
        EXPECT_LE(t->GetLocalScale().x, lastScale); // shrinking throughout
        lastScale = t->GetLocalScale().x;
    }
    EXPECT_EQ(calls, 1);
    // 0.4 / 0.5 = 0.8 s to the target (the first step at or after it), 1.0 s to progress 0.5,
    // then the flight ends at the resumption after the next physics step.
    EXPECT_NEAR(arrivedAt, 0.8, 0.021);
    EXPECT_GE(endedAt, 1.0);
    EXPECT_LE(endedAt, 1.0 + 0.02 + 2.0 / 60.0);
    // Half of the way to half size per second of physics steps: about 0.6 after one second.
    EXPECT_NEAR(lastScale, 0.6f, 0.03f);
    EXPECT_LT(lastScale, scaleAtArrival - 0.05f); // kept shrinking after arrival
}

TEST_F(AnimateItemTest, SpeedDrawDecidesTheLength) {
    for (float speed : {0.4f, 0.6f}) {
        SCOPED_TRACE(speed);
        TearDown();
        SetUp();
        Ref<GameObject> object = item->GetGameObject();
        runner->StartSequence(item->StartAnimateIngredient(object, Vec2{0, 0}, {}, Draws(speed)));
        const double end = 0.5 / speed;
        Seconds(static_cast<float>(end) - 0.05f);
        EXPECT_TRUE(object);
        Seconds(0.1f);
        EXPECT_FALSE(object); // an empty callback still removes the item
    }
}

TEST_F(AnimateItemTest, SpinsAboutItsBackAxis) {
    Ref<GameObject> object = item->GetGameObject();
    runner->StartSequence(item->StartAnimateIngredient(object, Vec2{0, 0}, {}, Draws(0.5f)));
    Seconds(0.3f);
    const Quat q = item->GetTransform()->GetLocalRotation();
    const Vec3 axisImage = q * Vec3{0, 0, 1};
    EXPECT_TRUE(math::Approximately(axisImage, Vec3{0, 0, 1})); // only about z
    EXPECT_GT(math::Angle(q, math::kIdentity), 1.0f);
}

TEST_F(AnimateItemTest, RemovingTheRunnerStopsTheFlightWithoutCallback) {
    int calls = 0;
    Ref<GameObject> object = item->GetGameObject();
    runner->StartSequence(item->StartAnimateIngredient(
        object, Vec2{0, 0}, [&] { ++calls; }, Draws(0.5f)));
    Seconds(0.2f);
    Destroy(runner->GetGameObject());
    Seconds(2);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(object);
}

TEST_F(AnimateItemTest, DrawsStayInTheirRanges) {
    for (int i = 0; i < 200; ++i) {
        const AnimateItem::FlightDraws d = AnimateItem::Draw();
        EXPECT_LE(std::abs(d.rx), 0.1f);
        EXPECT_LE(std::abs(d.ry), 0.1f);
        EXPECT_GE(d.hop, -1.0f);
        EXPECT_LE(d.hop, 0.5f);
        EXPECT_GE(d.speed, 0.4f);
        EXPECT_LE(d.speed, 0.6f);
    }
}

} // namespace
} // namespace dr::test
