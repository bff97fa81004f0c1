#pragma once
// The stored form of the coin machine's table (the text under "DozerData").
//
// A JSON array, one object per coin in child order, members exactly
// "position", "rotation", "scale" (each {"x","y","z"}) and "coinType", no spaces;
// floats as the shortest text that reads back to the same 32-bit value, with
// ".0" added when there is neither a point nor an exponent (1.0, 0.25, 1E-05).
//
// The reader is strict JSON with members found by name in any order and unknown
// members skipped; it refuses the text whole (bad JSON, missing members, numbers
// that are not finite 32-bit floats). The writer never writes a non-finite number.
#include "coinmachine/Gtransform.h"

#include <optional>
#include <string>
#include <vector>

namespace dr {

class CoinTableFormat {
  public:
    /// The stored text of `records`.
    static std::string Write(const std::vector<Gtransform>& records);
    /// Parses the stored text; nullopt with `error` set when the text is refused.
    static std::optional<std::vector<Gtransform>> Read(const std::string& text, std::string& error);
    /// One float in the stored number form.
    static void AppendFloat(std::string& out, float value);
};

} // namespace dr
