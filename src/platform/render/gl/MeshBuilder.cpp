/*
 * Generates vertices and 16-bit indices for the primitive shapes. Flat shapes are assembled from
 * AddFace quads, while round ones describe a profile of radius and height that Revolve sweeps
 * about the y axis, with AddCap closing open ends. The helpers append to the mesh they are given
 * and offset their indices by the vertices already there, so one mesh can combine several parts.
 * Triangles from Revolve and AddCap pass through AddTriangle, which settles their winding from the
 * normals; AddFace relies on its caller for that.
 */
#include "platform/render/gl/MeshBuilder.h"

#include <cmath>

namespace dr {
namespace {

constexpr float kPi = 3.14159265358979f;

// One point of a profile revolved about the y axis: radius, height, and the
// normal's radial and vertical parts.
struct ProfilePoint {
    float radius, y, normalRadial, normalY;
};

// Here u and v are half-edges, so the face spans 2u by 2v around center. The winding is not
// checked: u x v must point along normal or the face ends up inside out. Each face gets its own
// four vertices, which keeps the normals flat across shared edges.
void AddFace(MeshData& mesh, const Vec3& center, const Vec3& u, const Vec3& v, const Vec3& normal) {
    const auto base = static_cast<std::uint16_t>(mesh.vertices.size());
    mesh.vertices.push_back({center - u - v, normal});
    mesh.vertices.push_back({center + u - v, normal});
    mesh.vertices.push_back({center + u + v, normal});
    mesh.vertices.push_back({center - u + v, normal});
    for (int i : {0, 1, 2, 0, 2, 3}) mesh.indices.push_back(static_cast<std::uint16_t>(base + i));
}

// Adds a triangle, turned if need be so that it faces along its vertex normals;
// degenerate triangles (at a pole) are dropped.
void AddTriangle(MeshData& mesh, std::uint16_t a, std::uint16_t b, std::uint16_t c) {
    const MeshVertex& va = mesh.vertices[a];
    const MeshVertex& vb = mesh.vertices[b];
    const MeshVertex& vc = mesh.vertices[c];
    const Vec3 face = glm::cross(vb.position - va.position, vc.position - va.position);
    // Tested before the winding, because a triangle without area has no usable direction to
    // compare with the normals.
    if (glm::dot(face, face) < 1e-14f) return;
    const Vec3 normal = va.normal + vb.normal + vc.normal;
    if (glm::dot(face, normal) < 0) std::swap(b, c);
    mesh.indices.insert(mesh.indices.end(), {a, b, c});
}

// Emits one ring of segments + 1 vertices per profile point, then joins neighbouring rings. The
// last vertex of a ring repeats the position of the first, so the index arithmetic needs no
// wrap-around. The vertex total must fit 16-bit indices; the default sphere has 17 rings of 33, or
// 561 vertices.
void Revolve(MeshData& mesh, const std::vector<ProfilePoint>& profile, int segments) {
    const auto base = static_cast<std::uint16_t>(mesh.vertices.size());
    for (const ProfilePoint& p : profile) {
        for (int j = 0; j <= segments; ++j) {
            const float angle = 2.0f * kPi * static_cast<float>(j) / static_cast<float>(segments);
            const float c = std::cos(angle), s = std::sin(angle);
            mesh.vertices.push_back({Vec3{p.radius * c, p.y, p.radius * s},
                                     math::Normalize(Vec3{p.normalRadial * c, p.normalY, p.normalRadial * s})});
        }
    }
    const int row = segments + 1;
    for (std::size_t i = 0; i + 1 < profile.size(); ++i) {
        for (int j = 0; j < segments; ++j) {
            // Corners a and b lie on one ring, c and d directly after them on the next. With 32
            // segments a row is 33 long, so a = 0 gives b = 1, c = 33 and d = 34.
            const auto a = static_cast<std::uint16_t>(base + static_cast<int>(i) * row + j);
            const auto b = static_cast<std::uint16_t>(a + 1);
            const auto c = static_cast<std::uint16_t>(a + row);
            const auto d = static_cast<std::uint16_t>(c + 1);
            AddTriangle(mesh, a, b, d);
            AddTriangle(mesh, a, d, c);
        }
    }
}

// The rim gets vertices of its own instead of reusing those of the side, whose normals point
// outwards; sharing them would smooth the hard edge. The sign of normalY also decides the winding,
// through AddTriangle.
void AddCap(MeshData& mesh, float y, float radius, float normalY, int segments) {
    const auto center = static_cast<std::uint16_t>(mesh.vertices.size());
    const Vec3 normal{0, normalY, 0};
    mesh.vertices.push_back({Vec3{0, y, 0}, normal});
    for (int j = 0; j <= segments; ++j) {
        const float angle = 2.0f * kPi * static_cast<float>(j) / static_cast<float>(segments);
        mesh.vertices.push_back({Vec3{radius * std::cos(angle), y, radius * std::sin(angle)}, normal});
    }
    for (int j = 0; j < segments; ++j)
        AddTriangle(mesh, center, static_cast<std::uint16_t>(center + 1 + j),
                    static_cast<std::uint16_t>(center + 2 + j));
}

// Half-circle profile points of radius r around height centerY, from angle
// `from` to `to` (radians, 0 = the equator, pi/2 = the top pole).
void AppendArc(std::vector<ProfilePoint>& profile, float r, float centerY, float from, float to, int steps) {
    for (int i = 0; i <= steps; ++i) {
        const float a = from + (to - from) * static_cast<float>(i) / static_cast<float>(steps);
        profile.push_back({r * std::cos(a), centerY + r * std::sin(a), std::cos(a), std::sin(a)});
    }
}

} // namespace

MeshData MeshBuilder::Build(MeshKind kind) {
    switch (kind) {
    case MeshKind::Box:
        return Box();
    case MeshKind::Sphere:
        return Sphere();
    case MeshKind::Cylinder:
        return Cylinder();
    case MeshKind::Capsule:
        return Capsule();
    case MeshKind::Plane:
        return Plane();
    case MeshKind::Cone:
        return Cone();
    case MeshKind::Quad:
        return Quad();
    }
    // Reached only by a value outside the cases above.
    return Box();
}

MeshData MeshBuilder::Box() {
    MeshData mesh;
    const Vec3 x{0.5f, 0, 0}, y{0, 0.5f, 0}, z{0, 0, 0.5f};
    // u x v == normal on every face.
    AddFace(mesh, x, y, z, {1, 0, 0});
    AddFace(mesh, -x, z, y, {-1, 0, 0});
    AddFace(mesh, y, z, x, {0, 1, 0});
    AddFace(mesh, -y, x, z, {0, -1, 0});
    AddFace(mesh, z, x, y, {0, 0, 1});
    AddFace(mesh, -z, y, x, {0, 0, -1});
    return mesh;
}

MeshData MeshBuilder::Sphere(int segments, int rings) {
    MeshData mesh;
    std::vector<ProfilePoint> profile;
    AppendArc(profile, 0.5f, 0.0f, -kPi / 2, kPi / 2, rings);
    Revolve(mesh, profile, segments);
    return mesh;
}

MeshData MeshBuilder::Cylinder(int segments) {
    MeshData mesh;
    Revolve(mesh, {{0.5f, -1.0f, 1, 0}, {0.5f, 1.0f, 1, 0}}, segments);
    AddCap(mesh, 1.0f, 0.5f, 1.0f, segments);
    AddCap(mesh, -1.0f, 0.5f, -1.0f, segments);
    return mesh;
}

// The lower arc ends at radius 0.5, y -0.5 and the upper one starts at radius 0.5, y 0.5, so
// Revolve joins them into the straight side. Both points have a purely radial normal, which keeps
// the shading smooth there. The total height is 2.
MeshData MeshBuilder::Capsule(int segments, int ringsPerCap) {
    MeshData mesh;
    std::vector<ProfilePoint> profile;
    AppendArc(profile, 0.5f, -0.5f, -kPi / 2, 0.0f, ringsPerCap);
    AppendArc(profile, 0.5f, 0.5f, 0.0f, kPi / 2, ringsPerCap);
    Revolve(mesh, profile, segments);
    return mesh;
}

MeshData MeshBuilder::Plane() {
    MeshData mesh;
    AddFace(mesh, Vec3{0, 0, 0}, Vec3{0, 0, 5}, Vec3{5, 0, 0}, {0, 1, 0});
    return mesh;
}

MeshData MeshBuilder::Cone(int segments) {
    MeshData mesh;
    // Slant normal of a cone of radius 0.5 and height 1: (1, 0.5) normalised.
    const float nr = 1.0f / std::sqrt(1.25f), ny = 0.5f / std::sqrt(1.25f);
    // The tip is a full ring of coincident vertices, each with the slant normal of its own
    // direction. One triangle of each side quad therefore has no area and is dropped, leaving one
    // per segment.
    Revolve(mesh, {{0.5f, -0.5f, nr, ny}, {0.0f, 0.5f, nr, ny}}, segments);
    AddCap(mesh, -0.5f, 0.5f, -1.0f, segments);
    return mesh;
}

MeshData MeshBuilder::Quad() {
    MeshData mesh;
    // The y axis crossed with the x axis gives -z, so this order of half-edges makes the quad face
    // -z.
    AddFace(mesh, Vec3{0, 0, 0}, Vec3{0, 0.5f, 0}, Vec3{0.5f, 0, 0}, {0, 0, -1});
    return mesh;
}

} // namespace dr
