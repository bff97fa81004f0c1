#include "platform/physics/PhysicsWorld.h"

#include <benchmark/benchmark.h>

// The game's start-up installs the physics engine's memory arena; the
// benchmarks measure the world with it.
int main(int argc, char** argv) {
    dr::PhysicsWorld::InstallMemoryArena();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
