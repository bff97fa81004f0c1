/*
 * Registers a component without fields whose Awake makes layer 2 ignore itself.
 */
#include "match/SetPhysicsLayersMatrix.h"

#include "platform/physics/Physics.h"
#include "platform/scene/ComponentRegistry.h"

namespace dr {

DR_COMPONENT(SetPhysicsLayersMatrix) {}

void SetPhysicsLayersMatrix::Awake() { Physics::IgnoreLayerCollision(2, 2, true); }

} // namespace dr
