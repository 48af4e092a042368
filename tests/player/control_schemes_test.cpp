// The four control schemes and the mouse look, in the fixture scene of player_fixture.h.
#include <cmath>

#include "sound/sound_controll.h"
#include "tests/player/player_fixture.h"

namespace player_test {
namespace {

// ---- KeyBoard ----

TEST_F(PlayerTest, KeyboardThirdPersonTurnsToTheKeysAndWalksAtSeven) {
    load(Scheme::KeyBoard);
    hold_key(hl::key::Left);
    hold_key(hl::key::Up);
    frames(120);
    hl::Vec3 f = player().forward();
    expect_near(f, hl::Vec3{-1, 0, 1}.normalized(), 1e-3f);
    hl::Vec3 before = player().position();
    frames(1);
    EXPECT_NEAR(distance(player().position(), before), 7 * dt, 1e-4f);
    EXPECT_EQ(pc().speed, 7);

    release_key(hl::key::Left);
    release_key(hl::key::Up);
    frames(1);
    pc().rigid->set_velocity({1, 2, 3});
    pc().rigid->set_angular_velocity({4, 5, 6});
    frames(1);
    EXPECT_EQ(pc().rigid->velocity(), hl::Vec3::zero());
    EXPECT_EQ(pc().rigid->angular_velocity(), hl::Vec3::zero());
}

TEST_F(PlayerTest, KeyboardFirstPersonKeysStepAlongOwnAxes) {
    load(Scheme::KeyBoard);
    use_camera("Player/FPCamera");
    player().set_rotation(hl::Quat::euler(0, 90, 0));  // facing +x: right is -z
    frames(1);
    hl::Vec3 before = player().position();
    hold_key('w');
    hold_key('d');
    frames(1);
    float s = pc().speed * dt;
    expect_near(player().position() - before, {s, 0, -s});
    EXPECT_FALSE(engine.core->app().cursor_visible());
}

TEST_F(PlayerTest, MTogglesTheSoundOnlyInKeyboardThirdPerson) {
    struct Case {
        Scheme scheme;
        const char* camera;
        bool toggles;
    };
    for (Case c :
         {Case{Scheme::KeyBoard, "TopCamera", true}, Case{Scheme::KeyBoard, "Player/FPCamera", false},
          Case{Scheme::Mixto, "TopCamera", false}}) {
        SCOPED_TRACE(c.camera);
        load(c.scheme);
        use_camera(c.camera);
        frames(1);
        bool before = obj("GameController")->get_component<SoundControll>()->_soundEnabled;
        tap_key('m');
        frames(1);  // the release
        EXPECT_EQ(obj("GameController")->get_component<SoundControll>()->_soundEnabled != before, c.toggles);
    }
}

// ---- Mobile ----

// Releases of the primary button at the given frames (dt 0.1 s); the shotgun's ammunition counts the
// attacks.
TEST_F(PlayerTest, MobileDoubleTapWindow) {
    struct Case {
        const char* name;
        std::vector<int> release_gaps;  // frames of 0.1 s between one release and the next
        int attacks;
        bool waiting;  // a tap is left waiting at the end
    };
    const Case cases[] = {
        {"0.5 s apart", {5}, 1, false},
        {"0.8 s apart", {8}, 0, true},
        {"exactly 0.7 s", {7}, 1, false},
        {"three quick taps", {2, 2}, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dt = 0.1f;
        load(Scheme::Mobile);
        arm("Shotgun", 8);
        pointer(1500, 540);
        in().press_button(0);
        frames(1);
        in().release_button(0);
        frames(1);  // the first release
        ASSERT_TRUE(pc().one_click);
        hl::ObjectRef marker = pc()._clip;
        EXPECT_TRUE(marker);
        for (int gap : c.release_gaps) {
            in().press_button(0);
            frames(gap - 1);
            in().release_button(0);
            frames(1);
            EXPECT_TRUE(pc()._clip);  // every release shows a marker, replacing the one before
            EXPECT_NE(pc()._clip.get(), marker.get());
            marker = pc()._clip;
        }
        EXPECT_EQ(8 - pc().municion, c.attacks);
        EXPECT_EQ(pc().one_click, c.waiting);
    }
}

TEST_F(PlayerTest, MobileHoldWalksToThePointerAndAttacksAtIt) {
    load(Scheme::Mobile);
    pointer(1500, 540);
    in().press_button(0);
    frames(1);
    hl::NavAgent* agent = player().get_component<hl::NavAgent>();
    EXPECT_FALSE(agent->isStopped);
    EXPECT_TRUE(agent->has_destination());
    EXPECT_GT(agent->destination().x, 150.5f);

    // A grenade double tap on the ground: thrown at the ground point, the player facing it.
    in().release_button(0);
    frames(1);
    arm("Granada", 3);
    click();
    EXPECT_EQ(pc().municion, 2);
    EXPECT_EQ(instances("Granada"), 1);
    EXPECT_NEAR(pc().posTarget.y, 0, kTol);
    EXPECT_TRUE(agent->isStopped);

    // Over empty sky: no grenade, no turn, one unit.
    obj("Suelo")->set_active(false);
    hl::Quat facing = player().rotation();
    click();
    click();
    EXPECT_EQ(pc().municion, 1);
    EXPECT_EQ(instances("Granada"), 1);
    EXPECT_EQ(player().rotation(), facing);
}

TEST_F(PlayerTest, MarkerWithoutDestinationShowsAtThePlayersFeet) {
    load(Scheme::Mobile);
    obj("Suelo")->set_active(false);  // the press finds no ground, so no destination is set
    pointer(960, 540);
    click();
    ASSERT_TRUE(pc()._clip);
    expect_near(pc()._clip->position(), {150, 0.01f, -30});
}

// A press that starts on a canvas control (the pause button in the top-left corner) is the
// control's alone: no walking, turning, tap or marker.
TEST_F(PlayerTest, PressOnACanvasControlIsNotPlay) {
    for (Scheme scheme : {Scheme::Mobile, Scheme::Mixto}) {
        SCOPED_TRACE(static_cast<int>(scheme));
        load(scheme);
        pointer(50, 1030);
        frames(1);
        click();
        hl::NavAgent* agent = player().get_component<hl::NavAgent>();
        EXPECT_FALSE(agent->has_destination());
        EXPECT_FALSE(pc().one_click);
        EXPECT_FALSE(pc()._clip);
    }
}

// ---- Mixto ----

TEST_F(PlayerTest, MixtoShotgunAimsAheadWithTheSecondaryButtonOnly) {
    load(Scheme::Mixto);
    pointer(960, 900);  // straight ahead of the player, seen from above
    arm("Shotgun", 8);
    pc().posTarget = {1, 2, 3};
    tap_key(hl::key::Space);
    expect_near(pc().posTarget, {1, 2, 3});
    EXPECT_EQ(instances("Bala"), 1);

    in().press_button(1);
    frames(1);
    in().release_button(1);
    hl::Vec3 p = player().position(), f = player().forward();
    float y = obj("Player/Body/Shotgun")->position().y;
    expect_near(pc().posTarget, hl::Vec3{p.x, y, p.z} + f * 50, 1e-3f);
    EXPECT_EQ(pc().municion, 6);
    EXPECT_EQ(pc().speed, 0.8f);  // never set by this scheme
}

TEST_F(PlayerTest, MixtoMiddleClickPlacesAProtesterUnderRespawn) {
    load(Scheme::Mixto);
    pointer(1500, 540);
    click(2);
    hl::GameObject* respawn = obj("Respawn");
    ASSERT_EQ(respawn->child_count(), 1u);
    hl::GameObject* placed = respawn->child(0);
    EXPECT_EQ(placed->name(), "Manifestante");
    EXPECT_NEAR(placed->position().y, 0.5f, kTol);
    expect_near(pc().posTarget, placed->position());
    EXPECT_NEAR(player().get_component<hl::NavAgent>()->destination().x, placed->position().x, 1e-3f);

    // With no templates the aim and the destination follow the click, and nothing is placed.
    pc().prefab.clear();
    pointer(1600, 700);
    click(2);
    EXPECT_EQ(respawn->child_count(), 1u);
    EXPECT_GT(pc().posTarget.x, placed->position().x);
}

TEST_F(PlayerTest, MixtoPrimaryHoldWalksAndReleaseShowsTheMarker) {
    load(Scheme::Mixto);
    pointer(1500, 540);
    in().press_button(0);
    frames(1);
    hl::NavAgent* agent = player().get_component<hl::NavAgent>();
    EXPECT_TRUE(agent->has_destination());
    EXPECT_FALSE(pc()._clip);
    in().release_button(0);
    frames(1);
    ASSERT_TRUE(pc()._clip);
    expect_near(pc()._clip->position(), agent->destination() + hl::Vec3{0, 0.01f, 0});
}

// ---- Joysticks ----

TEST_F(PlayerTest, JoystickSmallDeflectionWalksAtFullSpeed) {
    load(Scheme::Joysticks);
    in().set_virtual_axis("Vertical", 0.1f);
    frames(1);
    hl::Vec3 before = player().position();
    frames(1);
    EXPECT_NEAR(distance(player().position(), before), 5.5f * dt, 1e-4f);
    EXPECT_EQ(pc().speed, 5.5f);

    in().set_virtual_axis("Vertical", 0);
    pc().rigid->set_velocity({1, 2, 3});
    frames(1);
    EXPECT_EQ(pc().rigid->velocity(), hl::Vec3::zero());
    before = player().position();
    frames(1);
    EXPECT_EQ(player().position(), before);
}

TEST_F(PlayerTest, JoystickFireShootsAhead) {
    load(Scheme::Joysticks);
    arm("Shotgun", 8);
    in().set_virtual_button("Fire1", true);
    frames(1);
    in().set_virtual_button("Fire1", false);
    expect_near(pc().posTarget, {150, obj("Player/Body/Shotgun")->position().y, 20});
    EXPECT_EQ(pc().municion, 7);
    frames(3);  // held or released, no further shots
    EXPECT_EQ(pc().municion, 7);
}

// ---- mouse look ----

TEST_F(PlayerTest, MouseLookTurnsAndHoldsThePitchAtItsLimits) {
    load(Scheme::KeyBoard);
    use_camera("Player/FPCamera");
    frames(1);
    hl::GameObject& cam = *obj("Player/FPCamera");
    hl::GameObject& gun = *obj("Player/Body/Shotgun");
    float rate = pc().speed * dt * 180;

    in().hold_axis("Mouse X", 1);
    in().hold_axis("Mouse Y", 1);  // pointer up: the camera pitches up (negative)
    frames(1);
    EXPECT_NEAR(pc().lookX, rate, kTol);
    EXPECT_NEAR(pc().lookY, -rate, kTol);
    EXPECT_LT(cam.local_rotation().x, 0);
    EXPECT_LT(gun.local_rotation().x, 0);

    struct Case {
        float pitch_x;  // camera rotation x component
        float mouse_y;
        bool pitches;
    };
    for (Case c :
         {Case{-0.3f, 1, false}, Case{-0.3f, -1, true}, Case{0.2f, -1, false}, Case{0.2f, 1, true}}) {
        SCOPED_TRACE(c.pitch_x * c.mouse_y);
        float angle = 2 * std::asin(c.pitch_x) * 57.2957795f;
        cam.set_local_rotation(hl::Quat::euler(angle, 0, 0));
        hl::Quat gun_before = gun.local_rotation(), cam_before = cam.local_rotation();
        hl::Quat yaw_before = player().rotation();
        in().hold_axis("Mouse Y", c.mouse_y);
        frames(1);
        EXPECT_EQ(pc().lookY != 0, c.pitches);
        EXPECT_EQ(cam.local_rotation() != cam_before, c.pitches);
        EXPECT_EQ(gun.local_rotation() != gun_before, c.pitches);
        EXPECT_NE(player().rotation(), yaw_before);  // yaw turns either way
    }
}

}  // namespace
}  // namespace player_test
