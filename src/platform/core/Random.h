#pragma once
// One seeded generator for the whole game, so a headless run with the same
// seed and replay is repeatable. Integer ranges exclude the maximum; float
// ranges include both ends.
#include <cstdint>

namespace dr {

class Random {
  public:
    static void Seed(uint64_t seed);
    /// [min, max); returns min when max <= min.
    static int Range(int min, int max);
    /// [min, max].
    static float Range(float min, float max);
    /// [0, 1].
    static float Value();

  private:
    static uint64_t Next();
};

} // namespace dr
