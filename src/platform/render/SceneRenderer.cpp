/*
 * Converts the scene into flat lists of drawable items, depth first from each root. Build writes
 * the camera, then Visit handles one object at a time: world components are emitted at once from
 * the transform, while canvas components wait until the object's rectangle is known, since the
 * children inherit it. A Walk carries the shared state, namely the target frame, the fill
 * positions of the reused lists, the running canvas order and the light found so far. The light
 * and the label layout come after the walk because they depend on what it and the camera step have
 * produced.
 */
#include "platform/render/SceneRenderer.h"

#include "platform/core/CanvasScaler.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/render/LineRenderer.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/render/TextLabel.h"
#include "platform/render/gl/Renderer.h"
#include "platform/render/gl/SpriteLibrary.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Scene.h"
#include "platform/scene/Transform.h"
#include "platform/ui/ScreenImage.h"
#include "platform/ui/ScreenRect.h"
#include "platform/ui/ScreenText.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace dr {

namespace {

// Registered type of each drawn component, looked up once: the walk compares
// pointers instead of casting every component.
struct DrawnTypes {
    const TypeInfo* mesh = ComponentRegistry::FindType<MeshRenderer>();
    const TypeInfo* line = ComponentRegistry::FindType<LineRenderer>();
    const TypeInfo* label = ComponentRegistry::FindType<TextLabel>();
    const TypeInfo* particles = ComponentRegistry::FindType<ParticleSystem>();
    const TypeInfo* sprite = ComponentRegistry::FindType<SpriteRenderer>();
    const TypeInfo* rect = ComponentRegistry::FindType<ScreenRect>();
    const TypeInfo* image = ComponentRegistry::FindType<ScreenImage>();
    const TypeInfo* text = ComponentRegistry::FindType<ScreenText>();
    const TypeInfo* light = ComponentRegistry::FindType<Light>();
};

// The lookups run on the first call and not during static initialisation, whose order across
// source files is not fixed; a registration in another file might not have run by then.
const DrawnTypes& Types() {
    static const DrawnTypes types;
    return types;
}

// Center and any value without a case of its own share the default branch.
TextAlign ToAlign(TextAlignment a) {
    switch (a) {
    case TextAlignment::Left:
        return TextAlign::Left;
    case TextAlignment::Right:
        return TextAlign::Right;
    default:
        return TextAlign::Center;
    }
}

ScreenRectArea ToArea(const Rect& r) { return {r.x, r.y, r.width, r.height}; }

constexpr float kLabelOutline = 0.12f;
constexpr float kScreenTextOutline = 0.08f;
const Color kOutlineColor{0.05f, 0.07f, 0.14f, 0.9f};

} // namespace

// State of one Build, passed by reference through the recursion so that siblings and children
// continue the same counts.
struct SceneRenderer::Walk {
    RenderFrame& frame;
    Rect canvas;
    // The three counters are both the number of slots filled this frame and the index of the next
    // one to fill. The lists themselves may still be longer, holding slots of an earlier frame, so
    // their size() says nothing about this frame until Build trims them.
    std::size_t lines = 0;
    std::size_t worldTexts = 0;
    std::size_t screenTexts = 0;
    // Rises in visiting order, parents before children and earlier siblings before later ones,
    // which is what puts later canvas elements on top.
    int order = 0;
    int visited = 0;
    const Light* light = nullptr;
};

void SceneRenderer::AttachFont(const FontAtlas* font) { m_font = font; }

// Ids are handed out by one particular renderer, so the cached ones mean nothing to another.
// Clearing also drops the zeros stored while no renderer was attached, so those names are tried
// again.
void SceneRenderer::AttachRenderer(Renderer* renderer) {
    m_renderer = renderer;
    m_sprites.clear();
}

int SceneRenderer::SpriteId(const std::string& name) {
    if (name.empty()) return 0;
    auto it = m_sprites.find(name);
    if (it != m_sprites.end()) return it->second;
    int id = 0;
    std::vector<std::uint8_t> rgba;
    int w = 0, h = 0;
    if (m_renderer && m_renderer->Ready() && SpriteLibrary::Make(name, rgba, w, h))
        id = m_renderer->RegisterSprite(rgba, w, h);
    // A result of 0 is stored too, so a name without an image costs one map lookup per use and not
    // a fresh attempt to make it each frame.
    m_sprites.emplace(name, id);
    return id;
}

void SceneRenderer::Build(const Scene& scene, int width, int height, RenderFrame& frame) {
    const auto start = std::chrono::steady_clock::now();
    // Lists of plain values are cleared; those holding strings or point lists
    // are overwritten in place and trimmed afterwards, keeping their storage.
    frame.meshes.clear();
    frame.particles.clear();
    frame.screenRects.clear();

    const CanvasScaler scaler(static_cast<float>(width), static_cast<float>(height));
    Walk walk{frame, Rect{0, 0, scaler.CanvasSize().x, scaler.CanvasSize().y}};
    // Must come before EmitLight, which reads the camera back from the frame to place the shadow
    // centre.
    EmitCamera(Camera::Main(), frame);
    // Roots start with no parent rectangle, meaning they are in the world until a ScreenRect is
    // met, and with a neutral scale.
    for (GameObject* root : scene.Roots())
        if (root) Visit(*root, walk, nullptr, Vec2{1, 1});
    // Drops what an earlier, fuller frame left behind. With 5 lines last time and 3 now, slots 0
    // to 2 were overwritten and slots 3 and 4 go here; without this they would be drawn again.
    frame.lines.resize(walk.lines);
    frame.worldTexts.resize(walk.worldTexts);
    frame.screenTexts.resize(walk.screenTexts);
    EmitLight(walk.light, frame);
    // Comes last because the layout works on the finished frame, with its camera set and its text
    // lists trimmed. The callback lets it resolve icon names through the same cache as the images.
    if (m_font && m_font->Loaded())
        m_layout.Place(frame, *m_font, width, height, [this](const std::string& name) { return SpriteId(name); });

    m_stats.objectsVisited = walk.visited;
    m_stats.buildMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Starts from a default RenderCamera and assigns it whole, so without a camera nothing of the
// previous frame's view survives.
void SceneRenderer::EmitCamera(const Camera* camera, RenderFrame& frame) const {
    RenderCamera c;
    if (camera) {
        const Transform* t = camera->GetTransform();
        c.position = t->GetPosition();
        c.rotation = t->GetRotation();
        c.orthographic = camera->orthographic;
        c.fieldOfView = camera->fieldOfView;
        c.orthographicSize = camera->orthographicSize;
        c.nearClip = camera->nearClip;
        c.farClip = camera->farClip;
        c.clearColor = camera->clearColor;
        // The lower sky colour is the clear colour moved 65% of the way to white: a channel of 0.2
        // becomes 0.2 + 0.8 * 0.65 = 0.72.
        c.clearColorBottom = math::Lerp(camera->clearColor, Color{1, 1, 1, 1}, 0.65f);
    }
    frame.camera = c;
}

void SceneRenderer::EmitLight(const Light* light, RenderFrame& frame) const {
    RenderLight l;
    if (light) {
        l.direction = light->Direction();
        l.color = light->color;
        l.intensity = light->intensity;
        l.ambient = light->ambient;
        l.shadows = light->shadows;
        // A radius of zero or less leaves the shadow fields at their defaults. A positive one
        // centres the shadow area ahead of the camera, shadowDistance along its forward direction,
        // so the area moves with the view.
        if (light->shadowRadius > 0) {
            l.shadowRadius = light->shadowRadius;
            const Vec3 forward = frame.camera.rotation * math::kForward;
            l.shadowCenter = frame.camera.position + forward * light->shadowDistance;
        }
    }
    frame.light = l;
}

// What one object contributes, gathered in one pass over its components.
struct SceneRenderer::ObjectParts {
    // Held back until the component loop ends, because a ScreenRect may be listed after the image
    // or text it places. If an object has several of one kind, the last one found is used.
    const ScreenRect* screenRect = nullptr;
    const ScreenImage* image = nullptr;
    const ScreenText* text = nullptr;
    const SpriteRenderer* sprite = nullptr;
};

// Handles one object and then its children. parentRect is null while no ancestor has a ScreenRect;
// parentScale is the product of the canvas scales above.
void SceneRenderer::Visit(GameObject& object, Walk& walk, const Rect* parentRect, Vec2 parentScale) {
    if (object.IsDestroyed() || !object.IsActiveInHierarchy()) return;
    ++walk.visited;
    const DrawnTypes& types = Types();
    const Transform* transform = object.GetTransform();

    ObjectParts parts;
    for (const auto& owned : object.Components()) {
        const Component* c = owned.get();
        if (c == transform || c->IsDestroyed()) continue;
        const TypeInfo* type = c->GetTypeInfo();
        if (type == types.rect) {
            parts.screenRect = static_cast<const ScreenRect*>(c); // placement counts even when disabled
            continue;
        }
        if (!c->IsEnabled()) continue;
        if (type == types.mesh) {
            // World components need only the transform, so they can be emitted straight from the
            // loop.
            EmitMesh(*static_cast<const MeshRenderer*>(c), *transform, walk);
        } else if (type == types.line) {
            EmitLine(*static_cast<const LineRenderer*>(c), *transform, walk);
        } else if (type == types.label) {
            EmitLabel(*static_cast<const TextLabel*>(c), *transform, walk);
        } else if (type == types.particles) {
            EmitParticles(*static_cast<const ParticleSystem*>(c), walk);
        } else if (type == types.image) {
            parts.image = static_cast<const ScreenImage*>(c);
        } else if (type == types.text) {
            parts.text = static_cast<const ScreenText*>(c);
        } else if (type == types.sprite) {
            parts.sprite = static_cast<const SpriteRenderer*>(c);
        } else if (type == types.light) {
            if (!walk.light) walk.light = static_cast<const Light*>(c);
        }
    }

    // Without a ScreenRect of its own, an object passes the inherited rectangle and scale on to
    // its children unchanged, so plain grouping objects can sit inside a canvas.
    Rect rect = parentRect ? *parentRect : walk.canvas;
    Vec2 scale = parentScale;
    const bool onCanvas = parts.screenRect || parentRect;
    if (parts.screenRect) PlaceOnCanvas(*parts.screenRect, *transform, walk, parentRect, parentScale, rect, scale);
    // An image or text with no ScreenRect here or above fills the whole canvas, but its children
    // still count as being in the world, since onCanvas stays false.
    if (onCanvas || parts.image || parts.text) EmitCanvasParts(parts, rect, scale, walk);
    // The sprite is placed against the parent's rectangle, not the one just computed. On the
    // topmost ScreenRect object there is no parent rectangle, so its sprite is drawn in the world.
    if (parts.sprite && parts.sprite->color.a > 0) EmitSprite(*parts.sprite, *transform, walk, onCanvas ? parentRect : nullptr, parentScale);

    // Points at this call's local variable, which outlives the recursion below. The children
    // follow the object's own parts, so they receive higher order numbers and cover it.
    const Rect* childRect = onCanvas ? &rect : nullptr;
    for (const Transform* child : transform->Children())
        if (child && !child->IsDestroyed())
            if (GameObject* o = child->GetGameObject()) Visit(*o, walk, childRect, scale);
}

void SceneRenderer::EmitMesh(const MeshRenderer& m, const Transform& transform, Walk& walk) {
    MeshInstance& inst = walk.frame.meshes.emplace_back();
    // The cast carries the number over unchanged, so the component's mesh values and MeshKind must
    // stay numbered alike.
    inst.mesh = static_cast<MeshKind>(m.mesh);
    inst.material.baseColor = m.baseColor;
    inst.material.emissive = m.emissive;
    inst.material.opacity = m.opacity * m.baseColor.a;
    inst.material.unlit = m.unlit;
    inst.material.castShadows = m.castShadows;
    inst.model = transform.LocalToWorldMatrix();
}

void SceneRenderer::EmitLine(const LineRenderer& l, const Transform& transform, Walk& walk) {
    // Tested before a slot is taken, so a skipped line leaves no half-filled entry.
    if (l.positions.size() < 2) return;
    RenderFrame& frame = walk.frame;
    // Grows the list only when no slot from an earlier frame is left to reuse. A reused slot keeps
    // its old contents, so a field added to the strip must also be assigned here.
    if (walk.lines == frame.lines.size()) frame.lines.emplace_back();
    LineStrip& strip = frame.lines[walk.lines++];
    strip.points.resize(l.positions.size());
    if (l.useWorldSpace) {
        std::copy(l.positions.begin(), l.positions.end(), strip.points.begin());
    } else {
        const Mat4& m = transform.LocalToWorldMatrix();
        // The fourth component of 1 makes the matrix apply its translation as well as rotation and
        // scale.
        for (std::size_t i = 0; i < l.positions.size(); ++i) strip.points[i] = Vec3(m * Vec4(l.positions[i], 1));
    }
    strip.width = (l.startWidth + l.EndWidth()) * 0.5f;
    strip.color = l.color;
}

void SceneRenderer::EmitLabel(const TextLabel& t, const Transform& transform, Walk& walk) {
    // An icon alone is enough to keep a label; a fully transparent one takes no slot.
    if ((t.text.empty() && t.icon.empty()) || t.color.a <= 0) return;
    RenderFrame& frame = walk.frame;
    if (walk.worldTexts == frame.worldTexts.size()) frame.worldTexts.emplace_back();
    WorldText& w = frame.worldTexts[walk.worldTexts++];
    const Mat4& m = transform.LocalToWorldMatrix();
    w.text = t.text;
    w.icon = t.icon;
    w.priority = t.priority;
    w.position = Vec3(m[3]);
    w.rotation = transform.GetRotation();
    w.faceCamera = t.faceCamera;
    // The matrix is column-major: column 3 is the world position, and the length of column 1 is
    // the world y scale, parents included. A fontSize of 0.5 under a total y scale of 2 gives 1.
    w.size = t.fontSize * glm::length(Vec3(m[1]));
    w.color = t.color;
    w.outline = kLabelOutline;
    w.outlineColor = kOutlineColor;
}

void SceneRenderer::EmitParticles(const ParticleSystem& system, Walk& walk) {
    for (const Particle& p : system.Particles()) {
        if (p.color.a <= 0) continue;
        walk.frame.particles.push_back(ParticleQuad{p.position, p.size, p.color, 0.0f, true});
    }
}

// Canvas placement, top-down: the rectangle in reference pixels and the scale
// carried to the children.
void SceneRenderer::PlaceOnCanvas(const ScreenRect& screenRect, const Transform& transform, const Walk& walk,
                                  const Rect* parentRect, Vec2 parentScale, Rect& rect, Vec2& scale) {
    const Rect parent = parentRect ? *parentRect : walk.canvas;
    const Vec2 pmin = parent.Min(), psize = parent.Size();
    // The anchors are fractions of the parent. In a 1000 x 500 parent at the origin, with both
    // anchors and the pivot at (1, 1), sizeDelta (200, 100) and anchoredPosition (-20, -10), both
    // anchor points are (1000, 500), the pivot lands on (980, 490) and the rectangle starts at
    // (780, 390).
    const Vec2 a0 = pmin + screenRect.anchorMin * psize;
    const Vec2 a1 = pmin + screenRect.anchorMax * psize;
    const Vec2 own{transform.GetLocalScale().x, transform.GetLocalScale().y};
    scale = parentScale * own;
    // The anchor span is already in canvas units, so parentScale applies only to sizeDelta, while
    // the object's own scale applies to the sum.
    const Vec2 size = ((a1 - a0) + screenRect.sizeDelta * parentScale) * own;
    // The own scale is left out here, so scaling keeps the pivot still. In the example above, a
    // scale of 0.5 gives a size of (100, 50) and a start of (880, 440), with the pivot still at
    // (980, 490).
    const Vec2 pivotPos = a0 + (a1 - a0) * screenRect.pivot + screenRect.anchoredPosition * parentScale;
    const Vec2 min = pivotPos - screenRect.pivot * size;
    rect = Rect{min.x, min.y, size.x, size.y};
}

void SceneRenderer::EmitCanvasParts(const ObjectParts& parts, const Rect& rect, Vec2 scale, Walk& walk) {
    RenderFrame& frame = walk.frame;
    // Image and text share one number. It is used up even if neither is drawn, so numbers may have
    // gaps and only their order matters.
    const int order = walk.order++;
    if (parts.image && parts.image->color.a > 0) {
        // The smaller scale factor limits the corner radius when the scale is uneven: radius 10 at
        // scale (2, 1) stays 10.
        frame.screenRects.push_back(CanvasRect{ToArea(rect), parts.image->color,
                                               parts.image->cornerRadius * std::min(scale.x, scale.y),
                                               SpriteId(parts.image->sprite), order});
    }
    if (parts.text && !parts.text->text.empty()) {
        if (walk.screenTexts == frame.screenTexts.size()) frame.screenTexts.emplace_back();
        CanvasText& s = frame.screenTexts[walk.screenTexts++];
        s.text = parts.text->text;
        s.rect = ToArea(rect);
        s.fontSize = parts.text->fontSize * scale.y;
        s.color = parts.text->color;
        s.align = ToAlign(parts.text->alignment);
        s.verticalAlign = TextVerticalAlign::Middle;
        s.outline = kScreenTextOutline;
        s.outlineColor = kOutlineColor;
        s.sortingOrder = order;
    }
}

// Adds a screen rectangle when a canvas parent is given, else a square in the world.
void SceneRenderer::EmitSprite(const SpriteRenderer& sprite, const Transform& transform, Walk& walk,
                               const Rect* canvasParent, Vec2 parentScale) {
    RenderFrame& frame = walk.frame;
    if (canvasParent) {
        // A sprite item on the canvas (an item flying to a counter).
        const Vec3 local = transform.GetLocalPosition();
        const Vec3 ls = transform.GetLocalScale();
        const Vec2 size = sprite.size * Vec2{ls.x, ls.y} * parentScale;
        // For a parent centred at (500, 250) with parentScale 2, a 40 x 40 sprite at local (100,
        // 0) and local scale 1 is 80 x 80, centred at (700, 250), so its rectangle starts at (660,
        // 210).
        const Vec2 centre = canvasParent->Center() + Vec2{local.x, local.y} * parentScale;
        // sortingOrder shifts the sprite within the walk's numbering: 5 at walk position 10 gives
        // 15, above elements numbered up to 14. The counter itself still rises by one.
        frame.screenRects.push_back(CanvasRect{{centre.x - size.x / 2, centre.y - size.y / 2, size.x, size.y},
                                               sprite.color,
                                               0.0f,
                                               SpriteId(sprite.sprite),
                                               walk.order++ + sprite.sortingOrder});
        return;
    }
    // In the world a sprite is a camera-facing square of its colour; the
    // library's round sprites are drawn round.
    const Mat4& m = transform.LocalToWorldMatrix();
    // The quad has a single size, so the larger side wins: a 1 x 2 sprite at scale 1 becomes a
    // square of 2.
    const float s = std::max(sprite.size.x * glm::length(Vec3(m[0])), sprite.size.y * glm::length(Vec3(m[1])));
    frame.particles.push_back(ParticleQuad{Vec3(m[3]), s, sprite.color, 0.0f, SpriteLibrary::IsRound(sprite.sprite)});
}

} // namespace dr
