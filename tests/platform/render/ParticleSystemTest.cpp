/*
 * Checks the life of particles: the burst on activation, motion under gravity, steady emission
 * with a cap, stopping, and repeatable randomness. Systems are made inactive so that a test can
 * set their fields first, and activating the object then starts those with playOnAwake. Time moves
 * either through direct Simulate calls or through the fixture's Frames.
 */
#include "platform/render/ParticleSystem.h"
#include "platform/PlatformFrameFixture.h"
#include "platform/core/Random.h"

#include <gtest/gtest.h>

using namespace dr;

namespace {
class ParticleSystemTest : public dr::test::PlatformFrameFixture {
  protected:
    ParticleSystem* MakeSystem(bool play) {
        GameObject* o = scene.CreateObject("Fx", nullptr, false);
        o->GetTransform()->SetPosition({1, 2, 3});
        auto* ps = o->AddComponent<ParticleSystem>();
        ps->playOnAwake = play;
        return ps;
    }
};
} // namespace

TEST_F(ParticleSystemTest, BurstFliesUnderGravityAndDiesAtItsLifetime) {
    ParticleSystem* ps = MakeSystem(true);
    ps->burstCount = 20;
    ps->startSpeed = 4;
    ps->startLifetime = 0.5f;
    ps->gravityModifier = 1;
    ps->spreadAngle = 0; // straight up
    ps->duration = 0.2f;
    // The burst comes out on activation itself, before any Simulate call.
    ps->GetGameObject()->SetActive(true);
    ASSERT_EQ(ps->Particles().size(), 20u);
    EXPECT_TRUE(ps->IsPlaying());
    for (int i = 0; i < 10; ++i) ps->Simulate(0.01f);
    for (const Particle& p : ps->Particles()) {
        // With no spread nothing pushes sideways, so x stays at the emitter's 1.
        EXPECT_NEAR(p.position.x, 1.0f, 1e-4f);
        // Semi-implicit steps: y = v t - g t^2 / 2 within one step's error.
        EXPECT_NEAR(p.position.y, 2 + 4 * 0.1f - 0.5f * 9.81f * 0.01f, 0.01f);
        // Alpha must already have dropped after a fifth of the lifetime.
        EXPECT_LT(p.color.a, 1.0f);
    }
    // This brings the total to 0.51 s, just past the 0.5 s lifetime and well past the 0.2 s
    // duration.
    ps->Simulate(0.41f);
    EXPECT_TRUE(ps->Particles().empty());
    EXPECT_FALSE(ps->IsPlaying()); // one run, not looping
}

TEST_F(ParticleSystemTest, EmissionRateLoopAndStop) {
    ParticleSystem* ps = MakeSystem(false);
    ps->burstCount = 0;
    ps->emissionRate = 50;
    ps->duration = 1;
    ps->loop = true;
    ps->startLifetime = 10;
    ps->maxParticles = 80;
    ps->GetGameObject()->SetActive(true);
    EXPECT_FALSE(ps->IsPlaying());
    ps->Play();
    Frames(30);
    // 30 frames are half a second, so 50 per second gives 25, with one to spare for rounding.
    EXPECT_NEAR(static_cast<int>(ps->Particles().size()), 25, 1);
    Frames(60);
    // 1.5 s at 50 per second. Reaching 75 needs emission to go on past the duration of 1 s, which
    // is what loop does.
    EXPECT_EQ(ps->Particles().size(), 75u);
    Frames(60);
    EXPECT_EQ(ps->Particles().size(), 80u); // capped
    // Stop ends emission only: the live particles keep IsPlaying true until Clear removes them.
    ps->Stop();
    EXPECT_FALSE(ps->IsEmitting());
    EXPECT_TRUE(ps->IsPlaying());
    ps->Clear();
    EXPECT_FALSE(ps->IsPlaying());
}

TEST_F(ParticleSystemTest, SeededAndApartFromTheGameGenerator) {
    Random::Seed(7);
    // The value the game generator gives first after this seed. If either system drew from that
    // generator, the last check would read a later value instead.
    const float expected = Random::Value();
    Random::Seed(7);
    ParticleSystem* a = MakeSystem(true);
    ParticleSystem* b = MakeSystem(true);
    a->spreadAngle = b->spreadAngle = 60;
    a->GetGameObject()->SetActive(true);
    b->GetGameObject()->SetActive(true);
    a->Simulate(0.1f);
    b->Simulate(0.1f);
    ASSERT_EQ(a->Particles().size(), b->Particles().size());
    for (size_t i = 0; i < a->Particles().size(); ++i)
        EXPECT_EQ(a->Particles()[i].position, b->Particles()[i].position);
    // Equal systems must match each other, but particles within one system must still differ.
    EXPECT_NE(a->Particles()[0].velocity, a->Particles()[1].velocity);
    EXPECT_EQ(Random::Value(), expected);
}
