#pragma once
// The contact solver with its working arrays sized up front for a full coin
// table. The engine grows them on demand, by doubling: the first step of a
// heap of hundreds of coins (a table restored at level start) grew every
// array several times over inside that step, each time onto fresh memory
// whose pages the system had to clear first (large pages, a fraction of a
// millisecond each), which made that one step cost a dozen milliseconds more
// than the next. Sized and written once here, they never grow in play.
#include "platform/physics/bullet/BulletVersion.h"

#include <BulletDynamics/ConstraintSolver/btSequentialImpulseConstraintSolver.h>

namespace dr::physics {

class PresizedSolver : public btSequentialImpulseConstraintSolver {
  public:
    /// Rows of each kind of contact constraint the arrays hold without
    /// growing, and the bodies.
    static constexpr int kContactRows = 16384;
    static constexpr int kBodies = 4096;

    PresizedSolver();
};

} // namespace dr::physics
