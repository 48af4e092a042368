// The player controller's frame step, aim points, attack step, ammunition, turning, click markers and
// crosshair, in the fixture scene of player_fixture.h.
#include <cmath>

#include "engine_api/animation.h"
#include "engine_api/renderer.h"
#include "player/bonus.h"
#include "tests/player/player_fixture.h"

namespace player_test {
namespace {

TEST_F(PlayerTest, OutsideRunningNothingMovesFiresOrChanges) {
    for (State state : {State::Start, State::Pause, State::Ended}) {
        SCOPED_TRACE(static_cast<int>(state));
        load();
        arm("Granada", 3);
        pc()._camFP = true;  // left over from first-person play before the pause
        gc().estado = state;
        hl::Vec3 before = player().position();
        hold_key(hl::key::Up);
        tap_key(hl::key::Space);
        frames(5);
        pc().bonus = "Shotgun";
        frames(2);
        EXPECT_EQ(player().position(), before);
        EXPECT_EQ(pc().municion, 3);
        EXPECT_EQ(instances("Granada"), 0);
        EXPECT_EQ(pc()._prefb->name(), "Granada");  // the new pick-up is not taken over
        EXPECT_TRUE(pc()._camFP);
        EXPECT_TRUE(pc().crosshair_rect().has_value());
        release_key(hl::key::Up);
    }
}

TEST_F(PlayerTest, MainCameraNameSetsFirstPersonAndLastCamera) {
    load();
    frames(1);
    EXPECT_FALSE(pc()._camFP);
    EXPECT_EQ(pc().lastCam.get(), camera("TopCamera"));

    use_camera("Player/FPCamera");
    frames(1);
    EXPECT_TRUE(pc()._camFP);
    EXPECT_EQ(pc().lastCam.get(), camera("TopCamera"));

    use_camera("Player/3Camera");
    gc()._fpcamAct = true;  // keeps the controller from selecting "FPCamera" for first-person play
    frames(1);
    EXPECT_TRUE(pc()._camFP);
    EXPECT_EQ(pc().lastCam.get(), camera("Player/3Camera"));

    use_camera("");  // no main camera
    frames(1);
    EXPECT_FALSE(pc()._camFP);
    EXPECT_EQ(pc().lastCam.get(), camera("Player/3Camera"));
}

TEST_F(PlayerTest, CrosshairSitsAtTheScreenCentreWhileFirstPerson) {
    load();
    frames(1);
    EXPECT_FALSE(pc().crosshair_rect().has_value());
    use_camera("Player/FPCamera");
    frames(1);
    std::optional<hl::Rect> r = pc().crosshair_rect();
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->x, 1920 / 2 - 30);
    EXPECT_EQ(r->y, 1080 / 2 - 30);
    EXPECT_EQ(r->width, 50);
    EXPECT_EQ(r->height, 50);
}

// ---- weapons: take-over and ammunition ----

TEST_F(PlayerTest, PickedUpWeaponIsTakenOverTheNextFrame) {
    load();
    frames(1);
    auto* baton = obj("Player/Body/porra")->get_component<hl::MeshRenderer>();
    EXPECT_FALSE(obj("Player/Body/Granada")->active_self());  // hidden at start
    EXPECT_FALSE(obj("Player/Body/Shotgun")->active_self());

    pc().bonus = "Granada";
    frames(1);
    EXPECT_EQ(pc().municion, 3);
    EXPECT_TRUE(pc().iniciadoBonus);
    EXPECT_TRUE(obj("Player/Body/Granada")->active_self());
    EXPECT_FALSE(baton->enabled());

    // Another pick-up while armed: one frame to notice, one to take it over with full ammunition.
    pc().municion = 1;
    pc().bonus = "Shotgun";
    frames(1);
    EXPECT_FALSE(pc().iniciadoBonus);
    EXPECT_EQ(pc().municion, 1);
    frames(1);
    EXPECT_EQ(pc().municion, 8);
    EXPECT_TRUE(obj("Player/Body/Shotgun")->active_self());
    EXPECT_FALSE(obj("Player/Body/Granada")->active_self());

    // A pick-up that names no weapon, with no ammunition left: back to the baton at once.
    pc().municion = 0;
    frames(1);
    pc().bonus = "Nada";
    frames(1);
    EXPECT_EQ(pc().bonus, "");
    EXPECT_TRUE(baton->enabled());
}

// A weapon entry without a template: the throws create nothing, each still uses one unit, and the
// ammunition is not given again.
TEST_F(PlayerTest, WeaponWithoutTemplateUsesItsAmmunitionOnce) {
    load();
    pc()._bonus = {BonusType{hl::ObjectRef(), "Granada", 3}};
    arm("Granada", 3);
    frames(3);
    tap_key(hl::key::Space);
    frames(3);
    EXPECT_EQ(pc().municion, 2);
    EXPECT_EQ(instances("Granada"), 0);
}

// The last unit of ammunition in each scheme: the same Control() call brings the baton back and re-arms
// the pick-up; every scheme but Mobile also switches back to the camera used before first-person play.
TEST_F(PlayerTest, LastUnitReturnsToTheBaton) {
    struct Case {
        Scheme scheme;
        bool camera_switch;
    };
    for (Case c : {Case{Scheme::KeyBoard, true}, Case{Scheme::Mixto, true}, Case{Scheme::Joysticks, true},
                   Case{Scheme::Mobile, false}}) {
        SCOPED_TRACE(static_cast<int>(c.scheme));
        load(c.scheme);
        pointer(960, 700);
        frames(1);
        arm("Granada", 1);
        // The pick-up was taken: hidden, its wait over, waiting for the ammunition to run out.
        Bonus* pickup = scene().find_components<Bonus>().front();
        ASSERT_EQ(pickup->object().name(), "Granada");
        pickup->stop_routines();
        pickup->SetHideBonus();
        pickup->contadorAct = true;
        use_camera("Player/FPCamera");
        frames(1);
        ASSERT_TRUE(pc()._camFP);
        switch (c.scheme) {
            case Scheme::Joysticks:
                in().set_virtual_button("Fire1", true);
                frames(1);
                in().set_virtual_button("Fire1", false);
                break;
            case Scheme::Mobile:
                click();
                click();
                break;
            default:
                tap_key(hl::key::Space);
                break;
        }
        EXPECT_EQ(pc().municion, 0);
        EXPECT_EQ(pc().bonus, "");
        EXPECT_TRUE(obj("Player/Body/porra")->get_component<hl::MeshRenderer>()->enabled());
        EXPECT_FALSE(obj("Player/Body/Granada")->active_self());
        EXPECT_EQ(camera("TopCamera")->enabled(), c.camera_switch);
        EXPECT_NE(camera("Player/FPCamera")->enabled(), c.camera_switch);
        // Another attack with the baton uses nothing and never goes below zero.
        tap_key(hl::key::Space);
        frames(1);
        EXPECT_EQ(pc().municion, 0);
        // The pick-up is re-armed: it shows again after its wait.
        EXPECT_FALSE(pickup->activado);
        engine.frames(60, 0.25f);
        EXPECT_TRUE(pickup->activado);
    }
}

TEST_F(PlayerTest, EmptyWeaponWithoutLastCameraSwitchesNothing) {
    load();
    use_camera("Player/FPCamera");
    arm("Granada", 1);
    pc().lastCam = nullptr;
    tap_key(hl::key::Space);
    EXPECT_EQ(pc().municion, 0);
    EXPECT_TRUE(camera("Player/FPCamera")->enabled());
}

// Grenades per attack step: zero, one or two throws, always one unit.
TEST_F(PlayerTest, GrenadeThrowsPerAttackStep) {
    struct Case {
        const char* name;
        Scheme scheme;
        const char* camera;
        bool space, secondary, sky;
        int grenades;
    };
    const Case cases[] = {
        {"keyboard fp space", Scheme::KeyBoard, "Player/FPCamera", true, false, false, 1},
        {"keyboard fp space+secondary", Scheme::KeyBoard, "Player/FPCamera", true, true, false, 2},
        {"mixto secondary", Scheme::Mixto, "TopCamera", false, true, false, 1},
        {"mixto secondary+space", Scheme::Mixto, "TopCamera", true, true, false, 2},
        {"mixto secondary on sky", Scheme::Mixto, "TopCamera", false, true, true, 0},
        {"mixto fp secondary", Scheme::Mixto, "Player/FPCamera", false, true, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load(c.scheme);
        pointer(1200, 700);
        use_camera(c.camera);
        arm("Granada", 3);
        if (c.sky) obj("Suelo")->set_active(false);
        if (c.space) in().press_key(hl::key::Space);
        if (c.secondary) in().press_button(1);
        frames(1);
        EXPECT_EQ(instances("Granada"), c.grenades);
        EXPECT_EQ(pc().municion, 2);
        if (c.grenades > 0) {
            EXPECT_TRUE(pc().projectile());
            expect_near(pc().projectile()->position(), player().position(), 0.5f);
        }
    }
}

// ---- aim points, with the player at (150, 0, -30) facing +z ----

TEST_F(PlayerTest, ThirdPersonAimPoints) {
    load();
    arm("Granada", 3);
    tap_key(hl::key::Space);
    expect_near(pc().posTarget, {150, 0, -27});

    load();
    arm("Shotgun", 8);
    tap_key(hl::key::Space);
    expect_near(pc().posTarget, {150, obj("Player/Body/Shotgun")->position().y, 20});
    EXPECT_EQ(instances("Bala"), 1);
    hl::GameObject* bullet = nullptr;
    for (size_t i = 0; i < scene().root_count(); ++i)
        if (scene().root(i)->name() == "Bala") bullet = scene().root(i);
    ASSERT_TRUE(bullet);
    EXPECT_EQ(bullet->compare_tag("Bullet"), true);
    EXPECT_EQ(pc().municion, 7);
}

TEST_F(PlayerTest, FirstPersonAimFollowsThePlayer) {
    load();
    use_camera("Player/FPCamera");
    arm("Shotgun", 8);
    for (hl::Vec3 at : {hl::Vec3{150, 0, -30}, hl::Vec3{-20, 0, 40}}) {
        player().set_position(at);
        frames(1);
        hl::Camera* cam = camera("Player/FPCamera");
        hl::Ray r = cam->screen_point_to_ray({960, 510, 0});
        expect_near(pc().posTarget, {at.x, 2 * r.point(10).y, at.z + 45}, 1e-3f);
    }

    arm("Granada", 3);
    frames(1);
    hl::Ray r = camera("Player/FPCamera")->screen_point_to_ray({960, 510, 0});
    hl::Vec3 p1 = r.point(1), p2 = r.point(2);
    expect_near(pc().posTarget, hl::Vec3{p1.x, 0, p1.z} + hl::Vec3{0, 0, 2 * p2.y}, 1e-3f);
}

// The throw happens at the player's position; the flight reads the aim one frame later, after that
// frame's first-person aim.
TEST_F(PlayerTest, FirstPersonGrenadeFliesToTheNextFramesAim) {
    load();
    use_camera("Player/FPCamera");
    arm("Granada", 3);
    tap_key(hl::key::Space);
    hl::ObjectRef grenade = pc().projectile();
    ASSERT_TRUE(grenade);
    hl::Vec3 thrown_from = player().position();
    player().set_rotation(hl::Quat::euler(0, 90, 0));  // the aim of the next frame lies to the right
    frames(1);
    hl::Vec3 aim = pc().posTarget;
    EXPECT_GT(aim.x, thrown_from.x + 1);
    hl::Vec3 towards = (aim - thrown_from).normalized();
    EXPECT_GT(dot(grenade->forward(), towards), 0.99f);
}

// ---- turning towards the pointer ----

TEST_F(PlayerTest, RotateObjectFacesThePointerOnlyInMixtoAndMobileThirdPerson) {
    struct Case {
        Scheme scheme;
        const char* camera;
        bool turns;
    };
    for (Case c : {Case{Scheme::Mixto, "TopCamera", true}, Case{Scheme::Mobile, "TopCamera", true},
                   Case{Scheme::KeyBoard, "TopCamera", false}, Case{Scheme::Joysticks, "TopCamera", false},
                   Case{Scheme::Mixto, "Player/FPCamera", false}}) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.scheme)) + " " + c.camera);
        load(c.scheme);
        use_camera(c.camera);
        pointer(1500, 540);  // to the right of the player, seen from above
        frames(3);
        hl::Vec3 f = player().forward();
        if (c.turns) {
            EXPECT_GT(f.x, 0.99f);
            EXPECT_NEAR(f.y, 0, kTol);
            EXPECT_EQ(pc()._col, "Suelo");
        } else {
            expect_near(f, {0, 0, 1});
        }
    }
}

// ---- click markers ----

TEST_F(PlayerTest, ClickMarkerReplacesTheOldOneAndGoesAfterItsTime) {
    load();
    pc().ClickAnimation({1, 0, 2});
    hl::ObjectRef first = pc()._clip;
    ASSERT_TRUE(first);
    frames(30);
    pc().ClickAnimation({3, 0, 4});
    EXPECT_FALSE(first);  // removed at once
    EXPECT_EQ(instances("ClickMarker"), 1);
    expect_near(pc()._clip->position(), {3, 0.01f, 4});
    EXPECT_EQ(pc()._clip->rotation(), hl::Quat::euler(0, 30, 0));
    frames(89);
    EXPECT_EQ(instances("ClickMarker"), 1);
    frames(2);
    EXPECT_EQ(instances("ClickMarker"), 0);
    EXPECT_FALSE(pc()._clip);

    pc()._clickClip = nullptr;  // without a marker template nothing shows
    pc().ClickAnimation({1, 0, 1});
    EXPECT_EQ(instances("ClickMarker"), 0);
}

}  // namespace
}  // namespace player_test
