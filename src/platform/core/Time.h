#pragma once
// Frame timing, as the frame loop sets it at the start of each frame.
// deltaTime = frame time * timeScale; waits and scheduled calls count scaled time.
namespace dr {

struct Time {
    static inline float deltaTime = 0;
    static inline float unscaledDeltaTime = 0;
    /// Scaled seconds since the engine started (the frame's start).
    static inline double time = 0;
    static inline double unscaledTime = 0;
    static inline float timeScale = 1;
    static inline float fixedDeltaTime = 0.02f;
    static inline double fixedTime = 0;
    static inline int frameCount = 0;
    /// A request to the frame loop; headless runs ignore it and use their fixed frame time.
    static inline int targetFrameRate = -1;

    static void Reset() {
        deltaTime = unscaledDeltaTime = 0;
        time = unscaledTime = fixedTime = 0;
        timeScale = 1;
        fixedDeltaTime = 0.02f;
        frameCount = 0;
        targetFrameRate = -1;
    }
};

} // namespace dr
