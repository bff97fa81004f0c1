#include "platform/render/gl/InstanceBatcher.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

namespace dr {
namespace {

MeshInstance At(MeshKind kind, const Vec3& p, const Color& c, float opacity = 1.0f) {
    MeshInstance m;
    m.mesh = kind;
    m.material.baseColor = c;
    m.material.opacity = opacity;
    m.model = glm::translate(Mat4{1.0f}, p);
    return m;
}

// A table of 1,000 coins in many colours and a volley of 500 discs cost one
// range per mesh kind: the material travels with the instance, not the range.
TEST(InstanceBatcherTest, ManyInstancesAndMaterialsShareOneRangePerMesh) {
    std::vector<MeshInstance> meshes;
    for (int i = 0; i < 1000; ++i)
        meshes.push_back(At(MeshKind::Cylinder, {float(i % 40), 0, float(i / 40)}, {1, float(i % 7) / 7, 0, 1}));
    for (int i = 0; i < 500; ++i) meshes.push_back(At(MeshKind::Box, {0, float(i), 0}, {0, 0, float(i % 5) / 5, 1}));
    meshes.insert(meshes.begin() + 300, At(MeshKind::Box, {9, 9, 9}, {1, 1, 1, 1}));
    InstanceBatcher b;
    b.Build(meshes, RenderCamera{});
    ASSERT_EQ(b.Ranges().size(), 2u);
    EXPECT_EQ(b.Instances().size(), meshes.size());
    std::uint32_t total = 0;
    for (const InstanceRange& r : b.Ranges()) {
        total += r.count;
        EXPECT_FALSE(r.transparent);
        // Each instance in the range is of the range's mesh: its colour says so.
        for (std::uint32_t i = r.first; i < r.first + r.count; ++i) {
            const float* c = b.Instances()[i].color;
            if (r.mesh == MeshKind::Cylinder)
                EXPECT_EQ(c[0], 1.0f) << i;
            else
                EXPECT_TRUE(c[0] == 0.0f || (c[0] == 1 && c[1] == 1)) << i;
        }
    }
    EXPECT_EQ(total, meshes.size());
}

// Transparent instances come after every opaque one, farthest first, and
// neighbours of one mesh merge into one range.
TEST(InstanceBatcherTest, TransparentInstancesFollowBackToFront) {
    RenderCamera camera;
    camera.position = {0, 0, 0};
    const std::vector<MeshInstance> meshes = {
        At(MeshKind::Sphere, {0, 0, 5}, {1, 0, 0, 1}, 0.5f),
        At(MeshKind::Box, {0, 0, 3}, {0, 1, 0, 1}),
        At(MeshKind::Sphere, {0, 0, 20}, {0, 0, 1, 1}, 0.5f),
        At(MeshKind::Sphere, {0, 0, 10}, {0, 1, 1, 0.5f}), // transparent through the colour's alpha
        At(MeshKind::Box, {0, 0, 1}, {1, 1, 0, 1}, 0.25f),
    };
    InstanceBatcher b;
    b.Build(meshes, camera);
    ASSERT_EQ(b.Ranges().size(), 3u);
    EXPECT_FALSE(b.Ranges()[0].transparent);
    EXPECT_EQ(b.Ranges()[1].mesh, MeshKind::Sphere);
    EXPECT_EQ(b.Ranges()[1].count, 3u);
    EXPECT_EQ(b.Ranges()[2].mesh, MeshKind::Box);
    float previous = 1e9f;
    for (std::uint32_t i = b.Ranges()[1].first; i < b.Instances().size(); ++i) {
        const float z = b.Instances()[i].model[14];
        EXPECT_LT(z, previous);
        previous = z;
        EXPECT_LT(b.Instances()[i].color[3], 1.0f);
    }
    EXPECT_FLOAT_EQ(b.Instances().back().color[3], 0.25f);
}

TEST(InstanceBatcherTest, ShadowCastingSplitsRangesAndBoundsSkipPlanes) {
    std::vector<MeshInstance> meshes = {At(MeshKind::Box, {2, 1, 0}, {1, 1, 1, 1}),
                                        At(MeshKind::Box, {-2, 1, 0}, {1, 1, 1, 1}),
                                        At(MeshKind::Plane, {0, 0, 0}, {1, 1, 1, 1})};
    meshes[1].material.castShadows = false;
    meshes[2].model = glm::scale(Mat4{1.0f}, Vec3{100, 1, 100});
    InstanceBatcher b;
    b.Build(meshes, RenderCamera{});
    int casting = 0;
    for (const InstanceRange& r : b.Ranges()) casting += r.castShadows && r.mesh == MeshKind::Box;
    EXPECT_EQ(casting, 1);
    ASSERT_TRUE(b.HasCasters());
    EXPECT_NEAR(b.CasterMax().x, 3, 1e-4f); // the huge ground plane does not stretch the shadow region
    EXPECT_NEAR(b.CasterMin().x, 1, 1e-4f);

    b.Build({}, RenderCamera{});
    EXPECT_TRUE(b.Ranges().empty());
    EXPECT_FALSE(b.HasCasters());
}

} // namespace
} // namespace dr
