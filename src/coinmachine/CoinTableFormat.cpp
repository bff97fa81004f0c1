/*
 * Turns a list of coin records into compact JSON text and back. Writing fills a fixed stack buffer
 * per record and appends it to the output string. Reading moves one cursor, m_p, through text that
 * State owns; a fault goes up as false with its message in m_error, and State::Read turns it into
 * a refusal that also drops the records. Each record is first tried against the exact layout the
 * writer produces and, if that fails, is read again member by member.
 */
#include "coinmachine/CoinTableFormat.h"

#include "platform/core/FloatChars.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>

namespace dr {

namespace {

/// Writes `value` in the stored number form at `at`; returns the end. At most
/// kFloatChars characters.
constexpr size_t kFloatChars = 24;
// One scan raises the exponent letter to upper case and finds out whether a point or exponent is
// present: 1 becomes 1.0, 0.25 stays as it is, and 1e-05 becomes 1E-05.
char* WriteFloat(char* at, float value) {
    // Two characters are held back for the ".0" that may follow, so a plain number still fits in
    // kFloatChars.
    const auto result = FloatChars::Write(at, at + kFloatChars - 2, value); // shortest round trip
    bool plain = true;
    for (char* c = at; c != result.ptr; ++c) {
        if (*c == 'e') *c = 'E';
        if (*c == '.' || *c == 'E') plain = false;
    }
    char* end = result.ptr;
    if (plain) {
        *end++ = '.';
        *end++ = '0';
    }
    return end;
}

template <size_t N> char* WriteText(char* at, const char (&text)[N]) {
    std::memcpy(at, text, N - 1);
    return at + (N - 1);
}

char* WriteVec(char* at, const Vec3& v) {
    at = WriteText(at, "{\"x\":");
    at = WriteFloat(at, v.x);
    at = WriteText(at, ",\"y\":");
    at = WriteFloat(at, v.y);
    at = WriteText(at, ",\"z\":");
    at = WriteFloat(at, v.z);
    *at++ = '}';
    return at;
}

/// The longest text of one record with its leading comma: the member names and
/// punctuation, nine floats and one 32-bit integer.
constexpr size_t kRecordChars = 128 + 9 * kFloatChars + 12;

} // namespace

/// A reader of the stored text: strict JSON, members found by name in any
/// order, unknown members skipped, numbers read straight into 32-bit floats.
/// It owns the text and reads it from where the last call stopped.
struct CoinTableFormat::Reader::State {
    explicit State(std::string source)
        : m_text(std::move(source)), m_p(m_text.data()), m_end(m_text.data() + m_text.size()) {
        records.reserve(m_text.size() / 150 + 1); // a typical record is 150 to 170 characters
    }

    // Must stay declared before m_p and m_end: members are initialised in declaration order, and
    // those two point into this string. Changing it after construction would leave them dangling.
    std::string m_text;
    std::vector<Gtransform> records;
    std::string m_error;
    Status status = Status::Reading;
    bool opened = false; ///< the array's opening bracket is read

    // Between calls the cursor rests at the start of the next record. With a count of 0 the first
    // call reads just the opening, though an empty array is already Done then. Once Done or
    // Refused, later calls return that status and read nothing.
    Status Read(size_t count) {
        if (status != Status::Reading) return status;
        if (!opened) {
            opened = true;
            Ws();
            if (!Take('[')) return Refuse("the text is not a JSON array");
            Ws();
            if (Take(']')) return Close();
        }
        for (size_t n = 0; n < count; ++n) {
            Gtransform r;
            // The failed record is not stored yet, so records.size() is its zero-based index: a
            // fault in the third coin is reported as "coin 2". After push_back the same index is
            // size() - 1.
            if (!Record(r)) return Refuse("coin " + std::to_string(records.size()) + ": " + m_error);
            records.push_back(r);
            Ws();
            if (Take(']')) return Close();
            // A comma commits to another record, so a trailing comma before the closing bracket is
            // refused on the next turn.
            if (!Take(',')) return Refuse("expected ',' or ']' after coin " + std::to_string(records.size() - 1));
            Ws();
        }
        return status;
    }

  private:
    // Clearing the records makes the refusal whole, however many were read in earlier calls. The
    // message is taken by value, which lets Close pass m_error itself.
    Status Refuse(std::string message) {
        m_error = std::move(message);
        records.clear();
        return status = Status::Refused;
    }
    Status Close() {
        if (!End()) return Refuse(m_error);
        return status = Status::Done;
    }
    bool Fail(std::string message) {
        m_error = std::move(message);
        return false;
    }
    void Ws() {
        while (m_p != m_end && (*m_p == ' ' || *m_p == '\t' || *m_p == '\n' || *m_p == '\r')) ++m_p;
    }
    bool Take(char c) {
        if (m_p != m_end && *m_p == c) {
            ++m_p;
            return true;
        }
        return false;
    }
    bool End() {
        Ws();
        return m_p == m_end || Fail("text after the array");
    }
    /// A string token; `raw` is its text between the quotes, escapes kept.
    bool String(std::string_view& raw) {
        if (!Take('"')) return Fail("expected a string");
        const char* begin = m_p;
        while (m_p != m_end && *m_p != '"') {
            const unsigned char ch = static_cast<unsigned char>(*m_p);
            if (ch < 0x20) return Fail("control character in a string");
            if (ch == '\\') {
                // Steps onto the escaped character, so an escaped quote does not end the string. A
                // backslash as the last character leaves the loop and is reported as unterminated.
                if (++m_p == m_end) break;
                if (*m_p == 'u') {
                    // Ends on the fourth hex digit, not after it; the shared step at the bottom of
                    // the outer loop moves past it.
                    for (int i = 0; i < 4; ++i)
                        if (++m_p == m_end || !std::isxdigit(static_cast<unsigned char>(*m_p)))
                            return Fail("bad escape in a string");
                } else if (!std::strchr("\"\\/bfnrt", *m_p)) {
                    return Fail("bad escape in a string");
                }
            }
            ++m_p;
        }
        if (m_p == m_end) return Fail("unterminated string");
        raw = std::string_view(begin, static_cast<size_t>(m_p - begin));
        ++m_p;
        return true;
    }
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
    bool AtDigit() const { return m_p != m_end && IsDigit(*m_p); }
    void Digits() {
        while (m_p != m_end && IsDigit(*m_p)) ++m_p;
    }
    /// A number token by the JSON grammar; `integral` when it has no fraction or exponent.
    bool NumberToken(std::string_view& token, bool& integral) {
        const char* begin = m_p;
        integral = true;
        Take('-');
        // A leading zero ends the integer part. For 012 the token is 0, and the 1 left behind is
        // refused by the caller, which wants a comma or a closing bracket there.
        if (Take('0')) {
        } else if (m_p != m_end && *m_p >= '1' && *m_p <= '9') {
            Digits();
        } else {
            return Fail("expected a number");
        }
        if (Take('.')) {
            integral = false;
            if (!AtDigit()) return Fail("bad number");
            Digits();
        }
        if (m_p != m_end && (*m_p == 'e' || *m_p == 'E')) {
            integral = false;
            ++m_p;
            if (!Take('+')) Take('-');
            if (!AtDigit()) return Fail("bad number");
            Digits();
        }
        token = std::string_view(begin, static_cast<size_t>(m_p - begin));
        return true;
    }
    /// A 32-bit float member `name`.`axis`; the error text is built only on a refusal.
    bool Float(float& out, std::string_view name, char axis) {
        const auto fail = [&](const char* why) { return Fail("\"" + std::string(name) + "." + axis + "\" " + why); };
        std::string_view token;
        bool integral = false;
        if (m_p == m_end || (*m_p != '-' && !IsDigit(*m_p))) return fail("is not a number");
        if (!NumberToken(token, integral)) return false;
        const auto r = FloatChars::Read(token.data(), token.data() + token.size(), out);
        // Out of range covers both ends, and the double tells them apart: 1E-50 is finite and
        // small and rounds to 0, while 1E39 is above the largest float, about 3.4E38, and is
        // refused.
        if (r.ec == std::errc::result_out_of_range) {
            // Underflow reads as the nearest tiny value; overflow is refused below.
            const double d = std::strtod(std::string(token).c_str(), nullptr);
            if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max()))
                return fail("is not a finite 32-bit number");
            out = static_cast<float>(d);
        } else if (r.ec != std::errc() || r.ptr != token.data() + token.size()) {
            return fail("is not a number");
        }
        return std::isfinite(out) || fail("is not a finite 32-bit number");
    }
    bool Integer(int& out) {
        std::string_view token;
        bool integral = false;
        if (m_p == m_end || (*m_p != '-' && !IsDigit(*m_p))) return Fail("\"coinType\" is not a 32-bit integer");
        if (!NumberToken(token, integral)) return false;
        int64_t v = 0;
        // from_chars stops at a point or exponent without an error, so 3.0 is caught by `integral`
        // alone. Reading into 64 bits lets 3000000000 parse and then fail the range test; a number
        // too long even for that fails through r.ec.
        const auto r = std::from_chars(token.data(), token.data() + token.size(), v);
        if (!integral || r.ec != std::errc() || v < std::numeric_limits<int32_t>::min() ||
            v > std::numeric_limits<int32_t>::max())
            return Fail("\"coinType\" is not a 32-bit integer");
        out = static_cast<int>(v);
        return true;
    }
    // Checks the syntax of an unknown value but keeps nothing. The depth limit bounds the
    // recursion: the outermost value is at 0, so 65 nested brackets pass, and a value inside the
    // innermost one is refused.
    bool SkipValue(int depth) {
        if (depth > 64) return Fail("nested too deeply");
        Ws();
        if (m_p == m_end) return Fail("unexpected end");
        std::string_view s;
        bool integral = false;
        switch (*m_p) {
        case '"':
            return String(s);
        case '{':
        case '[': {
            const char close = *m_p == '{' ? '}' : ']';
            const bool object = close == '}';
            ++m_p;
            Ws();
            if (Take(close)) return true;
            for (;;) {
                if (object) {
                    Ws();
                    if (!String(s)) return false;
                    Ws();
                    if (!Take(':')) return Fail("expected ':'");
                }
                if (!SkipValue(depth + 1)) return false;
                Ws();
                if (Take(close)) return true;
                if (!Take(',')) return Fail("expected ','");
            }
        }
        case 't':
            return Word("true");
        case 'f':
            return Word("false");
        case 'n':
            return Word("null");
        default:
            return NumberToken(s, integral);
        }
    }
    bool Word(const char* w) {
        const size_t n = std::strlen(w);
        // The length is tested first because the text may end inside the word. What follows is
        // left to the caller: in `nullx` the x is refused where a comma or closing bracket is due.
        if (static_cast<size_t>(m_end - m_p) < n || std::strncmp(m_p, w, n) != 0) return Fail("unexpected text");
        m_p += n;
        return true;
    }
    /// Calls `member(key)` for each member of an object; it reads the value.
    template <class F> bool Object(F&& member) {
        // The callback must consume exactly the value, or the test for a comma or brace after it
        // fails. Keys are not remembered, so a repeated member is read again and its last value
        // stands.
        Ws();
        if (!Take('{')) return Fail("expected an object");
        Ws();
        if (Take('}')) return true;
        for (;;) {
            Ws();
            std::string_view key;
            if (!String(key)) return false;
            Ws();
            if (!Take(':')) return Fail("expected ':'");
            Ws();
            if (!member(key)) return false;
            Ws();
            if (Take('}')) return true;
            if (!Take(',')) return Fail("expected ',' or '}'");
        }
    }
    // `seen` starts afresh on each call, so a vector object must hold all three axes itself, even
    // when its member is repeated.
    bool Vec(Vec3& out, std::string_view name) {
        bool seen[3] = {false, false, false};
        const bool ok = Object([&](std::string_view key) {
            const int axis = key == "x" ? 0 : key == "y" ? 1 : key == "z" ? 2 : -1;
            if (axis < 0) return SkipValue(0);
            seen[axis] = true;
            return Float(out[axis], name, "xyz"[axis]);
        });
        if (!ok) return false;
        for (int a = 0; a < 3; ++a)
            if (!seen[a]) return Fail("\"" + std::string(name) + "\" lacks \"" + "xyz"[a] + "\"");
        return true;
    }
    /// Takes `text` when the cursor is at exactly that text.
    template <size_t N> bool Literal(const char (&text)[N]) {
        if (static_cast<size_t>(m_end - m_p) < N - 1 || std::memcmp(m_p, text, N - 1) != 0) return false;
        m_p += N - 1;
        return true;
    }
    bool CanonicalVec(Vec3& out, std::string_view name) {
        return Literal("{\"x\":") && Float(out.x, name, 'x') && Literal(",\"y\":") && Float(out.y, name, 'y') &&
               Literal(",\"z\":") && Float(out.z, name, 'z') && Literal("}");
    }
    /// A record exactly as the writer lays it out (members in its order, no
    /// spaces): read without looking members up.
    bool CanonicalRecord(Gtransform& r) {
        // The chain runs left to right and stops at the first mismatch, leaving the cursor and `r`
        // part-way; Record resets both.
        return Literal("{\"position\":") && CanonicalVec(r.position, "position") && Literal(",\"rotation\":") &&
               CanonicalVec(r.rotation, "rotation") && Literal(",\"scale\":") && CanonicalVec(r.scale, "scale") &&
               Literal(",\"coinType\":") && Integer(r.coinType) && Literal("}");
    }
    bool Record(Gtransform& r) {
        const char* const start = m_p;
        if (CanonicalRecord(r)) return true;
        // Any other layout, or a fault, is read again member by member; that
        // reading decides and words the refusal.
        m_p = start;
        // The first attempt may have filled some members, so the second starts from the defaults
        // again.
        r = Gtransform{};
        return AnyRecord(r);
    }
    // A missing scale is accepted and stays at Gtransform's 1, 1, 1. The other three members are
    // required, and are tested after the whole object is read because they may come in any order.
    bool AnyRecord(Gtransform& r) {
        bool position = false, rotation = false, type = false;
        const bool ok = Object([&](std::string_view key) {
            if (key == "position") return position = true, Vec(r.position, key);
            if (key == "rotation") return rotation = true, Vec(r.rotation, key);
            if (key == "scale") return Vec(r.scale, key);
            if (key == "coinType") return type = true, Integer(r.coinType);
            return SkipValue(0);
        });
        if (!ok) return false;
        if (!position) return Fail("member \"position\" is missing");
        if (!rotation) return Fail("member \"rotation\" is missing");
        if (!type) return Fail("member \"coinType\" is missing");
        return true;
    }

    const char* m_p;
    const char* m_end;
};

void CoinTableFormat::AppendFloat(std::string& out, float value) {
    char buffer[kFloatChars];
    out.append(buffer, WriteFloat(buffer, value));
}

std::string CoinTableFormat::Write(const std::vector<Gtransform>& records) {
    std::string out;
    out.reserve(records.size() * 176 + 2); // a typical record is 150 to 170 characters
    Append(out, records, 0, records.size());
    return out;
}

// For five records, [0, 3) appends `[a,b,c` and [3, 5) appends `,d,e]`. Runs must not be repeated:
// once the end is reached, a further [5, 5) would append a second closing bracket. An empty table
// gives `[]`.
void CoinTableFormat::Append(std::string& out, const std::vector<Gtransform>& records, size_t first, size_t last) {
    last = std::min(last, records.size());
    if (first == 0) out += '[';
    char buffer[kRecordChars];
    for (size_t i = first; i < last; ++i) {
        const Gtransform& r = records[i];
        char* at = buffer;
        if (i > 0) *at++ = ',';
        at = WriteText(at, "{\"position\":");
        at = WriteVec(at, r.position);
        at = WriteText(at, ",\"rotation\":");
        at = WriteVec(at, r.rotation);
        at = WriteText(at, ",\"scale\":");
        at = WriteVec(at, r.scale);
        at = WriteText(at, ",\"coinType\":");
        // The longest 32-bit value, -2147483648, takes 11 characters, so 12 are enough and the
        // error code need not be read.
        at = std::to_chars(at, at + 12, r.coinType).ptr;
        *at++ = '}';
        out.append(buffer, at);
    }
    if (last == records.size() && first <= last) out += ']';
}

std::optional<std::vector<Gtransform>> CoinTableFormat::Read(const std::string& text, std::string& error) {
    Reader reader(text);
    // With this count the call ends in Done or Refused, not in Reading. `error` is left untouched
    // on success.
    if (reader.Read(std::numeric_limits<size_t>::max()) != Reader::Status::Done) {
        error = reader.Error();
        return std::nullopt;
    }
    return std::move(reader.Records());
}

// State lives on the heap, so moving a Reader leaves the text and the pointers into it in place.
CoinTableFormat::Reader::Reader(std::string text) : m_state(std::make_unique<State>(std::move(text))) {}
CoinTableFormat::Reader::~Reader() = default;
// The source gives up its State; afterwards it may only be destroyed or assigned to, since the
// other methods dereference m_state.
CoinTableFormat::Reader::Reader(Reader&&) noexcept = default;
CoinTableFormat::Reader& CoinTableFormat::Reader::operator=(Reader&&) noexcept = default;

CoinTableFormat::Reader::Status CoinTableFormat::Reader::Read(size_t count) { return m_state->Read(count); }

CoinTableFormat::Reader::Status CoinTableFormat::Reader::GetStatus() const { return m_state->status; }

// Refusal messages number the coins by this vector's size, so taking elements out between calls
// shifts those numbers.
std::vector<Gtransform>& CoinTableFormat::Reader::Records() { return m_state->records; }

// m_error can hold text although nothing was refused: a space before a number fails the
// exact-layout attempt and sets a message, then the second reading succeeds. Hence the test on the
// status.
const std::string& CoinTableFormat::Reader::Error() const {
    static const std::string none;
    return m_state->status == Status::Refused ? m_state->m_error : none;
}

} // namespace dr
