#include "platform/physics/bullet/PresizedSolver.h"

#include <cstring>

namespace dr::physics {

namespace {

/// Capacity for `count` elements, every page written, then emptied again.
template <typename T>
void Presize(btAlignedObjectArray<T>& array, int count) {
    array.reserve(count);
    T& first = array.expandNonInitializing();
    std::memset(static_cast<void*>(&first), 0, sizeof(T) * static_cast<size_t>(count));
    array.pop_back(); // empty again, the capacity kept
}

} // namespace

PresizedSolver::PresizedSolver() {
    Presize(m_tmpSolverBodyPool, kBodies);
    Presize(m_tmpSolverContactConstraintPool, kContactRows);
    Presize(m_tmpSolverContactFrictionConstraintPool, kContactRows);
    Presize(m_tmpSolverContactRollingFrictionConstraintPool, kContactRows / 4);
    Presize(m_orderTmpConstraintPool, kContactRows);
    Presize(m_orderFrictionConstraintPool, kContactRows);
}

} // namespace dr::physics
