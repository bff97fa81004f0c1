// The test binary's start-up: the process-wide set-up the game does at its
// start (the physics engine's memory), and the physics world's invariant
// check after every step of every world, which fails the running test.
#include "platform/physics/PhysicsWorld.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

void FailOnBrokenInvariant(const std::vector<std::string>& failures) {
    for (const std::string& f : failures) ADD_FAILURE() << "PhysicsWorld invariant after a step: " << f;
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    dr::PhysicsWorld::InstallMemoryArena();
    dr::PhysicsWorld::SetStepCheck(&FailOnBrokenInvariant);
    return RUN_ALL_TESTS();
}
