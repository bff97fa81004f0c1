/*
 * Turns a float into its shortest decimal text and reads one back. Write and Read use the standard
 * functions where the library has them and g_portable is off, and otherwise WritePortable and
 * ReadPortable. The portable writer gets its digits from Shortest, picks the shorter of fixed and
 * scientific form, and builds the text locally before copying it out. The portable reader finds
 * the end of the number itself and leaves the conversion to strtof. The switch is a plain global,
 * so it must not change while another thread converts.
 */
#include "platform/core/FloatChars.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace dr {
namespace {

/// Significant digits (no leading zeros) and the decimal exponent of the
/// first one: value = d0.d1d2... x 10^exp.
struct Decimal {
    // Holds at most nine digits and a terminator.
    char digits[12];
    int count = 0;
    int exp = 0;
};

float ParseDecimal(const Decimal& d) {
    char text[32];
    // The digits are printed as a whole number, so the exponent drops by count - 1: digits 15 with
    // exp -7 become 15e-8. Without a decimal point the locale cannot matter.
    std::snprintf(text, sizeof text, "%.*se%d", d.count, d.digits, d.exp - (d.count - 1));
    return std::strtof(text, nullptr);
}

/// The shortest digits that read back as `v` (finite, positive), the nearest
/// to it among those, the even one on an exact tie.
Decimal Shortest(float v) {
    // The exact decimal expansion: a float has at most 112 significant digits.
    char exact[160];
    // This prints 121 digits, more than a float can have, so nothing is rounded away and the
    // digits after a cut can be trusted to tell a tie.
    std::snprintf(exact, sizeof exact, "%.120e", static_cast<double>(v));
    char all[128];
    int total = 0;
    const char* p = exact;
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9') all[total++] = *p;
    // The loop stopped at the 'e', so p + 1 is the signed exponent.
    const int exp = std::atoi(p + 1);

    // Tries one digit, then two, and so on; the first length at which a neighbour of v reads back
    // as v wins.
    for (int count = 1; count <= 9; ++count) {
        Decimal below; // the value cut after `count` digits
        below.count = count;
        below.exp = exp;
        std::memcpy(below.digits, all, static_cast<size_t>(count));
        below.digits[count] = '\0';
        int rest = 0; // the cut-off digits against half a unit: -1, 0, 1; -2 when none
        bool zero = true;
        for (int i = count; i < total; ++i) zero &= all[i] == '0';
        if (zero) {
            rest = -2;
        } else if (all[count] != '5') {
            rest = all[count] > '5' ? 1 : -1;
        } else {
            // A first cut digit of 5 is an exact tie only when zeros alone follow; any other digit
            // puts the value past the half.
            rest = 0;
            for (int i = count + 1; i < total; ++i)
                if (all[i] != '0') rest = 1;
        }
        Decimal above = below; // one unit up in the last digit
        int i = count - 1;
        while (i >= 0 && above.digits[i] == '9') above.digits[i--] = '0';
        if (i >= 0) {
            ++above.digits[i];
        } else {
            // All digits were nines: 9.99 goes up to 10.0, held as digits 100 with the exponent
            // one higher.
            above.digits[0] = '1';
            ++above.exp;
        }
        Decimal best;
        if (rest == -2) {
            best = below; // exact
        } else {
            // The two candidates enclose v. For 0.1f, one digit gives 0.1 and 0.2; only 0.1 reads
            // back, so a single digit is enough.
            const bool belowOk = ParseDecimal(below) == v;
            const bool aboveOk = ParseDecimal(above) == v;
            if (!belowOk && !aboveOk) continue;
            if (belowOk && aboveOk) {
                // Adjacent last digits differ in parity, so when below is odd, above is the even
                // one.
                const bool evenBelow = (below.digits[count - 1] - '0') % 2 == 0;
                best = rest < 0 || (rest == 0 && evenBelow) ? below : above;
            } else {
                best = belowOk ? below : above;
            }
        }
        while (best.count > 1 && best.digits[best.count - 1] == '0') best.digits[--best.count] = '\0';
        return best;
    }
    Decimal nine; // not reached: nine digits always read back
    nine.count = 9;
    nine.exp = exp;
    std::memcpy(nine.digits, all, 9);
    nine.digits[9] = '\0';
    return nine;
}

// Length without the sign. Digits 1234 with exp 1 are 12.34, five characters with the point. Below
// one come "0." and -exp - 1 zeros: digits 15 with exp -3 are 0.0015, so 2 + 2 + 2 = 6.
int FixedLength(const Decimal& d) {
    if (d.exp >= 0) return d.count > d.exp + 1 ? d.count + 1 : d.exp + 1;
    return 2 + (-d.exp - 1) + d.count;
}

// The 2 stands for 'e' and the exponent's sign, followed by at least two exponent digits: 1e+10
// has 1 + 2 + 2 = 5 characters.
int ScientificLength(const Decimal& d) {
    const int e = d.exp < 0 ? -d.exp : d.exp;
    return d.count + (d.count > 1 ? 1 : 0) + 2 + (e >= 100 ? 3 : 2);
}

#if defined(__cpp_lib_to_chars)
bool g_portable = false; // tests switch to the portable code
#endif

} // namespace

FloatChars::Result FloatChars::Write(char* first, char* last, float value) {
#if defined(__cpp_lib_to_chars)
    if (!g_portable) {
        const auto r = std::to_chars(first, last, value);
        return {r.ptr, r.ec};
    }
#endif
    return WritePortable(first, last, value);
}

FloatChars::ReadResult FloatChars::Read(const char* first, const char* last, float& value) {
#if defined(__cpp_lib_to_chars)
    if (!g_portable) {
        const auto r = std::from_chars(first, last, value);
        return {r.ptr, r.ec};
    }
#endif
    return ReadPortable(first, last, value);
}

void FloatChars::UsePortable(bool portable) {
#if defined(__cpp_lib_to_chars)
    g_portable = portable;
#else
    (void)portable;
#endif
}

FloatChars::Result FloatChars::WritePortable(char* first, char* last, float value) {
    char text[48];
    int n = 0;
    // signbit also sees the sign of -0, which a comparison with 0 would miss.
    if (std::signbit(value)) text[n++] = '-';
    if (std::isnan(value)) {
        std::memcpy(text + n, "nan", 3);
        n += 3;
    } else if (std::isinf(value)) {
        std::memcpy(text + n, "inf", 3);
        n += 3;
    } else if (value == 0) {
        text[n++] = '0';
    } else {
        const Decimal d = Shortest(std::fabs(value));
        // 100 takes 3 characters against 5 for 1e+02 and stays fixed; 100000 takes 6 against 5 and
        // becomes 1e+05.
        if (FixedLength(d) <= ScientificLength(d)) {
            if (d.exp + 1 >= d.count) {
                // No fraction: the digits of the value itself, as printf's %.0f
                // gives them (beyond 2^24 they differ from the shortest digits
                // padded with zeros, which is what the standard form asks for).
                n += std::snprintf(text + n, sizeof text - static_cast<size_t>(n), "%.0f",
                                   static_cast<double>(std::fabs(value)));
            } else if (d.exp >= 0) {
                for (int i = 0; i < d.count || i <= d.exp; ++i) {
                    // The point goes in front of digit exp + 1: with exp 1, 1234 becomes 12.34.
                    if (i == d.exp + 1) text[n++] = '.';
                    text[n++] = i < d.count ? d.digits[i] : '0';
                }
            } else {
                text[n++] = '0';
                text[n++] = '.';
                for (int i = 0; i < -d.exp - 1; ++i) text[n++] = '0';
                for (int i = 0; i < d.count; ++i) text[n++] = d.digits[i];
            }
        } else {
            text[n++] = d.digits[0];
            if (d.count > 1) text[n++] = '.';
            for (int i = 1; i < d.count; ++i) text[n++] = d.digits[i];
            n += std::snprintf(text + n, sizeof text - static_cast<size_t>(n), "e%c%02d", d.exp < 0 ? '-' : '+',
                               d.exp < 0 ? -d.exp : d.exp);
        }
    }
    // Tested before the copy, so the caller's buffer is untouched when the text does not fit.
    if (last - first < n) return {last, std::errc::value_too_large};
    std::memcpy(first, text, static_cast<size_t>(n));
    return {first + n, std::errc()};
}

FloatChars::ReadResult FloatChars::ReadPortable(const char* first, const char* last, float& value) {
    const char* p = first;
    const bool negative = p != last && *p == '-';
    if (negative) ++p;
    const auto word = [&](const char* w) {
        const size_t len = std::strlen(w);
        // The length test keeps the comparison inside the range, which need not be terminated; `|
        // 0x20` below folds ASCII capitals to lower case.
        if (static_cast<size_t>(last - p) < len) return false;
        for (size_t i = 0; i < len; ++i)
            if ((p[i] | 0x20) != w[i]) return false;
        return true;
    };
    if (word("inf")) {
        // The longer word is tried first so that it is consumed whole; "infinit" matches only its
        // first three characters.
        p += word("infinity") ? 8 : 3;
        value = negative ? -HUGE_VALF : HUGE_VALF;
        return {p, std::errc()};
    }
    if (word("nan")) {
        p += 3;
        // nan(chars): letters, digits and '_' inside parentheses.
        if (p != last && *p == '(') {
            const char* q = p + 1;
            while (q != last && (std::isalnum(static_cast<unsigned char>(*q)) || *q == '_')) ++q;
            // The parentheses count only when closed: for "nan(ab" the result points at the '('.
            if (q != last && *q == ')') p = q + 1;
        }
        value = negative ? -std::nanf("") : std::nanf("");
        return {p, std::errc()};
    }
    // `any` demands at least one digit, so "-" or "." is no number; `nonZero` later tells a true
    // zero from an underflow.
    bool nonZero = false, any = false;
    const auto digits = [&] {
        while (p != last && *p >= '0' && *p <= '9') {
            nonZero |= *p != '0';
            any = true;
            ++p;
        }
    };
    digits();
    if (p != last && *p == '.') {
        ++p;
        digits();
    }
    if (!any) return {first, std::errc::invalid_argument};
    if (p != last && (*p == 'e' || *p == 'E')) {
        // Looks ahead with q, because an exponent counts only if a digit follows: "2e+" is read as
        // 2 and stops at the 'e'.
        const char* q = p + 1;
        if (q != last && (*q == '+' || *q == '-')) ++q;
        if (q != last && *q >= '0' && *q <= '9') {
            while (q != last && *q >= '0' && *q <= '9') ++q;
            p = q;
        }
    }
    // strtof reads the same grammar; hand it a terminated copy.
    const size_t len = static_cast<size_t>(p - first);
    char small[128];
    // Numbers of 128 characters or more go to the heap and are freed right after the conversion.
    char* text = len < sizeof small ? small : static_cast<char*>(std::malloc(len + 1));
    if (!text) return {first, std::errc::not_enough_memory};
    std::memcpy(text, first, len);
    text[len] = '\0';
    const float v = std::strtof(text, nullptr);
    if (text != small) std::free(text);
    // strtof returns infinity on overflow and may return zero on underflow. So 1e-60 is out of
    // range, while 0e-60 is a plain 0.
    if (std::isinf(v) || (v == 0 && nonZero)) return {p, std::errc::result_out_of_range};
    value = v;
    return {p, std::errc()};
}

} // namespace dr
