#include "presentation/UIScreenClass.h"

#include "platform/Animator.h"
#include "platform/ComponentRegistry.h"
#include "platform/GameObject.h"

namespace dr {

DR_RECORD(UIScreenClass) {
    t.Field("About", &UIScreenClass::About);
    t.Field("ScreenObject", &UIScreenClass::ScreenObject);
    t.Field("ScreenAnimatior", &UIScreenClass::ScreenAnimatior);
    t.Field("Startdelay", &UIScreenClass::Startdelay);
    t.Field("EndDelay", &UIScreenClass::EndDelay);
}

} // namespace dr
