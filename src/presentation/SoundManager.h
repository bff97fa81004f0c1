#pragma once
// The one front through which the game makes sound. Game code calls one
// operation per moment of contact; each plays its effect through the engine's
// Audio front, which rate-limits and traces it. Nothing plays while the sound
// switch ("isSoundOn", UiManager::isSoundOn) is 0.
//
// The mix:
// - A volley of several discs is one swell (the "volley" sound, started with
//   its first disc, louder and lower the more discs it carries); each disc
//   that leaves the hand still counts as a "throw" and thickens the swell
//   instead of a swish of its own. Single throws and bonus coins swish.
// - Hits, wall breaks, door failures and the jingles duck the swell; music
//   ducks under every effect.
// - Busy sounds (gate blips, arrivals, coins landing on the table) have a
//   voice budget and a gap within which a new start thickens the last voice.
// - A runner walking makes soft footsteps, a step a stride (voicing only,
//   never traced, like the swell and the music).
// - Music: one loop for the throw levels and one for runner levels, played
//   while both the sound switch and the music switch ("isMusicOn",
//   UiManager::isMusicOn, 1 when absent) are on. It carries on over a reload
//   of the scene when the theme stays the same.
//
// The sounds are registered once per process, by the first SoundManager to
// load; each clip is synthesized when it is first played on an open output
// (a headless run without --audio-out synthesizes none). Each frame the
// playback speed follows the time scale a little (slow motion while aiming
// lowers the pitch by `timeScalePitch` of the change).
#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/scene/Component.h"

#include <vector>

namespace dr {

class GameObject;
class Rigidbody;
class Transform;

class SoundManager : public Component {
  public:
    static inline Ref<SoundManager> Instance;

    /// Semitones a gate blip can rise within one volley.
    int gateStepCap = 12;
    /// Share of the time scale's change passed on to the pitch (0: none).
    float timeScalePitch = 0.3f;

    void Awake() override;
    void Start() override;
    void Update() override;

    /// A volley of `discs` is thrown: the gate blips start again from the
    /// lowest pitch, and the discs that leave the hand swell as one.
    void VolleyStarted(int discs);
    void VolleyStarted() { VolleyStarted(1); }
    /// A disc (or a bonus coin) leaves the hand.
    void Throw();
    /// A bonus coin leaves the hand; its landings on the machine's table clink softly.
    void ThrowCoin(Rigidbody* coin);
    /// A disc crosses a gate: the blip rises a semitone per crossing of the
    /// volley, up to the cap; a volley of more discs than the cap spreads the
    /// rise over its discs.
    void Gate();
    /// A disc arrives at the next player.
    void Arrive();
    /// A disc is destroyed by an obstacle or a bot.
    void Hit();
    /// The exchange flash, and each exchanged coin appearing.
    void Clink();
    /// A coin drops into the collector; kind 0 small (higher), 1 medium, 2 large (lower).
    void Drop(int coinKind);
    /// A multiplier wall breaks.
    void WallBreak();
    void Win();
    void GameOver();
    /// A screen control is pressed.
    void Tick();
    /// The sound or the music switch changed: off silences what plays, on ticks.
    void SwitchChanged();

    // Runner mode.
    /// An object joins the runner's stack, which now holds `stackSize`: the
    /// higher the stack, the higher the pop (half a semitone an object, up to an octave).
    void Pickup(int stackSize);
    /// A runner level is loaded: its music is the runner's loop, and the
    /// runner's footsteps follow the way it walks.
    void RunnerLevel(GameObject* runner);
    /// The runner fires an object. From the first shot on, each loose body of
    /// the runner's level (its targets) bonks when it is first knocked into motion.
    void Fire(GameObject* runner);
    /// A door takes its objects and opens, or stays shut.
    void DoorOpen();
    void DoorFail();
    /// The slot machine spins; its three reels stop one after another.
    void SlotSpin();
    /// The runner collects a spinner block's coin pile.
    void PileCollected();

    /// The pitch of the next gate blip.
    float NextGatePitch() const;
    /// The pitch of a pick-up onto a stack of that size.
    static float PickupPitch(int stackSize);
    /// Synthesizes and registers the game's sounds once; called by Awake.
    static void RegisterSounds();

    /// Seconds after SlotSpin at which the reels stop.
    static constexpr float kReelStops[3] = {0.9f, 1.25f, 1.6f};

  private:
    /// Plays one sound; false when it did not start (switched off, or rate-limited).
    bool Play(int sound, float pitch = 1.0f, float gain = 1.0f, int foldInto = -1);
    /// Reads the sound and music switches from the store (at the start and when one changes, not every frame).
    void ReadSwitches();
    void UpdateMusic();
    void WatchBodies();
    void Footsteps();

    struct Watched {
        Ref<Rigidbody> body;
        Vec3 velocity{0, 0, 0};
        float age = 0;
    };

    bool m_musicOn = false;
    bool m_runnerMusic = false;
    Ref<Transform> m_runner;
    Vec3 m_runnerWas{0, 0, 0};
    float m_stride = 0;
    bool m_leftFoot = false;
    int m_gateCrossings = 0;
    int m_volleySize = 0;  // discs of the last volley
    int m_volleyDiscs = 0; // discs of the volley still leaving the hand (0: none, throws swish)
    int m_volleyThrows = 0;
    double m_lastThrow = -1e9;
    std::vector<Watched> m_watched;        // bonus coins in flight
    std::vector<Ref<Rigidbody>> m_targets; // the level's targets still standing
    bool m_targetsFound = false;
    std::vector<float> m_reelTimers; // seconds to each coming reel stop
    int m_reelsStopped = 0;
};

} // namespace dr
