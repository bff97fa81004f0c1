/*
 * Converts the frame's pointer drags to units relative to the screen width and passes each to the
 * bound methods, which are looked up by name at every delivery.
 */
#include "platform/DragEvents.h"

#include "platform/core/Log.h"
#include "platform/core/Screen.h"
#include "platform/input/Input.h"
#include "platform/scene/ComponentRegistry.h"

namespace dr {

DR_RECORD(DragBinding) {
    t.Field("target", &DragBinding::target);
    t.Field("method", &DragBinding::method);
}

DR_COMPONENT(DragEvents) { t.Field("bindings", &DragEvents::bindings); }

Vec2 DragEvents::ToUnits(Vec2 pixels) {
    // A width of zero or less counts as 1, which avoids a division by zero. On a 540-pixel screen
    // a 54-pixel drag gives 54 * 100 / 540 = 10 units.
    const float width = Screen::width > 0 ? static_cast<float>(Screen::width) : 1.0f;
    return pixels * (kUnitsPerWidth / width);
}

void DragEvents::Update() {
    // Copied: a receiver may feed the pointer (tests) while we walk the list.
    const std::vector<Vec2> drags = Input::Drags();
    for (const Vec2& d : drags) Deliver(ToUnits(d));
}

void DragEvents::Deliver(Vec2 drag) {
    for (const DragBinding& b : bindings) {
        Component* c = b.target.Get();
        // A target that is gone is skipped silently, while an unknown method name is logged;
        // either way the remaining bindings still get the drag.
        if (!c || !c->GetTypeInfo()) continue;
        const auto& methods = c->GetTypeInfo()->dragMethods;
        auto it = methods.find(b.method);
        if (it == methods.end()) {
            Log::EngineError("DragEvents: " + c->GetTypeInfo()->name + " has no drag method \"" + b.method + "\"");
            continue;
        }
        it->second(*c, drag);
    }
}

} // namespace dr
