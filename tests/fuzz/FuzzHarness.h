#pragma once
// Entry points of the fuzz targets, shared by the libFuzzer builds (fuzz/,
// the `fuzz` preset) and by the corpus replay in the normal test binary, so
// every test run feeds the seed corpus through the same code the fuzzer runs.
//
// Each takes one input and returns an empty text when the input was handled
// soundly (accepted or refused with an error), otherwise what went wrong.
#include <cstddef>
#include <cstdint>
#include <string>

namespace dr::fuzz {

/// Points the asset root at `assetsDir` and quiets the log; once per process.
void Init(const std::string& assetsDir);

/// A template or level file: parsed and, when accepted, instantiated into a
/// scene with physics and tweens that then runs a few frames.
std::string TemplateLoader(const std::uint8_t* data, std::size_t size);
/// A replay script: parsed; an accepted one is pumped through a pointer.
std::string ReplayParser(const std::uint8_t* data, std::size_t size);
/// A stored coin table ("DozerData"): read; an accepted one is written and
/// read back, which must give exactly the same records and text.
std::string CoinTable(const std::uint8_t* data, std::size_t size);

} // namespace dr::fuzz
