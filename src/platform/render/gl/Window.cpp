/*
 * Opens a GLES 3.0 context by trying a chain of backends (visible SDL window, SDL offscreen,
 * surfaceless EGL) and falls back to running without rendering. Open closes earlier state, walks
 * the chain and records the winner in Impl, which the other methods consult to decide what to
 * present, measure or release. A backend that fails undoes its own partial work before the next is
 * tried. PollEvents translates SDL events into callbacks, with pointer positions in drawable
 * pixels counted from the bottom left. GL resources made by the caller must be released before
 * Close, which destroys the context.
 */
#include "platform/render/gl/Window.h"

#include "platform/core/Log.h"

#include "platform/render/gl/GlApi.h"

#include <SDL.h>
#ifdef __EMSCRIPTEN__
// The browser has no EGL of its own for the game: SDL's window is the canvas's
// WebGL2 context, and a page without WebGL2 runs in the no-render mode.
using EGLDisplay = void*;
using EGLContext = void*;
// Impl's initialisers and Swap use these names, so they have to exist without EGL as well.
#define EGL_NO_DISPLAY nullptr
#define EGL_NO_CONTEXT nullptr
#else
#include <epoxy/egl.h>
#endif

#include <cstdlib>

namespace dr {

// Owns the handles of whichever backend is open. The SDL pair and the EGL members are not in use
// together: a failed attempt resets its own before the next starts.
struct Window::Impl {
    Backend backend = Backend::NoRender;
    bool open = false;
    // SDL counts subsystem starts, so these two flags record which ones this window must quit
    // again.
    bool videoInit = false;
    bool eventsInit = false;
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    EGLDisplay eglDisplay = EGL_NO_DISPLAY;
    EGLContext eglContext = EGL_NO_CONTEXT;
    // Filled by OpenEgl alone. With SDL they stay 0, and framebuffer 0 is the window's own.
    GLuint framebuffer = 0, colorBuffer = 0, depthBuffer = 0;
    // The requested size, which is also the drawable size as long as there is no SDL window.
    int width = 540, height = 960;

    bool OpenSdl(int w, int h, bool offscreen, const std::string& title);
    void CloseSdl();
    bool OpenEgl(int w, int h);
    void CloseEgl();
    void DrawableSize(int& w, int& h) const;
};

// Sets up SDL video, a window and a current context in that order. Failures are logged as
// information, since the caller may still have other backends to try.
bool Window::Impl::OpenSdl(int w, int h, bool offscreen, const std::string& title) {
    if (offscreen) {
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
    } else {
        // Drops the override left by an earlier offscreen attempt, which would otherwise keep a
        // visible window from appearing.
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        Log::Info(std::string("window: SDL video (") + (offscreen ? "offscreen" : "display") +
                  ") unavailable: " + SDL_GetError());
        return false;
    }
    // Set as soon as video runs, so that CloseSdl also quits it on the failure paths below.
    videoInit = true;
    // SDL reads these attributes when it creates the window and the context, so they must come
    // first; the reset clears values from earlier attempts.
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    const Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                         (offscreen ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN);
    window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
    if (window) context = SDL_GL_CreateContext(window);
    if (!window || !context) {
        Log::Info(std::string("window: no GLES 3.0 context through SDL: ") + SDL_GetError());
        CloseSdl();
        return false;
    }
    SDL_GL_MakeCurrent(window, context);
    // A visible window waits for the display's refresh at each swap; an offscreen one runs
    // unthrottled.
    SDL_GL_SetSwapInterval(offscreen ? 0 : 1);
#ifdef __EMSCRIPTEN__
    const bool es3 = true; // MIN_WEBGL_VERSION=2: SDL gives WebGL2 or no context
#else
    // epoxy encodes the version as 10 * major + minor, so 3.0 is 30. It asks the current context,
    // which is why this follows SDL_GL_MakeCurrent.
    const bool es3 = epoxy_gl_version() >= 30;
#endif
    if (!es3) {
        Log::Info("window: the SDL context is not GLES 3.0");
        CloseSdl();
        return false;
    }
    backend = offscreen ? Backend::SdlOffscreen : Backend::SdlWindow;
    return true;
}

// Releases in reverse order of creation, the context before its window. Testing and clearing each
// handle lets it run after a partial OpenSdl and more than once.
void Window::Impl::CloseSdl() {
    if (context) SDL_GL_DeleteContext(context);
    if (window) SDL_DestroyWindow(window);
    context = nullptr;
    window = nullptr;
    if (videoInit) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    videoInit = false;
}

#ifdef __EMSCRIPTEN__
// Always failing here lets Open and Close use the same code in the browser.
bool Window::Impl::OpenEgl(int, int) { return false; }
void Window::Impl::CloseEgl() {}
#else
// Creates a context without any window or surface, then a framebuffer object of the fixed size w x
// h to draw into.
bool Window::Impl::OpenEgl(int w, int h) {
    // No display exists yet, so EGL_NO_DISPLAY asks for the client extensions.
    if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_EXT_platform_base") ||
        !epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless")) {
        Log::Info("window: EGL has no surfaceless platform");
        return false;
    }
    eglDisplay = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (eglDisplay == EGL_NO_DISPLAY || !eglInitialize(eglDisplay, &major, &minor)) {
        Log::Info("window: the surfaceless EGL display does not initialise");
        // Cleared so that a later CloseEgl does not terminate a display that never initialised.
        eglDisplay = EGL_NO_DISPLAY;
        return false;
    }
    // eglCreateContext makes a context for the API bound at that moment.
    eglBindAPI(EGL_OPENGL_ES_API);
    EGLConfig config = nullptr;
    EGLint count = 0;
    // The first pass asks for a config with pbuffer support; the second, with an empty surface
    // mask, takes configs without it. Either will do, as no EGL surface is created.
    for (EGLint surfaceType : {EGL_PBUFFER_BIT, 0}) {
        const EGLint attribs[] = {EGL_RENDERABLE_TYPE,
                                  EGL_OPENGL_ES3_BIT,
                                  EGL_SURFACE_TYPE,
                                  surfaceType,
                                  EGL_RED_SIZE,
                                  8,
                                  EGL_GREEN_SIZE,
                                  8,
                                  EGL_BLUE_SIZE,
                                  8,
                                  EGL_NONE};
        // eglChooseConfig also succeeds with no match, so count has to be tested too.
        if (eglChooseConfig(eglDisplay, attribs, &config, 1, &count) && count > 0) break;
    }
    const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
    if (count > 0) eglContext = eglCreateContext(eglDisplay, config, EGL_NO_CONTEXT, contextAttribs);
    if (eglContext == EGL_NO_CONTEXT || !eglMakeCurrent(eglDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, eglContext)) {
        Log::Info("window: no surfaceless GLES 3.0 context");
        CloseEgl();
        return false;
    }
    // A context made current without a surface has no usable default framebuffer, so colour and
    // depth-stencil renderbuffers stand in for it.
    glGenFramebuffers(1, &framebuffer);
    glGenRenderbuffers(1, &colorBuffer);
    glGenRenderbuffers(1, &depthBuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, colorBuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
    glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorBuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthBuffer);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (!complete) {
        Log::Info("window: the surfaceless framebuffer is incomplete");
        // The context is still current here, so CloseEgl can delete the GL objects as well.
        CloseEgl();
        return false;
    }
    backend = Backend::EglSurfaceless;
    return true;
}

// Copes with a partly opened state, such as a display without a context.
void Window::Impl::CloseEgl() {
    if (eglContext != EGL_NO_CONTEXT) {
        // GL names can be deleted only while their context is current, so this precedes unbinding
        // and destroying it.
        if (framebuffer) glDeleteFramebuffers(1, &framebuffer);
        if (colorBuffer) glDeleteRenderbuffers(1, &colorBuffer);
        if (depthBuffer) glDeleteRenderbuffers(1, &depthBuffer);
        eglMakeCurrent(eglDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(eglDisplay, eglContext);
    }
    framebuffer = colorBuffer = depthBuffer = 0;
    eglContext = EGL_NO_CONTEXT;
    if (eglDisplay != EGL_NO_DISPLAY) eglTerminate(eglDisplay);
    eglDisplay = EGL_NO_DISPLAY;
}
#endif

void Window::Impl::DrawableSize(int& w, int& h) const {
    w = width;
    h = height;
    // On high-density displays the drawable has more pixels than the window has points, so SDL's
    // answer replaces the stored size.
    if (window) SDL_GL_GetDrawableSize(window, &w, &h);
}

const char* Window::BackendName(Backend backend) {
    switch (backend) {
    case Backend::Auto:
        return "auto";
    case Backend::SdlWindow:
        return "SDL window";
    case Backend::SdlOffscreen:
        return "SDL offscreen (EGL)";
    case Backend::EglSurfaceless:
        return "EGL surfaceless";
    case Backend::NoRender:
        return "no render";
    }
    return "?";
}

Window::Window() : m_impl(std::make_unique<Impl>()) {}
Window::~Window() { Close(); }

// Returns true even when no backend works; callers learn from HasGl whether they can draw. Calling
// it again replaces the current window.
bool Window::Open(int width, int height, bool headless, const std::string& title, Backend prefer) {
    Close();
    Impl& w = *m_impl;
    w.width = width > 0 ? width : 540;
    w.height = height > 0 ? height : 960;
    // Events are started apart from video, so PollEvents can still deliver a quit request when
    // nothing is rendered.
    if (SDL_InitSubSystem(SDL_INIT_EVENTS) == 0) w.eventsInit = true;

#ifdef __EMSCRIPTEN__
    // The page's canvas is the display; there is no offscreen driver.
    bool tryWindow = !headless, tryOffscreen = false, tryEgl = false;
#else
    const bool noDisplay = !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY");
    // Backends in order of preference; a forced one starts the chain there.
    bool tryWindow = !headless && !noDisplay, tryOffscreen = true, tryEgl = true;
#endif
    // A preference removes the earlier backends but keeps the later ones: SdlOffscreen can still
    // end in EGL. SdlWindow has no test here, so it acts like Auto and headless still rules out
    // the window.
    if (prefer == Backend::SdlOffscreen) tryWindow = false;
    if (prefer == Backend::EglSurfaceless) tryWindow = tryOffscreen = false;
    if (prefer == Backend::NoRender) tryWindow = tryOffscreen = tryEgl = false;

    // Short-circuiting stops at the first backend that opens.
    bool ok = (tryWindow && w.OpenSdl(w.width, w.height, false, title)) ||
              (tryOffscreen && w.OpenSdl(w.width, w.height, true, title)) || (tryEgl && w.OpenEgl(w.width, w.height));
    if (!ok) w.backend = Backend::NoRender;
    // Set before the log line, because HasGl tests it.
    w.open = true;
    Log::Info(std::string("window: ") + BackendName(w.backend) + (HasGl() ? ", " + GlRenderer() : std::string{}));
    return true;
}

void Window::Close() {
    Impl& w = *m_impl;
    // Makes repeated calls, and destroying a window that was never opened, do nothing.
    if (!w.open) return;
    // At most one of these two has something to release; the other finds empty handles.
    w.CloseEgl();
    w.CloseSdl();
    if (w.eventsInit) SDL_QuitSubSystem(SDL_INIT_EVENTS);
    w.eventsInit = false;
    w.backend = Backend::NoRender;
    w.open = false;
}

// Drains the whole SDL queue and calls back synchronously on the calling thread. Callbacks that
// are not set are skipped.
void Window::PollEvents(const WindowCallbacks& callbacks) {
    Impl& w = *m_impl;
    if (!w.eventsInit) return;
    int drawW = 0, drawH = 0;
    w.DrawableSize(drawW, drawH);
    int pointsW = drawW, pointsH = drawH;
    if (w.window) SDL_GetWindowSize(w.window, &pointsW, &pointsH);
    // Mouse positions arrive in window points. With 540 points across 1080 pixels sx is 2, so x =
    // 100 becomes 200.
    const float sx = pointsW > 0 ? static_cast<float>(drawW) / static_cast<float>(pointsW) : 1.0f;
    const float sy = pointsH > 0 ? static_cast<float>(drawH) / static_cast<float>(pointsH) : 1.0f;
    const auto send = [&](PointerEvent e) {
        if (callbacks.pointer) callbacks.pointer(e);
    };
    const auto mouse = [&](PointerEvent::Phase phase, Sint32 x, Sint32 y, Uint32 which, std::int64_t button,
                           bool held) {
        PointerEvent e;
        e.phase = phase;
        // SDL can also report a touch as a mouse event; the flag lets the receiver avoid handling
        // the same touch twice.
        e.synthetic = which == SDL_TOUCH_MOUSEID;
        e.id = button;
        e.held = held;
        e.x = static_cast<float>(x) * sx;
        // SDL counts y from the top: with drawH 1920 and sy 2, y = 100 becomes 1920 - 200 = 1720.
        e.y = static_cast<float>(drawH) - static_cast<float>(y) * sy;
        send(e);
    };
    const auto finger = [&](PointerEvent::Phase phase, const SDL_TouchFingerEvent& f) {
        PointerEvent e;
        e.phase = phase;
        e.touch = true;
        e.id = static_cast<std::int64_t>(f.fingerId);
        e.held = phase != PointerEvent::Phase::Up;
        // Finger positions are fractions of the window, so they scale by the drawable size
        // directly: f.y = 0.25 with drawH 1920 gives y = 1440.
        e.x = f.x * static_cast<float>(drawW);
        e.y = (1.0f - f.y) * static_cast<float>(drawH);
        send(e);
    };
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
        switch (ev.type) {
        case SDL_QUIT:
            if (callbacks.quit) callbacks.quit();
            break;
        case SDL_MOUSEBUTTONDOWN:
            mouse(PointerEvent::Phase::Down, ev.button.x, ev.button.y, ev.button.which, ev.button.button, true);
            break;
        case SDL_MOUSEBUTTONUP:
            mouse(PointerEvent::Phase::Up, ev.button.x, ev.button.y, ev.button.which, ev.button.button, false);
            break;
        case SDL_MOUSEMOTION:
            // A move belongs to no single button, so its id is 0, and held tells whether any
            // button is down.
            mouse(PointerEvent::Phase::Move, ev.motion.x, ev.motion.y, ev.motion.which, 0, ev.motion.state != 0);
            break;
        case SDL_FINGERDOWN:
            finger(PointerEvent::Phase::Down, ev.tfinger);
            break;
        case SDL_FINGERMOTION:
            finger(PointerEvent::Phase::Move, ev.tfinger);
            break;
        case SDL_FINGERUP:
            finger(PointerEvent::Phase::Up, ev.tfinger);
            break;
        case SDL_APP_WILLENTERBACKGROUND:
            if (callbacks.focus) callbacks.focus(false);
            break;
        case SDL_APP_DIDENTERFOREGROUND:
            if (callbacks.focus) callbacks.focus(true);
            break;
        case SDL_WINDOWEVENT:
#ifdef __EMSCRIPTEN__
            // A hidden tab pauses the game (SDL reports the page's visibility this way).
            if (ev.window.event == SDL_WINDOWEVENT_HIDDEN && callbacks.focus) callbacks.focus(false);
            if (ev.window.event == SDL_WINDOWEVENT_SHOWN && callbacks.focus) callbacks.focus(true);
#endif
            // Focus, visibility and app state share one callback, so the receiver may get the same
            // value twice in a row.
            if (ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST && callbacks.focus) callbacks.focus(false);
            if (ev.window.event == SDL_WINDOWEVENT_FOCUS_GAINED && callbacks.focus) callbacks.focus(true);
            if (ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED && callbacks.resize) {
                // The lambdas above hold these by reference, so later events in this loop use the
                // new size.
                w.DrawableSize(drawW, drawH);
                callbacks.resize(drawW, drawH);
            }
            break;
        default:
            break;
        }
    }
}

// Without a window there is nothing to present, so surfaceless EGL just flushes the queued
// commands; without rendering this does nothing.
void Window::Swap() {
    Impl& w = *m_impl;
    if (w.window && w.context) {
        SDL_GL_SwapWindow(w.window);
    } else if (w.eglContext != EGL_NO_CONTEXT) {
        glFlush();
    }
}

Window::Backend Window::GetBackend() const { return m_impl->backend; }
bool Window::HasGl() const { return m_impl->backend != Backend::NoRender && m_impl->open; }

int Window::DrawableWidth() const {
    int w = 0, h = 0;
    m_impl->DrawableSize(w, h);
    return w;
}

int Window::DrawableHeight() const {
    int w = 0, h = 0;
    m_impl->DrawableSize(w, h);
    return h;
}

// 0 for the SDL backends and without rendering, the object made by OpenEgl otherwise.
unsigned Window::Framebuffer() const { return m_impl->framebuffer; }

std::string Window::GlRenderer() const {
    if (!HasGl()) return {};
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    // glGetString can return null, which must not reach the std::string constructor.
    return renderer ? renderer : "";
}

} // namespace dr
