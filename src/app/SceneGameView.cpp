/*
 * Shows a scene in a window or captures it to a file, and passes window events on as pointer
 * calls. EnsureContext sets m_ready once the window and renderer work; until then Poll, Draw and
 * Present touch neither. Draw stores the scene and clears m_drawn, RenderScene sets it again, and
 * Screenshot reads the flag to learn whether the current frame still has to be rendered. Open must
 * come first, as it stores the size and mode the context is made with.
 */
#include "app/SceneGameView.h"

#include "platform/core/Screen.h"
#include "platform/core/Time.h"
#include "platform/input/ReplayRecorder.h"
#include "platform/render/gl/Screenshot.h"

#include <vector>

namespace dr {

std::unique_ptr<GameView> MakeGameView() { return std::make_unique<SceneGameView>(); }

// In headless mode true does not mean that drawing works: a context that cannot be made shows up
// as an error of the first Screenshot.
bool SceneGameView::Open(int width, int height, bool headless) {
    m_width = width;
    m_height = height;
    m_headless = headless;
    if (headless) return true; // the context comes with the first screenshot
    return EnsureContext();
}

bool SceneGameView::EnsureContext() {
    // There is one attempt per view. After a failure m_ready stays false, and later calls return
    // false without opening a window again.
    if (m_contextTried) return m_ready;
    m_contextTried = true;
    if (!m_window.Open(m_width, m_height, m_headless) || !m_window.HasGl()) return false;
    if (!m_renderer.Init()) return false;
    m_sceneRenderer.AttachRenderer(&m_renderer);
    m_sceneRenderer.AttachFont(&m_renderer.Font());
    m_ready = true;
    // A headless context can appear in the middle of a run, so it leaves the Screen size alone:
    // taking a picture must not change what the game sees.
    if (!m_headless) {
        Screen::width = m_window.DrawableWidth();
        Screen::height = m_window.DrawableHeight();
    }
    return true;
}

void SceneGameView::HandlePointer(const PointerEvent& e, PointerInput& pointer, ReplayRecorder* recorder) {
    if (e.synthetic) return;
    // The id is the button for mouse presses and releases. Mouse moves pass whatever their id.
    if (!e.touch && e.phase != PointerEvent::Phase::Move && e.id != 1) return; // left button only
    const PointerSource source = e.touch ? PointerSource::Touch(e.id) : PointerSource::Mouse();
    const double t = Time::unscaledTime;
    switch (e.phase) {
    case PointerEvent::Phase::Down:
        pointer.Down(e.x, e.y, source);
        // The recorder follows one source at a time. If finger A and then finger B go down, both
        // reach the pointer but only A is recorded; B stays unrecorded even after A lifts, until
        // it presses again.
        if (recorder && !m_recordedOwner) {
            m_recordedOwner = source;
            recorder->Down(t, e.x, e.y, Screen::width, Screen::height);
        }
        break;
    case PointerEvent::Phase::Move:
        pointer.Move(e.x, e.y, source);
        // An empty owner equals no source, so mouse moves with no recorded press are left out.
        if (recorder && m_recordedOwner == source) recorder->Move(t, e.x, e.y, Screen::width, Screen::height);
        break;
    case PointerEvent::Phase::Up:
        pointer.Up(source);
        if (recorder && m_recordedOwner == source) {
            recorder->Up(t);
            m_recordedOwner.reset();
        }
        break;
    }
}

bool SceneGameView::Poll(PointerInput& pointer, ReplayRecorder* recorder,
                         const std::function<void(bool focused)>& onFocus) {
    if (!m_ready) return true; // headless before the first screenshot: no events
    bool open = true;
    WindowCallbacks callbacks;
    callbacks.pointer = [&](const PointerEvent& e) { HandlePointer(e, pointer, recorder); };
    callbacks.focus = [&](bool focused) {
        // Without an owner, the rest of an interrupted press is not recorded; the next press takes
        // ownership.
        if (!focused) m_recordedOwner.reset();
        if (onFocus) onFocus(focused);
    };
    callbacks.quit = [&] { open = false; };
    callbacks.resize = [&](int width, int height) {
        if (m_headless) return;
        Screen::width = width;
        Screen::height = height;
    };
    m_window.PollEvents(callbacks);
    return open;
}

void SceneGameView::RenderScene(const Scene& scene) {
    // The size is read for each frame, so layout and render target agree after a resize.
    const int w = m_window.DrawableWidth(), h = m_window.DrawableHeight();
    m_sceneRenderer.Build(scene, w, h, m_frame);
    m_renderer.Render(m_frame, RenderTarget{w, h, m_window.Framebuffer()});
    m_drawn = true;
}

void SceneGameView::Draw(Scene& scene) {
    // The scene is borrowed, so it must stay alive for as long as a Screenshot may follow.
    m_scene = &scene;
    m_drawn = false;
    if (m_headless || !m_ready) return;
    RenderScene(scene);
}

bool SceneGameView::Screenshot(const std::string& file, std::string& error) {
    if (!EnsureContext()) {
        error = "no GL context for drawing";
        return false;
    }
    // A second capture of the same frame, or one after a windowed Draw, reuses the picture already
    // rendered.
    if (!m_drawn) {
        if (!m_scene) {
            error = "no frame has been drawn yet";
            return false;
        }
        RenderScene(*m_scene);
    }
    std::vector<std::uint8_t> rgba;
    int w = 0, h = 0;
    if (!m_renderer.ReadPixels(rgba, w, h)) {
        error = "the frame could not be read back";
        return false;
    }
    // The dr:: is needed: inside this class plain Screenshot names the method.
    if (!dr::Screenshot::WritePng(file, rgba, w, h)) {
        error = "the file could not be written whole (no room, or no such folder)";
        return false;
    }
    return true;
}

void SceneGameView::Present() {
    if (m_ready && !m_headless) m_window.Swap();
}

std::string SceneGameView::Describe() const {
    if (!m_ready) return m_headless ? "headless (drawing on demand)" : "no drawing";
    return std::string(Window::BackendName(m_window.GetBackend())) + " " + std::to_string(m_window.DrawableWidth()) +
           "x" + std::to_string(m_window.DrawableHeight()) + " (" + m_window.GlRenderer() + ")";
}

} // namespace dr
