#pragma once
// One receiver of drag events: a registered drag method (TypeBuilder::DragMethod)
// of a component.
#include "platform/core/Ref.h"

#include <string>

namespace dr {

class Component;

struct DragBinding {
    Ref<Component> target;
    std::string method;
};

} // namespace dr
