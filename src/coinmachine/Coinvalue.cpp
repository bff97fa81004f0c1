/*
 * Registers the component's two integers as fields under their own names.
 */
#include "coinmachine/Coinvalue.h"

#include "platform/scene/ComponentRegistry.h"

namespace dr {

DR_COMPONENT(Coinvalue) {
    t.Field("index", &Coinvalue::index);
    t.Field("cValue", &Coinvalue::cValue);
}

} // namespace dr
