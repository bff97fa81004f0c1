#pragma once
// Kind and value of a coin: index 0 small, 1 medium, 2 large; cValue what it pays.
#include "platform/scene/Component.h"

namespace dr {

class Coinvalue final : public Component {
  public:
    int index = 0;
    int cValue = 1;
};

} // namespace dr
