/*
 * Plays the states of a controller on separate layers, each with its own clock and an optional
 * fade from the state before. Update scales the frame time and passes it to Advance, which moves
 * the clocks and then lets RunTransitions pick new states; Play and the cross fades reach the same
 * Enter step through StartState. Parameters of all types share one map of floats, which
 * transitions read for their triggers. Layers and values are built on demand by EnsureBuilt, and
 * accepted calls are counted and logged for later queries.
 */
#include "platform/anim/Animator.h"

#include "platform/core/Log.h"
#include "platform/core/Math.h"
#include "platform/core/Time.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/GameObject.h"

#include <algorithm>

namespace dr {

DR_COMPONENT(Animator) {
    t.Field("controller", &Animator::controller);
    t.Field("speed", &Animator::speed);
}

namespace {
const char* TypeWord(AnimatorParameterType t) {
    switch (t) {
    case AnimatorParameterType::Float:
        return "float";
    case AnimatorParameterType::Int:
        return "integer";
    case AnimatorParameterType::Bool:
        return "bool";
    case AnimatorParameterType::Trigger:
        return "trigger";
    }
    // Reached only by a value outside the four enumerators.
    return "?";
}
} // namespace

std::string Animator::Describe() const {
    return GetGameObject() ? "Animator on \"" + GetGameObject()->GetName() + "\"" : std::string("Animator");
}

void Animator::Awake() { EnsureBuilt(); }

// A speed of 2 turns a 0.02 s frame into 0.04 s of animation.
void Animator::Update() { Advance(Time::deltaTime * speed); }

// Puts layers back to their default states and parameters back to their default values. The call
// log and counters survive.
void Animator::Rebuild() {
    m_built = false;
    m_layers.clear();
    m_values.clear();
    EnsureBuilt();
}

// Notices a changed controller only by its number of states or parameters. An edit that keeps both
// counts, such as a new default value, takes effect here only after Rebuild.
void Animator::EnsureBuilt() const {
    if (m_built && m_builtStates == controller.states.size() && m_builtParameters == controller.parameters.size())
        return;
    m_built = true;
    m_builtStates = controller.states.size();
    m_builtParameters = controller.parameters.size();
    const int layers = controller.LayerCount();
    m_layers.resize(static_cast<size_t>(layers));
    for (int i = 0; i < layers; ++i) {
        Layer& l = m_layers[static_cast<size_t>(i)];
        const AnimatorStateDef* cur = StateAt(l.state);
        // A layer whose state index still names a state on that layer keeps playing undisturbed;
        // otherwise it restarts from the default state.
        if (cur && cur->layer == i) continue;
        l = Layer{};
        // The subtraction needs DefaultState to return a pointer into controller.states, not to a
        // copy.
        if (const AnimatorStateDef* d = controller.DefaultState(i))
            l.state = static_cast<int>(d - controller.states.data());
    }
    // Values already set are kept, so adding a parameter at run time doesn't reset the others.
    for (const auto& p : controller.parameters)
        if (!m_values.count(p.name)) m_values[p.name] = p.defaultValue;
}

// Gives null for an index out of range, so callers can pass -1 for "no state" and test only the
// result.
const AnimatorStateDef* Animator::StateAt(int index) const {
    if (index < 0 || index >= static_cast<int>(controller.states.size())) return nullptr;
    return &controller.states[static_cast<size_t>(index)];
}

// Searches across all layers and returns the first match, so a name repeated on another layer is
// found only at its first place.
int Animator::FindStateIndex(const std::string& name) const {
    for (size_t i = 0; i < controller.states.size(); ++i)
        if (controller.states[i].name == name) return static_cast<int>(i);
    return -1;
}

int Animator::LayerCount() const {
    EnsureBuilt();
    return static_cast<int>(m_layers.size());
}

const Animator::Layer* Animator::GetLayer(int layer) const {
    EnsureBuilt();
    if (layer < 0 || layer >= static_cast<int>(m_layers.size())) return nullptr;
    return &m_layers[static_cast<size_t>(layer)];
}

// The caller must pass a valid state index, because the state's length is read without a null
// check. Callers update m_lastFadeSeconds themselves.
void Animator::Enter(Layer& l, int state, float normalizedTime, float fadeSeconds) {
    // A fade needs a state to fade from. Starting one during another fade makes the current state
    // the outgoing one and drops the older one.
    if (fadeSeconds > 0 && l.state >= 0) {
        l.previous = l.state;
        l.previousTime = l.time;
        l.fadeLength = fadeSeconds;
        l.fadeElapsed = 0;
    } else {
        l.previous = -1;
        l.fadeLength = 0;
        l.fadeElapsed = 0;
    }
    l.state = state;
    // Layer time is in seconds: a normalized time of 0.5 in a state of length 2 starts at 1 s.
    l.time = normalizedTime * std::max(0.0f, StateAt(state)->length);
    ++m_changeCount;
}

// Common path of Play and both cross fades. It changes nothing and returns false after logging an
// error, so callers count and log only accepted calls. A negative layer means whichever layer the
// state is on.
bool Animator::StartState(const std::string& state, int layer, float normalizedTime, float fadeSeconds,
                          bool fadeIsNormalized, const char* call) {
    EnsureBuilt();
    int idx = FindStateIndex(state);
    if (idx < 0) {
        Log::EngineError(Describe() + ": " + call + " of unknown state \"" + state + "\"");
        return false;
    }
    const AnimatorStateDef& def = controller.states[static_cast<size_t>(idx)];
    if (layer >= 0 && layer != def.layer) {
        Log::EngineError(Describe() + ": " + call + " of state \"" + state + "\" on layer " + std::to_string(layer) +
                         ", but it is on layer " + std::to_string(def.layer));
        return false;
    }
    // The fraction is of the target state's length, not the outgoing one's: 0.25 into a state of
    // length 2 fades for 0.5 s.
    float seconds = fadeIsNormalized ? fadeSeconds * def.length : fadeSeconds;
    Enter(m_layers[static_cast<size_t>(def.layer)], idx, normalizedTime, std::max(0.0f, seconds));
    m_lastFadeSeconds = std::max(0.0f, seconds);
    return true;
}

void Animator::Play(const std::string& state, int layer, float normalizedTime) {
    if (!StartState(state, layer, normalizedTime, 0, false, "Play")) return;
    ++m_plays[state];
    m_log.push_back("Play " + state);
}

void Animator::CrossFade(const std::string& state, float normalizedTransition, int layer, float normalizedTime) {
    if (!StartState(state, layer, normalizedTime, normalizedTransition, true, "CrossFade")) return;
    ++m_crossFades[state];
    // Records the fraction as given, whereas m_lastFadeSeconds holds the converted seconds.
    m_log.push_back("CrossFade " + state + " " + math::FloatToString(normalizedTransition));
}

void Animator::CrossFadeInFixedTime(const std::string& state, float seconds, int layer, float normalizedTime) {
    if (!StartState(state, layer, normalizedTime, seconds, false, "CrossFadeInFixedTime")) return;
    ++m_crossFades[state];
    m_log.push_back("CrossFadeInFixedTime " + state + " " + math::FloatToString(seconds));
}

float* Animator::FindValue(const std::string& name, AnimatorParameterType type, const char* what) {
    // Casting away const is legal because this overload runs on a non-const object; it lets
    // getters and setters share one lookup.
    return const_cast<float*>(static_cast<const Animator*>(this)->FindValue(name, type, what));
}

// Checks name and type before handing out a pointer into m_values, and logs a mismatch under the
// calling method's name. Setters then do nothing and getters return zero or false. The pointer
// must not be kept across Rebuild, which clears the map.
const float* Animator::FindValue(const std::string& name, AnimatorParameterType type, const char* what) const {
    EnsureBuilt();
    const AnimatorParameterDef* p = controller.FindParameter(name);
    if (!p) {
        Log::EngineError(Describe() + ": " + what + " of unknown parameter \"" + name + "\"");
        return nullptr;
    }
    if (p->type != type) {
        Log::EngineError(Describe() + ": " + what + " of parameter \"" + name + "\", which is a " + TypeWord(p->type) +
                         ", not a " + TypeWord(type));
        return nullptr;
    }
    auto it = m_values.find(name);
    return it == m_values.end() ? nullptr : &it->second;
}

// Asks the controller directly and logs nothing, so it can probe for optional parameters.
bool Animator::HasParameter(const std::string& name) const { return controller.FindParameter(name) != nullptr; }

void Animator::SetTrigger(const std::string& name) {
    if (float* v = FindValue(name, AnimatorParameterType::Trigger, "SetTrigger")) {
        *v = 1;
        // Counts each accepted call, even when the trigger was still set; neither ResetTrigger nor
        // a transition lowers the count.
        ++m_triggers[name];
        m_log.push_back("SetTrigger " + name);
    }
}
void Animator::ResetTrigger(const std::string& name) {
    if (float* v = FindValue(name, AnimatorParameterType::Trigger, "ResetTrigger")) *v = 0;
}
bool Animator::GetTrigger(const std::string& name) const {
    const float* v = FindValue(name, AnimatorParameterType::Trigger, "GetTrigger");
    return v && *v != 0;
}
void Animator::SetFloat(const std::string& name, float value) {
    if (float* v = FindValue(name, AnimatorParameterType::Float, "SetFloat")) *v = value;
}
float Animator::GetFloat(const std::string& name) const {
    const float* v = FindValue(name, AnimatorParameterType::Float, "GetFloat");
    return v ? *v : 0.0f;
}
void Animator::SetBool(const std::string& name, bool value) {
    if (float* v = FindValue(name, AnimatorParameterType::Bool, "SetBool")) *v = value ? 1.0f : 0.0f;
}
bool Animator::GetBool(const std::string& name) const {
    const float* v = FindValue(name, AnimatorParameterType::Bool, "GetBool");
    return v && *v != 0;
}
void Animator::SetInteger(const std::string& name, int value) {
    // The value is held as a float, which represents integers exactly up to 16777216 in magnitude.
    if (float* v = FindValue(name, AnimatorParameterType::Int, "SetInteger")) *v = static_cast<float>(value);
}
int Animator::GetInteger(const std::string& name) const {
    const float* v = FindValue(name, AnimatorParameterType::Int, "GetInteger");
    return v ? static_cast<int>(*v) : 0;
}

std::string Animator::GetCurrentStateName(int layer) const {
    const Layer* l = GetLayer(layer);
    const AnimatorStateDef* s = l ? StateAt(l->state) : nullptr;
    return s ? s->name : std::string();
}

// Not clamped or wrapped: 5 s into a state of length 2 gives 2.5. A state without length counts as
// finished at 1.
float Animator::GetNormalizedTime(int layer) const {
    const Layer* l = GetLayer(layer);
    const AnimatorStateDef* s = l ? StateAt(l->state) : nullptr;
    if (!s) return 0;
    return s->length > 0 ? l->time / s->length : 1.0f;
}

float Animator::GetCurrentStateLength(int layer) const {
    const Layer* l = GetLayer(layer);
    const AnimatorStateDef* s = l ? StateAt(l->state) : nullptr;
    return s ? s->length : 0.0f;
}

bool Animator::IsInTransition(int layer) const {
    const Layer* l = GetLayer(layer);
    return l && l->previous >= 0;
}

// Gives 1 when no fade is running, the same as a completed one. At 0.1 s of a 0.4 s fade it gives
// 0.25.
float Animator::GetCrossFadeProgress(int layer) const {
    const Layer* l = GetLayer(layer);
    if (!l || l->previous < 0 || l->fadeLength <= 0) return 1.0f;
    return math::Clamp01(l->fadeElapsed / l->fadeLength);
}

std::string Animator::GetPreviousStateName(int layer) const {
    const Layer* l = GetLayer(layer);
    const AnimatorStateDef* s = l ? StateAt(l->previous) : nullptr;
    return s ? s->name : std::string();
}

int Animator::CrossFadeCount(const std::string& state) const {
    auto it = m_crossFades.find(state);
    return it == m_crossFades.end() ? 0 : it->second;
}
int Animator::PlayCount(const std::string& state) const {
    auto it = m_plays.find(state);
    return it == m_plays.end() ? 0 : it->second;
}
int Animator::TriggerCount(const std::string& name) const {
    auto it = m_triggers.find(name);
    return it == m_triggers.end() ? 0 : it->second;
}
// Clears only the records; playing states, fades and parameter values stay as they are.
void Animator::ClearCallLog() {
    m_log.clear();
    m_crossFades.clear();
    m_plays.clear();
    m_triggers.clear();
}

void Animator::Advance(float seconds) {
    EnsureBuilt();
    // Negative steps become 0, so a negative speed holds the animation still instead of rewinding
    // it.
    seconds = std::max(0.0f, seconds);
    for (Layer& l : m_layers) {
        if (l.state < 0) continue;
        l.time += seconds;
        if (l.previous >= 0) {
            // The outgoing state keeps running during the fade instead of freezing at its last
            // pose.
            l.previousTime += seconds;
            l.fadeElapsed += seconds;
            if (l.fadeElapsed >= l.fadeLength) {
                l.previous = -1;
                l.fadeLength = 0;
                l.fadeElapsed = 0;
            }
        }
    }
    // Runs after the clocks, so a state entered here starts at 0 and gets its first time on the
    // next call. It also runs for a step of 0, so triggers still work at speed 0.
    RunTransitions();
}

// Takes at most one transition per layer and call. The order in controller.transitions is the
// priority, since the first match ends the search.
void Animator::RunTransitions() {
    for (size_t li = 0; li < m_layers.size(); ++li) {
        Layer& l = m_layers[li];
        const AnimatorStateDef* cur = StateAt(l.state);
        for (const AnimatorTransitionDef& tr : controller.transitions) {
            int to = FindStateIndex(tr.to);
            const AnimatorStateDef* target = StateAt(to);
            // A transition belongs to the layer of its target state; one with an unknown target is
            // skipped silently.
            if (!target || target->layer != static_cast<int>(li)) continue;
            const bool any = tr.from.empty() || tr.from == "Any";
            // A transition from any state doesn't re-enter the state already playing, but can
            // start a layer that has none. A named source must match the current state.
            if (any ? to == l.state : (!cur || cur->name != tr.from)) continue;
            if (!tr.trigger.empty()) {
                auto it = m_values.find(tr.trigger);
                if (it == m_values.end() || it->second == 0) continue;
                // Layers share the value, so a trigger used by layer 0 is already 0 when layer 1
                // looks for it.
                it->second = 0; // a used trigger is consumed
            } else {
                // Without a trigger, a transition fires only through a positive exit time. With
                // one, the exit time is ignored.
                if (tr.exitTime <= 0 || !cur) continue;
                // For a length of 2 and an exit time of 0.75, this passes from 1.5 s on. A state
                // without length counts as 1.
                float nt = cur->length > 0 ? l.time / cur->length : 1.0f;
                if (nt < tr.exitTime) continue;
            }
            // Duration is a fraction of the target's length, as in CrossFade.
            float seconds = std::max(0.0f, tr.duration * target->length);
            Enter(l, to, 0, seconds);
            m_lastFadeSeconds = seconds;
            // Enter has already replaced l.state, but cur was read before and still names the
            // state being left.
            m_log.push_back("Transition " + (cur ? cur->name : std::string()) + " -> " + target->name);
            break;
        }
    }
}

} // namespace dr
