#pragma once
// Marker on a stack object; its flag is carried and read by nothing.
#include "platform/scene/Component.h"

namespace dr {

class StackItem : public Component {
  public:
    bool isUsed = false;
};

} // namespace dr
