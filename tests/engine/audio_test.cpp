// Sound sources without an audio device: state and play time as if they played, clip lengths from the
// decoded files, and load errors that name the file.
#include "engine_api/audio.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>

#include "engine/audio/audio_system.h"
#include "tests/support/test_engine.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// A mono 16-bit PCM WAV of `seconds` of silence.
void write_wav(const fs::path& file, float seconds, int rate = 8000) {
    // The cast drops any fraction of a sample, and a mono 16-bit sample takes two bytes: 0.5 s at
    // 8000 Hz gives 4000 samples and 8000 bytes of data.
    const uint32_t samples = static_cast<uint32_t>(seconds * rate), data = samples * 2;
    std::ofstream out(file, std::ios::binary);
    // Both helpers copy the value's bytes as they lie in memory, so the header comes out in WAV's
    // little-endian order on a little-endian host.
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out << "RIFF";
    // The RIFF size leaves out the eight bytes before it ends: 44 header bytes less 8 is 36, so
    // the 0.5 s clip writes 8036.
    u32(36 + data);
    out << "WAVEfmt ";
    // Format chunk: 16 bytes long, PCM, one channel, the sample rate, bytes per second, bytes per
    // sample frame and bits per sample.
    u32(16), u16(1), u16(1), u32(rate), u32(rate * 2), u16(2), u16(16);
    out << "data";
    u32(data);
    std::string silence(data, '\0');
    out.write(silence.data(), silence.size());
}

// Declaration order matters: dir reads the path of temp, and the engine, declared last, is
// destroyed before temp.
struct AudioFixture : ::testing::Test {
    const hl::test::TempDir temp{"holdline_audio"};
    const fs::path dir = temp.path();
    hl::test::TestEngine engine;

    void SetUp() override {
        fs::create_directories(dir / "sounds");
        write_wav(dir / "sounds" / "shot.wav", 0.5f);
        write_wav(dir / "sounds" / "music.wav", 2.0f);
        // Both broken files start with the right four letters, so the extension and the opening
        // tag alone do not reveal the damage. The temporary streams close at the end of their
        // statements, which puts the text on disk before any source loads it.
        std::ofstream(dir / "sounds" / "broken.wav") << "RIFF not really a wave file";
        std::ofstream(dir / "sounds" / "broken.ogg") << "OggS but nothing after";
        std::ofstream(dir / "sounds" / "notes.txt") << "text";
        auto* audio = engine.core->service<hl::Audio>();
        ASSERT_NE(audio, nullptr);
        EXPECT_FALSE(audio->has_device());
        // Clips are named relative to this directory, so it has to be set before source() loads a
        // scene.
        audio->set_content_dir(dir.string());
    }
    // Runs before the members are destroyed, so the sources leave the scene while the engine still
    // exists.
    void TearDown() override {
        engine.core->load_scene_with("Empty", [](hl::Scene&) {});
    }
    // Replaces the whole scene, so a pointer from an earlier call must not be used after the next
    // one. The clip is set inside the fill callback, which has run by the time load_scene_with
    // returns.
    hl::AudioSource* source(const std::string& name, const std::string& clip, bool loop = false) {
        hl::AudioSource* s = nullptr;
        engine.core->load_scene_with("Sound", [&](hl::Scene& scene) {
            s = scene.create_object(name)->add_component<hl::AudioSource>();
            s->clip = clip;
            s->loop = loop;
        });
        return s;
    }
};

TEST_F(AudioFixture, ASourceKeepsStateAndTimeAsIfItPlayed) {
    hl::AudioSource* s = source("Gun", "sounds/shot.wav");
    EXPECT_NEAR(s->clip_length(), 0.5f, 1e-4);
    EXPECT_FALSE(s->isPlaying());
    s->Play();
    engine.frames(12);  // 0.2 s
    EXPECT_TRUE(s->isPlaying());
    EXPECT_NEAR(s->time(), 0.2f, 1e-3);
    s->Pause();
    // Half a second of frames would carry the clip past its end if paused time counted.
    engine.frames(30);
    EXPECT_FALSE(s->isPlaying());
    EXPECT_TRUE(s->isPaused());
    EXPECT_NEAR(s->time(), 0.2f, 1e-3);
    s->UnPause();
    engine.core->time().set_scale(0);  // sound keeps real time through a paused game
    engine.frames(12);
    engine.core->time().set_scale(1);
    EXPECT_NEAR(s->time(), 0.4f, 1e-3);
    // Played frames now come to 12 + 12 + 7 = 31, about 0.517 s against a clip of 0.5 s.
    engine.frames(7);  // past the end of a clip that does not loop
    EXPECT_FALSE(s->isPlaying());
    EXPECT_FALSE(s->isPaused());
    s->UnPause();  // nothing to resume
    EXPECT_FALSE(s->isPlaying());
}

TEST_F(AudioFixture, LoopingAndManySourcesAtOnce) {
    engine.core->load_scene_with("Sound", [](hl::Scene& scene) {
        for (int i = 0; i < 20; ++i) {
            auto* s = scene.create_object("Crowd" + std::to_string(i))->add_component<hl::AudioSource>();
            s->clip = "sounds/shot.wav";
            s->loop = i % 2 == 0;
            s->playOnAwake = true;
            // Volumes run from 0 to 0.95, so Crowd0 is silent and still has to count as playing.
            s->volume = 0.05f * i;
        }
    });
    engine.frames(60);  // 1 s: twice the clip
    int playing = 0;
    for (hl::AudioSource* s : engine.scene().find_components<hl::AudioSource>()) {
        // One second outlasts the half-second clip, so only the looping half, the ten even
        // numbers, may still play, with time wrapped below the clip's length.
        EXPECT_EQ(s->isPlaying(), s->loop) << s->object().name();
        if (s->isPlaying()) {
            ++playing;
            EXPECT_LT(s->time(), 0.5f);
        }
    }
    EXPECT_EQ(playing, 10);
    // Disabling stops a source; enabling it again plays it when it plays on awake.
    hl::AudioSource* first = engine.scene().find("Crowd0")->get_component<hl::AudioSource>();
    first->set_enabled(false);
    EXPECT_FALSE(first->isPlaying());
    first->set_enabled(true);
    EXPECT_TRUE(first->isPlaying());
    EXPECT_EQ(first->time(), 0);
}

TEST_F(AudioFixture, MissingOrDamagedClipsAreLoadErrorsNamingTheFile) {
    struct Case {
        const char* clip;
        const char* error_part;
    };
    const Case cases[] = {
        {"sounds/missing.wav", "sounds/missing.wav"},
        {"sounds/broken.wav", "broken.wav: not a readable WAV file"},
        {"sounds/broken.ogg", "broken.ogg: not a readable Ogg Vorbis file"},
        {"sounds/notes.txt", "notes.txt: expected a .wav or .ogg file"},
        {"../outside.wav", "outside.wav"},
    };
    for (const Case& c : cases) {
        hl::AudioSource* s = source("Bad", c.clip);
        EXPECT_NE(s->load_error().find(c.error_part), std::string::npos) << c.clip << ": " << s->load_error();
        // Play on a source whose clip failed to load must leave it stopped, with a length of zero.
        s->Play();
        EXPECT_FALSE(s->isPlaying()) << c.clip;
        EXPECT_EQ(s->clip_length(), 0) << c.clip;
    }
    // A later good clip plays.
    hl::AudioSource* s = source("Good", "sounds/broken.wav");
    // Starts from a failed clip on purpose: the earlier error must not stick to the source once
    // SetClip names a readable file.
    s->SetClip("sounds/music.wav");
    s->Play();
    EXPECT_TRUE(s->isPlaying());
    EXPECT_NEAR(s->clip_length(), 2.0f, 1e-4);
}

}  // namespace
