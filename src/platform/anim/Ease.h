#pragma once
// Easing curves for tweens and blends: map a linear fraction t in [0, 1] to the
// eased fraction. Every curve gives 0 at t = 0 and 1 at t = 1; Back and Elastic
// overshoot in between. Inputs outside [0, 1] are clamped.
#include "platform/core/EnumNames.h"

#include <string>
#include <vector>

namespace dr {

enum class Ease {
    Linear,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InQuart,
    OutQuart,
    InOutQuart,
    InQuint,
    OutQuint,
    InOutQuint,
    InSine,
    OutSine,
    InOutSine,
    InExpo,
    OutExpo,
    InOutExpo,
    InCirc,
    OutCirc,
    InOutCirc,
    InBack,
    OutBack,
    InOutBack,
    InElastic,
    OutElastic,
    InOutElastic,
    InBounce,
    OutBounce,
    InOutBounce,
};
inline constexpr int kEaseCount = static_cast<int>(Ease::InOutBounce) + 1;

/// The easing a tween gets when none is set.
constexpr Ease kDefaultEase = Ease::OutQuad;

float EaseValue(Ease ease, float t);
/// Name as templates write it ("OutQuad"); "?" for values out of range.
const std::string& EaseName(Ease ease);

template <> struct EnumNames<Ease> {
    static constexpr bool available = true;
    static const std::vector<std::string>& Names();
};

} // namespace dr
