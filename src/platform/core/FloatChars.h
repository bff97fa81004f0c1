#pragma once
// Float <-> text without the standard library's floating-point <charconv>
// (missing from some standard libraries the game is built with).
//
// Write gives exactly what `std::to_chars(first, last, value)` gives for a
// float: the shortest digits that read back as the same float (the closest
// such digits to the value), in fixed or scientific form, whichever is
// shorter, fixed on a tie ("0.1", "100", "1e+10", "1.5e-07", "-0", "inf",
// "nan"). Read accepts what `std::from_chars(first, last, value)` accepts in
// its general format: an optional '-', digits with an optional '.', an
// optional exponent, or inf/infinity/nan (any case). No leading '+' or
// whitespace. Both are independent of the C locale's decimal point as long as
// the program keeps the "C" locale, which it does.
#include <charconv>
#include <system_error>

namespace dr {

struct FloatChars {
    struct Result {
        char* ptr;
        std::errc ec;
    };
    struct ReadResult {
        const char* ptr;
        std::errc ec;
    };

    /// The longest text Write produces ("-1.17549435e-38").
    static constexpr int kMaxChars = 16;

    /// Writes into [first, last); value_too_large with ptr == last when it does not fit.
    static Result Write(char* first, char* last, float value);
    /// Reads the longest number at the start of [first, last). invalid_argument
    /// (ptr == first, value untouched) when there is none; result_out_of_range
    /// (value untouched, ptr past the number) when it does not fit a float.
    static ReadResult Read(const char* first, const char* last, float& value);

    /// The library's own implementation, which Write and Read use where the
    /// standard library has no floating-point <charconv>.
    static Result WritePortable(char* first, char* last, float value);
    static ReadResult ReadPortable(const char* first, const char* last, float& value);
    /// Makes Write and Read use the portable implementation even where the
    /// standard one exists (tests compare the two through callers).
    static void UsePortable(bool portable);
};

} // namespace dr
