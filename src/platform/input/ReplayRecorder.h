#pragma once
// Records the input of a run as a replay script (the format of ReplayScript),
// so that a run played by hand can be replayed headless. The glue calls it
// next to feeding PointerInput, with the same pixel positions (origin bottom
// left) and the screen size of the moment; `t` is unscaled seconds from the
// start of the run. Only fed events are recorded: the drags PointerInput makes
// from held movement come back by themselves when the replay moves the pointer.
#include "platform/input/ReplayScript.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace dr {

class ReplayRecorder {
  public:
    void Down(double t, float x, float y, int screenWidth, int screenHeight);
    void Move(double t, float x, float y, int screenWidth, int screenHeight);
    void Up(double t);
    void Drag(double t, float dx, float dy, int screenWidth, int screenHeight);
    void Control(double t, const std::string& name);

    const std::vector<ReplayEvent>& Events() const { return m_events; }
    void Clear() { m_events.clear(); }

    /// The script: one event per line, readable and loadable by ReplayScript.
    std::string ToText() const;
    /// Writes ToText to `path`. False with `error` set when it cannot.
    bool Write(const std::string& path, std::string& error) const;

  private:
    void Add(ReplayEvent e);
    std::vector<ReplayEvent> m_events;
};

} // namespace dr
