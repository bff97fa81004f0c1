#include "match/SetPhysicsLayersMatrix.h"

#include "platform/ComponentRegistry.h"
#include "platform/Physics.h"

namespace dr {

DR_COMPONENT(SetPhysicsLayersMatrix) {}

void SetPhysicsLayersMatrix::Awake() { Physics::IgnoreLayerCollision(2, 2, true); }

} // namespace dr
