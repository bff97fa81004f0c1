/*
 * Turns named moments of play into sound effects. Each operation passes an index to Play, which
 * checks the sound switch and looks up the registered clip in a table shared by the whole process.
 * That table is filled by RegisterSounds, so Awake must have run before anything plays. The gate
 * blip is the one effect with memory: its pitch depends on the crossings counted since
 * VolleyStarted.
 */
#include "presentation/SoundManager.h"

#include "platform/audio/Audio.h"
#include "platform/audio/SoundSynth.h"
#include "platform/core/Time.h"
#include "platform/scene/ComponentRegistry.h"
#include "presentation/UiManager.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace dr {

DR_COMPONENT(SoundManager) {
    t.Field("gateStepCap", &SoundManager::gateStepCap);
    t.Field("timeScalePitch", &SoundManager::timeScalePitch);
    t.Method("VolleyStarted", &SoundManager::VolleyStarted);
    t.Method("Throw", &SoundManager::Throw);
    t.Method("Gate", &SoundManager::Gate);
    t.Method("Arrive", &SoundManager::Arrive);
    t.Method("Hit", &SoundManager::Hit);
    t.Method("Clink", &SoundManager::Clink);
    t.Method("WallBreak", &SoundManager::WallBreak);
    t.Method("Win", &SoundManager::Win);
    t.Method("GameOver", &SoundManager::GameOver);
    t.Method("Tick", &SoundManager::Tick);
}

namespace {

// These values index both kRecipes and g_ids, so the recipes must stand in this same order, with
// kSfxCount last.
enum Sfx { kThrow, kGate, kArrive, kHit, kClink, kDrop, kWall, kWin, kGameOver, kTick, kSfxCount };

struct Recipe {
    const char* name; // the name in the trace and the dump
    std::vector<float> (*make)(int sampleRate);
    float gain;
};

const std::array<Recipe, kSfxCount> kRecipes{{
    {"throw", SoundSynth::Whoosh, 0.28f},
    {"gate", SoundSynth::Blip, 0.32f},
    {"arrive", SoundSynth::Thud, 0.45f},
    {"hit", SoundSynth::Crack, 0.5f},
    {"clink", SoundSynth::Clink, 0.3f},
    {"drop", SoundSynth::Drop, 0.32f},
    {"wall", SoundSynth::Shatter, 0.4f},
    {"win", SoundSynth::JingleUp, 0.45f},
    {"gameover", SoundSynth::JingleDown, 0.45f},
    {"tick", SoundSynth::Tick, 0.3f},
}};

std::array<Audio::SoundId, kSfxCount> g_ids{};
bool g_registered = false;

} // namespace

void SoundManager::RegisterSounds() {
    if (g_registered) return;
    g_registered = true;
    for (int i = 0; i < kSfxCount; ++i) {
        const Recipe& r = kRecipes[static_cast<std::size_t>(i)];
        g_ids[static_cast<std::size_t>(i)] = Audio::Get().Register(r.name, r.make(Audio::kSampleRate), r.gain);
    }
}

void SoundManager::Awake() {
    if (!Instance) Instance = this;
    RegisterSounds();
}

void SoundManager::Update() {
    // A time scale of 0 counts as 0.25. With timeScalePitch at 0.3 the rate runs from 0.775 at
    // that end to 1.3 at a scale of 2.
    const float scale = std::clamp(Time::timeScale, 0.25f, 2.0f);
    Audio::Get().SetRate(1.0f + timeScalePitch * (scale - 1.0f));
}

void SoundManager::Play(int sound, float pitch) {
    if (UiManager::isSoundOn() == 0) return;
    Audio::Get().Play(g_ids[static_cast<std::size_t>(sound)], pitch);
}

float SoundManager::NextGatePitch() const {
    // The inner max keeps the upper bound from falling below 0 when the cap is negative, which
    // clamp requires. Step 0 gives 1.0, step 7 gives 1.498 and step 12 gives 2.0, an octave up.
    const int step = std::clamp(m_gateCrossings, 0, std::max(0, gateStepCap));
    // Rounded so the trace shows a short, stable number.
    return std::round(std::exp2(static_cast<float>(step) / 12.0f) * 1000.0f) / 1000.0f;
}

void SoundManager::VolleyStarted() { m_gateCrossings = 0; }
void SoundManager::Throw() { Play(kThrow); }

void SoundManager::Gate() {
    // Read before the count goes up, so the first crossing of a volley plays at 1.0. Crossings
    // count even while sound is off.
    const float pitch = NextGatePitch();
    ++m_gateCrossings;
    Play(kGate, pitch);
}

void SoundManager::Arrive() { Play(kArrive); }
void SoundManager::Hit() { Play(kHit); }
void SoundManager::Clink() { Play(kClink); }

void SoundManager::Drop(int coinKind) {
    static constexpr float kPitch[3] = {1.26f, 1.0f, 0.79f};
    // A kind outside 0 to 2 plays at the medium pitch instead of reading past the table.
    Play(kDrop, coinKind >= 0 && coinKind < 3 ? kPitch[coinKind] : 1.0f);
}

void SoundManager::WallBreak() { Play(kWall); }
void SoundManager::Win() { Play(kWin); }
void SoundManager::GameOver() { Play(kGameOver); }
void SoundManager::Tick() { Play(kTick); }

// Call this after the new value is stored, because it reads the switch back.
void SoundManager::SwitchChanged() {
    if (UiManager::isSoundOn() == 0)
        Audio::Get().StopAll();
    else
        Tick();
}

} // namespace dr
