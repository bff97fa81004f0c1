/*
 * Simulates particles on the CPU: Play seeds the random sequence and fires the first burst, and
 * Update then moves, ages and removes particles before emitting new ones. Emission is tracked by
 * the time run in the current cycle and a fractional debt of particles owed. Stop ends emission
 * only, so living particles finish their lives, while Clear removes them at once. Emit applies the
 * particle limit to bursts and steady emission alike.
 */
#include "platform/render/ParticleSystem.h"

#include "platform/core/Time.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/Transform.h"

#include <algorithm>
#include <cmath>

namespace dr {

DR_COMPONENT(ParticleSystem) {
    t.Field("playOnAwake", &ParticleSystem::playOnAwake);
    // A second field name bound to the same member as playOnAwake.
    t.Field("playOnEnable", &ParticleSystem::playOnAwake);
    t.Field("duration", &ParticleSystem::duration);
    t.Field("loop", &ParticleSystem::loop);
    t.Field("startLifetime", &ParticleSystem::startLifetime);
    t.Field("startSpeed", &ParticleSystem::startSpeed);
    t.Field("startSize", &ParticleSystem::startSize);
    t.Field("startColor", &ParticleSystem::startColor);
    t.Field("gravityModifier", &ParticleSystem::gravityModifier);
    t.Field("emissionRate", &ParticleSystem::emissionRate);
    t.Field("burstCount", &ParticleSystem::burstCount);
    t.Field("maxParticles", &ParticleSystem::maxParticles);
    t.Field("spreadAngle", &ParticleSystem::spreadAngle);
    t.Field("fadeOut", &ParticleSystem::fadeOut);
    t.Field("seed", &ParticleSystem::seed);
    t.Method("Play", &ParticleSystem::Play);
    t.Method("Stop", &ParticleSystem::Stop);
}

float ParticleSystem::NextFloat() {
    // xorshift64*: the system's own sequence, apart from the game's generator.
    m_rng ^= m_rng >> 12;
    m_rng ^= m_rng << 25;
    m_rng ^= m_rng >> 27;
    uint64_t v = m_rng * 2685821657736338717ull;
    // The top 24 bits fit a float exactly, so the result is at least 0 and always below 1.
    return static_cast<float>(v >> 40) / static_cast<float>(1ull << 24);
}

void ParticleSystem::Play() {
    // Reseeding on every Play makes equal seeds give equal random sequences. Particles still alive
    // from an earlier run are kept.
    m_rng = 0x2545F4914F6CDD1Dull ^ (static_cast<uint64_t>(static_cast<uint32_t>(seed)) * 0x9E3779B97F4A7C15ull);
    // Zero would stay zero through every shift and xor, so the state must never be zero.
    if (m_rng == 0) m_rng = 1;
    m_emitting = true;
    m_runTime = 0;
    m_emitDebt = 0;
    Emit(burstCount);
}

void ParticleSystem::Stop() { m_emitting = false; }

void ParticleSystem::Clear() { m_particles.clear(); }

void ParticleSystem::Emit(int count) {
    const Transform* t = GetTransform();
    const Vec3 origin = t ? t->GetPosition() : Vec3{0, 0, 0};
    const Quat rot = t ? t->GetRotation() : math::kIdentity;
    const float spread = math::Clamp(spreadAngle, 0.0f, 180.0f) * math::kDeg2Rad;
    // Particles beyond the limit are dropped, not postponed.
    for (int i = 0; i < count && static_cast<int>(m_particles.size()) < maxParticles; ++i) {
        // A direction in the cone around +y: uniform over the cap's area.
        float cosMax = std::cos(spread);
        // Picking the cosine evenly spreads directions evenly over the cap. A spread of 0 gives c
        // = 1, straight along local +y; 90 degrees gives c from 1 down to just above 0, a half
        // sphere.
        float c = 1 - NextFloat() * (1 - cosMax);
        float s = std::sqrt(std::max(0.0f, 1 - c * c));
        float phi = NextFloat() * 6.2831853f;
        Vec3 dir = rot * Vec3{s * std::cos(phi), c, s * std::sin(phi)};
        Particle p;
        p.position = origin;
        p.velocity = dir * startSpeed;
        // Keeps the lifetime above zero even when startLifetime is not.
        p.lifetime = std::max(1e-3f, startLifetime);
        p.size = startSize;
        p.color = startColor;
        m_particles.push_back(p);
    }
}

void ParticleSystem::Simulate(float seconds) {
    if (seconds <= 0) return;
    const Vec3 gravity{0, -9.81f * gravityModifier, 0};
    for (Particle& p : m_particles) {
        p.age += seconds;
        // Velocity changes first, so the move below already includes this step's gravity.
        p.velocity += gravity * seconds;
        p.position += p.velocity * seconds;
        if (fadeOut) p.color.a = startColor.a * (1 - math::Clamp01(p.NormalizedAge()));
    }
    // Removing the dead before emission frees their places under maxParticles.
    std::erase_if(m_particles, [](const Particle& p) { return p.age >= p.lifetime; });
    if (!m_emitting) return;
    float left = seconds;
    // Splits the step at cycle ends. With duration 1, run time 0.9 and a looping step of 0.25, it
    // emits for 0.1, restarts with a burst, then emits for the remaining 0.15.
    while (left > 0) {
        float runLeft = duration - m_runTime;
        float step = std::min(left, std::max(0.0f, runLeft));
        m_emitDebt += emissionRate * step;
        // Only whole particles are emitted and the fraction carries over: at rate 50, steps of
        // 0.016 owe 0.8, then 1.6, which emits one and keeps 0.6.
        int n = static_cast<int>(m_emitDebt);
        m_emitDebt -= static_cast<float>(n);
        Emit(n);
        m_runTime += step;
        left -= step;
        if (m_runTime >= duration) {
            if (!loop) {
                m_emitting = false;
                return;
            }
            m_runTime = 0;
            Emit(burstCount);
            // A cycle without length never uses up the remaining time, so the loop must end here
            // after one burst.
            if (duration <= 0) return;
        }
    }
}

void ParticleSystem::OnEnable() {
    if (playOnAwake) Play();
}

void ParticleSystem::Update() { Simulate(Time::deltaTime); }

} // namespace dr
