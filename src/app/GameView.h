#pragma once
// What the runner needs from the drawing side: a window (or an offscreen
// surface), its input events, and a picture of each frame.
#include <functional>
#include <memory>
#include <string>

namespace dr {

class Scene;
class PointerInput;
class ReplayRecorder;

class GameView {
  public:
    virtual ~GameView() = default;
    /// Opens the window or offscreen surface. False when no display can be had.
    virtual bool Open(int width, int height, bool headless) = 0;
    /// Feeds window input to the pointer; returns false once the window is closed.
    /// `focused` reports focus changes (a phone app going to the background).
    /// With a recorder, every pointer event is also recorded (unscaled time, screen size).
    virtual bool Poll(PointerInput& pointer, ReplayRecorder* recorder,
                      const std::function<void(bool focused)>& onFocus) = 0;
    /// Draws the scene as the frame's step 8.
    virtual void Draw(Scene& scene) = 0;
    /// Writes the last drawn frame as a PNG.
    virtual bool Screenshot(const std::string& file, std::string& error) = 0;
    virtual void Present() = 0;
    virtual std::string Describe() const = 0;
};

/// Made by the presentation side (null when drawing is not available).
std::unique_ptr<GameView> MakeGameView();

} // namespace dr
