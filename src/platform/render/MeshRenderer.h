#pragma once
// A built-in primitive mesh with a simple material, drawn at the object's transform.
// Data only; the renderer reads it. Mesh sizes are the renderer's built-in ones
// (box 1 x 1 x 1, sphere diameter 1, cylinder and capsule height 2 along y, ...).
#include "platform/core/EnumNames.h"
#include "platform/core/Math.h"
#include "platform/scene/Component.h"

#include <string>
#include <vector>

namespace dr {

enum class MeshType { Box, Sphere, Cylinder, Capsule, Plane, Cone, Quad };

template <> struct EnumNames<MeshType> {
    static constexpr bool available = true;
    static const std::vector<std::string>& Names() {
        static const std::vector<std::string> names{"Box", "Sphere", "Cylinder", "Capsule", "Plane", "Cone", "Quad"};
        return names;
    }
};

class MeshRenderer : public Component {
  public:
    ~MeshRenderer() override;

    MeshType mesh = MeshType::Box;
    Color baseColor{1, 1, 1, 1};
    Color emissive{0, 0, 0, 1};
    float opacity = 1;
    bool castShadows = true;
    bool unlit = false;
};

} // namespace dr
