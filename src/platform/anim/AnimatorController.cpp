/*
 * Registers the controller's records field by field and gives code a second way to build the same
 * data through the chained Add calls. The lookups are plain scans of the vectors in listing order,
 * with nothing cached, so edits to the public vectors show at once. Listing order therefore
 * carries meaning: it settles duplicate names and picks each layer's start state.
 */
#include "platform/anim/AnimatorController.h"

#include "platform/scene/ComponentRegistry.h"

#include <algorithm>

namespace dr {

DR_RECORD(AnimatorStateDef) {
    t.Field("name", &AnimatorStateDef::name);
    t.Field("length", &AnimatorStateDef::length);
    t.Field("loop", &AnimatorStateDef::loop);
    t.Field("layer", &AnimatorStateDef::layer);
}

DR_RECORD(AnimatorParameterDef) {
    t.Field("name", &AnimatorParameterDef::name);
    t.Field("type", &AnimatorParameterDef::type);
    // The key differs from the member because default is a reserved word in C++.
    t.Field("default", &AnimatorParameterDef::defaultValue);
}

DR_RECORD(AnimatorTransitionDef) {
    t.Field("from", &AnimatorTransitionDef::from);
    t.Field("to", &AnimatorTransitionDef::to);
    t.Field("trigger", &AnimatorTransitionDef::trigger);
    t.Field("exitTime", &AnimatorTransitionDef::exitTime);
    t.Field("duration", &AnimatorTransitionDef::duration);
}

DR_RECORD(AnimatorController) {
    t.Field("states", &AnimatorController::states);
    t.Field("parameters", &AnimatorController::parameters);
    t.Field("transitions", &AnimatorController::transitions);
}

// Names are not checked for duplicates. Growing the vector can move its elements, so pointers from
// FindState or DefaultState must not be kept across this call.
AnimatorController& AnimatorController::AddState(std::string name, float length, bool loop, int layer) {
    states.push_back(AnimatorStateDef{std::move(name), length, loop, layer});
    return *this;
}

AnimatorController& AnimatorController::AddParameter(std::string name, AnimatorParameterType type, float defaultValue) {
    parameters.push_back(AnimatorParameterDef{std::move(name), type, defaultValue});
    return *this;
}

AnimatorController& AnimatorController::AddTransition(std::string from, std::string to, std::string trigger,
                                                      float duration, float exitTime) {
    // The record holds exitTime before duration, the reverse of this method's parameters. Both are
    // floats, so a swap would compile unnoticed.
    transitions.push_back(
        AnimatorTransitionDef{std::move(from), std::move(to), std::move(trigger), exitTime, duration});
    return *this;
}

// With duplicate names the first one listed wins.
const AnimatorStateDef* AnimatorController::FindState(const std::string& name) const {
    for (const auto& s : states)
        if (s.name == name) return &s;
    return nullptr;
}

const AnimatorParameterDef* AnimatorController::FindParameter(const std::string& name) const {
    for (const auto& p : parameters)
        if (p.name == name) return &p;
    return nullptr;
}

// Counts up to the highest layer used, gaps included: states on layers 0 and 2 give 3, and
// DefaultState(1) is then null. Without states the result is still 1.
int AnimatorController::LayerCount() const {
    int n = 1;
    for (const auto& s : states) n = std::max(n, s.layer + 1);
    return n;
}

const AnimatorStateDef* AnimatorController::DefaultState(int layer) const {
    for (const auto& s : states)
        if (s.layer == layer) return &s;
    return nullptr;
}

} // namespace dr
