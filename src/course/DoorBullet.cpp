/*
 * Registers the marker component and its door reference with the component registry.
 */
#include "course/DoorBullet.h"

#include "course/Door.h"
#include "platform/scene/ComponentRegistry.h"

namespace dr {

DR_COMPONENT(DoorBullet) { t.Field("MainDoor", &DoorBullet::MainDoor); }

} // namespace dr
