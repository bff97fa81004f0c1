#pragma once
// Builds the CPU side of the built-in primitive meshes (sizes in RenderFrame.h).
// Triangles wind so that cross(b - a, c - a) points out of the surface, along the
// vertex normals.
#include "platform/core/Math.h"
#include "platform/render/gl/RenderFrame.h"

#include <cstdint>
#include <vector>

namespace dr {

struct MeshVertex {
    Vec3 position;
    Vec3 normal;
};

struct MeshData {
    std::vector<MeshVertex> vertices;
    std::vector<std::uint16_t> indices;
};

class MeshBuilder {
  public:
    static MeshData Build(MeshKind kind);

    static MeshData Box();
    static MeshData Sphere(int segments = 32, int rings = 16);
    static MeshData Cylinder(int segments = 32);
    static MeshData Capsule(int segments = 32, int ringsPerCap = 8);
    static MeshData Plane();
    static MeshData Cone(int segments = 32);
    static MeshData Quad();
};

} // namespace dr
