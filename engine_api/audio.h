// Sound: AudioSource components play clips (WAV or OGG files inside the content directory) through
// SDL2_mixer, many at once, each with its own live volume. Music is a source like any other, usually
// looping.
//
// A source keeps its own state and play time whether or not there is an audio device: without one
// (headless, CI, SDL_AUDIODRIVER=dummy) it behaves exactly as if it played, and a clip that does not loop
// stops when its length (read from the decoded file) has passed. Play time runs in real (unscaled) time
// and stands still while paused; sources on inactive objects or disabled stop.
#pragma once

#include <string>

#include "engine_api/component.h"

namespace hl {

class AudioSource : public Component {
public:
    // ---- fields (scene files) ----
    std::string clip;  // content-relative path of a .wav or .ogg file; "" for none
    float volume = 1;  // 0..1, applied while playing
    bool loop = false;
    bool playOnAwake = false;  // starts playing when it wakes, and whenever it is enabled again

    // ---- operations ----
    void Play();  // from the start (restarts a playing clip)
    void Stop();
    void Pause();    // keeps the position
    void UnPause();  // continues a paused clip; nothing otherwise
    bool isPlaying() const { return playing_ && !paused_; }
    bool isPaused() const { return playing_ && paused_; }
    void SetVolume(float v) { volume = v; }
    void SetClip(const std::string& path);      // stops the source and changes its clip
    void PlayOneShot(const std::string& path);  // plays another clip once over this one (fire and forget)

    float time() const { return time_; }  // seconds into the clip
    // Length of the clip in seconds; 0 while it is not loaded or failed to load.
    float clip_length() const;
    // "" or why the clip could not be loaded (naming the file).
    const std::string& load_error() const { return load_error_; }

    void on_wake() override;
    void on_enable() override;
    void on_disable() override;
    void on_remove() override;

private:
    friend struct CoreAccess;
    void advance(float unscaled_seconds);  // the audio subsystem's, through CoreAccess
    bool load();

    bool playing_ = false;
    bool paused_ = false;
    float time_ = 0;
    int clip_id_ = -1;  // the audio subsystem's clip, -1 when not loaded
    int channel_ = -1;  // mixer channel while playing with a device
    std::string loaded_path_;
    std::string load_error_;
};

// The audio service: engine().service<Audio>().
class Audio {
public:
    virtual ~Audio() = default;
    // Whether sound reaches a device (false headless and with the dummy driver).
    virtual bool has_device() const = 0;
    // Clip paths are resolved inside this directory.
    virtual void set_content_dir(const std::string& dir) = 0;
    // Loads (once) a clip; returns its id, or -1 with `error` naming the file.
    virtual int load_clip(const std::string& path, std::string& error) = 0;
    virtual float clip_length(int clip) const = 0;  // seconds
};

}  // namespace hl
