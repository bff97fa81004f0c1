#pragma once
// Marks an object as belonging to a door; it has no behaviour of its own.
#include "platform/core/Ref.h"
#include "platform/scene/Component.h"

namespace dr {

class Door;

class DoorBullet : public Component {
  public:
    Ref<Door> MainDoor;
};

} // namespace dr
