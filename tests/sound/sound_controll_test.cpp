// The sound switch: the first run, switching on and off, muting new sources, the music following the game
// state, and the saved choice across reloads.
#include <gtest/gtest.h>

#include "engine/platform/log_sink.h"
#include "tests/sound/sound_fixture.h"

namespace sound_test {
namespace {

using State = GameControll::GameState;

// Adds a check of all source volumes at once and the step from the title into play. Protesters
// have a volume of their own, so the check tells them apart by tag.
class SoundControllTest : public SoundSceneTest {
protected:
    SoundControllTest() { hl::set_log_to_stderr(false); }

    // Every audio source of the active objects sits at `volume`, those tagged "Enemy" at `enemy_volume`.
    void expect_volumes(float volume, float enemy_volume) {
        for (hl::AudioSource* s : sources()) {
            float expected = s->object().tag() == "Enemy" ? enemy_volume : volume;
            EXPECT_FLOAT_EQ(s->volume, expected) << s->object().path() << " " << s->clip;
        }
    }
    // Leaves the title for play, as the level buttons do (the first frame after a load is the title's).
    void play() {
        frames();
        gc().setEstadoRunning();
        frames();
    }
};

TEST_F(SoundControllTest, StartLogsTheMusicClipAndTheGeneratedClipsLoad) {
    // Taken before the load, so the search below looks only at lines written from then on.
    std::size_t first = hl::log_line_count();
    load();
    bool logged = false;
    for (const std::string& line : hl::log_lines_since(first))
        logged = logged || line == "CLip Sonido :music";
    EXPECT_TRUE(logged);
    ASSERT_EQ(sources().size(), 6u);  // music, four player effects, one protester
    for (hl::AudioSource* s : sources()) {
        EXPECT_EQ(s->load_error(), "") << s->clip;
        EXPECT_GT(s->clip_length(), 0.2f) << s->clip;
    }
    EXPECT_NEAR(music().clip_length(), 34.29f, 0.05f);
    EXPECT_TRUE(music().loop);
}

TEST_F(SoundControllTest, FirstRunIsSilentUntilTheSoundButtonIsPressed) {
    load();
    EXPECT_FALSE(prefs().has("SoundState"));
    frames(3);
    EXPECT_FALSE(sound()._soundEnabled);
    EXPECT_FALSE(music().isPlaying());
    expect_volumes(0, 0);
    EXPECT_EQ(button_state(), "SoundButtonOFF");

    // Click() runs the button's call directly, without a frame. Everything checked up to the next
    // frames() has to be done within that call.
    obj("CanvasSound/Sound")->get_component<hl::Button>()->Click();
    EXPECT_EQ(events_named("ToggleSoundEnabled"), 1);
    EXPECT_TRUE(sound()._soundEnabled);
    EXPECT_EQ(button_state(), "SoundButtonON");
    // The saved value is 0 for on and 1 for off. Because a 0 might also be what a missing key
    // reads as, has() is checked too.
    EXPECT_EQ(prefs().get_int("SoundState"), 0);
    EXPECT_TRUE(prefs().has("SoundState"));
    expect_volumes(SoundControll::kVolume, SoundControll::kProtesterVolume);
    // Switching on starts the music even on the title; it is the following frame that pauses it
    // there.
    EXPECT_TRUE(music().isPlaying());

    frames();  // still on the title: the music waits for play
    EXPECT_TRUE(music().isPaused());
    expect_volumes(SoundControll::kVolume, SoundControll::kProtesterVolume);
    play();
    EXPECT_TRUE(music().isPlaying());
}

TEST_F(SoundControllTest, SwitchedOffDuringPlayItStaysOffThroughPauseAndResume) {
    prefs().set_int("SoundState", 0);
    load();
    play();
    ASSERT_TRUE(music().isPlaying());

    sound().ToggleSoundEnabled();
    EXPECT_EQ(prefs().get_int("SoundState"), 1);
    EXPECT_EQ(button_state(), "SoundButtonOFF");
    // Going through Running, Pause and Running again shows that neither entering play nor resuming
    // restarts music that was switched off. The source has to report paused, not merely silent.
    for (State s : {State::Running, State::Pause, State::Running}) {
        if (s == State::Pause)
            gc().setEstadoPause();
        else
            gc().setEstadoRunning();
        frames(5);
        EXPECT_FALSE(music().isPlaying()) << static_cast<int>(s);
        EXPECT_TRUE(music().isPaused()) << static_cast<int>(s);
        expect_volumes(0, 0);
    }
}

TEST_F(SoundControllTest, PauseScreenPausesTheMusicAndPlayResumesItWhereItWas) {
    prefs().set_int("SoundState", 0);
    load();
    play();
    frames(30);
    float before = music().time();
    gc().setEstadoPause();
    frames(10);
    EXPECT_TRUE(music().isPaused());
    EXPECT_FLOAT_EQ(music().time(), before);
    gc().setEstadoRunning();
    frames();
    EXPECT_TRUE(music().isPlaying());
    // The ten paused frames add nothing to the position. The single frame after resuming adds one
    // step of 1/60 second.
    EXPECT_FLOAT_EQ(music().time(), before + 1.0f / 60);
}

TEST_F(SoundControllTest, NewProtestersAreMutedInTheNextFrameOnlyWhileSoundIsOff) {
    struct Case {
        bool sound_on;
        float next_frame_volume;  // the template's 0.5 while on, 0 while off
    };
    for (Case c : {Case{true, 0.5f}, Case{false, 0.0f}}) {
        prefs().set_int("SoundState", c.sound_on ? 0 : 1);
        load();
        play();
        gc().CrearManifestantes(1, {5, 0, 5});
        hl::GameObject* created = obj("Respawn")->child(0);
        ASSERT_NE(created, nullptr);
        hl::AudioSource* source = created->get_component<hl::AudioSource>();
        // Read before any frame has run, so this is the volume the protester was created with.
        EXPECT_FLOAT_EQ(source->volume, 0.5f);
        frames();
        // With sound off, the frame mutes the newcomer. With sound on, it keeps the template's 0.5
        // until the switch is applied again.
        EXPECT_FLOAT_EQ(source->volume, c.next_frame_volume) << "sound on: " << c.sound_on;
        if (c.sound_on) {  // the next switch brings it in line with the other protesters
            // SetSoundON() goes over the existing sources again, which gives the newcomer the
            // protesters' volume.
            sound().SetSoundON();
            EXPECT_FLOAT_EQ(source->volume, SoundControll::kProtesterVolume);
        }
    }
}

TEST_F(SoundControllTest, BackOnTheTitleTheMusicWaitsAndResumesWhenPlayStarts) {
    prefs().set_int("SoundState", 0);
    load();
    EXPECT_TRUE(music().isPlaying());  // started by the saved choice
    play();
    EXPECT_TRUE(music().isPlaying());

    // The engine and its preferences outlive the reload, so the new scene's switch starts on from
    // the saved 0.
    load();  // back to the title, as ResetGame's reload does
    EXPECT_TRUE(sound()._soundEnabled);
    frames();
    EXPECT_EQ(gc().estado, State::Start);
    EXPECT_TRUE(music().isPaused());
    // Further frames on the title must not start the music again; it waits for play.
    frames(10);
    EXPECT_TRUE(music().isPaused());
    play();
    EXPECT_TRUE(music().isPlaying());
    expect_volumes(SoundControll::kVolume, SoundControll::kProtesterVolume);
}

TEST_F(SoundControllTest, TheChoiceSurvivesReloadsAndResetUserData) {
    load();
    sound().ToggleSoundEnabled();  // on
    // The reset of user data must spare SoundState, or the reload below would come up as a first
    // run.
    gc().ResetUserData();
    EXPECT_EQ(prefs().get_int("SoundState"), 0);
    load();
    EXPECT_TRUE(sound()._soundEnabled);
    // After a reload the switch has to refer to the button of the new scene, not to the one that
    // went with the old scene.
    EXPECT_EQ(sound()._soundButton.get(), obj("CanvasSound/Sound"));
    EXPECT_EQ(button_state(), "SoundButtonON");

    sound().ToggleSoundEnabled();  // off
    // The second way to reset: the flag is set here and gets a frame to be acted on, where the
    // first half called the method directly.
    gc().resetUserData = true;
    frames();
    load();
    EXPECT_EQ(prefs().get_int("SoundState"), 1);
    EXPECT_FALSE(sound()._soundEnabled);
    EXPECT_EQ(button_state(), "SoundButtonOFF");
    frames();
    expect_volumes(0, 0);
}

TEST_F(SoundControllTest, AnUnknownSavedValueStartsTheMusicAndKeepsTheSceneSwitch) {
    // 7 is neither the value for on nor the one for off. The music starts, but the switch stays
    // off as the scene has it, the volumes are 0 after a frame, and the saved 7 is not
    // overwritten.
    prefs().set_int("SoundState", 7);
    load();
    EXPECT_TRUE(music().isPlaying());
    EXPECT_FALSE(sound()._soundEnabled);
    EXPECT_EQ(button_state(), "SoundButtonOFF");
    EXPECT_EQ(prefs().get_int("SoundState"), 7);
    frames();
    expect_volumes(0, 0);
}

TEST_F(SoundControllTest, WithoutButtonOrMusicTheSwitchStillWorks) {
    // Builds a scene in code whose controller has no audio source and which has no sound button.
    // The one source, on "Effect", shows whether the switch still reaches the rest of the scene.
    engine.core->load_scene_with("Bare", [](hl::Scene& s) {
        hl::GameObject* o = s.create_object("GameController");
        o->set_tag("GameController");
        o->add_component<GameControll>();
        o->add_component<SoundControll>();
        s.create_object("Effect")->add_component<hl::AudioSource>()->volume = 1;
    });
    prefs().set_int("SoundState", 0);
    frames();
    SoundControll& sw = *scene().find("GameController")->get_component<SoundControll>();
    sw.ToggleSoundEnabled();
    EXPECT_TRUE(sw._soundEnabled);
    // Checked right after the call, so switching on sets the volumes itself; the muting below is
    // checked after a frame.
    EXPECT_FLOAT_EQ(scene().find("Effect")->get_component<hl::AudioSource>()->volume, SoundControll::kVolume);
    sw.ToggleSoundEnabled();
    frames();
    EXPECT_FALSE(sw._soundEnabled);
    EXPECT_FLOAT_EQ(scene().find("Effect")->get_component<hl::AudioSource>()->volume, 0);
}

}  // namespace
}  // namespace sound_test
