/*
 * Computes the easing curves in two stages. EaseValue settles everything outside the open range 0
 * to 1, and Evaluate then applies the formula of the chosen curve, sharing the power and bounce
 * helpers between families. Out curves are the In curves turned half a round, and InOut curves
 * join a half-scale copy of each at t = 0.5. The name table is tied to the enum by position only.
 */
#include "platform/anim/Ease.h"

#include <cmath>

namespace dr {
namespace {

constexpr float kPi = 3.14159265358979f;
// Sets how far the Back curves swing past their ends: InBack at t = 0.5 gives 2.70158 * 0.125 -
// 1.70158 * 0.25, about -0.088.
constexpr float kBack = 1.70158f;
constexpr float kBackInOut = kBack * 1.525f;

// Four parabolas with the same steepness, each shifted to its own low point: 0, 0.75, 0.9375 and
// 0.984375. They meet at the value 1, where the bounces touch: at t = 1 / 2.75 the first gives
// 7.5625 / 7.5625 = 1.
float OutBounce(float t) {
    constexpr float n = 7.5625f, d = 2.75f;
    if (t < 1 / d) return n * t * t;
    if (t < 2 / d) {
        t -= 1.5f / d;
        return n * t * t + 0.75f;
    }
    if (t < 2.5f / d) {
        t -= 2.25f / d;
        return n * t * t + 0.9375f;
    }
    t -= 2.625f / d;
    return n * t * t + 0.984375f;
}

float InPower(float t, int p) {
    float r = 1;
    for (int i = 0; i < p; ++i) r *= t;
    return r;
}
// Mirrors the In curve in both axes: for p = 2, t = 0.25 gives 1 - 0.75 * 0.75 = 0.4375.
float OutPower(float t, int p) { return 1 - InPower(1 - t, p); }
// For p = 2, t = 0.25 gives 0.25 / 2 = 0.125 and t = 0.75 gives 1 - 0.125 = 0.875; both halves
// reach 0.5 in the middle.
float InOutPower(float t, int p) { return t < 0.5f ? InPower(2 * t, p) / 2 : 1 - InPower(2 - 2 * t, p) / 2; }

float Evaluate(Ease e, float t) {
    switch (e) {
    case Ease::Linear:
        return t;
    case Ease::InQuad:
        return InPower(t, 2);
    case Ease::OutQuad:
        return OutPower(t, 2);
    case Ease::InOutQuad:
        return InOutPower(t, 2);
    case Ease::InCubic:
        return InPower(t, 3);
    case Ease::OutCubic:
        return OutPower(t, 3);
    case Ease::InOutCubic:
        return InOutPower(t, 3);
    case Ease::InQuart:
        return InPower(t, 4);
    case Ease::OutQuart:
        return OutPower(t, 4);
    case Ease::InOutQuart:
        return InOutPower(t, 4);
    case Ease::InQuint:
        return InPower(t, 5);
    case Ease::OutQuint:
        return OutPower(t, 5);
    case Ease::InOutQuint:
        return InOutPower(t, 5);
    case Ease::InSine:
        return 1 - std::cos(t * kPi / 2);
    case Ease::OutSine:
        return std::sin(t * kPi / 2);
    case Ease::InOutSine:
        return -(std::cos(kPi * t) - 1) / 2;
    case Ease::InExpo:
        // The power never reaches 0: at t = 0 it would still give 2^-10, about 0.001, so the end
        // is pinned. The other Expo and Elastic cases pin their ends likewise.
        return t == 0 ? 0 : std::pow(2.0f, 10 * t - 10);
    case Ease::OutExpo:
        return t == 1 ? 1 : 1 - std::pow(2.0f, -10 * t);
    case Ease::InOutExpo:
        if (t == 0 || t == 1) return t;
        return t < 0.5f ? std::pow(2.0f, 20 * t - 10) / 2 : (2 - std::pow(2.0f, -20 * t + 10)) / 2;
    case Ease::InCirc:
        // The root needs t within -1 to 1, which the range checks in EaseValue guarantee.
        return 1 - std::sqrt(1 - t * t);
    case Ease::OutCirc:
        return std::sqrt(1 - (t - 1) * (t - 1));
    case Ease::InOutCirc:
        return t < 0.5f ? (1 - std::sqrt(1 - 4 * t * t)) / 2 : (std::sqrt(1 - (-2 * t + 2) * (-2 * t + 2)) + 1) / 2;
    case Ease::InBack:
        return (kBack + 1) * t * t * t - kBack * t * t;
    case Ease::OutBack: {
        float u = t - 1;
        return 1 + (kBack + 1) * u * u * u + kBack * u * u;
    }
    case Ease::InOutBack:
        return t < 0.5f ? (4 * t * t * ((kBackInOut + 1) * 2 * t - kBackInOut)) / 2
                        : ((2 * t - 2) * (2 * t - 2) * ((kBackInOut + 1) * (t * 2 - 2) + kBackInOut) + 2) / 2;
    case Ease::InElastic:
        if (t == 0 || t == 1) return t;
        // A sine wave whose amplitude doubles with each tenth of t. Its period is 0.3 in t;
        // InOutElastic uses 0.225.
        return -std::pow(2.0f, 10 * t - 10) * std::sin((t * 10 - 10.75f) * (2 * kPi / 3));
    case Ease::OutElastic:
        if (t == 0 || t == 1) return t;
        return std::pow(2.0f, -10 * t) * std::sin((t * 10 - 0.75f) * (2 * kPi / 3)) + 1;
    case Ease::InOutElastic: {
        if (t == 0 || t == 1) return t;
        constexpr float c = 2 * kPi / 4.5f;
        return t < 0.5f ? -(std::pow(2.0f, 20 * t - 10) * std::sin((20 * t - 11.125f) * c)) / 2
                        : (std::pow(2.0f, -20 * t + 10) * std::sin((20 * t - 11.125f) * c)) / 2 + 1;
    }
    case Ease::InBounce:
        return 1 - OutBounce(1 - t);
    case Ease::OutBounce:
        return OutBounce(t);
    case Ease::InOutBounce:
        return t < 0.5f ? (1 - OutBounce(1 - 2 * t)) / 2 : (1 + OutBounce(2 * t - 1)) / 2;
    }
    // Reached only for a value that is no enumerator, which then eases linearly.
    return t;
}

} // namespace

float EaseValue(Ease ease, float t) {
    // Returning the ends exactly here keeps rounding in the formulas from leaving a finished tween
    // slightly off its target.
    if (!(t > 0)) return 0; // also NaN
    if (t >= 1) return 1;
    return Evaluate(ease, t);
}

const std::vector<std::string>& EnumNames<Ease>::Names() {
    // The order must match the enumerators, because EaseName uses the enum value as the index. A
    // new curve has to go in the same place in both lists.
    static const std::vector<std::string> names{
        "Linear",    "InQuad",     "OutQuad",    "InOutQuad",    "InCubic",    "OutCubic",  "InOutCubic", "InQuart",
        "OutQuart",  "InOutQuart", "InQuint",    "OutQuint",     "InOutQuint", "InSine",    "OutSine",    "InOutSine",
        "InExpo",    "OutExpo",    "InOutExpo",  "InCirc",       "OutCirc",    "InOutCirc", "InBack",     "OutBack",
        "InOutBack", "InElastic",  "OutElastic", "InOutElastic", "InBounce",   "OutBounce", "InOutBounce"};
    return names;
}

const std::string& EaseName(Ease ease) {
    static const std::string unknown = "?";
    const auto& names = EnumNames<Ease>::Names();
    int i = static_cast<int>(ease);
    return i >= 0 && i < static_cast<int>(names.size()) ? names[static_cast<size_t>(i)] : unknown;
}

} // namespace dr
