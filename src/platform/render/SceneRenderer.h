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
//    thin dark outline; with a font attached, the labels are laid out on the
//    screen instead (LabelLayout: plates, readable sizes, no overlaps);
//  - ParticleSystem: each living particle as a round camera-facing square;
//  - SpriteRenderer: under a ScreenRect, a screen image centred at the parent
//    rectangle's centre plus the local x, y (reference pixels, size times the
//    local scale); elsewhere a camera-facing square of the sprite's colour in
//    the world (round for the library's round sprites);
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
#include "platform/render/gl/LabelLayout.h"
#include "platform/render/gl/RenderFrame.h"

#include <string>
#include <unordered_map>

namespace dr {

class GameObject;
class Renderer;
class Scene;
class Camera;
class FontAtlas;
class Light;
class LineRenderer;
class MeshRenderer;
class ParticleSystem;
class ScreenRect;
class SpriteRenderer;
class TextLabel;
class Transform;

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
    /// With a loaded font the world labels are laid out on the screen (null:
    /// drawn in the world). The font must outlive this object or be detached.
    void AttachFont(const FontAtlas* font);
    /// The labels of the last Build as the player sees them (with a font).
    const std::vector<LabelLayout::Placed>& Labels() const { return m_layout.Labels(); }

    /// Refills `frame` from the scene for a drawable of width x height pixels.
    /// No GL calls unless a new sprite has to be registered.
    void Build(const Scene& scene, int width, int height, RenderFrame& frame);
    const Stats& LastStats() const { return m_stats; }

    /// The sprite id for a name (0 when unknown or no renderer is attached).
    int SpriteId(const std::string& name);

  private:
    struct Walk;
    struct ObjectParts;
    void Visit(GameObject& object, Walk& walk, const Rect* parentRect, Vec2 parentScale);
    static void EmitMesh(const MeshRenderer& mesh, const Transform& transform, Walk& walk);
    static void EmitLine(const LineRenderer& line, const Transform& transform, Walk& walk);
    static void EmitLabel(const TextLabel& label, const Transform& transform, Walk& walk);
    static void EmitParticles(const ParticleSystem& system, Walk& walk);
    static void PlaceOnCanvas(const ScreenRect& screenRect, const Transform& transform, const Walk& walk,
                              const Rect* parentRect, Vec2 parentScale, Rect& rect, Vec2& scale);
    void EmitCanvasParts(const ObjectParts& parts, const Rect& rect, Vec2 scale, Walk& walk);
    void EmitSprite(const SpriteRenderer& sprite, const Transform& transform, Walk& walk, const Rect* canvasParent,
                    Vec2 parentScale);
    void EmitCamera(const Camera* camera, RenderFrame& frame) const;
    void EmitLight(const Light* light, RenderFrame& frame) const;

    Renderer* m_renderer = nullptr;
    const FontAtlas* m_font = nullptr;
    LabelLayout m_layout;
    std::unordered_map<std::string, int> m_sprites;
    Stats m_stats;
};

} // namespace dr
