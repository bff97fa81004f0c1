/*
 * Collects input events in memory and writes them as a JSON replay. Each recording method fills a
 * ReplayEvent and passes it to Add, which rounds the time and appends. Positions and drags are
 * stored as fractions of the screen size, so they don't depend on the resolution. ToText formats
 * the list and Write puts that text in a file; neither clears the events.
 */
#include "platform/input/ReplayRecorder.h"

#include <algorithm>
#include <cmath>
#include <fstream>

namespace dr {
namespace {

/// Times and fractions keep six decimals: enough for a frame and a pixel,
/// short to read.
double Round6(double v) { return std::round(v * 1e6) / 1e6; }

// 270 pixels of 540 give 0.5; a size of zero or less gives 0 instead of a division by zero.
double FractionOf(float pixels, int size) {
    return size > 0 ? Round6(static_cast<double>(pixels) / static_cast<double>(size)) : 0.0;
}

double Clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

} // namespace

void ReplayRecorder::Add(ReplayEvent e) {
    // Negative times become 0. Events keep the order of the calls; they aren't sorted by time.
    e.t = std::max(0.0, Round6(e.t));
    m_events.push_back(std::move(e));
}

void ReplayRecorder::Down(double t, float x, float y, int screenWidth, int screenHeight) {
    ReplayEvent e;
    e.t = t;
    e.type = ReplayEvent::Type::Down;
    // A mouse held outside the window reports positions past the edges.
    e.x = Clamp01(FractionOf(x, screenWidth));
    e.y = Clamp01(FractionOf(y, screenHeight));
    Add(std::move(e));
}

void ReplayRecorder::Move(double t, float x, float y, int screenWidth, int screenHeight) {
    ReplayEvent e;
    e.t = t;
    e.type = ReplayEvent::Type::Move;
    e.x = Clamp01(FractionOf(x, screenWidth));
    e.y = Clamp01(FractionOf(y, screenHeight));
    Add(std::move(e));
}

void ReplayRecorder::Up(double t) {
    ReplayEvent e;
    e.t = t;
    e.type = ReplayEvent::Type::Up;
    Add(std::move(e));
}

void ReplayRecorder::Drag(double t, float dx, float dy, int screenWidth, int screenHeight) {
    ReplayEvent e;
    e.t = t;
    e.type = ReplayEvent::Type::Drag;
    // Not clamped: a drag is signed, so -54 of 540 pixels must stay -0.1.
    e.dx = FractionOf(dx, screenWidth);
    e.dy = FractionOf(dy, screenHeight);
    Add(std::move(e));
}

void ReplayRecorder::Control(double t, const std::string& name) {
    ReplayEvent e;
    e.t = t;
    e.type = ReplayEvent::Type::Control;
    e.name = name;
    Add(std::move(e));
}

std::string ReplayRecorder::ToText() const {
    std::string out = "{\"events\": [";
    for (size_t i = 0; i < m_events.size(); ++i) {
        const ReplayEvent& e = m_events[i];
        // The ordered type keeps keys in insertion order, so t and type come first.
        nlohmann::ordered_json j;
        j["t"] = e.t;
        j["type"] = ReplayScript::TypeName(e.type);
        switch (e.type) {
        case ReplayEvent::Type::Control:
            j["name"] = e.name;
            break;
        case ReplayEvent::Type::Down:
        case ReplayEvent::Type::Move:
            j["x"] = e.x;
            j["y"] = e.y;
            break;
        case ReplayEvent::Type::Up:
            break;
        case ReplayEvent::Type::Drag:
            j["dx"] = e.dx;
            j["dy"] = e.dy;
            break;
        }
        out += i == 0 ? "\n  " : ",\n  ";
        // Invalid UTF-8 in a control name is replaced; the default handler would throw.
        out += j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    }
    out += m_events.empty() ? "]}\n" : "\n]}\n";
    return out;
}

bool ReplayRecorder::Write(const std::string& path, std::string& error) const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out) out << ToText();
    // Flushing forces buffered text out, so a failed write shows in the test below.
    if (out) out.flush();
    if (!out) {
        error = path + ": cannot write the replay file";
        return false;
    }
    return true;
}

} // namespace dr
