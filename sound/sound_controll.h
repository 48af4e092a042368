// SoundControll: the sound switch, on the object named "GameController" beside the game flow controller
// and the audio source that plays the music.
//
// It switches the music and every sound effect on (volume 0.08, protesters tagged "Enemy" 0.3) or off
// (volume 0), remembers the choice under the saved int "SoundState" (0 on, 1 off; absent until the player
// first chooses), shows the choice on the sound button (object "Sound", animation states "SoundButtonON"
// and "SoundButtonOFF"), and pauses the music on the title and menu screen and in the pause screen.
// While sound is off every source is muted every frame, so sources created since (respawned protesters)
// fall silent in the frame after they appear.
#pragma once

#include "engine_api/audio.h"
#include "engine_api/component.h"
#include "engine_api/handle.h"
#include "engine_api/reflect.h"
#include "game_flow/game_controll.h"

class SoundControll : public hl::Component {
public:
    static constexpr float kVolume = 0.08f;          // every source while sound is on, the music included
    static constexpr float kProtesterVolume = 0.3f;  // sources on objects tagged "Enemy" while sound is on

    hl::Ref<hl::AudioSource> _mainAudio;  // the music: the audio source on this object, fetched every frame
    hl::Ref<GameControll> _game;          // the controller on this object, fetched every frame
    hl::ObjectRef _soundButton;           // set with the scene; the object "Sound" once a choice is saved
    bool _soundEnabled = false;           // sound is switched on

    // Sound on: button state "SoundButtonON", music playing, every source unmuted, "SoundState" = 0.
    void SetSoundON();
    // Sound off: button state "SoundButtonOFF", music paused, every source muted, "SoundState" = 1.
    void SetSoundOFF();
    // Tells the host "ToggleSoundEnabled", then switches sound off when on and on when off.
    void ToggleSoundEnabled();
    // Volume 0 on every audio source of the active objects.
    void MuteAllSounds();
    // Volume 0.08 on every audio source of the active objects, then 0.3 on those tagged "Enemy".
    void UnMuteAllSounds();

    void on_start() override;
    void on_update() override;

private:
    void show_on_button(const char* state);
};
