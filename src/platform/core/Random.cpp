/*
 * Advances one shared 64-bit state by a fixed step per draw, so the order of calls decides the
 * results.
 */
#include "platform/core/Random.h"

namespace dr {

namespace {
uint64_t g_state = 0x9E3779B97F4A7C15ull;
}

void Random::Seed(uint64_t seed) { g_state = seed ^ 0x9E3779B97F4A7C15ull; }

// splitmix64: small, fast, and the same on every platform.
uint64_t Random::Next() {
    uint64_t z = (g_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

int Random::Range(int min, int max) {
    if (max <= min) return min;
    // 64-bit arithmetic, since max - min can overflow an int.
    uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(max) - min);
    return static_cast<int>(min + static_cast<int64_t>(Next() % span));
}

// 24 bits fit a float exactly; all ones gives 1.
float Random::Value() { return static_cast<float>(Next() >> 40) / static_cast<float>((1ull << 24) - 1); }

float Random::Range(float min, float max) { return min + (max - min) * Value(); }

} // namespace dr
