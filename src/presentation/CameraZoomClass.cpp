/*
 * Registers the fields of the plain CameraZoomClass record by name; CameraAnimator keeps a list of
 * such records in cameraSettings.
 */
#include "presentation/CameraZoomClass.h"

#include "platform/scene/ComponentRegistry.h"

namespace dr {

DR_RECORD(CameraZoomClass) {
    t.Field("About", &CameraZoomClass::About);
    t.Field("PlayerCount", &CameraZoomClass::PlayerCount);
    t.Field("camOffsetValue", &CameraZoomClass::camOffsetValue);
    t.Field("ScreenY", &CameraZoomClass::ScreenY);
}

} // namespace dr
