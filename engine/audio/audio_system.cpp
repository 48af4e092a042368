/*
 * Loads sound clips, plays them on SDL_mixer channels and advances the scene's audio sources each
 * frame. A clip's id is its index in clips_, and nothing here removes entries, so ids stay valid.
 * channel_owner_ records who last started a sound on each channel; halting, pausing and volume
 * changes go through only for that owner. Without a device, clips are still measured and sources
 * keep time, but play returns -1.
 */
#include "engine/audio/audio_system.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <alsa/asoundlib.h>
#include <stb/stb_vorbis.h>

#include <algorithm>
#include <cstring>

#include "engine/core/core.h"
#include "engine/scene/scene_loader.h"
#include "engine_api/log.h"
#include "engine_api/scene.h"

#ifndef HOLDLINE_ENGINE_CONTENT_DIR
#define HOLDLINE_ENGINE_CONTENT_DIR "content"
#endif
// Where the build writes the content it renders (the synthesised sounds); "" for none.
#ifndef HOLDLINE_GENERATED_DIR
#define HOLDLINE_GENERATED_DIR ""
#endif

namespace hl {

namespace {

constexpr int kChannels = 64;  // sounds that can play at once

// Only `s` is lowered, so the suffix must be given in lower case: "A.OGG" ends with ".ogg".
bool ends_with(const std::string& s, const char* suffix) {
    size_t n = std::strlen(suffix);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != suffix[i]) return false;
    return true;
}

// Length in seconds of a WAV or OGG file without a device; -1 and `error` when it cannot be decoded.
float decoded_length(const std::string& file, std::string& error) {
    if (ends_with(file, ".ogg")) {
        int code = 0;
        stb_vorbis* v = stb_vorbis_open_filename(file.c_str(), &code, nullptr);
        if (!v) {
            error = "not a readable Ogg Vorbis file (error " + std::to_string(code) + ")";
            return -1;
        }
        float length = stb_vorbis_stream_length_in_seconds(v);
        stb_vorbis_close(v);
        return length;
    }
    SDL_AudioSpec format;
    Uint8* data = nullptr;
    Uint32 bytes = 0;
    if (!SDL_LoadWAV(file.c_str(), &format, &data, &bytes)) {
        error = std::string("not a readable WAV file (") + SDL_GetError() + ")";
        return -1;
    }
    SDL_FreeWAV(data);
    // Length is the size of the sample data over the bytes per second. At 44100 Hz, two channels
    // and 16 bits that is 176400 a second, so 352800 bytes last 2 seconds.
    double per_second = double(format.freq) * format.channels * (SDL_AUDIO_BITSIZE(format.format) / 8);
    return per_second > 0 ? static_cast<float>(bytes / per_second) : 0;
}

// ALSA writes several lines of its own to standard error when the machine has no sound card; the one
// log line below says it instead.
void quiet_alsa(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

// Each early return leaves device_ false, with SDL's audio closed again if it had been started;
// the system then works silently.
AudioSystem::AudioSystem(Core& core, bool want_device)
    : core_(core),
      content_dir_(core.content_dir().empty() ? HOLDLINE_ENGINE_CONTENT_DIR : core.content_dir()) {
    if (!want_device) return;
    // Installed before SDL starts audio, since that is when ALSA would write its messages.
    snd_lib_error_set_handler(quiet_alsa);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        log_line(std::string("audio: no audio device (") + SDL_GetError() + "); sounds keep time silently");
        return;
    }
    const char* driver = SDL_GetCurrentAudioDriver();
    // SDL's dummy driver plays nothing, so it is treated as no device and clips are only measured.
    if (driver && std::strcmp(driver, "dummy") == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        log_line(std::string("audio: no sound device could be opened (") + Mix_GetError() +
                 "); the game plays without sound");
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    Mix_Init(MIX_INIT_OGG);
    Mix_AllocateChannels(kChannels);
    // The size must match the allocated channels: owns and play check a channel against it before
    // indexing.
    channel_owner_.assign(kChannels, nullptr);
    // Set only once the mixer is fully open, because the destructor takes it as the sign that
    // there is something to close.
    device_ = true;
}

AudioSystem::~AudioSystem() {
    if (!device_) return;
    // Channels are halted first so that none plays a chunk being freed, and the chunks are freed
    // before the mixer closes.
    Mix_HaltChannel(-1);
    for (Clip& c : clips_)
        if (c.chunk) Mix_FreeChunk(c.chunk);
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

AudioSystem* AudioSystem::of(Engine& engine) {
    return engine.service<AudioSystem>();
}

// Returns the id of a clip already loaded under the same path, so sources share one copy of its
// samples. Failures are not stored: each call for a bad path searches again and reports its error.
int AudioSystem::load_clip(const std::string& path, std::string& error) {
    for (size_t i = 0; i < clips_.size(); ++i)
        if (clips_[i].path == path) return static_cast<int>(i);
    std::string where;
    std::string file = resolve_content_path(content_dir_, path, where);
    // A clip that the content directory lacks may be one that the build rendered.
    if (file.empty() && *HOLDLINE_GENERATED_DIR) {
        std::string unused;
        file = resolve_content_path(HOLDLINE_GENERATED_DIR, path, unused);
        // The first search's reason stays in `where`, so the message covers both directories.
        if (file.empty()) where += " (nor in the generated content directory " HOLDLINE_GENERATED_DIR ")";
    }
    if (file.empty()) {
        error = "audio clip \"" + path + "\": " + where;
        return -1;
    }
    // Checked before loading because decoded_length takes anything that is not .ogg for a WAV.
    if (!ends_with(file, ".wav") && !ends_with(file, ".ogg")) {
        error = "audio clip " + file + ": expected a .wav or .ogg file";
        return -1;
    }
    Clip clip;
    clip.path = path;
    if (device_) {
        clip.chunk = Mix_LoadWAV(file.c_str());
        if (!clip.chunk) {
            error = "audio clip " + file + ": " + Mix_GetError();
            return -1;
        }
        int freq = 0, channels = 0;
        Uint16 format = 0;
        // Mix_LoadWAV converts the samples to the mixer's format, so the length must be worked out
        // from that format and not from the file's own.
        Mix_QuerySpec(&freq, &format, &channels);
        double per_second = double(freq) * channels * (SDL_AUDIO_BITSIZE(format) / 8);
        clip.length = per_second > 0 ? static_cast<float>(clip.chunk->alen / per_second) : 0;
    } else {
        std::string why;
        clip.length = decoded_length(file, why);
        if (clip.length < 0) {
            error = "audio clip " + file + ": " + why;
            return -1;
        }
    }
    // Added only after a successful load, so each id stands for a usable clip.
    clips_.push_back(std::move(clip));
    return static_cast<int>(clips_.size() - 1);
}

float AudioSystem::clip_length(int clip) const {
    return clip >= 0 && clip < static_cast<int>(clips_.size()) ? clips_[clip].length : 0;
}

void AudioSystem::advance(float) {
    // Sources run on unscaled time, since slowing or pausing game time does not slow the mixer.
    const float dt = core_.time().unscaled_delta();
    for (AudioSource* s : core_.scene().find_components<AudioSource>())
        if (s->enabled()) CoreAccess::advance(*s, dt);
}

bool AudioSystem::owns(int channel, const AudioSource* owner) const {
    return device_ && channel >= 0 && channel < static_cast<int>(channel_owner_.size()) &&
           channel_owner_[channel] == owner;
}

int AudioSystem::play(int clip, bool loop, float volume, const AudioSource* owner) {
    if (!device_ || clip < 0 || clip >= static_cast<int>(clips_.size()) || !clips_[clip].chunk) return -1;
    // The first -1 picks any free channel, and the call fails when all are busy. For loops, -1
    // means endless and 0 means once.
    int channel = Mix_PlayChannel(-1, clips_[clip].chunk, loop ? -1 : 0);
    if (channel < 0 || channel >= static_cast<int>(channel_owner_.size())) return -1;
    // Replaces the source whose sound last used this channel; its later calls with the old number
    // then do nothing.
    channel_owner_[channel] = owner;
    // Set on every start, since a reused channel keeps its last volume. A volume of 0.5 gives 64
    // of SDL_mixer's 128; values outside 0..1 are clamped.
    Mix_Volume(channel, static_cast<int>(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME));
    return channel;
}

void AudioSystem::halt(int channel, const AudioSource* owner) {
    if (!owns(channel, owner)) return;
    Mix_HaltChannel(channel);
    // Forgetting the owner keeps a second halt from reaching a sound started here later.
    channel_owner_[channel] = nullptr;
}

void AudioSystem::pause(int channel, const AudioSource* owner, bool paused) {
    if (!owns(channel, owner)) return;
    if (paused)
        Mix_Pause(channel);
    else
        Mix_Resume(channel);
}

void AudioSystem::set_volume(int channel, const AudioSource* owner, float volume) {
    if (owns(channel, owner))
        Mix_Volume(channel, static_cast<int>(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME));
}

// A headless core gets a system without a device. It is provided under both types: AudioSystem::of
// looks it up as AudioSystem, other code can ask for Audio.
static SubsystemRegistration audio_registration{"audio", 60, [](Core& core) -> std::unique_ptr<Subsystem> {
                                                    auto system =
                                                        std::make_unique<AudioSystem>(core, !core.headless());
                                                    core.provide<Audio>(system.get());
                                                    core.provide<AudioSystem>(system.get());
                                                    return system;
                                                }};

}  // namespace hl
