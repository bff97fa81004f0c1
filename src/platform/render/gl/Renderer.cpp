/*
 * Turns a frame description into GL draw calls through a private Impl that owns the GL names. Init
 * compiles the programs, uploads the meshes and creates the shadow map and font texture; until it
 * succeeds, Render returns at once. Render sorts instances and builds overlay geometry on the CPU,
 * uploads both, then draws its passes in a fixed order, where each pass leans on the depth, blend
 * and cull state left by the one before. DrawRanges serves the shadow, opaque and transparent
 * passes from the same sorted ranges, and ReadPixels reads from the target that the last Render
 * stored.
 */
#include "platform/render/gl/Renderer.h"

#include "platform/core/CanvasScaler.h"
#include "platform/core/Log.h"
#include "platform/render/gl/FontAtlas.h"
#include "platform/render/gl/InstanceBatcher.h"
#include "platform/render/gl/MeshBuilder.h"
#include "platform/render/gl/OverlayBuilder.h"
#include "platform/render/gl/RenderShaders.h"
#include "platform/render/gl/ShaderProgram.h"
#include "platform/render/gl/ViewProjection.h"

#include "platform/render/gl/GlApi.h"
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <array>
#include <chrono>
#include <unordered_map>

namespace dr {
namespace {

// GL names of one mesh kind. The index buffer holds 16-bit indices, which the draw call in
// DrawRanges has to match.
struct GpuMesh {
    GLuint vao = 0, vertices = 0, indices = 0;
    GLsizei indexCount = 0;
};

// Writes to the program currently in use, so p.Use() has to come first. A location of -1 is
// ignored by glUniform4f, so a uniform the compiler dropped does no harm.
void SetUniformColor(ShaderProgram& p, const char* name, const Color& c) {
    glUniform4f(p.Uniform(name), c.r, c.g, c.b, c.a);
}

// Light view-projection whose box holds a sphere of casters around center and
// reaches far behind it, so receivers well below the casters (the ground under
// a thrown disc) still find themselves in the map.
Mat4 LightMatrix(const Vec3& direction, const Vec3& center, float radius) {
    // A direction that normalises to zero falls back to straight down, so the look-at below still
    // gets a usable axis.
    const Vec3 dir = math::Normalize(direction) == Vec3{0, 0, 0} ? Vec3{0, -1, 0} : math::Normalize(direction);
    // Within about 18 degrees of vertical the Y axis is nearly parallel to the view direction and
    // their cross product degenerates, so Z takes over as up.
    const Vec3 up = std::abs(dir.y) > 0.95f ? Vec3{0, 0, 1} : Vec3{0, 1, 0};
    // The eye sits two radii before the center, so the caster sphere starts one radius away,
    // beyond the near plane at half a radius.
    const Vec3 eye = center - dir * (radius * 2.0f);
    // With radius 10 the eye is 20 units back, near is 5 and far is 20 + max(100, 100) = 120, so
    // the box runs from 15 units before the center to 100 units past it. The _NO variant maps
    // depth to -1..1, as GL clip space expects.
    return glm::orthoLH_NO(-radius, radius, -radius, radius, radius * 0.5f,
                           radius * 2.0f + std::max(100.0f, radius * 10.0f)) *
           glm::lookAtLH(eye, center, up);
}

} // namespace

struct Renderer::Impl {
    // Set once Init has succeeded and cleared by Release; the public methods that touch GL test it
    // first.
    bool ready = false;
    ShaderProgram meshProgram, shadowProgram, skyProgram, overlayProgram;
    std::array<GpuMesh, kMeshKindCount> meshes{};
    // One buffer for the instances of every mesh kind, refilled by each Render; BindInstances
    // picks the part a range needs.
    GLuint instanceBuffer = 0;
    // Has no attributes enabled; bound for the sky draw, which reads no vertex buffers.
    GLuint emptyVao = 0;
    GLuint shadowTexture = 0, shadowFramebuffer = 0;
    // fontTexture holds the same name as whiteTexture when no font could be loaded, which Release
    // has to allow for.
    GLuint fontTexture = 0, whiteTexture = 0;
    GLuint worldVao = 0, worldVertices = 0, worldIndices = 0;
    GLuint screenVao = 0, screenVertices = 0, screenIndices = 0;
    std::unordered_map<int, GLuint> sprites;
    // Starts at 1 because RegisterSprite returns 0 for failure and DrawOverlay looks up ids above
    // 0. It is not reset by Release, so an id from before a new Init is not handed out again.
    int nextSprite = 1;

    FontAtlas font;
    InstanceBatcher batcher;
    OverlayBuilder overlayBuilder;
    OverlayBatch worldBatch, screenBatch;
    Stats stats;
    // Kept so that ReadPixels knows which framebuffer and size to read.
    RenderTarget lastTarget;

    bool Init(const std::string& fontPath);
    void Release();
    void UploadMesh(MeshKind kind);
    void BindInstances(const GpuMesh& mesh, std::uint32_t first) const;
    void DrawRanges(bool shadowPass, bool transparent);
    void SetupOverlayVao(GLuint& vao, GLuint& vbo, GLuint& ibo);
    void UploadOverlay(GLuint vao, GLuint vbo, GLuint ibo, const OverlayBatch& batch) const;
    void DrawOverlay(GLuint vao, const OverlayBatch& batch);
};

// Stops at the first failure and leaves whatever was created so far; Renderer::Init then calls
// Release to free it.
bool Renderer::Impl::Init(const std::string& fontPath) {
    if (!meshProgram.Build("mesh", shaders::kMeshVertex, shaders::kMeshFragment) ||
        !shadowProgram.Build("shadow", shaders::kShadowVertex, shaders::kShadowFragment) ||
        !skyProgram.Build("sky", shaders::kSkyVertex, shaders::kSkyFragment) ||
        !overlayProgram.Build("overlay", shaders::kOverlayVertex, shaders::kOverlayFragment))
        return false;

    // Generated before the loop because UploadMesh binds it.
    glGenBuffers(1, &instanceBuffer);
    for (int k = 0; k < kMeshKindCount; ++k) UploadMesh(static_cast<MeshKind>(k));
    glGenVertexArrays(1, &emptyVao);

    // Shadow map: a depth texture compared in the sampler, filtered for soft edges.
    glGenTextures(1, &shadowTexture);
    glBindTexture(GL_TEXTURE_2D, shadowTexture);
    // The null pointer only reserves storage; the depths come from the shadow pass.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, kShadowMapSize, kShadowMapSize, 0, GL_DEPTH_COMPONENT,
                 GL_UNSIGNED_INT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Sampling returns the result of a comparison instead of the depth. GLES 3.0 needs this mode
    // for the linear filters above: without it a depth texture with linear filtering is
    // incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    // The comparison passes when the reference depth is at or before the stored one, meaning
    // nothing nearer to the light covers the point.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glGenFramebuffers(1, &shadowFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFramebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTexture, 0);
    // The framebuffer has no color attachment, so color writes and reads are switched off.
    const GLenum none = GL_NONE;
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
    const bool shadowOk = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    // Unbound before the result is tested, so the failing path also leaves the default framebuffer
    // bound.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!shadowOk) {
        Log::EngineError("renderer: the shadow map framebuffer is incomplete");
        return false;
    }

    // A single white texel stands in for overlay runs without a texture of their own, so
    // DrawOverlay can use one program for plain and textured runs.
    const std::uint8_t white[4] = {255, 255, 255, 255};
    glGenTextures(1, &whiteTexture);
    glBindTexture(GL_TEXTURE_2D, whiteTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

    const std::string path = fontPath.empty() ? FontAtlas::DefaultFontPath() : fontPath;
    // A missing font is not an error for Init: text runs get the white texture and setup carries
    // on.
    if (path.empty() || !font.Load(path)) {
        Log::EngineError("renderer: no font, text will not be drawn");
        fontTexture = whiteTexture;
    } else {
        glGenTextures(1, &fontTexture);
        glBindTexture(GL_TEXTURE_2D, fontTexture);
        // The atlas has one byte per pixel and tightly packed rows. Under the default alignment of
        // 4, a width of 510 would be read as 512 bytes a row and shear the picture; the default is
        // put back after the upload.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, font.Width(), font.Height(), 0, GL_RED, GL_UNSIGNED_BYTE,
                     font.Pixels().data());
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        // Only level 0 is uploaded, and the default minifying filter expects mipmaps, so it has to
        // be replaced for the texture to be complete.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    SetupOverlayVao(worldVao, worldVertices, worldIndices);
    SetupOverlayVao(screenVao, screenVertices, screenIndices);
    // SetupOverlayVao leaves its array bound; unbinding keeps a later index buffer binding from
    // altering the screen overlay's array.
    glBindVertexArray(0);
    // A GL error still recorded at this point turns the whole Init into a failure.
    return glGetError() == GL_NO_ERROR;
}

// Builds the static half of a mesh's vertex array: positions and normals at locations 0 and 1,
// plus the indices. The per-instance locations are only enabled here; BindInstances sets their
// pointers before each draw.
void Renderer::Impl::UploadMesh(MeshKind kind) {
    const MeshData data = MeshBuilder::Build(kind);
    GpuMesh& mesh = meshes[static_cast<std::size_t>(kind)];
    glGenVertexArrays(1, &mesh.vao);
    glBindVertexArray(mesh.vao);
    glGenBuffers(1, &mesh.vertices);
    glBindBuffer(GL_ARRAY_BUFFER, mesh.vertices);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.vertices.size() * sizeof(MeshVertex)),
                 data.vertices.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                          reinterpret_cast<void*>(offsetof(MeshVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                          reinterpret_cast<void*>(offsetof(MeshVertex, normal)));
    glGenBuffers(1, &mesh.indices);
    // The index buffer binding is stored in the vertex array, so it has to happen while mesh.vao
    // is bound. Draws then need only the array.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh.indices);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.indices.size() * sizeof(std::uint16_t)),
                 data.indices.data(), GL_STATIC_DRAW);
    mesh.indexCount = static_cast<GLsizei>(data.indices.size());
    glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer);
    // Locations 2 to 5 take the four columns of the model matrix, 6 the color and 7 the emissive
    // value. A divisor of 1 advances them once per instance instead of once per vertex.
    for (GLuint loc = 2; loc <= 7; ++loc) {
        glEnableVertexAttribArray(loc);
        glVertexAttribDivisor(loc, 1);
    }
    glBindVertexArray(0);
}

// GLES 3.0 has no base instance: the per-instance attributes are pointed at the
// range's first instance instead.
void Renderer::Impl::BindInstances(const GpuMesh& mesh, std::uint32_t first) const {
    glBindVertexArray(mesh.vao);
    // glVertexAttribPointer captures the buffer bound at the time of the call, so this binding has
    // to precede the pointers below.
    glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer);
    // Byte offset of the range's first instance. For first = 3, matrix column 1 is read from 3 *
    // sizeof(InstanceData) plus the offset of model plus 16 bytes.
    const std::size_t base = first * sizeof(InstanceData);
    for (GLuint column = 0; column < 4; ++column)
        glVertexAttribPointer(
            2 + column, 4, GL_FLOAT, GL_FALSE, sizeof(InstanceData),
            reinterpret_cast<void*>(base + offsetof(InstanceData, model) + column * 4 * sizeof(float)));
    glVertexAttribPointer(6, 4, GL_FLOAT, GL_FALSE, sizeof(InstanceData),
                          reinterpret_cast<void*>(base + offsetof(InstanceData, color)));
    glVertexAttribPointer(7, 4, GL_FLOAT, GL_FALSE, sizeof(InstanceData),
                          reinterpret_cast<void*>(base + offsetof(InstanceData, emissive)));
}

// Draws the ranges whose transparency matches, in the order the batcher gave them. The caller has
// already bound the program and set its uniforms, the blend state and the depth state.
void Renderer::Impl::DrawRanges(bool shadowPass, bool transparent) {
    for (const InstanceRange& range : batcher.Ranges()) {
        if (range.transparent != transparent) continue;
        // Flat kinds are left out of the shadow map whatever their castShadows flag says.
        if (shadowPass && (!range.castShadows || range.mesh == MeshKind::Plane || range.mesh == MeshKind::Quad))
            continue;
        const GpuMesh& mesh = meshes[static_cast<std::size_t>(range.mesh)];
        // Planes and quads have no thickness, so culling is lifted to keep them visible from
        // behind. It is switched back on after the draw because the next range may be a closed
        // mesh.
        const bool twoSided = range.mesh == MeshKind::Quad || range.mesh == MeshKind::Plane;
        if (twoSided && !shadowPass) glDisable(GL_CULL_FACE);
        BindInstances(mesh, range.first);
        // The null pointer is a zero offset into the index buffer stored in the vertex array. No
        // first instance is passed, as the attribute pointers already start there.
        glDrawElementsInstanced(GL_TRIANGLES, mesh.indexCount, GL_UNSIGNED_SHORT, nullptr,
                                static_cast<GLsizei>(range.count));
        // Counts shadow draws too, so an opaque range that casts adds two per frame.
        ++stats.drawCalls;
        if (twoSided && !shadowPass) glEnable(GL_CULL_FACE);
    }
}

// Records the overlay vertex layout once. The pointers refer to the buffer name, so UploadOverlay
// can replace the buffer's contents every frame without setting them again.
void Renderer::Impl::SetupOverlayVao(GLuint& vao, GLuint& vbo, GLuint& ibo) {
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glGenBuffers(1, &ibo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
    const auto attrib = [](GLuint loc, GLint size, std::size_t offset) {
        glEnableVertexAttribArray(loc);
        glVertexAttribPointer(loc, size, GL_FLOAT, GL_FALSE, sizeof(OverlayVertex), reinterpret_cast<void*>(offset));
    };
    attrib(0, 3, offsetof(OverlayVertex, position));
    attrib(1, 2, offsetof(OverlayVertex, uv));
    attrib(2, 4, offsetof(OverlayVertex, color));
    attrib(3, 4, offsetof(OverlayVertex, color2));
    attrib(4, 4, offsetof(OverlayVertex, extra));
}

void Renderer::Impl::UploadOverlay(GLuint vao, GLuint vbo, GLuint ibo, const OverlayBatch& batch) const {
    // The buffers then keep an older frame's data, which is harmless because DrawOverlay skips an
    // empty batch as well.
    if (batch.indices.empty()) return;
    // Bound before the index buffer, whose binding would otherwise be written into whichever array
    // was current.
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    // Replacing the whole store, instead of writing into it, lets the driver hand out fresh memory
    // while the GPU still reads the previous frame's.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(batch.vertices.size() * sizeof(OverlayVertex)),
                 batch.vertices.data(), GL_STREAM_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(batch.indices.size() * sizeof(std::uint32_t)),
                 batch.indices.data(), GL_STREAM_DRAW);
}

// Issues one draw per run, in batch order. Render has depth writes off for both overlays, so later
// runs paint over earlier ones.
void Renderer::Impl::DrawOverlay(GLuint vao, const OverlayBatch& batch) {
    if (batch.indices.empty()) return;
    glBindVertexArray(vao);
    glActiveTexture(GL_TEXTURE0);
    for (const OverlayRun& run : batch.runs) {
        // White is the fallback: a sprite id that is not registered, for instance one from before
        // a new Init, draws as plain color instead of failing.
        GLuint texture = whiteTexture;
        if (run.texture == OverlayRun::kFontTexture) texture = fontTexture;
        if (run.texture > 0) {
            auto it = sprites.find(run.texture);
            if (it != sprites.end()) texture = it->second;
        }
        glBindTexture(GL_TEXTURE_2D, texture);
        // The start is given in bytes and the indices are 32-bit, so firstIndex 6 becomes offset
        // 24.
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(run.indexCount), GL_UNSIGNED_INT,
                       reinterpret_cast<void*>(static_cast<std::size_t>(run.firstIndex) * sizeof(std::uint32_t)));
        ++stats.drawCalls;
    }
}

// Works on a partly built Impl too, since GL ignores the name 0 in delete calls. The context has
// to be current.
void Renderer::Impl::Release() {
    meshProgram.Release();
    shadowProgram.Release();
    skyProgram.Release();
    overlayProgram.Release();
    for (GpuMesh& m : meshes) {
        glDeleteVertexArrays(1, &m.vao);
        glDeleteBuffers(1, &m.vertices);
        glDeleteBuffers(1, &m.indices);
        m = GpuMesh{};
    }
    const GLuint buffers[] = {instanceBuffer, worldVertices, worldIndices, screenVertices, screenIndices};
    glDeleteBuffers(5, buffers);
    const GLuint vaos[] = {emptyVao, worldVao, screenVao};
    glDeleteVertexArrays(3, vaos);
    glDeleteFramebuffers(1, &shadowFramebuffer);
    // Without a font both fields hold one name, which the next line deletes.
    if (fontTexture != whiteTexture) glDeleteTextures(1, &fontTexture);
    glDeleteTextures(1, &whiteTexture);
    glDeleteTextures(1, &shadowTexture);
    for (auto& [id, texture] : sprites) glDeleteTextures(1, &texture);
    sprites.clear();
    ready = false;
}

Renderer::Renderer() : m_impl(std::make_unique<Impl>()) {}
// Because of Shutdown, a renderer that is still ready has to be destroyed while its context is
// current.
Renderer::~Renderer() { Shutdown(); }

bool Renderer::Init(const std::string& fontPath) {
    // Frees the resources of an earlier Init, sprites included, so sprites have to be registered
    // again afterwards.
    Shutdown();
    m_impl->ready = m_impl->Init(fontPath);
    if (!m_impl->ready) {
        Log::EngineError("renderer: GL resources could not be created");
        // Called directly because Shutdown does nothing while ready is false, and the partly
        // created resources would leak.
        m_impl->Release();
    }
    return m_impl->ready;
}

void Renderer::Shutdown() {
    if (m_impl->ready) m_impl->Release();
}

bool Renderer::Ready() const { return m_impl->ready; }
// The reference stays tied to the renderer's own copy, which the next Render overwrites.
const Renderer::Stats& Renderer::LastStats() const { return m_impl->stats; }

const FontAtlas& Renderer::Font() const { return m_impl->font; }

void Renderer::Render(const RenderFrame& frame, const RenderTarget& target) {
    Impl& r = *m_impl;
    if (!r.ready) return;
    const auto started = std::chrono::steady_clock::now();
    r.stats = Stats{};
    r.lastTarget = target;
    // A size of zero, as a minimized window may report, becomes 1, so the aspect ratio below never
    // divides by zero.
    const int width = std::max(target.width, 1), height = std::max(target.height, 1);

    // CPU side first: sort instances, build overlay geometry.
    r.batcher.Build(frame.meshes, frame.camera);
    r.overlayBuilder.BuildWorld(frame, r.font, r.worldBatch);
    r.overlayBuilder.BuildScreen(frame, r.font, CanvasScaler(static_cast<float>(width), static_cast<float>(height)),
                                 r.screenBatch);
    r.stats.instances = static_cast<int>(r.batcher.Instances().size());

    const auto& instances = r.batcher.Instances();
    glBindBuffer(GL_ARRAY_BUFFER, r.instanceBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instances.size() * sizeof(InstanceData)), instances.data(),
                 GL_STREAM_DRAW);
    r.UploadOverlay(r.worldVao, r.worldVertices, r.worldIndices, r.worldBatch);
    r.UploadOverlay(r.screenVao, r.screenVertices, r.screenIndices, r.screenBatch);

    // The view applies first, then the projection. The world overlay reuses this matrix, which
    // lines its depths up with the meshes.
    const Mat4 viewProj =
        ViewProjection::Projection(frame.camera, static_cast<float>(width) / static_cast<float>(height)) *
        ViewProjection::View(frame.camera);
    const RenderLight& light = frame.light;
    Vec3 shadowCenter = light.shadowCenter;
    float shadowRadius = light.shadowRadius;
    // A radius of zero or less asks for a fit around the casters. Bounds from (-2, 0, -2) to (2,
    // 2, 2) give the center (0, 1, 0) and half the diagonal, 6 / 2 = 3, as radius. With no casters
    // the radius stays as it is and shadows are off for the frame.
    if (shadowRadius <= 0 && r.batcher.HasCasters()) {
        shadowCenter = (r.batcher.CasterMin() + r.batcher.CasterMax()) * 0.5f;
        // The floor of 1 keeps a tiny or single-point caster from collapsing the light's box.
        shadowRadius = std::max(glm::length(r.batcher.CasterMax() - r.batcher.CasterMin()) * 0.5f, 1.0f);
    }
    const bool shadows = light.shadows && shadowRadius > 0;
    const Mat4 lightViewProj = shadows ? LightMatrix(light.direction, shadowCenter, shadowRadius) : Mat4{1.0f};
    // Taken after the uploads, so their cost counts towards the build time and not the submit
    // time.
    const auto built = std::chrono::steady_clock::now();
    r.stats.cpuMsBuild = std::chrono::duration<double, std::milli>(built - started).count();

    // The state is set in full every frame, so Render does not depend on what ran in the context
    // before it.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    // Meshes wind with cross(b - a, c - a) outwards, which a left-handed view
    // turns clockwise on screen.
    glFrontFace(GL_CW);
    glDisable(GL_BLEND);

    if (shadows) {
        glBindFramebuffer(GL_FRAMEBUFFER, r.shadowFramebuffer);
        glViewport(0, 0, kShadowMapSize, kShadowMapSize);
        // glClear obeys the depth mask, so it has to be on before the clear.
        glDepthMask(GL_TRUE);
        glClear(GL_DEPTH_BUFFER_BIT);
        // Pushes the stored depths slightly away from the light, so that a lit surface does not
        // shadow itself through rounding.
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(1.5f, 3.0f);
        r.shadowProgram.Use();
        glUniformMatrix4fv(r.shadowProgram.Uniform("uLightViewProj"), 1, GL_FALSE, glm::value_ptr(lightViewProj));
        r.DrawRanges(true, false);
        glDisable(GL_POLYGON_OFFSET_FILL);
    }

    // The shadow pass may have changed both framebuffer and viewport, so they are set again for
    // the target.
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    glViewport(0, 0, width, height);
    glDepthMask(GL_TRUE);
    glClearColor(frame.camera.clearColor.r, frame.camera.clearColor.g, frame.camera.clearColor.b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    // Sky gradient behind everything.
    glDisable(GL_DEPTH_TEST);
    // The sky leaves the cleared depth untouched, so every mesh within range still draws over it.
    glDepthMask(GL_FALSE);
    r.skyProgram.Use();
    SetUniformColor(r.skyProgram, "uTop", frame.camera.clearColor);
    SetUniformColor(r.skyProgram, "uBottom", frame.camera.clearColorBottom);
    // Three vertices without attributes: the vertex shader has to derive the positions by itself.
    glBindVertexArray(r.emptyVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++r.stats.drawCalls;
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);

    r.meshProgram.Use();
    glUniformMatrix4fv(r.meshProgram.Uniform("uViewProj"), 1, GL_FALSE, glm::value_ptr(viewProj));
    glUniformMatrix4fv(r.meshProgram.Uniform("uLightViewProj"), 1, GL_FALSE, glm::value_ptr(lightViewProj));
    const Vec3 dir = light.direction;
    glUniform3f(r.meshProgram.Uniform("uLightDirection"), dir.x, dir.y, dir.z);
    glUniform3f(r.meshProgram.Uniform("uLightColor"), light.color.r * light.intensity, light.color.g * light.intensity,
                light.color.b * light.intensity);
    glUniform3f(r.meshProgram.Uniform("uAmbient"), light.ambient.r, light.ambient.g, light.ambient.b);
    glUniform3f(r.meshProgram.Uniform("uEye"), frame.camera.position.x, frame.camera.position.y,
                frame.camera.position.z);
    // When shadows are off, lightViewProj is the identity and the map may hold an older frame, so
    // this flag has to tell the shader.
    glUniform1i(r.meshProgram.Uniform("uShadows"), shadows ? 1 : 0);
    // The shadow map takes texture unit 1, leaving unit 0 to the overlay textures.
    glUniform1i(r.meshProgram.Uniform("uShadowMap"), 1);
    // Size of one shadow map texel in texture coordinates, 1 / 1024 for the current map size.
    glUniform2f(r.meshProgram.Uniform("uShadowTexel"), 1.0f / kShadowMapSize, 1.0f / kShadowMapSize);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, r.shadowTexture);
    glActiveTexture(GL_TEXTURE0);
    r.DrawRanges(false, false);

    glEnable(GL_BLEND);
    // Alpha has its own factors so that the target's coverage stays right: 0.5 over an opaque
    // pixel gives 0.5 + 1 * 0.5 = 1, where the color factors would give 0.75.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // Transparent surfaces are tested against the opaque depths but write none, so they do not
    // hide each other.
    glDepthMask(GL_FALSE);
    r.DrawRanges(false, true);

    // World overlay: depth-tested against the meshes, not writing depth.
    glDisable(GL_CULL_FACE);
    r.overlayProgram.Use();
    glUniform1i(r.overlayProgram.Uniform("uTexture"), 0);
    glUniformMatrix4fv(r.overlayProgram.Uniform("uMatrix"), 1, GL_FALSE, glm::value_ptr(viewProj));
    r.DrawOverlay(r.worldVao, r.worldBatch);

    // Screen canvas on top, in window pixels.
    glDisable(GL_DEPTH_TEST);
    // The origin is the bottom left corner with y upwards. In a 540 x 960 target the point (270,
    // 480) lands at (0, 0), the middle of clip space.
    const Mat4 screen = glm::ortho(0.0f, static_cast<float>(width), 0.0f, static_cast<float>(height), -1.0f, 1.0f);
    glUniformMatrix4fv(r.overlayProgram.Uniform("uMatrix"), 1, GL_FALSE, glm::value_ptr(screen));
    r.DrawOverlay(r.screenVao, r.screenBatch);

    // Depth writes are switched back on, since a later depth clear would have no effect while the
    // mask is off.
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glBindVertexArray(0);
    r.stats.cpuMsSubmit = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - built).count();
}

bool Renderer::ReadPixels(std::vector<std::uint8_t>& rgba, int& width, int& height) const {
    // The output arguments are left untouched in this case.
    if (!m_impl->ready) return false;
    // Uses the same clamp as Render, so the size matches the viewport that was drawn.
    width = std::max(m_impl->lastTarget.width, 1);
    height = std::max(m_impl->lastTarget.height, 1);
    rgba.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, m_impl->lastTarget.framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // Pictures are opaque whatever the framebuffer kept in alpha.
    for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
    return glGetError() == GL_NO_ERROR;
}

void Renderer::Finish() const {
    if (m_impl->ready) glFinish();
}

int Renderer::RegisterSprite(const std::vector<std::uint8_t>& rgba, int width, int height) {
    // The product is computed in size_t so that large sizes do not overflow int. A 2 x 2 image
    // needs 16 bytes; surplus bytes are accepted and ignored.
    if (!m_impl->ready || width <= 0 || height <= 0 ||
        rgba.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)
        return 0;
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The first row of rgba lands at v = 0, so the top of the picture has the smallest v.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    const int id = m_impl->nextSprite++;
    m_impl->sprites[id] = texture;
    return id;
}

} // namespace dr
