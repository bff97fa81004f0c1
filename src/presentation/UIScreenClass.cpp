/*
 * Ties text names to the members of UIScreenClass. The spellings ScreenAnimatior and Startdelay
 * are part of those names, so correcting a string changes the lookup key.
 */
#include "presentation/UIScreenClass.h"

#include "platform/anim/Animator.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/GameObject.h"

namespace dr {

DR_RECORD(UIScreenClass) {
    t.Field("About", &UIScreenClass::About);
    t.Field("ScreenObject", &UIScreenClass::ScreenObject);
    t.Field("ScreenAnimatior", &UIScreenClass::ScreenAnimatior);
    t.Field("Startdelay", &UIScreenClass::Startdelay);
    t.Field("EndDelay", &UIScreenClass::EndDelay);
}

} // namespace dr
