#pragma once
// The game's window and GL context: SDL2 with an OpenGL ES 3.0 context through
// libepoxy. Headless runs (asked for, or no DISPLAY / WAYLAND_DISPLAY) use SDL's
// offscreen video driver (EGL on Mesa's software rasteriser); when that gives no
// context, an EGL surfaceless context rendering into a framebuffer object; when
// there is no GL at all, a no-render mode in which the game still runs.
//
// Pointer coordinates are drawable pixels with the origin at the bottom-left
// corner, y up (the screen canvas's orientation; CanvasScaler maps them to
// reference pixels).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace dr {

struct PointerEvent {
    enum class Phase : std::uint8_t { Down, Move, Up };
    Phase phase = Phase::Down;
    bool touch = false;
    /// A mouse event SDL made up from a touch; callers that handle the touch
    /// itself drop these.
    bool synthetic = false;
    /// Touch: finger id. Mouse: button (1 left, 2 middle, 3 right; 0 for moves).
    std::int64_t id = 0;
    /// Mouse moves: a button is held.
    bool held = false;
    float x = 0, y = 0;
};

/// Any callback may be empty.
struct WindowCallbacks {
    std::function<void(const PointerEvent&)> pointer;
    /// false when the window or app goes to the background, true on return.
    std::function<void(bool focused)> focus;
    std::function<void()> quit;
    /// New drawable size in pixels.
    std::function<void(int width, int height)> resize;
};

class Window {
  public:
    enum class Backend : std::uint8_t {
        Auto,           ///< only as a request: pick the first that works
        SdlWindow,      ///< a real window on a display
        SdlOffscreen,   ///< SDL's offscreen driver, EGL pbuffer
        EglSurfaceless, ///< EGL without a surface, drawing into a framebuffer object
        NoRender,       ///< no GL: events only, nothing is drawn
    };
    static const char* BackendName(Backend backend);

    Window();
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    /// Opens the window and makes its context current. headless skips the real
    /// window; prefer forces one backend and its fallbacks after it (tests use
    /// it to reach the EGL path). Returns true when any backend, NoRender
    /// included, was reached; HasGl() tells whether drawing is possible.
    bool Open(int width = 540, int height = 960, bool headless = false, const std::string& title = "Disc Relay",
              Backend prefer = Backend::Auto);
    void Close();

    void PollEvents(const WindowCallbacks& callbacks);
    /// Presents the frame (a flush without a surface).
    void Swap();

    Backend GetBackend() const;
    bool HasGl() const;
    int DrawableWidth() const;
    int DrawableHeight() const;
    /// Framebuffer to render into: 0 for SDL backends, the FBO for EGL.
    unsigned Framebuffer() const;
    /// GL_RENDERER of the context ("" without GL).
    std::string GlRenderer() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace dr
