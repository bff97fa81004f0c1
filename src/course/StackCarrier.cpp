#include "course/StackCarrier.h"

#include "platform/core/Time.h"
#include "platform/scene/Transform.h"

#include <algorithm>
#include <cmath>

namespace dr {

Sequence StackCarrier::ShootSpread(Ref<Transform> destination, int shots, float over) {
    if (shots <= 0) co_return;
    // Shot i (from 1) is due at start + d * i, as if each had waited on its own;
    // every frame fires the shots that came due since the last one, at once.
    const double start = Time::time;
    const float d = over / static_cast<float>(shots);
    auto dueAt = [&](int i) { return start + static_cast<double>(d * static_cast<float>(i)); };
    auto due = [&](int i) { return Time::time + 1e-6 >= dueAt(i); };
    int fired = 0;
    while (fired < shots) {
        co_await Wait(static_cast<float>(dueAt(fired + 1) - Time::time));
        const double guess = d > 0 ? std::floor((Time::time + 1e-6 - start) / static_cast<double>(d)) : shots;
        int upTo = static_cast<int>(std::clamp(guess, static_cast<double>(fired + 1), static_cast<double>(shots)));
        while (upTo < shots && due(upTo + 1)) ++upTo;
        while (upTo > fired + 1 && !due(upTo)) --upTo;
        if (StackCarrier* runner = Current()) runner->ShootDoorMany(destination.Get(), upTo - fired);
        fired = upTo;
    }
}

} // namespace dr
