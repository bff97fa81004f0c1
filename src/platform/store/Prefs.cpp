/*
 * Builds the shared store on first use and hands out references that stay valid until the next
 * Reset.
 */
#include "platform/store/Prefs.h"

#include <memory>

namespace dr {

namespace {
std::unique_ptr<PrefStore>& Holder() {
    static std::unique_ptr<PrefStore> store = std::make_unique<PrefStore>();
    return store;
}
} // namespace

PrefStore& Prefs::Store() { return *Holder(); }
void Prefs::Reset() { Holder() = std::make_unique<PrefStore>(); }

} // namespace dr
