#pragma once
// One screen of the user interface: its object, its animator and its delays.
#include "platform/core/Ref.h"

#include <string>

namespace dr {

class Animator;
class GameObject;

struct UIScreenClass {
    std::string About;
    Ref<GameObject> ScreenObject;
    Ref<Animator> ScreenAnimatior;
    float Startdelay = 0;
    /// How long the screen's closing takes before the next step.
    float EndDelay = 0.5f;
};

} // namespace dr
