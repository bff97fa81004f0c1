/*
 * Turns JSON replay text into a time-sorted list of input events and hands them out as the run's
 * clock advances. Load reads a file and passes its text to Parse, which checks each event through
 * ParseEvent and stores the list only when every event is good. Pump then walks that list with the
 * cursor m_next, so an event goes out once until Rewind or a new Parse sets the cursor back.
 * Screen fractions become pixels only in Pump, so one script fits different screen sizes.
 */
#include "platform/input/ReplayScript.h"

#include "platform/core/JsonLimits.h"
#include "platform/input/PointerInput.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

namespace dr {
namespace {

using nlohmann::json;

// Thrown by the helpers below with only the reason; Parse catches it and puts the source name and
// event index in front.
struct ParseError {
    std::string text;
};

// Takes integers as well as decimals, since both count as JSON numbers. `what` is used only to
// explain the key in the error text.
double Number(const json& event, const char* key, const std::string& what) {
    auto it = event.find(key);
    if (it == event.end()) throw ParseError{std::string("missing \"") + key + "\" (" + what + ")"};
    if (!it->is_number()) throw ParseError{std::string("\"") + key + "\" must be a number (" + what + ")"};
    const double v = it->get<double>();
    if (!std::isfinite(v)) throw ParseError{std::string("\"") + key + "\" must be finite"};
    return v;
}

// Both ends are allowed: 0 and 1 pass, while 1.2 is refused with a message that shows the value.
double Fraction(const json& event, const char* key, const std::string& what) {
    const double v = Number(event, key, what);
    if (v < 0 || v > 1) {
        std::ostringstream msg;
        msg << "\"" << key << "\" is " << v << ", outside 0..1 (" << what << ")";
        throw ParseError{msg.str()};
    }
    return v;
}

// Fills only the fields its type uses; the others keep their defaults. Keys it doesn't look up are
// passed over without an error.
ReplayEvent ParseEvent(const json& e) {
    if (!e.is_object()) throw ParseError{"must be an object"};
    ReplayEvent ev;
    ev.t = Number(e, "t", "seconds from the start");
    if (ev.t < 0) throw ParseError{"\"t\" must not be negative"};
    auto type = e.find("type");
    if (type == e.end() || !type->is_string()) throw ParseError{"missing \"type\" (a string)"};
    const std::string name = type->get<std::string>();
    if (name == "control") {
        ev.type = ReplayEvent::Type::Control;
        auto n = e.find("name");
        if (n == e.end() || !n->is_string() || n->get<std::string>().empty())
            throw ParseError{"a control event needs \"name\", the control's operation"};
        ev.name = n->get<std::string>();
    } else if (name == "down" || name == "move") {
        ev.type = name == "down" ? ReplayEvent::Type::Down : ReplayEvent::Type::Move;
        ev.x = Fraction(e, "x", "fraction of the screen width");
        ev.y = Fraction(e, "y", "fraction of the screen height, from the bottom");
    } else if (name == "up") {
        ev.type = ReplayEvent::Type::Up;
    } else if (name == "drag") {
        ev.type = ReplayEvent::Type::Drag;
        ev.dx = Number(e, "dx", "fraction of the screen width");
        ev.dy = Number(e, "dy", "fraction of the screen height");
    } else {
        throw ParseError{"unknown type \"" + name + "\" (control, down, move, up or drag)"};
    }
    return ev;
}

} // namespace

const char* ReplayScript::TypeName(ReplayEvent::Type type) {
    switch (type) {
    case ReplayEvent::Type::Control:
        return "control";
    case ReplayEvent::Type::Down:
        return "down";
    case ReplayEvent::Type::Move:
        return "move";
    case ReplayEvent::Type::Up:
        return "up";
    case ReplayEvent::Type::Drag:
        return "drag";
    }
    return "?";
}

bool ReplayScript::Load(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot read the replay file";
        return false;
    }
    std::ostringstream text;
    // An empty file gives an empty text, which Parse then refuses as invalid JSON.
    text << in.rdbuf();
    return Parse(text.str(), path, error);
}

bool ReplayScript::Parse(const std::string& text, const std::string& sourceName, std::string& error) {
    // The old events go before anything is checked, so a failed Parse leaves an empty script that
    // counts as finished.
    m_events.clear();
    m_next = 0;
    json doc;
    // Nesting is checked on the raw text, so a document that is too deep never reaches the parser.
    if (std::string deep = CheckJsonNesting(text); !deep.empty()) {
        error = sourceName + ": not valid JSON: " + deep;
        return false;
    }
    try {
        doc = json::parse(text);
    } catch (const json::exception& e) {
        // Also numbers beyond a double, which the parser reports as out of range.
        error = sourceName + ": not valid JSON: " + e.what();
        return false;
    }
    // The order of the tests matters: doc is not const, so doc["events"] would insert a null
    // member if contains had not been asked first.
    if (!doc.is_object() || !doc.contains("events") || !doc["events"].is_array()) {
        error = sourceName + ": a replay is an object with an \"events\" array";
        return false;
    }
    const json& events = doc["events"];
    // Events gather in a local list, so one bad event near the end leaves none of the earlier ones
    // in m_events.
    std::vector<ReplayEvent> parsed;
    parsed.reserve(events.size());
    for (size_t i = 0; i < events.size(); ++i) {
        try {
            parsed.push_back(ParseEvent(events[i]));
        } catch (const ParseError& e) {
            // The index is the position in the file, counted from 0, because sorting comes later.
            error = sourceName + ": event " + std::to_string(i) + ": " + e.text;
            return false;
        }
    }
    // The sort must be stable: a "move" and an "up" both at 2.0 have to reach the pointer in the
    // order they were written.
    std::stable_sort(parsed.begin(), parsed.end(),
                     [](const ReplayEvent& a, const ReplayEvent& b) { return a.t < b.t; });
    m_events = std::move(parsed);
    return true;
}

void ReplayScript::Pump(double now, PointerInput& input, std::vector<std::string>& controlPresses, int screenWidth,
                        int screenHeight) {
    const auto w = static_cast<double>(screenWidth);
    const auto h = static_cast<double>(screenHeight);
    const PointerSource source = PointerSource::Replay();
    // One call may deliver several events, or none. The cursor moves on as each event is taken, so
    // after a long frame the next call doesn't repeat any.
    while (m_next < m_events.size() && m_events[m_next].t <= now + kTimeTolerance) {
        const ReplayEvent& e = m_events[m_next++];
        switch (e.type) {
        case ReplayEvent::Type::Control:
            controlPresses.push_back(e.name);
            break;
        case ReplayEvent::Type::Down:
            // On a screen 540 by 960, x 0.5 and y 0.25 arrive as pixel 270, 240.
            input.Down(static_cast<float>(e.x * w), static_cast<float>(e.y * h), source);
            break;
        case ReplayEvent::Type::Move:
            input.Move(static_cast<float>(e.x * w), static_cast<float>(e.y * h), source);
            break;
        case ReplayEvent::Type::Up:
            input.Up(source);
            break;
        // Clamping comes before scaling so that the result fits a float: a dx of 1e300 on a 540
        // pixel wide screen becomes 1e6 × 540 = 5.4e8.
        case ReplayEvent::Type::Drag:
            // Any finite number is a drag; one beyond a million screens counts as a million.
            input.Drag(static_cast<float>(std::clamp(e.dx, -kMaxDrag, kMaxDrag) * w),
                       static_cast<float>(std::clamp(e.dy, -kMaxDrag, kMaxDrag) * h));
            break;
        }
    }
}

} // namespace dr
