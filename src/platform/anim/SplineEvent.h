#pragma once
// One event of a SplineFollower: when the follower passes `distance` along its
// path, the registered method `method` of `target` is called, with `argument`
// when the method takes a component (SlinePath.CollectCoin with a block).
#include "platform/core/Ref.h"

#include <string>

namespace dr {

class Component;

struct SplineEvent {
    /// Distance along the path, in world units from its start.
    float distance = 0;
    Ref<Component> target;
    std::string method;
    /// Optional component passed to a method that takes one.
    Ref<Component> argument;
    /// Set once the event has been called; it is not called again.
    bool fired = false;
};

} // namespace dr
