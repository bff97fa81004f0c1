#pragma once
// Sorts a frame's mesh instances into instanced draw ranges (CPU only).
//
// Opaque instances are bucketed by mesh kind and shadow casting, so every mesh
// kind costs at most two draw calls however many instances and materials it has:
// the material travels with each instance. Transparent instances (opacity < 1 or a
// base colour alpha < 1) follow, sorted back to front by view depth and drawn as
// runs of consecutive instances of the same mesh.
#include "platform/core/Math.h"
#include "platform/render/gl/RenderFrame.h"

#include <cstdint>
#include <vector>

namespace dr {

/// Per-instance vertex data as uploaded: model matrix columns, colour (rgb and
/// opacity), emissive rgb with w = 1 for unlit materials.
struct InstanceData {
    float model[16];
    float color[4];
    float emissive[4];
};

struct InstanceRange {
    MeshKind mesh = MeshKind::Box;
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    bool transparent = false;
    bool castShadows = false;
};

class InstanceBatcher {
  public:
    /// Rebuilds instances and ranges for this frame; storage is kept between frames.
    void Build(const std::vector<MeshInstance>& meshes, const RenderCamera& camera);

    const std::vector<InstanceData>& Instances() const { return m_instances; }
    const std::vector<InstanceRange>& Ranges() const { return m_ranges; }
    /// Bounds of the shadow casters (planes and quads excluded); empty when none.
    bool HasCasters() const { return m_hasCasters; }
    Vec3 CasterMin() const { return m_casterMin; }
    Vec3 CasterMax() const { return m_casterMax; }

    static bool IsTransparent(const Material& material);

  private:
    void Append(const MeshInstance& instance);

    std::vector<InstanceData> m_instances;
    std::vector<InstanceRange> m_ranges;
    std::vector<std::uint32_t> m_order;
    std::vector<std::pair<float, std::uint32_t>> m_transparent;
    bool m_hasCasters = false;
    Vec3 m_casterMin{0}, m_casterMax{0};
};

} // namespace dr
