#pragma once
// Plays the states of an AnimatorController: one current state per layer with
// its normalised time (seconds / length; it keeps growing past 1, its whole part
// counting the runs), cross-fades, and the parameters. Game objects read the
// state names, times and parameters to pose themselves.
//
// Right after Play or CrossFade the named state is the layer's current state;
// during a cross-fade GetPreviousStateName names the state fading out and
// GetCrossFadeProgress runs from 0 to 1. Triggers stay set until a transition
// uses them (or ResetTrigger). Unknown states and parameters write one engine
// error line and change nothing.
//
// Every Play, CrossFade and SetTrigger is counted per name, for tests.
#include "platform/anim/AnimatorController.h"
#include "platform/scene/Component.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace dr {

class Animator : public Component {
  public:
    AnimatorController controller;
    float speed = 1;

    void Play(const std::string& state, int layer = -1, float normalizedTime = 0);
    /// Transition length as a fraction of the target state's length.
    void CrossFade(const std::string& state, float normalizedTransition, int layer = -1, float normalizedTime = 0);
    void CrossFadeInFixedTime(const std::string& state, float seconds, int layer = -1, float normalizedTime = 0);

    void SetTrigger(const std::string& name);
    void ResetTrigger(const std::string& name);
    bool GetTrigger(const std::string& name) const;
    void SetFloat(const std::string& name, float value);
    float GetFloat(const std::string& name) const;
    void SetBool(const std::string& name, bool value);
    bool GetBool(const std::string& name) const;
    void SetInteger(const std::string& name, int value);
    int GetInteger(const std::string& name) const;
    bool HasParameter(const std::string& name) const;

    std::string GetCurrentStateName(int layer = 0) const;
    float GetNormalizedTime(int layer = 0) const;
    /// Length in seconds of the layer's current state (0 when none).
    float GetCurrentStateLength(int layer = 0) const;
    bool IsInTransition(int layer = 0) const;
    /// 0..1 through the running cross-fade; 1 when none runs.
    float GetCrossFadeProgress(int layer = 0) const;
    /// The state fading out during a cross-fade, else empty.
    std::string GetPreviousStateName(int layer = 0) const;
    /// Seconds of the last cross-fade started on any layer (0 after a Play).
    float LastCrossFadeSeconds() const { return m_lastFadeSeconds; }
    /// Grows on every Play, CrossFade and transition (any layer).
    int StateChangeCount() const { return m_changeCount; }
    int LayerCount() const;

    int CrossFadeCount(const std::string& state) const;
    int PlayCount(const std::string& state) const;
    int TriggerCount(const std::string& name) const;
    /// "Play Idle", "CrossFade Aim 0.1", "SetTrigger Fire", ... in call order.
    const std::vector<std::string>& CallLog() const { return m_log; }
    void ClearCallLog();

    /// Advances the layers by seconds (Update does this with Time::deltaTime * speed).
    void Advance(float seconds);
    /// Rebuilds layers and parameter values from the controller.
    void Rebuild();

    void Awake() override;
    void Update() override;

  private:
    struct Layer {
        int state = -1; // index into controller.states
        float time = 0; // seconds into the state
        int previous = -1;
        float previousTime = 0;
        float fadeLength = 0;
        float fadeElapsed = 0;
    };
    void EnsureBuilt() const;
    int FindStateIndex(const std::string& name) const;
    bool StartState(const std::string& state, int layer, float normalizedTime, float fadeSeconds, bool fadeIsNormalized,
                    const char* call);
    void Enter(Layer& l, int state, float normalizedTime, float fadeSeconds);
    const AnimatorStateDef* StateAt(int index) const;
    void RunTransitions();
    const Layer* GetLayer(int layer) const;
    float* FindValue(const std::string& name, AnimatorParameterType type, const char* what);
    const float* FindValue(const std::string& name, AnimatorParameterType type, const char* what) const;
    std::string Describe() const;

    mutable bool m_built = false;
    mutable size_t m_builtStates = 0;
    mutable size_t m_builtParameters = 0;
    mutable std::vector<Layer> m_layers;
    mutable std::unordered_map<std::string, float> m_values;
    float m_lastFadeSeconds = 0;
    int m_changeCount = 0;
    std::unordered_map<std::string, int> m_crossFades;
    std::unordered_map<std::string, int> m_plays;
    std::unordered_map<std::string, int> m_triggers;
    std::vector<std::string> m_log;
};

} // namespace dr
