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

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dr {

class CoinTableFormat {
  public:
    /// The stored text of `records`.
    static std::string Write(const std::vector<Gtransform>& records);
    /// Appends the text of records [first, last) of `records` to `out`, the
    /// array's opening with the first record and its closing with the last:
    /// appending runs that follow each other from 0 to the end gives exactly
    /// Write's text, so a long table can be written a part at a time.
    static void Append(std::string& out, const std::vector<Gtransform>& records, size_t first, size_t last);
    /// Parses the stored text; nullopt with `error` set when the text is refused.
    static std::optional<std::vector<Gtransform>> Read(const std::string& text, std::string& error);

    /// Reads a stored text a number of records at a time, exactly as Read
    /// does (the same records, the same refusals and error texts): a long
    /// table can be read over several frames and still be refused whole.
    class Reader {
      public:
        enum class Status { Reading, Done, Refused };
        explicit Reader(std::string text);
        ~Reader();
        Reader(Reader&&) noexcept;
        Reader& operator=(Reader&&) noexcept;
        /// Reads up to `count` more records (the closing bracket and what
        /// follows it are read with the last one).
        Status Read(size_t count);
        Status GetStatus() const;
        /// The records read so far; all of them once Done.
        std::vector<Gtransform>& Records();
        /// Why the text was refused (empty otherwise).
        const std::string& Error() const;

      private:
        struct State;
        std::unique_ptr<State> m_state;
    };
    /// One float in the stored number form.
    static void AppendFloat(std::string& out, float value);
};

} // namespace dr
