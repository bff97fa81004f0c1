/*
 * Turns a frame's mesh list into one instance array plus the ranges that draw it. Build places
 * opaque instances with a counting sort, appends them bucket by bucket, then appends the
 * transparent ones in depth order. Range offsets are positions in that array, so they hold only
 * while the append order matches the order in which the ranges are cut. The same pass over the
 * list gathers the bounds of the opaque shadow casters.
 */
#include "platform/render/gl/InstanceBatcher.h"

#include "platform/render/gl/ViewProjection.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace dr {
namespace {

constexpr int kBucketCount = kMeshKindCount * 2;

// Even buckets cast shadows and odd ones do not; Build decodes this with b / 2 and b % 2. Only the
// material flag counts here, so a plane with it set gets a casting range although CastsShadow
// keeps it out of the bounds.
int BucketOf(const MeshInstance& m) { return static_cast<int>(m.mesh) * 2 + (m.material.castShadows ? 0 : 1); }

bool CastsShadow(const MeshInstance& m) {
    return m.material.castShadows && m.mesh != MeshKind::Plane && m.mesh != MeshKind::Quad;
}

} // namespace

bool InstanceBatcher::IsTransparent(const Material& material) {
    return material.opacity < 1.0f || material.baseColor.a < 1.0f;
}

void InstanceBatcher::Append(const MeshInstance& instance) {
    InstanceData& d = m_instances.emplace_back();
    std::memcpy(d.model, &instance.model[0][0], sizeof d.model);
    const Material& mat = instance.material;
    d.color[0] = mat.baseColor.r;
    d.color[1] = mat.baseColor.g;
    d.color[2] = mat.baseColor.b;
    d.color[3] = math::Clamp01(mat.baseColor.a * mat.opacity);
    d.emissive[0] = mat.emissive.r;
    d.emissive[1] = mat.emissive.g;
    d.emissive[2] = mat.emissive.b;
    d.emissive[3] = mat.unlit ? 1.0f : 0.0f;
}

void InstanceBatcher::Build(const std::vector<MeshInstance>& meshes, const RenderCamera& camera) {
    m_instances.clear();
    m_ranges.clear();
    m_transparent.clear();
    m_hasCasters = false;

    // Counting sort of the opaque instances into their buckets.
    std::array<std::uint32_t, kBucketCount + 1> start{};
    // Counts go one slot high so that the running sum yields start offsets: counts 2, 0, 3 become
    // 0, 2, 2, 5, the last being the opaque total.
    for (const MeshInstance& m : meshes) {
        if (!IsTransparent(m.material)) ++start[static_cast<std::size_t>(BucketOf(m)) + 1];
    }
    for (int b = 0; b < kBucketCount; ++b) start[static_cast<std::size_t>(b) + 1] += start[static_cast<std::size_t>(b)];
    const std::uint32_t opaqueCount = start[kBucketCount];
    m_order.resize(opaqueCount);
    // Moving write positions; start itself must stay intact because the ranges are cut from it
    // below.
    std::array<std::uint32_t, kBucketCount> fill{};
    std::copy_n(start.begin(), kBucketCount, fill.begin());

    const Vec3 eye = camera.position;
    const Vec3 forward = ViewProjection::Forward(camera);
    // Inverted on purpose so the first caster sets both corners. Without casters they stay
    // inverted, so check HasCasters before using the bounds.
    Vec3 lo{1e30f}, hi{-1e30f};
    for (std::uint32_t i = 0; i < meshes.size(); ++i) {
        const MeshInstance& m = meshes[i];
        if (CastsShadow(m) && !IsTransparent(m.material)) {
            const Vec3 center{m.model[3]};
            const float radius =
                std::max({glm::length(Vec3{m.model[0]}), glm::length(Vec3{m.model[1]}), glm::length(Vec3{m.model[2]})});
            lo = glm::min(lo, center - Vec3{radius});
            hi = glm::max(hi, center + Vec3{radius});
            m_hasCasters = true;
        }
        if (IsTransparent(m.material)) {
            m_transparent.emplace_back(glm::dot(Vec3{m.model[3]} - eye, forward), i);
        } else {
            m_order[fill[static_cast<std::size_t>(BucketOf(m))]++] = i;
        }
    }
    m_casterMin = lo;
    m_casterMax = hi;

    m_instances.reserve(meshes.size());
    for (std::uint32_t i : m_order) Append(meshes[i]);
    for (int b = 0; b < kBucketCount; ++b) {
        const std::uint32_t first = start[static_cast<std::size_t>(b)];
        const std::uint32_t count = start[static_cast<std::size_t>(b) + 1] - first;
        if (count == 0) continue;
        m_ranges.push_back({static_cast<MeshKind>(b / 2), first, count, false, b % 2 == 0});
    }

    // Farthest first; equal depths keep list order.
    std::stable_sort(m_transparent.begin(), m_transparent.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [depth, index] : m_transparent) {
        const MeshInstance& m = meshes[index];
        const auto at = static_cast<std::uint32_t>(m_instances.size());
        Append(m);
        // Only neighbours merge, since grouping across another mesh would break the depth order:
        // box, box, sphere, box gives ranges of 2, 1 and 1.
        if (!m_ranges.empty() && m_ranges.back().transparent && m_ranges.back().mesh == m.mesh) {
            ++m_ranges.back().count;
        } else {
            m_ranges.push_back({m.mesh, at, 1, true, false});
        }
    }
}

} // namespace dr
