#pragma once
// Turns a Scene into a RenderFrame, once per frame, in one walk over the objects
// active in the hierarchy (inactive subtrees are skipped whole; disabled
// components draw nothing):
//  - camera: Camera::Main() (its transform, field of view, clip planes, clear
//    colour as the top of the sky); without one a default view;
//  - light: the first enabled Light met in the walk; without one the default
//    RenderLight (shadows fitted to the casters);
//  - MeshRenderer: one instance at the transform's local-to-world matrix
//    (opacity is the field times the base colour's alpha);
//  - LineRenderer with at least two positions (world or local space; the ribbon
//    width is the mean of the start and end widths);
//  - TextLabel: centred world text at the object's position, sized by fontSize
//    times the object's world y scale, facing the camera when flagged, with a
//    thin dark outline;
//  - ParticleSystem: each living particle as a round camera-facing square;
//  - SpriteRenderer: under a ScreenRect, a screen image centred at the parent
//    rectangle's centre plus the local x, y (reference pixels, size times the
//    local scale); elsewhere a camera-facing square in the world;
//  - canvas: ScreenRect layouts resolved top-down against the canvas of
//    CanvasScaler for the drawable size (so right- and top-anchored elements
//    stay at the window's edges; a transform scale other than 1 scales the
//    element and its children about its pivot); ScreenImage (colour, corner
//    radius, sprite by name) and ScreenText inside the rectangle. Later
//    elements in the hierarchy lie on top; an object's image lies under its
//    text.
// Component types are matched exactly (subclasses of these are not drawn).
//
// Sprites named by images are resolved once per name through the renderer
// given to AttachRenderer (the built-in SpriteLibrary images); unknown names,
// or no renderer, draw the flat colour.
#include "platform/core/Rect.h"
#include "platform/render/gl/RenderFrame.h"

#include <string>
#include <unordered_map>

namespace dr {

class GameObject;
class Renderer;
class Scene;
class Camera;
class Light;

class SceneRenderer {
  public:
    struct Stats {
        /// CPU time of the last Build.
        double buildMs = 0;
        int objectsVisited = 0;
    };

    /// Sprites are registered on this renderer as they are first needed (null:
    /// none). The renderer must outlive this object or be detached.
    void AttachRenderer(Renderer* renderer);

    /// Refills `frame` from the scene for a drawable of width x height pixels.
    /// No GL calls unless a new sprite has to be registered.
    void Build(const Scene& scene, int width, int height, RenderFrame& frame);
    const Stats& LastStats() const { return m_stats; }

    /// The sprite id for a name (0 when unknown or no renderer is attached).
    int SpriteId(const std::string& name);

  private:
    struct Walk;
    void Visit(GameObject& object, Walk& walk, const Rect* parentRect, Vec2 parentScale);
    void EmitCamera(const Camera* camera, RenderFrame& frame) const;
    void EmitLight(const Light* light, RenderFrame& frame) const;

    Renderer* m_renderer = nullptr;
    std::unordered_map<std::string, int> m_sprites;
    Stats m_stats;
};

} // namespace dr
