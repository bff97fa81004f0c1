#pragma once
// Runs the game scene: windowed (until closed) or headless with a fixed frame
// time, fed by a replay script, writing a trace and a final dump.
#include "app/RunnerOptions.h"

#include <memory>

namespace dr {

class GameApp {
  public:
    explicit GameApp(RunnerOptions options);
    ~GameApp();
    /// Returns the process exit code.
    int Run();

    /// Run in steps, for a host that calls each frame itself (the browser's
    /// frame callback): Start, then Step until it returns false, then Finish
    /// for the exit code. Start returning false means Finish gives the error code.
    bool Start();
    bool Step();
    int Finish();

  private:
    struct Loop;
    RunnerOptions m_options;
    std::unique_ptr<Loop> m_loop;
};

} // namespace dr
