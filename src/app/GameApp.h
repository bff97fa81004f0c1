#pragma once
// Runs the game scene: windowed (until closed) or headless with a fixed frame
// time, fed by a replay script, writing a trace and a final dump.
#include "app/RunnerOptions.h"

namespace dr {

class GameApp {
  public:
    explicit GameApp(RunnerOptions options) : m_options(std::move(options)) {}
    /// Returns the process exit code.
    int Run();

  private:
    RunnerOptions m_options;
};

} // namespace dr
