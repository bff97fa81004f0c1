/*
 * Forwards static calls to one PointerInput, created on first use, so readings hold until its next
 * BeginFrame or Reset.
 */
#include "platform/input/Input.h"

namespace dr {

PointerInput& Input::Pointer() {
    static PointerInput pointer;
    return pointer;
}
bool Input::GetMouseButtonDown(int button) { return button == 0 && Pointer().GetPressed(); }
bool Input::GetMouseButton(int button) { return button == 0 && Pointer().GetHeld(); }
bool Input::GetMouseButtonUp(int button) { return button == 0 && Pointer().GetReleased(); }
Vec3 Input::MousePosition() {
    Vec2 p = Pointer().Position();
    return {p.x, p.y, 0};
}
// Other names, "Mouse Y" among them, fall through to 0.
float Input::GetAxisRaw(const std::string& axis) { return axis == "Mouse X" ? Pointer().AxisMouseX() : 0.0f; }
const std::vector<Vec2>& Input::Drags() { return Pointer().Drags(); }

} // namespace dr
