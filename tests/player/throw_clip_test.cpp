// The player's figure shows each grenade throw with its "Lanzar" clip, started afresh by every throw; a
// throw that does not happen (no ammunition) and the other weapons leave it alone.
#include <gtest/gtest.h>

#include "engine_api/animation.h"
#include "tests/player/player_fixture.h"

namespace player_test {
namespace {

class ThrowClipTest : public PlayerTest {
protected:
    void SetUp() override {
        load(Scheme::KeyBoard);
        hl::AnimatorState throw_clip;
        throw_clip.name = "Lanzar";
        throw_clip.clip.length = 0.6f;
        throw_clip.next = "Quieto";
        model().states.push_back(throw_clip);
    }
    hl::Animator& model() { return *obj("Player/Body")->get_component<hl::Animator>(); }
};

TEST_F(ThrowClipTest, EveryThrowStartsTheThrowClipFromItsStart) {
    arm("Granada", 3);
    ASSERT_EQ(model().CurrentState(), "Quieto");
    tap_key(hl::key::Space);
    EXPECT_EQ(instances("Granada"), 1);
    EXPECT_EQ(model().CurrentState(), "Lanzar");
    frames(12);  // 0.2 s into the throw
    ASSERT_EQ(model().CurrentState(), "Lanzar");
    const float into = model().state_time();
    EXPECT_GT(into, 0.1f);
    tap_key(hl::key::Space);
    EXPECT_EQ(instances("Granada"), 2);
    EXPECT_EQ(model().CurrentState(), "Lanzar");
    EXPECT_LT(model().state_time(), into) << "the second throw starts the clip again";
    frames(60);
    EXPECT_EQ(model().CurrentState(), "Quieto") << "the throw goes back to standing";
}

TEST_F(ThrowClipTest, NoThrowNoThrowClip) {
    struct Case {
        const char* weapon;
        int ammunition;
        const char* shown;  // the state after the attack
    };
    const Case cases[] = {
        {"Granada", 0, "Quieto"},  // out of grenades: nothing is thrown
        {"Shotgun", 8, "Quieto"},
        {"", 0, "Golpe"},  // the baton swings
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.weapon);
        load(Scheme::KeyBoard);
        model().states.push_back(model().states.front());
        model().states.back().name = "Lanzar";
        if (*c.weapon) arm(c.weapon, c.ammunition);
        tap_key(hl::key::Space);
        EXPECT_EQ(instances("Granada"), 0);
        EXPECT_EQ(model().CurrentState(), c.shown);
    }
}

}  // namespace
}  // namespace player_test
