#pragma once
// One way of playing a kind of level for the built-in player (AutoPlayer).
//
// A policy plays only through the input a person has: it presses, moves and
// releases the pointer and presses screen controls (AutoInput). It may look
// at the scene (what a person sees on the screen: where the gates are, the
// drawn aim line, the predicted path of the coins) but never calls the game's
// methods. Each kind of level has its own policy in its own file; the throw
// levels have ThrowAutoPolicy.
#include <string>
#include <vector>

namespace dr {

class PointerInput;
class ReplayRecorder;

/// The input a policy may use, in screen fractions (origin bottom left).
class AutoInput {
  public:
    /// With a recorder, every pointer event is also recorded at `now` (controls
    /// are recorded where the frame takes them).
    AutoInput(PointerInput& pointer, std::vector<std::string>& controls, int width, int height,
              ReplayRecorder* recorder = nullptr, double now = 0)
        : m_pointer(pointer), m_controls(controls), m_width(width), m_height(height), m_recorder(recorder), m_now(now) {
    }
    void Down(double fx, double fy);
    void Move(double fx, double fy);
    void Up();
    /// True while the pointer is down.
    bool Held() const;
    /// Presses the screen control whose bound operation has this name.
    void Press(const std::string& method);

  private:
    PointerInput& m_pointer;
    std::vector<std::string>& m_controls;
    int m_width;
    int m_height;
    ReplayRecorder* m_recorder;
    double m_now;
};

class AutoPolicy {
  public:
    virtual ~AutoPolicy() = default;
    virtual const char* Name() const = 0;
    /// True when this policy can play the level now built.
    virtual bool Fits() const = 0;
    /// Forgets the previous level; called when a level has been built.
    virtual void Reset() = 0;
    /// One frame of play, before the frame runs; `now` is unscaled seconds.
    virtual void Step(double now, AutoInput& input) = 0;

    /// Moments worth a screenshot that the last Step reached ("aim",
    /// "finale"); the caller empties the list.
    std::vector<std::string> moments;
};

} // namespace dr
