#include "platform/render/gl/MeshBuilder.h"

#include <gtest/gtest.h>

#include <string>

namespace dr {
namespace {

// Every built-in mesh: documented bounds, unit normals, indices in range, and
// every triangle wound so cross(b - a, c - a) agrees with its normals (the
// renderer culls by that winding, so a flipped triangle would vanish).
TEST(MeshBuilderTest, MeshesHaveDocumentedBoundsAndOutwardWinding) {
    struct Case {
        MeshKind kind;
        const char* name;
        Vec3 min, max;
    };
    const Case cases[] = {
        {MeshKind::Box, "box", {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}},
        {MeshKind::Sphere, "sphere", {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}},
        {MeshKind::Cylinder, "cylinder", {-0.5f, -1, -0.5f}, {0.5f, 1, 0.5f}},
        {MeshKind::Capsule, "capsule", {-0.5f, -1, -0.5f}, {0.5f, 1, 0.5f}},
        {MeshKind::Plane, "plane", {-5, 0, -5}, {5, 0, 5}},
        {MeshKind::Cone, "cone", {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}},
        {MeshKind::Quad, "quad", {-0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MeshData mesh = MeshBuilder::Build(c.kind);
        ASSERT_FALSE(mesh.indices.empty());
        ASSERT_EQ(mesh.indices.size() % 3, 0u);
        Vec3 lo{1e9f}, hi{-1e9f};
        for (const MeshVertex& v : mesh.vertices) {
            lo = glm::min(lo, v.position);
            hi = glm::max(hi, v.position);
            EXPECT_NEAR(glm::length(v.normal), 1.0f, 1e-4f);
        }
        EXPECT_TRUE(glm::all(glm::lessThan(glm::abs(lo - c.min), Vec3{1e-4f}))) << math::ToLogString(lo);
        EXPECT_TRUE(glm::all(glm::lessThan(glm::abs(hi - c.max), Vec3{1e-4f}))) << math::ToLogString(hi);
        int wrong = 0;
        for (std::size_t i = 0; i < mesh.indices.size(); i += 3) {
            ASSERT_LT(mesh.indices[i + 2], mesh.vertices.size());
            const MeshVertex& a = mesh.vertices[mesh.indices[i]];
            const MeshVertex& b = mesh.vertices[mesh.indices[i + 1]];
            const MeshVertex& d = mesh.vertices[mesh.indices[i + 2]];
            const Vec3 face = glm::cross(b.position - a.position, d.position - a.position);
            if (glm::dot(face, a.normal + b.normal + d.normal) <= 0) ++wrong;
        }
        EXPECT_EQ(wrong, 0) << "triangles facing against their normals";
    }
}

// Closed solids point their normals away from the centre (the cone's slant and
// the caps included); a normal pointing inwards would light the wrong side.
TEST(MeshBuilderTest, SolidNormalsPointOutwards) {
    for (MeshKind kind : {MeshKind::Box, MeshKind::Sphere, MeshKind::Cylinder, MeshKind::Capsule, MeshKind::Cone}) {
        for (const MeshVertex& v : MeshBuilder::Build(kind).vertices) {
            if (glm::length(v.position) < 1e-4f) continue;
            EXPECT_GT(glm::dot(v.position, v.normal), 0) << "mesh " << static_cast<int>(kind);
        }
    }
}

TEST(MeshBuilderTest, FlatMeshesFaceTheirDocumentedSide) {
    for (const MeshVertex& v : MeshBuilder::Plane().vertices) EXPECT_TRUE(math::Approximately(v.normal, math::kUp));
    for (const MeshVertex& v : MeshBuilder::Quad().vertices)
        EXPECT_TRUE(math::Approximately(v.normal, -math::kForward));
}

} // namespace
} // namespace dr
