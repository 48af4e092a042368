// Shotgun bullets: the push towards the aim, the turn from the shotgun model, the lifetime and the first
// contact after which a bullet passes through everything.
#include <gtest/gtest.h>

#include "engine_api/audio.h"
#include "engine_api/physics.h"
#include "tests/player/weapons_fixture.h"

namespace weapons_test {
namespace {

class BulletTest : public WeaponsTest {
protected:
    hl::GameObject& shoot(hl::Vec3 at, hl::Vec3 target) {
        hl::GameObject& b = make("bullet", at);
        control().SimulateShoot(&b, target);
        return b;
    }
    hl::Vec3 velocity(hl::GameObject& b) { return b.get_component<hl::Body>()->velocity(); }
};

TEST_F(BulletTest, PushIsTowardsTheAimUpToTheReachWhereverTheLevelLies) {
    struct Case {
        hl::Vec3 player;  // the level far from the origin must not turn the shot
        hl::Vec3 aim;     // from the bullet
        float speed;      // m/s the 0.02 kg bullet leaves at after one step
    };
    const Case cases[] =
        {
            {{0, 1, 0}, {0, 0, 30}, 30},     {{0, 1, 0}, {0, 0, 80}, 50},
            {{150, 1, -30}, {0, 0, 30}, 30}, {{150, 1, -30}, {10, 0, 79.4f}, 50},
            {{150, 1, -30}, {0, 0, 0}, 0},  // aim on the bullet itself: no push
        };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.player.x + c.aim.z);
        player().set_position(c.player);
        const hl::Vec3 at = c.player + hl::Vec3{0.4f, 0.2f, 1};
        hl::GameObject& b = shoot(at, at + c.aim);
        EXPECT_TRUE(player().find_child("ShotSound")->get_component<hl::AudioSource>()->isPlaying());
        frames();  // the push comes in the frame after the shot, the step after that moves it
        EXPECT_EQ(velocity(b), hl::Vec3::zero());
        frames();
        const hl::Vec3 v = velocity(b);
        EXPECT_NEAR(v.length(), c.speed, 0.05f);
        if (c.speed > 0) {
            EXPECT_NEAR(hl::dot(v.normalized(), c.aim.normalized()), 1, 1e-4f);
        }
        scene().remove_now(&b);
    }
}

TEST_F(BulletTest, TurnsFromTheShotgunModelTowardsTheAim) {
    hl::GameObject& gun = *player().find_child("Body")->find_child("Shotgun");
    const hl::Vec3 aim = gun.position() + hl::Vec3{-20, 5, 20};
    hl::GameObject& b = shoot(player().position() + hl::Vec3{0, 0, 2}, aim);
    frames();
    EXPECT_NEAR(hl::dot(b.forward(), (aim - gun.position()).normalized()), 1, 1e-4f);
}

TEST_F(BulletTest, GoneItsLifetimeAfterItWasMade) {
    hl::GameObject& b = make("bullet", {0, 5, 40});
    const hl::ObjectRef ref(&b);
    const double made = now();
    while (now() - made < 2.95) frames(1, 0.05f);
    EXPECT_TRUE(ref);
    frames(3, 0.05f);
    EXPECT_FALSE(ref);
}

TEST_F(BulletTest, AfterItsFirstContactItPassesThroughEverything) {
    hl::GameObject& first = make("protester", {0, 1, 6});
    hl::GameObject& second = make("protester", {5, 1, 12});
    for (hl::GameObject* p : {&first, &second})
        p->find_child("Alcance")->get_component<hl::SphereVolume>()->set_enabled(false);
    hl::GameObject& b = shoot({0, 1, 2}, {0, 1, 40});
    auto* sphere = b.get_component<hl::SphereVolume>();
    for (int i = 0; i < 20 && first.get_component<hl::Body>()->velocity() == hl::Vec3::zero(); ++i) frames();
    EXPECT_GT(first.get_component<hl::Body>()->velocity().z, 0);  // struck
    EXPECT_TRUE(sphere->enabled());

    // The protester walks off the bullet: the contact ends and the bullet's volume goes off.
    first.set_position({-5, 1, 6});
    frames();
    EXPECT_FALSE(sphere->enabled());

    // Inside another protester it pushes nothing and is pushed by nothing.
    b.get_component<hl::Body>()->set_velocity({});
    b.set_position(second.position());
    frames(5);
    EXPECT_EQ(second.get_component<hl::Body>()->velocity(), hl::Vec3::zero());
    EXPECT_EQ(b.position(), second.position());
}

}  // namespace
}  // namespace weapons_test
