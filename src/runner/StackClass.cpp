/*
 * Registers the stack's settings under their field names, as a record rather than a component.
 */
#include "runner/StackClass.h"

#include "platform/scene/ComponentRegistry.h"

namespace dr {

DR_RECORD(StackClass) {
    t.Field("About", &StackClass::About);
    t.Field("YOffset", &StackClass::YOffset);
    t.Field("StackGameObjectOffset", &StackClass::StackGameObjectOffset);
}

} // namespace dr
