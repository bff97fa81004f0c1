/*
 * Drives three parsers with raw bytes and reports the outcome as text, where an empty string means
 * the input was handled soundly. Refusal counts as sound, though the replay and coin table targets
 * also demand a non-empty error. An accepted input is taken further: a template runs in a scene, a
 * replay is pumped and a table makes a round trip. Templates touch process-wide managers, so these
 * are reset around each run to keep inputs independent of one another.
 */
#include "fuzz/FuzzHarness.h"

#include "coinmachine/CoinTableFormat.h"
#include "platform/anim/TweenManager.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/core/Time.h"
#include "platform/input/Haptics.h"
#include "platform/input/Input.h"
#include "platform/input/PointerInput.h"
#include "platform/input/ReplayScript.h"
#include "platform/physics/PhysicsSystem.h"
#include "platform/scene/Assets.h"
#include "platform/scene/Scene.h"
#include "platform/scene/SequenceScheduler.h"
#include "platform/scene/Template.h"
#include "platform/store/Prefs.h"

#include <vector>

namespace dr::fuzz {

void Init(const std::string& assetsDir) {
    static bool done = false;
    if (done) return;
    done = true;
    Log::SetConsole(false);
    Log::SetEnabled(false);
    Assets::SetRoot(assetsDir);
    Haptics::Get().SetBackend(nullptr);
}

std::string TemplateLoader(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto t = Assets::LoadTemplateText(text, "fuzz.json");
    if (!t) return {};
    // Clock, preferences, random seed and pointer start from the same state for each accepted
    // template, so a result depends on the input alone and can be repeated.
    Time::Reset();
    Prefs::Reset();
    Random::Seed(1);
    Input::Pointer().Reset();
    {
        Scene scene;
        PhysicsSystem::Get().InstallInto(scene);
        TweenManager::InstallInto(scene);
        // The loader captures its own copy of t. It reports failure when Instantiate yields null,
        // and the frames below still run in that case.
        scene.SetLoader([t](Scene& s) { return t->Instantiate(s, nullptr) != nullptr; });
        scene.Load();
        for (int frame = 0; frame < 3; ++frame) scene.RunFrame(1.0f / 60.0f);
        scene.Clear();
    }
    // These managers outlive the scene, so they are emptied only after its scope has closed;
    // otherwise leftovers would reach the next input.
    TweenManager::Get().Clear();
    SequenceScheduler::Get().Clear();
    PhysicsSystem::Get().ResetWorld();
    return {};
}

std::string ReplayParser(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    ReplayScript replay;
    std::string error;
    if (!replay.Parse(text, "fuzz.json", error)) {
        if (error.empty()) return "a refused replay without an error line";
        return {};
    }
    PointerInput pointer;
    std::vector<std::string> controls;
    // Pumps at 30, 60, 90 and 120 at most, stopping early once the script has finished.
    for (int frame = 1; frame <= 4 && !replay.Finished(); ++frame)
        replay.Pump(frame * 30.0, pointer, controls, 540, 960);
    return {};
}

std::string CoinTable(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    auto records = CoinTableFormat::Read(text, error);
    if (!records) {
        if (error.empty()) return "a refused table without an error line";
        return {};
    }
    const std::string written = CoinTableFormat::Write(*records);
    auto again = CoinTableFormat::Read(written, error);
    if (!again) return "a written table does not read back: " + error;
    if (again->size() != records->size()) return "a written table reads back with another coin count";
    for (size_t i = 0; i < records->size(); ++i) {
        const Gtransform& a = (*records)[i];
        const Gtransform& b = (*again)[i];
        // Exact: the writer prints the shortest text that reads back to each float.
        bool same = a.coinType == b.coinType;
        // NaN is unequal to itself, so an accepted record that holds one is reported as changed.
        for (int k = 0; k < 3; ++k)
            same = same && a.position[k] == b.position[k] && a.rotation[k] == b.rotation[k] && a.scale[k] == b.scale[k];
        if (!same) return "coin " + std::to_string(i) + " reads back changed";
    }
    if (CoinTableFormat::Write(*again) != written) return "a table written twice gives two texts";
    return {};
}

} // namespace dr::fuzz
