#pragma once
// How a level is started: a tap on a start control, or a slide.
namespace dr {

enum class StartButton : int { SIMPLE = 0, SLIDE = 1 };

} // namespace dr
