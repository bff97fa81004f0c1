/*
 * Holds the one journal that every recorder appends to, and registers the recorder's fields and
 * its method by name with the component registry.
 */
#include "platform/CoreTestComponents.h"

#include "platform/scene/ComponentRegistry.h"

namespace dr::test {
std::vector<std::string>& Journal() {
    static std::vector<std::string> j;
    return j;
}
} // namespace dr::test

using dr::test::Recorder;
DR_COMPONENT(Recorder) {
    t.Field("label", &Recorder::label);
    t.Field("other", &Recorder::other);
    t.Field("buddy", &Recorder::buddy);
    t.Method("Ping", &Recorder::Ping);
}
