/*
 * Turns the command line into the fields of RunnerOptions. Parse walks argv once from left to
 * right; options that take a value fetch it through a shared lambda that also moves the loop index
 * on. Numbers go through strict converters that accept a text only when the whole of it is a
 * number in range. The first fault ends the walk with a message and false, and the options read
 * before it keep their new values. Order matters for --at, which belongs to the --screenshot
 * before it.
 */
#include "app/RunnerOptions.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace dr {

const char* RunnerOptions::Usage() {
    return "usage: discrelay [--headless] [--data-dir DIR] [--assets DIR] [--seed N] [--dt S]\n"
           "                 [--frames N | --seconds S] [--replay FILE] [--record FILE] [--debug-log]\n"
           "                 [--trace FILE] [--dump FILE] [--log-file FILE] [--level N] [--level-file FILE]\n"
           "                 [--screenshot FILE --at S]... [--size WxH] [--frame-times FILE]\n"
           "                 [--autoplay] [--autoplay-levels N] [--autoplay-shots DIR]\n"
           "       discrelay --check FILE...\n";
}

namespace {
// The text must be used up to its end, so "1.5x" fails. The empty check is needed because strtod
// leaves `end` on the terminator of an empty string, which looks like success. isfinite turns away
// "inf", "nan" and overflow such as "1e999". `out` is written even on failure.
bool ToDouble(const std::string& s, double& out) {
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return end && *end == 0 && !s.empty() && std::isfinite(out);
}
// errno is cleared first because strtol sets it on overflow but never resets it; an old ERANGE
// would otherwise reject a good number. Base 10 makes "0x10" stop at the x and fail.
bool ToLong(const std::string& s, long& out) {
    char* end = nullptr;
    errno = 0;
    out = std::strtol(s.c_str(), &end, 10);
    return end && *end == 0 && !s.empty() && errno != ERANGE;
}
// Negative seeds go through ToLong and wrap to unsigned, so "-1" becomes 18446744073709551615.
// They are split off because strtoull takes a minus sign itself and negates the result without
// reporting it.
bool ToSeed(const std::string& s, uint64_t& out) {
    if (!s.empty() && s[0] == '-') {
        long n = 0;
        if (!ToLong(s, n)) return false;
        out = static_cast<uint64_t>(n);
        return true;
    }
    char* end = nullptr;
    errno = 0;
    unsigned long long n = std::strtoull(s.c_str(), &end, 10);
    out = n;
    return end && *end == 0 && !s.empty() && errno != ERANGE;
}
} // namespace

// `error` must be empty on entry: it is not cleared here, and several branches write their own
// message only if it is still empty.
bool RunnerOptions::Parse(int argc, const char* const* argv, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the next argument as it stands, even one that begins with "--". Moving `i` on
        // keeps the loop from reading the value as an option.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                error = a + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string v;
        // Sets the flag and reads on, so a bad option after --help still makes the parse fail.
        if (a == "--help" || a == "-h") {
            help = true;
        } else if (a == "--autoplay") {
            autoplay = true;
        } else if (a == "--autoplay-shots") {
            if (!value(autoplayShots)) return false;
        } else if (a == "--autoplay-levels") {
            long n = 0;
            // The tests run left to right: a missing value stops at value(), which has already set
            // `error`, and the check below keeps that message. The upper bound also keeps the
            // later cast to int exact.
            if (!value(v) || !ToLong(v, n) || n < 1 || n > 100000) {
                if (error.empty())
                    error = "--autoplay-levels needs a whole number of levels (1 or more), got \"" + v + "\"";
                return false;
            }
            autoplayLevels = static_cast<int>(n);
            autoplay = true;
        } else if (a == "--check") {
            // Takes file names up to the next argument starting with "--": "--check a b
            // --debug-log" gives two files and then goes on with --debug-log.
            check = true;
            while (i + 1 < argc && std::string(argv[i + 1]).rfind("--", 0) != 0) checkFiles.push_back(argv[++i]);
            if (checkFiles.empty()) {
                error = "--check needs one or more level files";
                return false;
            }
        } else if (a == "--headless") {
            headless = true;
        } else if (a == "--debug-log") {
            debugLog = true;
        } else if (a == "--data-dir") {
            if (!value(dataDir)) return false;
        } else if (a == "--assets") {
            if (!value(assetsDir)) return false;
        } else if (a == "--replay") {
            if (!value(replayFile)) return false;
        } else if (a == "--record") {
            if (!value(recordFile)) return false;
        } else if (a == "--trace") {
            if (!value(traceFile)) return false;
        } else if (a == "--dump") {
            if (!value(dumpFile)) return false;
        } else if (a == "--frame-times") {
            if (!value(frameTimesFile)) return false;
        } else if (a == "--log-file") {
            if (!value(logFile)) return false;
        } else if (a == "--level-file") {
            if (!value(levelFile)) return false;
        } else if (a == "--seed") {
            if (!value(v) || !ToSeed(v, seed)) {
                if (error.empty()) error = a + " needs a whole number of at most 64 bits, got \"" + v + "\"";
                return false;
            }
        } else if (a == "--frames" || a == "--level") {
            long n = 0;
            if (!value(v) || !ToLong(v, n)) {
                if (error.empty()) error = a + " needs a whole number, got \"" + v + "\"";
                return false;
            }
            if (a == "--frames") {
                if (n < 0) {
                    error = "--frames must not be negative, got \"" + v + "\"";
                    return false;
                }
                frames = n;
            }
            if (a == "--level") {
                // long can be wider than int, so the range is tested before the cast, which could
                // otherwise change the number.
                if (n < INT32_MIN || n > INT32_MAX) {
                    error = "--level needs a 32-bit whole number, got \"" + v + "\"";
                    return false;
                }
                level = static_cast<int>(n);
            }
        } else if (a == "--dt" || a == "--seconds" || a == "--at") {
            double d = 0;
            // The three options share the rule that a time is finite and not negative; zero passes
            // here, though --dt then rejects it by its own range.
            if (!value(v) || !ToDouble(v, d) || d < 0) {
                if (error.empty()) error = a + " needs a number of seconds, got \"" + v + "\"";
                return false;
            }
            if (a == "--dt") {
                if (d < kMinDt || d > kMaxDt) {
                    error = "--dt must lie between 0.0001 and 1 seconds, got \"" + v + "\"";
                    return false;
                }
                dt = d;
            }
            if (a == "--seconds") seconds = d;
            if (a == "--at") {
                // The time goes to the latest shot, so there must be one already. "--screenshot
                // a.png --at 2 --screenshot b.png" takes a.png at 2 and leaves b.png at 0.
                if (screenshots.empty()) {
                    error = "--at follows a --screenshot FILE";
                    return false;
                }
                screenshots.back().at = d;
            }
        } else if (a == "--screenshot") {
            if (!value(v)) return false;
            screenshots.push_back({v, 0});
        } else if (a == "--size") {
            if (!value(v)) return false;
            int w = 0, h = 0;
            // Both numbers must be read and be at least 16, so "540x" fails with one conversion.
            // Reading into locals leaves width and height untouched on a fault.
            if (std::sscanf(v.c_str(), "%dx%d", &w, &h) != 2 || w < 16 || h < 16) {
                error = "--size needs WxH, e.g. 540x960";
                return false;
            }
            width = w;
            height = h;
        } else {
            error = "unknown option " + a;
            return false;
        }
    }
    return true;
}

} // namespace dr
