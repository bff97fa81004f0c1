/*
 * Connects a Mixer to an SDL audio device. Open starts the SDL audio subsystem, then the device,
 * whose thread pulls sound through Callback; Close undoes both in reverse order and may be called
 * repeatedly.
 */
#include "platform/audio/AudioDevice.h"

#include "platform/audio/Mixer.h"

#include <SDL.h>

namespace dr {

namespace {
// Runs on SDL's audio thread. A stereo float frame takes 8 bytes, so a 3840-byte buffer is 480
// frames.
void Callback(void* user, Uint8* stream, int bytes) {
    auto* mixer = static_cast<Mixer*>(user);
    const int frames = bytes / static_cast<int>(2 * sizeof(float));
    mixer->Mix(reinterpret_cast<float*>(stream), frames, 2);
}
} // namespace

AudioDevice::~AudioDevice() { Close(); }

bool AudioDevice::Open(Mixer& mixer, std::string& error) {
    // An open device keeps the mixer it was opened with; call Close first to switch.
    if (m_device) return true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = std::string("no audio: ") + SDL_GetError();
        return false;
    }
    m_initedSubsystem = true;
    SDL_AudioSpec want{};
    want.freq = kSampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = kBufferFrames;
    want.callback = Callback;
    want.userdata = &mixer;
    SDL_AudioSpec have{};
    // SDL converts to whatever the hardware wants; the mixer always sees the format asked for above.
    m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!m_device) {
        error = std::string("no audio device: ") + SDL_GetError();
        // Gives back the subsystem taken above, so a later Open can start afresh.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        m_initedSubsystem = false;
        return false;
    }
    m_paused = false;
    // SDL opens devices paused; this starts the callbacks.
    SDL_PauseAudioDevice(m_device, 0);
    return true;
}

void AudioDevice::Close() {
    // SDL may already have been shut down when the destructor runs at process exit, so its calls
    // are made only while audio is still initialised. Closing the device ends the callbacks, after
    // which the mixer may go.
    if (m_device && SDL_WasInit(SDL_INIT_AUDIO)) SDL_CloseAudioDevice(m_device);
    m_device = 0;
    if (m_initedSubsystem && SDL_WasInit(SDL_INIT_AUDIO)) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    m_initedSubsystem = false;
    m_paused = false;
}

void AudioDevice::SetPaused(bool paused) {
    if (!m_device) return;
    m_paused = paused;
    SDL_PauseAudioDevice(m_device, paused ? 1 : 0);
}

std::string AudioDevice::DriverName() const {
    if (!m_device) return {};
    const char* name = SDL_GetCurrentAudioDriver();
    return name ? name : "";
}

} // namespace dr
