/*
 * Registers the marker component, with its flag as a named field.
 */
#include "runner/StackItem.h"

#include "platform/scene/ComponentRegistry.h"

namespace dr {

DR_COMPONENT(StackItem) { t.Field("isUsed", &StackItem::isUsed); }

} // namespace dr
