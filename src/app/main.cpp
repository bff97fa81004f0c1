// discrelay: the game, windowed or headless (see README).
#include "app/GameApp.h"
#include "app/RunnerOptions.h"

#include <iostream>

#ifdef __EMSCRIPTEN__
#include "coinmachine/CoinDozerP.h"
#include "platform/store/Prefs.h"

#include <emscripten.h>

#include <chrono>
#include <string>

/// The stored values as JSON (the dump's "prefs"), for the page's tests.
extern "C" EMSCRIPTEN_KEEPALIVE const char* dr_web_prefs() {
    static std::string text;
    text = dr::Prefs::Store().Snapshot().dump();
    return text.c_str();
}

/// Stores at once what is still being written (a payout spread over frames,
/// a transaction left open): the page calls it, with the game stopped, before
/// it hands the game over to another tab.
extern "C" EMSCRIPTEN_KEEPALIVE void dr_web_finish_writes() {
    if (dr::CoinDozerP* dozer = dr::CoinDozerP::Instance.Get()) dozer->FinishSave();
    dr::Prefs::Store().CommitPending();
}

namespace {

// The page (web/shell.js) sizes the canvas and learns when the run is over.
EM_JS(int, dr_web_width, (), { return Math.max(1, Math.round(window.innerWidth || 360)); });
EM_JS(int, dr_web_height, (), { return Math.max(1, Math.round(window.innerHeight || 640)); });
EM_JS(void, dr_web_frame, (), {
    if (Module.onGameFrame) Module.onGameFrame();
});
EM_JS(void, dr_web_ended, (int code), {
    if (Module.onGameEnded) Module.onGameEnded(code);
});

struct BrowserRun {
    dr::GameApp app;
    bool headless;
};

/// One browser frame. A windowed game plays one frame per frame callback; a
/// headless run (a replay, fixed dt) plays as many as fit in about 12 ms so it
/// runs faster than real time without freezing the page.
void BrowserFrame(void* arg) {
    auto* run = static_cast<BrowserRun*>(arg);
    const auto start = std::chrono::steady_clock::now();
    bool more = true;
    do {
        more = run->app.Step();
    } while (more && run->headless && std::chrono::steady_clock::now() - start < std::chrono::milliseconds(12));
    dr_web_frame();
    if (more) return;
    emscripten_cancel_main_loop();
    const int code = run->app.Finish();
    delete run;
    dr_web_ended(code);
}

} // namespace
#endif

int main(int argc, char** argv) {
    dr::RunnerOptions options;
    std::string error;
    if (!options.Parse(argc, argv, error)) {
        std::cerr << "discrelay: " << error << "\n" << dr::RunnerOptions::Usage();
        return 2;
    }
    if (options.help) {
        std::cout << dr::RunnerOptions::Help();
        return 0;
    }
#ifdef __EMSCRIPTEN__
    // The page's frame callback drives the game: the run's state stays on the
    // heap and main returns, so the browser is never blocked.
    if (!options.headless) {
        options.width = dr_web_width();
        options.height = dr_web_height();
    }
    const bool headless = options.headless;
    auto* run = new BrowserRun{dr::GameApp(std::move(options)), headless};
    if (!run->app.Start()) {
        const int code = run->app.Finish();
        delete run;
        dr_web_ended(code);
        return code;
    }
    emscripten_set_main_loop_arg(BrowserFrame, run, 0, 0);
    return 0;
#else
    return dr::GameApp(std::move(options)).Run();
#endif
}
