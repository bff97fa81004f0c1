/*
 * Turns the command line into a filled RunnerOptions, driven by one table of flags. Parse goes
 * through the arguments from left to right, finds each flag's row, collects as many values as the
 * row asks for and lets its `apply` convert, check and store them. The first fault ends parsing
 * with a message in `error`, and what was stored before it stays. Help prints the same table, so
 * the flags it lists are the ones Parse accepts.
 */
#include "app/RunnerOptions.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace dr {

// This text is written by hand and not built from the table, so a new flag appears here only if it
// is typed in as well.
const char* RunnerOptions::Usage() {
    return "usage: discrelay [--headless] [--data-dir DIR] [--assets DIR] [--seed N] [--dt S]\n"
           "                 [--frames N | --seconds S] [--replay FILE] [--record FILE] [--debug-log]\n"
           "                 [--trace FILE] [--dump FILE] [--log-file FILE] [--level N] [--level-file FILE]\n"
           "                 [--screenshot FILE --at S]... [--size WxH] [--frame-times FILE] [--audio-out FILE]\n"
           "                 [--autoplay] [--autoplay-levels N] [--autoplay-shots DIR]\n"
           "       discrelay --check FILE...\n";
}

namespace {

bool ToDouble(const std::string& s, double& out) {
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    // Text left after the number, as in "1.5s", is refused, and so are infinities and NaN. The
    // test for an empty string is needed because strtod then stops at the terminator, which looks
    // like success.
    return end && *end == 0 && !s.empty() && std::isfinite(out);
}
bool ToLong(const std::string& s, long& out) {
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
    // otherwise refuse a good number.
    errno = 0;
    out = std::strtol(s.c_str(), &end, 10);
    return end && *end == 0 && !s.empty() && errno != ERANGE;
}
bool ToSeed(const std::string& s, uint64_t& out) {
    // Negative seeds are taken and wrap to unsigned: -1 becomes 18446744073709551615. The others
    // go through strtoull, which reaches the upper half of the 64-bit range that a signed type
    // cannot hold.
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

// Always returns false, so a caller can set the message and fail in one statement.
bool Fail(std::string& error, std::string text) {
    error = std::move(text);
    return false;
}
std::string Got(const std::string& v) { return ", got \"" + v + "\""; }

/// A number of seconds from 0 up.
bool Seconds(const char* flag, const std::string& v, double& out, std::string& error) {
    // `out` may already be written when this fails, which is why the callers pass a local and
    // store it only after success.
    if (!ToDouble(v, out) || out < 0) return Fail(error, std::string(flag) + " needs a number of seconds" + Got(v));
    return true;
}
bool Whole(const char* flag, const std::string& v, long& out, std::string& error) {
    if (!ToLong(v, out)) return Fail(error, std::string(flag) + " needs a whole number" + Got(v));
    return true;
}

using Values = std::vector<std::string>;

// The field is a template argument, so each use becomes a plain function that fits the `apply`
// pointer. Lambdas without captures fit it in the same way.
template <bool RunnerOptions::*field> bool Switch(RunnerOptions& o, const Values&, std::string&) {
    o.*field = true;
    return true;
}
template <std::string RunnerOptions::*field> bool Text(RunnerOptions& o, const Values& v, std::string&) {
    // `v[0]` exists because Parse refuses a flag of this kind without a value before calling
    // `apply`.
    o.*field = v[0];
    return true;
}

/// One command-line flag. `argument` is what follows it: nullptr for a
/// switch, a name for one value ("FILE", "N"), a name ending in "..." for
/// every following argument up to the next flag. `apply` stores the values
/// (none, one, or the list) or sets `error` and returns false.
struct Flag {
    const char* name;
    const char* argument;
    const char* range; ///< the values taken, shown by --help ("" when any)
    const char* help;
    bool (*apply)(RunnerOptions& o, const Values& v, std::string& error);
    const char* alias = nullptr;
};

// Adding a flag is adding a row (and its field in RunnerOptions, and its line in the README).
const Flag kFlags[] = {
    {"--help", nullptr, "", "this list", Switch<&RunnerOptions::help>, "-h"},
    {"--headless", nullptr, "", "no window (chosen automatically when there is no display)",
     Switch<&RunnerOptions::headless>},
    {"--data-dir", "DIR", "", "where prefs.sqlite and analytics.jsonl live", Text<&RunnerOptions::dataDir>},
    {"--assets", "DIR", "", "the assets folder (default: the repository's assets/)", Text<&RunnerOptions::assetsDir>},
    {"--seed", "N", "64 bits", "the one random generator's seed (default 1)",
     [](RunnerOptions& o, const Values& v, std::string& error) {
         if (ToSeed(v[0], o.seed)) return true;
         return Fail(error, "--seed needs a whole number of at most 64 bits" + Got(v[0]));
     }},
    {"--dt", "S", "0.0001 to 1", "fixed frame time of a headless run (default 1/60)",
     [](RunnerOptions& o, const Values& v, std::string& error) {
         double d = 0;
         if (!Seconds("--dt", v[0], d, error)) return false;
         // Zero passes Seconds but not this test, so a headless frame always moves time forward.
         if (d < RunnerOptions::kMinDt || d > RunnerOptions::kMaxDt)
             return Fail(error, "--dt must lie between 0.0001 and 1 seconds" + Got(v[0]));
         o.dt = d;
         return true;
     }},
    {"--frames", "N", "0 or more", "stop after that many frames",
     [](RunnerOptions& o, const Values& v, std::string& error) {
         long n = 0;
         if (!Whole("--frames", v[0], n, error)) return false;
         if (n < 0) return Fail(error, "--frames must not be negative" + Got(v[0]));
         o.frames = n;
         return true;
     }},
    {"--seconds", "S", "0 or more", "stop after that many unscaled seconds",
     [](RunnerOptions& o, const Values& v, std::string& error) {
         double d = 0;
         if (!Seconds("--seconds", v[0], d, error)) return false;
         o.seconds = d;
         return true;
     }},
    {"--replay", "FILE", "", "timed input (pointer, drags, screen controls); see docs/replay.md",
     Text<&RunnerOptions::replayFile>},
    {"--record", "FILE", "", "write the player's input as a replay script", Text<&RunnerOptions::recordFile>},
    {"--trace", "FILE", "", "JSON lines: log lines, state changes, analytics, haptics, sounds, reloads",
     Text<&RunnerOptions::traceFile>},
    {"--dump", "FILE", "", "the final state as one JSON object", Text<&RunnerOptions::dumpFile>},
    {"--frame-times", "FILE", "",
     "JSON lines, one per frame: wall time of its work and of its physics, state, awake bodies",
     Text<&RunnerOptions::frameTimesFile>},
    {"--audio-out", "FILE", "",
     "the game's sound as a 48 kHz stereo 16-bit WAV, in step with the frames; no audio device is opened",
     Text<&RunnerOptions::audioOutFile>},
    {"--debug-log", nullptr, "", "the game's log lines on, whatever the scene says", Switch<&RunnerOptions::debugLog>},
    {"--log-file", "FILE", "", "also write the log to a file", Text<&RunnerOptions::logFile>},
    {"--level", "N", "32 bits", "start with the level loader's test switch on that level",
     [](RunnerOptions& o, const Values& v, std::string& error) {
         long n = 0;
         if (!Whole("--level", v[0], n, error)) return false;
         // `long` can be wider than 32 bits, so the range is tested before the cast, which could
         // otherwise change the number.
         if (n < INT32_MIN || n > INT32_MAX) return Fail(error, "--level needs a 32-bit whole number" + Got(v[0]));
         o.level = static_cast<int>(n);
         return true;
     }},
    {"--level-file", "FILE", "", "build this level template whatever the counter says",
     Text<&RunnerOptions::levelFile>},
    {"--screenshot", "FILE", "", "write a PNG of the frame at the --at that follows (repeatable)",
     [](RunnerOptions& o, const Values& v, std::string&) {
         // The time starts at 0 and stays there unless an --at follows.
         o.screenshots.push_back({v[0], 0});
         return true;
     }},
    {"--at", "S", "0 or more", "the game second of the --screenshot before it",
     [](RunnerOptions& o, const Values& v, std::string& error) {
         double d = 0;
         if (!Seconds("--at", v[0], d, error)) return false;
         // --at changes the latest screenshot, so the order of arguments matters: an --at before
         // the first --screenshot fails, and of two after the same one the last counts.
         if (o.screenshots.empty()) return Fail(error, "--at follows a --screenshot FILE");
         o.screenshots.back().at = d;
         return true;
     }},
    {"--size", "WxH", "16x16 or more", "the screen size in pixels (default 540x960)",
     [](RunnerOptions& o, const Values& v, std::string& error) {
         int w = 0, h = 0;
         // Both numbers must be read, so "540" alone fails with one conversion, and sizes below 16
         // fail as well.
         if (std::sscanf(v[0].c_str(), "%dx%d", &w, &h) != 2 || w < 16 || h < 16)
             return Fail(error, "--size needs WxH, e.g. 540x960");
         o.width = w;
         o.height = h;
         return true;
     }},
    {"--autoplay", nullptr, "", "the built-in player plays, as a person would", Switch<&RunnerOptions::autoplay>},
    {"--autoplay-levels", "N", "1 to 100000", "the built-in player plays N levels in a row",
     [](RunnerOptions& o, const Values& v, std::string& error) {
         long n = 0;
         if (!ToLong(v[0], n) || n < 1 || n > 100000)
             return Fail(error, "--autoplay-levels needs a whole number of levels (1 or more)" + Got(v[0]));
         o.autoplayLevels = static_cast<int>(n);
         // Asking for a number of levels also switches the built-in player on, with no need for
         // --autoplay.
         o.autoplay = true;
         return true;
     }},
    {"--autoplay-shots", "DIR", "", "the built-in player's screenshots of each level's key moments",
     Text<&RunnerOptions::autoplayShots>},
    {"--check", "FILE...", "", "the level checker: one line per problem; exit 0 when clean, 2 otherwise",
     [](RunnerOptions& o, const Values& v, std::string& error) {
         o.check = true;
         // Files are appended, so --check may be given more than once. The test below looks at the
         // whole list.
         o.checkFiles.insert(o.checkFiles.end(), v.begin(), v.end());
         if (o.checkFiles.empty()) return Fail(error, "--check needs one or more level files");
         return true;
     }},
};

// Names must match in full, without abbreviations; null means the flag is unknown.
const Flag* Find(const std::string& a) {
    for (const Flag& f : kFlags)
        if (a == f.name || (f.alias && a == f.alias)) return &f;
    return nullptr;
}

bool TakesList(const Flag& f) {
    const std::string arg = f.argument ? f.argument : "";
    // "FILE..." takes a list and "FILE" does not. A switch has a null argument, read as empty text
    // above, and gives false.
    return arg.size() > 3 && arg.compare(arg.size() - 3, 3, "...") == 0;
}

} // namespace

std::string RunnerOptions::Help() {
    std::string text = Usage();
    text += "\n";
    for (const Flag& f : kFlags) {
        std::string left = "  " + std::string(f.name);
        if (f.alias) left += ", " + std::string(f.alias);
        if (f.argument) left += " " + std::string(f.argument);
        if (*f.range) left += " (" + std::string(f.range) + ")";
        // Pads the left column to 34 characters, or to two spaces past a longer entry. "--seed"
        // with its range fills 20 and is padded to 34, while "--autoplay-levels" fills 35 and gets
        // 37.
        left.resize(std::max<size_t>(left.size() + 2, 34), ' ');
        text += left + f.help + "\n";
    }
    return text;
}

// Starts at 1 because the first argument is the program's own name.
bool RunnerOptions::Parse(int argc, const char* const* argv, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const Flag* f = Find(a);
        if (!f) return Fail(error, "unknown option " + a);
        Values values;
        // A list ends at the next argument that begins with "--" and may come out empty, which is
        // left to `apply` to judge.
        if (f->argument && TakesList(*f)) {
            while (i + 1 < argc && std::string(argv[i + 1]).rfind("--", 0) != 0) values.push_back(argv[++i]);
        } else if (f->argument) {
            if (i + 1 >= argc) return Fail(error, a + " needs a value");
            // The next argument is taken whatever it looks like, which is what lets "--seed -5" or
            // "--level -1" through.
            values.push_back(argv[++i]);
        }
        if (!f->apply(*this, values, error)) return false;
    }
    return true;
}

} // namespace dr
