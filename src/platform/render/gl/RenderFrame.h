#pragma once
// The draw list: everything the renderer needs to draw one frame, as plain data.
// The scene side fills a RenderFrame each frame and hands it to Renderer::Render;
// the renderer keeps no reference to it afterwards and knows nothing of objects or
// components.
//
// World space is left-handed: +x right, +y up, +z forward. A camera with the
// identity rotation looks along +z; a transform's forward is its local +z.
//
// Screen space is the reference canvas: 1080 x 1920 reference pixels, origin at the
// bottom-left corner of the window, x to the right, y upwards. CanvasScaler says how
// reference pixels map to window pixels (the whole reference box always fits; the
// canvas grows past 1080 or 1920 in the window's longer direction).
//
// Built-in meshes, all centred on the local origin unless noted:
//   Box      1 x 1 x 1 cube.
//   Sphere   diameter 1.
//   Cylinder diameter 1, height 2 along y (y in [-1, 1]); a coin is a cylinder
//            scaled to a thin y.
//   Capsule  diameter 1, total height 2 along y (hemisphere centres at y = +-0.5).
//   Plane    10 x 10 in the xz plane, facing +y.
//   Cone     base diameter 1 at y = -0.5, apex at y = +0.5.
//   Quad     1 x 1 in the xy plane, its visible face towards -z (seen by a camera
//            looking along +z); drawn from both sides.
#include "platform/core/Math.h"

#include <cstdint>
#include <string>
#include <vector>

namespace dr {

enum class MeshKind : std::uint8_t { Box, Sphere, Cylinder, Capsule, Plane, Cone, Quad };
inline constexpr int kMeshKindCount = 7;

struct RenderCamera {
    Vec3 position{0, 1, -10};
    Quat rotation{1, 0, 0, 0};
    bool orthographic = false;
    /// Vertical field of view in degrees (perspective).
    float fieldOfView = 60.0f;
    /// Half the visible height in world units (orthographic).
    float orthographicSize = 5.0f;
    float nearClip = 0.3f;
    float farClip = 1000.0f;
    /// Sky colour at the top of the window.
    Color clearColor{0.45f, 0.72f, 0.98f, 1.0f};
    /// Sky colour at the bottom of the window; the clear is a vertical gradient.
    Color clearColorBottom{0.86f, 0.94f, 1.0f, 1.0f};
};

struct RenderLight {
    /// Direction the light travels (from the light towards the scene).
    Vec3 direction{0.35f, -0.8f, 0.45f};
    Color color{1.0f, 0.97f, 0.92f, 1.0f};
    /// Ambient term added to every lit surface (rgb; a is ignored).
    Color ambient{0.42f, 0.45f, 0.52f, 1.0f};
    float intensity = 1.0f;
    bool shadows = true;
    /// Radius of the shadowed region around shadowCenter. 0: fit to the shadow
    /// casters of the frame (every instance except planes and quads).
    float shadowRadius = 0.0f;
    Vec3 shadowCenter{0, 0, 0};
};

struct Material {
    Color baseColor{1, 1, 1, 1};
    /// Added after lighting (rgb); a black emissive means none.
    Color emissive{0, 0, 0, 1};
    /// Below 1 the instance is drawn transparent, after every opaque one.
    float opacity = 1.0f;
    /// Unlit materials show baseColor + emissive as is (no light, no shadow).
    bool unlit = false;
    /// Casts a shadow when the light has shadows on.
    bool castShadows = true;
};

struct MeshInstance {
    MeshKind mesh = MeshKind::Box;
    Material material;
    /// Local to world (translation * rotation * scale).
    Mat4 model{1.0f};
};

/// A polyline drawn as a ribbon that turns to face the camera.
struct LineStrip {
    std::vector<Vec3> points;
    /// Ribbon width in world units.
    float width = 0.1f;
    Color color{1, 1, 1, 1};
};

enum class TextAlign : std::uint8_t { Left, Center, Right };
enum class TextVerticalAlign : std::uint8_t { Top, Middle, Bottom };

/// Text placed in the world (counts over a pile, signs on gates).
struct WorldText {
    std::string text; ///< UTF-8; '\n' starts a new line.
    Vec3 position{0, 0, 0};
    /// Orientation when not facing the camera: the text reads along local +x with
    /// local +y up, and is read from the local -z side (like a Quad).
    Quat rotation{1, 0, 0, 0};
    bool faceCamera = true;
    /// Font size (line height) in world units.
    float size = 1.0f;
    Color color{1, 1, 1, 1};
    /// Thickness of a dark outline as a fraction of the size (0: none).
    float outline = 0.0f;
    Color outlineColor{0, 0, 0, 1};
    /// The block of text is centred on position both ways.
    /// Sprite drawn in place of the text where labels are laid out on the
    /// screen (LabelLayout); empty: the text.
    std::string icon;
    /// Higher priorities are laid out first (LabelLayout).
    int priority = 0;
};

/// A camera-facing square (confetti, flashes, sparkles).
struct ParticleQuad {
    Vec3 position{0, 0, 0};
    /// Edge length in world units.
    float size = 0.1f;
    Color color{1, 1, 1, 1};
    /// Roll about the view axis in degrees.
    float rotation = 0.0f;
    /// Round particles fade at the rim; square ones are hard-edged.
    bool round = false;
};

/// A rectangle in reference-canvas pixels (origin bottom-left, y up).
struct ScreenRectArea {
    float x = 0, y = 0, width = 0, height = 0;
};

/// Images of the screen canvas (panels, buttons, bars, sprites).
struct CanvasRect {
    ScreenRectArea rect;
    Color color{1, 1, 1, 1};
    /// Corner radius in reference pixels, clamped to half the shorter edge.
    float cornerRadius = 0.0f;
    /// Sprite registered with Renderer::RegisterSprite, tinted by color; 0: none.
    int spriteId = 0;
    /// Lower orders are drawn first. Rects and texts share one ordering; at equal
    /// orders rects come before texts (a button's label shows on its image), each
    /// kind in list order.
    int sortingOrder = 0;
};

struct CanvasText {
    std::string text; ///< UTF-8; '\n' starts a new line.
    /// The box the text is aligned in (reference pixels). A box of zero width and
    /// height turns it into an anchor point that the alignment is relative to.
    ScreenRectArea rect;
    /// Line height in reference pixels.
    float fontSize = 48.0f;
    Color color{1, 1, 1, 1};
    TextAlign align = TextAlign::Center;
    TextVerticalAlign verticalAlign = TextVerticalAlign::Middle;
    /// Outline thickness as a fraction of the font size (0: none).
    float outline = 0.0f;
    Color outlineColor{0, 0, 0, 1};
    int sortingOrder = 0;
};

struct RenderFrame {
    RenderCamera camera;
    RenderLight light;
    std::vector<MeshInstance> meshes;
    std::vector<LineStrip> lines;
    std::vector<WorldText> worldTexts;
    std::vector<ParticleQuad> particles;
    std::vector<CanvasRect> screenRects;
    std::vector<CanvasText> screenTexts;

    /// Empties every list but keeps their storage (a frame is refilled each tick).
    void Clear() {
        meshes.clear();
        lines.clear();
        worldTexts.clear();
        particles.clear();
        screenRects.clear();
        screenTexts.clear();
    }
};

} // namespace dr
