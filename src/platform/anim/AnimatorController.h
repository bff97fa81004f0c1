#pragma once
// An animator controller as data: states (name, length in seconds, loop flag,
// layer), parameters (float, int, bool, trigger, with defaults) and optional
// transitions. Written in templates inside the Animator's "controller" field:
//
//   "controller": {
//     "states": [{"name": "Idle", "length": 1, "loop": true, "layer": 0},
//                {"name": "Throw", "length": 0.6, "loop": false}],
//     "parameters": [{"name": "Aim", "type": "Float", "default": 0},
//                    {"name": "Fire", "type": "Trigger"}],
//     "transitions": [{"from": "Idle", "to": "Throw", "trigger": "Fire", "duration": 0.1},
//                     {"from": "Throw", "to": "Idle", "exitTime": 1, "duration": 0.2}]
//   }
//
// The first state of each layer is where the layer starts. A transition fires
// from its "from" state (empty or "Any": any state except its own target) when
// its trigger is set (the trigger is consumed), or, without a trigger, when the
// from state's normalised time reaches exitTime (a transition with neither a
// trigger nor an exitTime above 0 never fires). "duration" is normalised to the
// target state's length.
#include "platform/core/EnumNames.h"

#include <string>
#include <vector>

namespace dr {

enum class AnimatorParameterType { Float, Int, Bool, Trigger };

template <> struct EnumNames<AnimatorParameterType> {
    static constexpr bool available = true;
    static const std::vector<std::string>& Names() {
        static const std::vector<std::string> names{"Float", "Int", "Bool", "Trigger"};
        return names;
    }
};

struct AnimatorStateDef {
    std::string name;
    float length = 1;
    bool loop = true;
    int layer = 0;
};

struct AnimatorParameterDef {
    std::string name;
    AnimatorParameterType type = AnimatorParameterType::Float;
    /// Start value (bool and trigger: non-zero is set).
    float defaultValue = 0;
};

struct AnimatorTransitionDef {
    std::string from;
    std::string to;
    std::string trigger;
    float exitTime = 0;
    float duration = 0;
};

class AnimatorController {
  public:
    std::vector<AnimatorStateDef> states;
    std::vector<AnimatorParameterDef> parameters;
    std::vector<AnimatorTransitionDef> transitions;

    AnimatorController& AddState(std::string name, float length = 1, bool loop = true, int layer = 0);
    AnimatorController& AddParameter(std::string name, AnimatorParameterType type, float defaultValue = 0);
    AnimatorController& AddTransition(std::string from, std::string to, std::string trigger, float duration = 0,
                                      float exitTime = 0);

    /// Null when there is no such state.
    const AnimatorStateDef* FindState(const std::string& name) const;
    const AnimatorParameterDef* FindParameter(const std::string& name) const;
    int LayerCount() const;
    /// The first state listed for the layer, or null.
    const AnimatorStateDef* DefaultState(int layer) const;
};

} // namespace dr
