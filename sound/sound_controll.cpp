/*
 * Applies one switch, _soundEnabled, in two ways: through the volume of the scene's audio sources
 * and by playing or pausing the music. SetSoundON and SetSoundOFF each change button, flag, music,
 * volumes and saved value together, and on_start restores a saved choice by calling them.
 * on_update then keeps new sources muted while sound is off and makes the music follow the
 * controller's estado.
 */
#include "sound/sound_controll.h"

#include <filesystem>
#include <string>

#include "engine_api/animation.h"
#include "engine_api/engine.h"
#include "engine_api/host.h"
#include "engine_api/log.h"
#include "engine_api/object.h"
#include "engine_api/prefs.h"
#include "engine_api/scene.h"
#include "game_flow/saved_data.h"

namespace {

constexpr int kSavedOn = 0;
constexpr int kSavedOff = 1;

// A clip's name: its file name without directory and extension ("sounds/music.wav" is "music").
std::string clip_name(const std::string& path) {
    // Only the last extension goes: "a.b.wav" gives "a.b".
    return std::filesystem::path(path).stem().string();
}

}  // namespace

void SoundControll::on_start() {
    _mainAudio = object().get_component<hl::AudioSource>();
    hl::log_line("CLip Sonido :" + (_mainAudio ? clip_name(_mainAudio->clip) : std::string()));
    hl::Prefs& prefs = engine().prefs();
    // has is asked first because 0 is itself a stored choice, meaning on. With nothing saved,
    // _soundEnabled keeps its value and the music is not started here.
    if (!prefs.has(saved::kSoundState)) return;
    _soundButton = scene().find("Sound");
    if (_mainAudio) _mainAudio->Play();
    int saved = prefs.get_int(saved::kSoundState);
    if (saved == kSavedOn) SetSoundON();
    if (saved == kSavedOff) SetSoundOFF();
}

void SoundControll::on_update() {
    _mainAudio = object().get_component<hl::AudioSource>();
    _game = object().get_component<GameControll>();
    // Placed before the null test, so muting works even without a controller or a music source.
    if (!_soundEnabled) MuteAllSounds();
    if (!_game || !_mainAudio) return;
    switch (_game->estado) {
        case GameControll::GameState::Start:
            _mainAudio->Pause();
            break;
        case GameControll::GameState::Running:
            // Without this test, music switched off by the player would resume as soon as play
            // runs.
            if (_soundEnabled) _mainAudio->UnPause();
            break;
        case GameControll::GameState::Pause:
            if (_mainAudio->isPlaying()) _mainAudio->Pause();
            break;
        // In the remaining states the music is left as it is.
        default:
            break;
    }
}

void SoundControll::SetSoundON() {
    show_on_button("SoundButtonON");
    // If the flag stayed false, the next on_update would mute everything again.
    _soundEnabled = true;
    if (_mainAudio) _mainAudio->Play();
    UnMuteAllSounds();
    engine().prefs().set_int(saved::kSoundState, kSavedOn);
}

void SoundControll::SetSoundOFF() {
    show_on_button("SoundButtonOFF");
    _soundEnabled = false;
    if (_mainAudio) _mainAudio->Pause();
    MuteAllSounds();
    engine().prefs().set_int(saved::kSoundState, kSavedOff);
}

void SoundControll::ToggleSoundEnabled() {
    engine().host().notify("ToggleSoundEnabled");
    if (_soundEnabled)
        SetSoundOFF();
    else
        SetSoundON();
}

void SoundControll::MuteAllSounds() {
    for (hl::AudioSource* source : scene().find_components<hl::AudioSource>()) source->SetVolume(0);
}

void SoundControll::UnMuteAllSounds() {
    const auto sources = scene().find_components<hl::AudioSource>();
    for (hl::AudioSource* source : sources) source->SetVolume(kVolume);
    // The order matters: a protester's source gets 0.08 in the first pass and 0.3 here; swapped,
    // it would end at 0.08.
    for (hl::AudioSource* source : sources)
        if (source->object().tag() == "Enemy") source->SetVolume(kProtesterVolume);
}

void SoundControll::show_on_button(const char* state) {
    hl::GameObject* button = _soundButton.get();
    // With no button or no Animator the sound still switches, just without showing it.
    if (hl::Animator* animator = button ? button->get_component<hl::Animator>() : nullptr)
        animator->Play(state);
}

HL_REGISTER_COMPONENT(SoundControll) {
    b.field("_mainAudio", &SoundControll::_mainAudio);
    b.field("_game", &SoundControll::_game);
    b.field("_soundButton", &SoundControll::_soundButton);
    b.field("_soundEnabled", &SoundControll::_soundEnabled);
    b.op("SetSoundON", &SoundControll::SetSoundON);
    b.op("SetSoundOFF", &SoundControll::SetSoundOFF);
    b.op("ToggleSoundEnabled", &SoundControll::ToggleSoundEnabled);
    b.op("MuteAllSounds", &SoundControll::MuteAllSounds);
    b.op("UnMuteAllSounds", &SoundControll::UnMuteAllSounds);
}
