// AudioSystem: the audio service and the subsystem that advances every AudioSource each frame. With a
// device it opens SDL2_mixer and plays the sources' clips on mixer channels; without one (headless, or
// the dummy driver) it only decodes clips for their lengths and the sources keep time on their own.
#pragma once

#include <string>
#include <vector>

#include "engine/core/subsystem.h"
#include "engine_api/audio.h"

struct Mix_Chunk;

namespace hl {

class Core;

class AudioSystem : public Subsystem, public Audio {
public:
    AudioSystem(Core& core, bool want_device);
    ~AudioSystem() override;

    // ---- Audio ----
    bool has_device() const override { return device_; }
    void set_content_dir(const std::string& dir) override { content_dir_ = dir; }
    int load_clip(const std::string& path, std::string& error) override;
    float clip_length(int clip) const override;

    // ---- Subsystem ----
    void advance(float) override;

    // ---- mixer channels, for AudioSource (no effect without a device) ----
    // Starts a clip on a free channel; returns the channel or -1.
    int play(int clip, bool loop, float volume, const AudioSource* owner);
    // Each acts only while `owner` still holds the channel.
    void halt(int channel, const AudioSource* owner);
    void pause(int channel, const AudioSource* owner, bool paused);
    void set_volume(int channel, const AudioSource* owner, float volume);

    static AudioSystem* of(Engine& engine);

private:
    struct Clip {
        std::string path;
        float length = 0;            // seconds
        Mix_Chunk* chunk = nullptr;  // with a device
    };
    bool owns(int channel, const AudioSource* owner) const;

    Core& core_;
    bool device_ = false;
    std::string content_dir_;
    std::vector<Clip> clips_;
    std::vector<const AudioSource*> channel_owner_;  // by mixer channel
};

}  // namespace hl
