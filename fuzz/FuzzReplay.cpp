// libFuzzer target: replay scripts (built by the `fuzz` preset).
#include "fuzz/FuzzHarness.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    dr::fuzz::Init(DR_FUZZ_ASSETS);
    const std::string problem = dr::fuzz::ReplayParser(data, size);
    if (!problem.empty()) {
        std::fprintf(stderr, "fuzz_replay: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
