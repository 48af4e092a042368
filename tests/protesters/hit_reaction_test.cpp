// The hit reaction: a protester struck (a bullet, a baton blow, a police strike) flinches with its
// "Impacto" clip in its next frame; a blow that kills shows the fall, and nothing interrupts a fall.
#include <gtest/gtest.h>

#include "engine_api/animation.h"
#include "engine_api/object.h"
#include "engine_api/physics.h"
#include "engine_api/reflect.h"
#include "police/cop_ia_controll.h"
#include "tests/protesters/protester_fixture.h"

namespace protesters_test {
namespace {

class HitReactionTest : public ProtesterTest {
public:
    void SetUp() override {
        build([&](hl::Scene& s) {
            add_protester(s, "P", {0, 0, 0});
            add_source(s, "Bala", "Bullet");
            hl::GameObject* cop = add_tagged(s, "Cop", "Player", {1, 0, 0});
            cop->set_active(false);
            cop->add_component<CopIAControll>();
        });
        model().states.push_back(flinch());
        frames(1);
    }
    static hl::AnimatorState flinch() {
        hl::AnimatorState s;
        s.name = "Impacto";
        s.clip.length = 0.5f;
        s.next = "Caminar";
        return s;
    }
    hl::Animator& model() { return *find("P")->get_component<hl::Animator>(); }
    IAControll& p() { return ia("P"); }
    hl::Volume& bullet() { return *find("Bala")->get_component<hl::Volume>(); }
    // The officer's strike is private: reached through its registered operation, as scenes reach it.
    void police_strike() {
        auto& cop = *find("Cop")->get_component<CopIAControll>();
        hl::Value target = hl::Value::of_object(find("P"));
        cop.type_info()->op("Ataque1")->call(cop, &target);
    }
};

TEST_F(HitReactionTest, EachKindOfBlowStartsTheFlinchInTheNextFrame) {
    struct Case {
        const char* blow;
        void (*strike)(HitReactionTest&);
    };
    const Case cases[] = {
        {"bullet", [](HitReactionTest& t) { t.p().on_touch_start(t.bullet()); }},
        {"police strike", [](HitReactionTest& t) { t.police_strike(); }},
        {"baton (health lowered by the striker)", [](HitReactionTest& t) { t.p().actHealth -= 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blow);
        p().actHealth = p().maxHealth;
        model().Play("Caminar");
        frames(40);  // the last flinch is over and full health is seen
        ASSERT_EQ(model().CurrentState(), "Caminar");
        c.strike(*this);
        frames(1);
        EXPECT_EQ(model().CurrentState(), "Impacto");
        EXPECT_EQ(p().actHealth, p().maxHealth - 1);
        frames(40);  // 0.67 s: the flinch has gone on to the walk
        EXPECT_EQ(model().CurrentState(), "Caminar");
    }
}

TEST_F(HitReactionTest, AnotherBlowRestartsTheFlinchAndFramesWithoutABlowLeaveTheWalk) {
    frames(5);
    EXPECT_EQ(model().CurrentState(), "Caminar") << "no blow, no flinch";
    p().on_touch_start(bullet());
    frames(10);
    ASSERT_EQ(model().CurrentState(), "Impacto");
    const float into = model().state_time();
    EXPECT_GT(into, 0.1f);
    police_strike();
    frames(1);
    EXPECT_EQ(model().CurrentState(), "Impacto");
    EXPECT_LT(model().state_time(), into);
}

TEST_F(HitReactionTest, DeathWinsOverTheFlinchAndBlowsOnTheDeadLeaveTheFall) {
    p().actHealth = 2;
    frames(1);
    ASSERT_EQ(model().CurrentState(), "Impacto");
    // The killing blow lands while it still flinches.
    p().on_touch_start(bullet());
    police_strike();
    frames(1);
    EXPECT_TRUE(p().dead);
    EXPECT_EQ(model().CurrentState(), "Muerte");
    frames(10);
    const float fallen = model().state_time();
    // A police strike goes on hitting a dead protester (its health only falls further).
    police_strike();
    frames(1);
    EXPECT_EQ(p().actHealth, -1);
    EXPECT_EQ(model().CurrentState(), "Muerte");
    EXPECT_GT(model().state_time(), fallen) << "the fall was not restarted";
}

}  // namespace
}  // namespace protesters_test
