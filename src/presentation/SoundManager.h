#pragma once
// The one front through which the game makes sound. Game code calls one
// operation per moment of contact; each plays its effect through the engine's
// Audio front, which rate-limits and traces it. Nothing plays while the sound
// switch ("isSoundOn", UiManager::isSoundOn) is 0.
//
// The clips are synthesized once per process, by the first SoundManager to
// load. Each frame the playback speed follows the time scale a little (slow
// motion while aiming lowers the pitch by `timeScalePitch` of the change).
#include "platform/core/Ref.h"
#include "platform/scene/Component.h"

namespace dr {

class SoundManager : public Component {
  public:
    static inline Ref<SoundManager> Instance;

    /// Semitones a gate blip can rise within one volley.
    int gateStepCap = 12;
    /// Share of the time scale's change passed on to the pitch (0: none).
    float timeScalePitch = 0.3f;

    void Awake() override;
    void Update() override;

    /// A volley is thrown: the gate blips start again from the lowest pitch.
    void VolleyStarted();
    /// A disc (or a bonus coin) leaves the hand.
    void Throw();
    /// A disc crosses a gate: the blip rises a semitone per crossing of the volley, up to the cap.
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
    /// The sound switch changed: off silences what plays, on ticks.
    void SwitchChanged();

    /// The pitch of the next gate blip.
    float NextGatePitch() const;
    /// Synthesizes and registers the game's sounds once; called by Awake.
    static void RegisterSounds();

  private:
    void Play(int sound, float pitch = 1.0f);

    int m_gateCrossings = 0;
};

} // namespace dr
