/*
 * Registers the record's four members under the same names that the stored JSON uses as keys.
 */
#include "coinmachine/Gtransform.h"

#include "platform/scene/ComponentRegistry.h"

namespace dr {

DR_RECORD(Gtransform) {
    t.Field("position", &Gtransform::position);
    t.Field("rotation", &Gtransform::rotation);
    t.Field("scale", &Gtransform::scale);
    t.Field("coinType", &Gtransform::coinType);
}

} // namespace dr
