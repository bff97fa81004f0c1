#pragma once
// A CPU particle system: bursts and continuous emission from the object's
// position in a cone around its +y (spreadAngle degrees, 0 straight up; 180 all
// round), lifetime, start speed, size and colour, gravity (gravityModifier x
// 9.81 downwards). Particles live in world space. The random numbers come from
// the system's own generator (seeded from `seed` at every Play), so particles
// never disturb the game's random sequence.
//
// With playOnAwake the system plays whenever it is enabled. A run lasts
// `duration` seconds (looping runs repeat, with their burst each time); Stop ends
// emission and the living particles fade out.
#include "platform/core/Math.h"
#include "platform/scene/Component.h"

#include <cstdint>
#include <vector>

namespace dr {

struct Particle {
    Vec3 position{0, 0, 0};
    Vec3 velocity{0, 0, 0};
    float age = 0;
    float lifetime = 1;
    float size = 1;
    Color color{1, 1, 1, 1};
    /// 0 at birth, 1 at death.
    float NormalizedAge() const { return lifetime > 0 ? age / lifetime : 1.0f; }
};

class ParticleSystem : public Component {
  public:
    bool playOnAwake = true;
    float duration = 1;
    bool loop = false;
    float startLifetime = 1;
    float startSpeed = 5;
    float startSize = 0.2f;
    Color startColor{1, 1, 1, 1};
    float gravityModifier = 0;
    /// Particles per second while a run lasts.
    float emissionRate = 0;
    /// Particles emitted at the start of each run.
    int burstCount = 10;
    int maxParticles = 1000;
    float spreadAngle = 25;
    /// Alpha goes from startColor.a to 0 over a particle's life.
    bool fadeOut = true;
    int seed = 1;

    void Play();
    /// Stops emitting; living particles finish their lives.
    void Stop();
    /// Removes every particle.
    void Clear();
    /// Emitting, or particles still alive.
    bool IsPlaying() const { return m_emitting || !m_particles.empty(); }
    bool IsEmitting() const { return m_emitting; }
    void Emit(int count);
    const std::vector<Particle>& Particles() const { return m_particles; }

    /// Advances by seconds (Update does this with Time::deltaTime).
    void Simulate(float seconds);

    void OnEnable() override;
    void Update() override;

  private:
    float NextFloat();
    uint64_t m_rng = 1;
    std::vector<Particle> m_particles;
    bool m_emitting = false;
    float m_runTime = 0;
    float m_emitDebt = 0;
};

} // namespace dr
