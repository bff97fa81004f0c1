#pragma once
// Draws a RenderFrame with OpenGL ES 3.0. The caller owns the context (Window)
// and keeps it current on the calling thread from Init to Shutdown.
//
// Per frame: sky gradient, shadow map of the opaque casters (one directional
// light), opaque meshes instanced by mesh kind, transparent meshes back to front,
// the world overlay (lines, particles, world text) and the screen canvas on top.
#include "platform/render/gl/RenderFrame.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dr {

class FontAtlas;

/// Where a frame goes: the drawable size in pixels and the framebuffer object
/// (0: the window's own; Window::Framebuffer() gives the right one).
struct RenderTarget {
    int width = 540;
    int height = 960;
    unsigned framebuffer = 0;
};

class Renderer {
  public:
    struct Stats {
        /// glDraw* calls issued by the last Render.
        int drawCalls = 0;
        /// CPU time of the last Render spent building the frame: sorting the
        /// instances, building the overlay geometry and uploading both.
        double cpuMsBuild = 0;
        /// CPU time spent issuing state changes and draw calls after the build.
        /// The GPU's work is not waited for, but a software driver (llvmpipe)
        /// runs its vertex stage inside the draw calls, so there it counts here.
        double cpuMsSubmit = 0;
        int instances = 0;
    };

    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    /// Creates programs, meshes, the shadow map and the font atlas. Needs a
    /// current GLES 3.0 context. An empty path picks the system DejaVu font; a
    /// missing font only disables text. False when GL resources cannot be made.
    bool Init(const std::string& fontPath = {});
    void Shutdown();
    bool Ready() const;

    void Render(const RenderFrame& frame, const RenderTarget& target);
    const Stats& LastStats() const;
    /// The font text is drawn with (not loaded when Init found none).
    const FontAtlas& Font() const;

    /// RGBA8 pixels of the last rendered target, first row at the bottom (GL
    /// order; Screenshot::WritePng flips). Call after Render, before Window::Swap.
    bool ReadPixels(std::vector<std::uint8_t>& rgba, int& width, int& height) const;
    /// Blocks until the GPU has finished the submitted work.
    void Finish() const;

    /// Uploads an RGBA8 image (first row at the top) for CanvasRect::spriteId;
    /// returns its id (> 0), or 0 when the image is empty.
    int RegisterSprite(const std::vector<std::uint8_t>& rgba, int width, int height);

    static constexpr int kShadowMapSize = 1024;

  private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace dr
