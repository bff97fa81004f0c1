#pragma once
// The GameView of the game: a Window, a Renderer and a SceneRenderer.
//
// Windowed, every Draw builds and renders the frame and Present shows it.
// Headless nobody looks at the frames, so the context is made on the first
// Screenshot and only the frames that are captured are drawn: Draw remembers
// the scene, Screenshot draws it as it stands at the end of the frame and reads
// it back. A headless run without screenshots thus costs no drawing at all.
//
// Input: window pointer events go to PointerInput (the left mouse button and
// touches; SDL's mouse events made up from touches are dropped, and the first
// source down is the primary pointer). With a recorder, the primary pointer's
// press, held moves and release are recorded with the unscaled time and the
// screen size. Resizes update Screen::width and Screen::height.
#include "app/GameView.h"
#include "platform/input/PointerInput.h"
#include "platform/render/SceneRenderer.h"
#include "platform/render/gl/RenderFrame.h"
#include "platform/render/gl/Renderer.h"
#include "platform/render/gl/Window.h"

#include <optional>

namespace dr {

class SceneGameView : public GameView {
  public:
    bool Open(int width, int height, bool headless) override;
    bool Poll(PointerInput& pointer, ReplayRecorder* recorder,
              const std::function<void(bool focused)>& onFocus) override;
    void Draw(Scene& scene) override;
    bool Screenshot(const std::string& file, std::string& error) override;
    void Present() override;
    std::string Describe() const override;

    /// Feeds one window event to the pointer (and the recorder); Poll calls it.
    void HandlePointer(const PointerEvent& e, PointerInput& pointer, ReplayRecorder* recorder);
    const RenderFrame& LastFrame() const { return m_frame; }

  private:
    bool EnsureContext();
    void RenderScene(const Scene& scene);

    Window m_window;
    Renderer m_renderer;
    SceneRenderer m_sceneRenderer;
    RenderFrame m_frame;
    int m_width = 540, m_height = 960;
    bool m_headless = false;
    bool m_contextTried = false;
    bool m_ready = false;
    bool m_drawn = false;
    const Scene* m_scene = nullptr;
    std::optional<PointerSource> m_recordedOwner;
};

} // namespace dr
