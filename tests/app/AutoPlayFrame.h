#pragma once
// One frame of the game scene played by the built-in player: its input and the
// screen controls it presses go in, the frame runs, the player sees the result.
#include "app/autoplay/AutoPlayer.h"
#include "platform/core/Screen.h"
#include "platform/core/Time.h"
#include "platform/input/Input.h"
#include "platform/scene/Scene.h"
#include "platform/ui/Button.h"

#include <string>
#include <vector>

namespace dr::test {

template <class RunFrame> void AutoPlayFrame(Scene& scene, AutoPlayer& player, double dt, RunFrame&& runFrame) {
    const double now = Time::unscaledTime + dt;
    std::vector<std::string> controls;
    player.Pump(now, scene, Input::Pointer(), controls, Screen::width, Screen::height);
    for (const std::string& c : controls) Button::PressByMethodName(scene, c);
    runFrame();
    player.Observe(now, scene);
}

} // namespace dr::test
