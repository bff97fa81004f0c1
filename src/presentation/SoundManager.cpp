#include "presentation/SoundManager.h"

#include "platform/audio/Audio.h"
#include "platform/audio/SoundSynth.h"
#include "platform/core/Time.h"
#include "platform/physics/Rigidbody.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Transform.h"
#include "presentation/UiManager.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace dr {

DR_COMPONENT(SoundManager) {
    t.Field("gateStepCap", &SoundManager::gateStepCap);
    t.Field("timeScalePitch", &SoundManager::timeScalePitch);
    t.Method("VolleyStarted", static_cast<void (SoundManager::*)()>(&SoundManager::VolleyStarted));
    t.Method("Throw", &SoundManager::Throw);
    t.Method("Gate", &SoundManager::Gate);
    t.Method("Arrive", &SoundManager::Arrive);
    t.Method("Hit", &SoundManager::Hit);
    t.Method("Clink", &SoundManager::Clink);
    t.Method("WallBreak", &SoundManager::WallBreak);
    t.Method("Win", &SoundManager::Win);
    t.Method("GameOver", &SoundManager::GameOver);
    t.Method("Tick", &SoundManager::Tick);
    t.Method("DoorOpen", &SoundManager::DoorOpen);
    t.Method("DoorFail", &SoundManager::DoorFail);
    t.Method("SlotSpin", &SoundManager::SlotSpin);
    t.Method("PileCollected", &SoundManager::PileCollected);
}

namespace {

enum Sfx {
    kThrow,
    kGate,
    kArrive,
    kHit,
    kClink,
    kDrop,
    kWall,
    kWin,
    kGameOver,
    kTick,
    kPickup,
    kFire,
    kTarget,
    kDoorOpen,
    kDoorFail,
    kSlotSpin,
    kReel,
    kPile,
    kLand,
    kVolley,
    kStep,
    kMusicThrow,
    kMusicRunner,
    kSfxCount
};

using Style = Audio::Style;
constexpr Style kPlain{};
constexpr Style kDucking{AudioBus::Effect, 0, 0, true, false, true};
/// A busy sound: at most `budget` voices, and starts within `gap` seconds thicken the last one.
constexpr Style Busy(int budget, double gap, bool ducks = false) {
    return {AudioBus::Effect, budget, gap, ducks, false, true};
}
constexpr Style kBed{AudioBus::Bed, 2, 0, false, false, false};
constexpr Style kMusic{AudioBus::Music, 1, 0, false, true, false};

struct Recipe {
    const char* name; // the name in the trace and the dump
    std::vector<float> (*make)(int sampleRate);
    float gain;
    Style style;
};

// Gains keep a busy moment (a volley of a hundred discs with its gates and
// arrivals) well under the master limiter's knee.
const std::array<Recipe, kSfxCount> kRecipes{{
    {"throw", SoundSynth::Whoosh, 0.2f, Busy(2, 0.08)},
    {"gate", SoundSynth::Blip, 0.14f, Busy(3, 0.07)},
    {"arrive", SoundSynth::Thud, 0.18f, Busy(3, 0.07)},
    {"hit", SoundSynth::Crack, 0.5f, Busy(3, 0, true)},
    {"clink", SoundSynth::Clink, 0.22f, Busy(4, 0)},
    {"drop", SoundSynth::Drop, 0.24f, Busy(4, 0)},
    {"wall", SoundSynth::Shatter, 0.42f, kDucking},
    {"win", SoundSynth::JingleUp, 0.36f, kDucking},
    {"gameover", SoundSynth::JingleDown, 0.3f, kDucking},
    {"tick", SoundSynth::Tick, 0.22f, kPlain},
    {"pickup", SoundSynth::Pop, 0.2f, Busy(3, 0.05)},
    {"fire", SoundSynth::Shot, 0.18f, Busy(3, 0.05)},
    {"target", SoundSynth::Bonk, 0.3f, Busy(3, 0.04, true)},
    {"door", SoundSynth::Chime, 0.32f, kDucking},
    {"doorfail", SoundSynth::Buzz, 0.22f, kDucking},
    {"slot", SoundSynth::Ratchet, 0.24f, kPlain},
    {"reel", SoundSynth::Clunk, 0.32f, kPlain},
    {"pile", SoundSynth::Cascade, 0.22f, kPlain},
    {"land", SoundSynth::Tap, 0.18f, Busy(3, 0.05)},
    // Voicing only, never traced: the swell of a volley, the runner's footsteps and the music.
    {"volley", SoundSynth::Swell, 0.2f, kBed},
    {"step", SoundSynth::Step, 0.07f, kBed},
    {"music", SoundSynth::MusicThrow, 0.09f, kMusic},
    {"musicrunner", SoundSynth::MusicRunner, 0.09f, kMusic},
}};

std::array<Audio::SoundId, kSfxCount> g_ids{};
bool g_registered = false;
// The music theme playing (kMusicThrow or kMusicRunner), -1 for none. It
// outlives the scene, so a reload into the same theme keeps the loop going.
int g_music = -1;

/// From this many discs a volley swells instead of swishing per disc.
constexpr int kSwellFrom = 3;
/// Throws of a volley traced at most: the discs leave within a second, 30 ms apart at the closest.
constexpr int kTracedThrows = 33;

// A target moving faster than this (m/s) has been hit.
constexpr float kKnocked = 1.5f;
// A landed coin: falling faster than this (m/s) and keeping less than this share of it.
constexpr float kLandSpeed = 2.5f;
constexpr float kLandKeeps = 0.25f;
// The runner's stride and the most it can walk in one frame (m).
constexpr float kStride = 1.6f;
constexpr float kLongestStep = 3.0f;
// Seconds a thrown coin is watched.
constexpr float kCoinWatch = 4.0f;

float Rounded(float pitch) { return std::round(pitch * 1000.0f) / 1000.0f; }

} // namespace

void SoundManager::RegisterSounds() {
    if (g_registered) return;
    g_registered = true;
    for (int i = 0; i < kSfxCount; ++i) {
        const Recipe& r = kRecipes[static_cast<std::size_t>(i)];
        g_ids[static_cast<std::size_t>(i)] = Audio::Get().Register(
            r.name, [make = r.make] { return make(Audio::kSampleRate); }, r.gain, r.style);
    }
}

void SoundManager::Awake() {
    if (!Instance) Instance = this;
    RegisterSounds();
}

void SoundManager::Update() {
    const float scale = std::clamp(Time::timeScale, 0.25f, 2.0f);
    Audio::Get().SetRate(1.0f + timeScalePitch * (scale - 1.0f));
    if (Instance.Get() != this) return;
    UpdateMusic();
    Footsteps();
    if (!m_watched.empty() || !m_targets.empty()) WatchBodies();
    if (!m_reelTimers.empty()) {
        for (float& t : m_reelTimers) t -= Time::deltaTime;
        while (!m_reelTimers.empty() && m_reelTimers.front() <= 0) {
            m_reelTimers.erase(m_reelTimers.begin());
            Play(kReel, 1.0f + 0.06f * static_cast<float>(m_reelsStopped++));
        }
    }
}

void SoundManager::Start() { ReadSwitches(); }

void SoundManager::ReadSwitches() { m_musicOn = UiManager::isSoundOn() != 0 && UiManager::isMusicOn() != 0; }

void SoundManager::UpdateMusic() {
    int wanted = -1;
    if (m_musicOn) wanted = m_runnerMusic ? kMusicRunner : kMusicThrow;
    if (wanted == g_music) return;
    if (g_music >= 0) Audio::Get().Stop(g_ids[static_cast<std::size_t>(g_music)]);
    g_music = wanted;
    if (wanted >= 0) Audio::Get().Play(g_ids[static_cast<std::size_t>(wanted)]);
}

bool SoundManager::Play(int sound, float pitch, float gain, int foldInto) {
    if (UiManager::isSoundOn() == 0) return false;
    Audio::Cue cue{pitch, gain, foldInto >= 0 ? g_ids[static_cast<std::size_t>(foldInto)] : -1};
    return Audio::Get().Play(g_ids[static_cast<std::size_t>(sound)], cue, Time::unscaledTime);
}

float SoundManager::NextGatePitch() const {
    const int cap = std::max(0, gateStepCap);
    // A semitone a crossing; a volley of more discs than the cap spreads its
    // rise over all of them, so the blips climb until its last disc.
    float step = static_cast<float>(std::max(0, m_gateCrossings));
    if (m_volleySize > cap && cap > 0) step *= static_cast<float>(cap) / static_cast<float>(m_volleySize);
    step = std::min(step, static_cast<float>(cap));
    // Rounded so the trace shows a short, stable number.
    return Rounded(std::exp2(step / 12.0f));
}

float SoundManager::PickupPitch(int stackSize) {
    const int step = std::clamp(stackSize - 1, 0, 24);
    return Rounded(std::exp2(static_cast<float>(step) / 24.0f));
}

void SoundManager::VolleyStarted(int discs) {
    m_gateCrossings = 0;
    m_volleyDiscs = m_volleySize = discs;
    m_volleyThrows = 0;
}

void SoundManager::Throw() {
    // A volley whose last discs never left (destroyed on the hand) is over after a pause.
    if (m_volleyThrows > 0 && Time::unscaledTime - m_lastThrow > 1.5) m_volleyDiscs = 0;
    m_lastThrow = Time::unscaledTime;
    if (m_volleyDiscs < kSwellFrom) {
        Play(kThrow);
        return;
    }
    // A volley: its first disc swishes and starts the swell, sized by the
    // volley; every later throw thickens the swell instead of a swish of its
    // own, so it grows over the volley's second.
    if (m_volleyThrows == 0) {
        const float size = std::log2(static_cast<float>(m_volleyDiscs));
        if (UiManager::isSoundOn() != 0)
            Audio::Get().Play(
                g_ids[kVolley],
                Audio::Cue{std::clamp(1.1f - 0.04f * size, 0.8f, 1.05f), std::clamp(0.45f + 0.08f * size, 0.5f, 1.0f)},
                Time::unscaledTime);
        Play(kThrow);
    } else {
        Play(kThrow, 1.0f, 1.0f / static_cast<float>(std::min(m_volleyDiscs, kTracedThrows)), kVolley);
    }
    if (++m_volleyThrows >= m_volleyDiscs) m_volleyDiscs = 0; // later throws (the bonus coins) swish again
}

void SoundManager::ThrowCoin(Rigidbody* coin) {
    Throw();
    if (coin) m_watched.push_back({coin, coin->GetVelocity(), 0});
}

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

void SoundManager::SwitchChanged() {
    ReadSwitches();
    UpdateMusic();
    if (UiManager::isSoundOn() == 0) {
        Audio::Get().StopAll();
        g_music = -1;
    } else {
        Tick();
    }
}

void SoundManager::Pickup(int stackSize) { Play(kPickup, PickupPitch(stackSize)); }

void SoundManager::RunnerLevel(GameObject* runner) {
    m_runnerMusic = true;
    m_runner = runner ? runner->GetTransform() : nullptr;
    if (Transform* t = m_runner.Get()) m_runnerWas = t->GetPosition();
}

void SoundManager::Footsteps() {
    // A step a stride of the way the runner walks; a jump of more than a few
    // metres in one frame (a placement) is no walk.
    Transform* t = m_runner.Get();
    if (!t) return;
    const Vec3 at = t->GetPosition();
    const float moved = std::hypot(at.x - m_runnerWas.x, at.z - m_runnerWas.z);
    m_runnerWas = at;
    if (moved > kLongestStep) return;
    m_stride += moved;
    if (m_stride < kStride) return;
    m_stride -= kStride;
    if (UiManager::isSoundOn() == 0) return;
    m_leftFoot = !m_leftFoot;
    Audio::Get().Play(g_ids[kStep], Audio::Cue{m_leftFoot ? 1.0f : 0.92f}, Time::unscaledTime);
}

void SoundManager::Fire(GameObject* runner) {
    Play(kFire);
    if (m_targetsFound || !runner) return;
    // The loose bodies of the runner's level (its targets) are found once, at the first shot.
    m_targetsFound = true;
    Transform* level = runner->GetTransform()->GetRoot();
    for (Rigidbody* body : level->GetGameObject()->GetComponentsInChildren<Rigidbody>())
        if (!body->IsKinematic() && body->GetGameObject() != runner) m_targets.emplace_back(body);
}

void SoundManager::DoorOpen() { Play(kDoorOpen); }
void SoundManager::DoorFail() { Play(kDoorFail); }

void SoundManager::SlotSpin() {
    Play(kSlotSpin);
    m_reelTimers.assign(std::begin(kReelStops), std::end(kReelStops));
    m_reelsStopped = 0;
}

void SoundManager::PileCollected() { Play(kPile); }

void SoundManager::WatchBodies() {
    // Contacts read from the bodies' motion, with wide margins, so the last
    // bits of a body's speed never decide a sound: a target standing still
    // that is knocked into motion was hit; a thrown coin whose fall stops has
    // landed.
    for (std::size_t i = 0; i < m_targets.size();) {
        Rigidbody* body = m_targets[i].Get();
        const float speed = body ? math::Magnitude(body->GetVelocity()) : 0.0f;
        if (body && speed < kKnocked) {
            ++i;
            continue;
        }
        if (body) Play(kTarget, 1.0f, std::min(1.0f, 0.5f + speed / 10.0f));
        m_targets.erase(m_targets.begin() + static_cast<std::ptrdiff_t>(i));
    }
    const float dt = Time::deltaTime;
    for (std::size_t i = 0; i < m_watched.size();) {
        Watched& w = m_watched[i];
        Rigidbody* body = w.body.Get();
        w.age += dt;
        if (!body || w.age > kCoinWatch) {
            m_watched.erase(m_watched.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        const Vec3 v = body->GetVelocity();
        if (w.velocity.y < -kLandSpeed && v.y > kLandKeeps * w.velocity.y)
            Play(kLand, 1.0f, std::min(1.0f, -w.velocity.y / 6.0f));
        w.velocity = v;
        ++i;
    }
}

} // namespace dr
