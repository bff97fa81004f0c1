#pragma once
// Fire rate and force from a stack size on (PlayerMain.fireSettings).
#include <string>

namespace dr {

struct FireForceClass {
    std::string About;
    /// The stack size from which this setting applies.
    float playerCount = 0;
    float fireForce = 50;
    float fireRate = 10;
};

} // namespace dr
