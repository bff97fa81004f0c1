/*
 * Turns a named impact into a strength and a length and sends them to the current backend. Play
 * counts first, then calls the backend, then the observer, so counts and traces don't depend on a
 * device. The default backend is picked at compile time: browser vibration under Emscripten, SDL
 * rumble elsewhere. The SDL backend owns what it opens and keeps at most one device.
 */
#include "platform/input/Haptics.h"

#include <SDL.h>

#include <algorithm>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
// The browser's vibration API, where it exists (phones); strength is not
// adjustable there, only the length.
EM_JS(void, dr_web_vibrate, (int milliseconds), {
    if (typeof navigator !== "undefined" && navigator.vibrate) navigator.vibrate(milliseconds);
});
#endif

namespace dr {
namespace {

/// Rumble through SDL: a game controller with rumble, else a haptic device
/// with simple rumble. The device is looked for once, lazily; hot-plugged
/// devices are not picked up later.
class SdlRumbleBackend final : public Haptics::Backend {
  public:
    ~SdlRumbleBackend() override {
        // After SDL_Quit the handles are gone already.
        if (m_controller && SDL_WasInit(SDL_INIT_GAMECONTROLLER)) SDL_GameControllerClose(m_controller);
        if (m_haptic && SDL_WasInit(SDL_INIT_HAPTIC)) SDL_HapticClose(m_haptic);
    }

    void Play(HapticType, float strength, std::uint32_t milliseconds) override {
        if (!m_looked) Find();
        const float s = std::clamp(strength, 0.0f, 1.0f);
        if (m_controller) {
            // Maps 0..1 to the 16-bit range, the same for both motors: 0.5 gives 32767. The clamp
            // above keeps the cast in range.
            const auto level = static_cast<Uint16>(s * 0xFFFF);
            SDL_GameControllerRumble(m_controller, level, level, milliseconds);
        } else if (m_haptic) {
            SDL_HapticRumblePlay(m_haptic, s, milliseconds);
        }
    }

  private:
    void Find() {
        // Set before the search, so a search that finds nothing isn't repeated on later impacts.
        m_looked = true;
        if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0) {
            for (int i = 0; i < SDL_NumJoysticks() && !m_controller; ++i) {
                if (!SDL_IsGameController(i)) continue;
                SDL_GameController* c = SDL_GameControllerOpen(i);
                // Controllers without rumble are closed again at once; the loop ends at the first
                // one kept.
                if (c && SDL_GameControllerHasRumble(c))
                    m_controller = c;
                else if (c)
                    SDL_GameControllerClose(c);
            }
        }
        // A controller wins, so at most one of the two handles is set.
        if (m_controller) return;
        if (SDL_InitSubSystem(SDL_INIT_HAPTIC) == 0) {
            for (int i = 0; i < SDL_NumHaptics() && !m_haptic; ++i) {
                SDL_Haptic* h = SDL_HapticOpen(i);
                // SDL needs the rumble effect prepared before SDL_HapticRumblePlay can be used.
                if (h && SDL_HapticRumbleInit(h) == 0)
                    m_haptic = h;
                else if (h)
                    SDL_HapticClose(h);
            }
        }
    }

    bool m_looked = false;
    SDL_GameController* m_controller = nullptr;
    SDL_Haptic* m_haptic = nullptr;
};

#ifdef __EMSCRIPTEN__
/// SDL has no haptic device in the browser: impacts go to navigator.vibrate.
class VibrateBackend final : public Haptics::Backend {
  public:
    void Play(HapticType, float, std::uint32_t milliseconds) override {
        dr_web_vibrate(static_cast<int>(milliseconds));
    }
};
using DefaultBackend = VibrateBackend;
#else
using DefaultBackend = SdlRumbleBackend;
#endif

} // namespace

Haptics& Haptics::Get() {
    static Haptics instance;
    return instance;
}

Haptics::Haptics() : m_backend(std::make_unique<DefaultBackend>()) {}
// Destroys the backend at program exit, possibly after SDL_Quit, which is why the SDL backend asks
// SDL_WasInit before it closes a device.
Haptics::~Haptics() = default;

Haptics::Pattern Haptics::PatternOf(HapticType type) {
    switch (type) {
    case HapticType::Soft:
        return {0.3f, 20};
    case HapticType::Light:
        return {0.5f, 30};
    case HapticType::Rigid:
        return {1.0f, 50};
    }
    return {0, 0};
}

const char* Haptics::TypeName(HapticType type) {
    switch (type) {
    case HapticType::Soft:
        return "soft";
    case HapticType::Light:
        return "light";
    case HapticType::Rigid:
        return "rigid";
    }
    return "?";
}

void Haptics::Play(HapticType type) {
    // The enum value is the index, so a new type needs a larger m_counts, besides cases in
    // PatternOf and TypeName and an entry in CountsJson.
    ++m_counts[static_cast<size_t>(type)];
    if (m_backend) {
        const Pattern p = PatternOf(type);
        m_backend->Play(type, p.strength, p.milliseconds);
    }
    if (m_observer) m_observer(type);
}

std::unique_ptr<Haptics::Backend> Haptics::SetBackend(std::unique_ptr<Backend> backend) {
    // After the swap the parameter holds the old backend, which goes back to the caller with its
    // ownership.
    std::swap(m_backend, backend);
    return backend;
}

nlohmann::json Haptics::CountsJson() const {
    nlohmann::json out = nlohmann::json::object();
    for (HapticType t : {HapticType::Soft, HapticType::Light, HapticType::Rigid}) out[TypeName(t)] = Count(t);
    return out;
}

} // namespace dr
