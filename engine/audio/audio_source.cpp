/*
 * Plays one clip for a component and keeps its own clock, so a sound ends or loops on time even
 * without an audio device. Play loads the clip and asks the AudioSystem for a channel; advance
 * then counts unscaled time until the clip's length. Each call on the channel passes `this` as
 * owner, so a channel since taken over by another sound is left alone.
 */
#include <cmath>

#include "engine/audio/audio_system.h"
#include "engine_api/engine.h"
#include "engine_api/log.h"
#include "engine_api/object.h"
#include "engine_api/reflect.h"

namespace hl {

HL_REGISTER_COMPONENT(AudioSource) {
    b.field("clip", &AudioSource::clip);
    b.field("volume", &AudioSource::volume);
    b.field("loop", &AudioSource::loop);
    b.field("playOnAwake", &AudioSource::playOnAwake);
    b.op("Play", &AudioSource::Play);
    b.op("Stop", &AudioSource::Stop);
    b.op("Pause", &AudioSource::Pause);
    b.op("UnPause", &AudioSource::UnPause);
    b.op("isPlaying", &AudioSource::isPlaying);
    b.op("SetVolume", &AudioSource::SetVolume);
    b.op("SetClip", &AudioSource::SetClip);
    b.op("PlayOneShot", &AudioSource::PlayOneShot);
}

// Remembers failure as well as success for a path, so a bad clip is logged once and not at every
// Play. Changing `clip` makes it try again. An empty path fails without a log line.
bool AudioSource::load() {
    if (clip == loaded_path_ && (clip_id_ >= 0 || !load_error_.empty())) return clip_id_ >= 0;
    loaded_path_ = clip;
    clip_id_ = -1;
    load_error_.clear();
    if (clip.empty()) {
        load_error_ = "no clip";
        return false;
    }
    AudioSystem* audio = AudioSystem::of(engine());
    if (!audio) {
        load_error_ = "audio clip \"" + clip + "\": no audio service";
    } else {
        clip_id_ = audio->load_clip(clip, load_error_);
    }
    if (clip_id_ < 0) log_line(object().path() + ": " + load_error_);
    return clip_id_ >= 0;
}

float AudioSource::clip_length() const {
    AudioSystem* audio = clip_id_ >= 0 ? AudioSystem::of(engine()) : nullptr;
    return audio ? audio->clip_length(clip_id_) : 0;
}

void AudioSource::Play() {
    Stop();
    if (!load()) return;
    playing_ = true;
    paused_ = false;
    time_ = 0;
    // The channel is -1 without a device or a free channel; the source still counts as playing and
    // its clock runs.
    if (AudioSystem* audio = AudioSystem::of(engine())) channel_ = audio->play(clip_id_, loop, volume, this);
}

// May be called at any time: the audio system ignores a channel this source does not own, -1
// included.
void AudioSource::Stop() {
    if (AudioSystem* audio = AudioSystem::of(engine())) audio->halt(channel_, this);
    channel_ = -1;
    playing_ = paused_ = false;
    time_ = 0;
}

void AudioSource::Pause() {
    if (!playing_ || paused_) return;
    paused_ = true;
    if (AudioSystem* audio = AudioSystem::of(engine())) audio->pause(channel_, this, true);
}

void AudioSource::UnPause() {
    if (!playing_ || !paused_) return;
    paused_ = false;
    if (AudioSystem* audio = AudioSystem::of(engine())) audio->pause(channel_, this, false);
}

void AudioSource::SetClip(const std::string& path) {
    Stop();
    clip = path;
}

// With no owner, no source can stop, pause or change the sound: it plays to its end at the volume
// of this moment, even after this source stops.
void AudioSource::PlayOneShot(const std::string& path) {
    AudioSystem* audio = AudioSystem::of(engine());
    if (!audio) return;
    std::string error;
    int id = audio->load_clip(path, error);
    if (id < 0)
        log_line(object().path() + ": " + error);
    else
        audio->play(id, false, volume, nullptr);
}

void AudioSource::advance(float unscaled_seconds) {
    if (!playing_ || paused_) return;
    // Sent every frame, so a change to the volume field is heard while the clip plays.
    if (AudioSystem* audio = AudioSystem::of(engine())) audio->set_volume(channel_, this, volume);
    time_ += unscaled_seconds;
    float length = clip_length();
    if (time_ < length) return;
    if (loop && length > 0) {
        // Keeps the overshoot: at length 2, a time of 2.1 becomes 0.1. A clip of length 0 stops
        // even when looping, as fmod by 0 gives NaN.
        time_ = std::fmod(time_, length);
    } else {
        Stop();
    }
}

void AudioSource::on_wake() {
    if (!clip.empty()) load();  // reports a missing or damaged clip as the scene starts
}

void AudioSource::on_enable() {
    if (playOnAwake && !playing_) Play();
}

void AudioSource::on_disable() {
    Stop();
}
// Also clears this source from the audio system's table of channel owners, which holds plain
// pointers.
void AudioSource::on_remove() {
    Stop();
}

}  // namespace hl
