// End of a level, ranks, records, unlocks, the aggression levels and the protester count.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/game_flow/level_fixture.h"

namespace game_flow_test {
namespace {

using State = GameControll::GameState;

class ScoringTest : public LevelTest {
protected:
    // Loads `level` directly in Running and runs its first frame.
    void start(const std::string& level, const LevelOptions& options = {}) {
        prefs().set_string("Nivel", level);
        load(options);
        frame();
    }
    IAControll* protester(int i) {
        return scene().find_all_with_tag("Enemy").at(i)->get_component<IAControll>();
    }
    // Runs one frame with the clock at `ticks` and no tick counted in it.
    void frame_at(int ticks) {
        gc().time = gc().lasttime = ticks;
        no_tick_next_frame();
        frame();
    }
    void reach_goal() { scene().find("Player")->get_component<PlayerControl>()->_goal = true; }
};

TEST_F(ScoringTest, RaceRankFollowsKnockOutsWithinTheTimeLimit) {
    struct Case {
        int lasttime;
        int konumRiot;
        const char* rank;
        int finish1;
    };
    const Case cases[] = {{45, 4, "A", 1},  {46, 4, "F", 0}, {10, 0, "D", 1},
                          {10, -1, "D", 1}, {10, 1, "C", 1}, {10, 2, "B", 1},
                          {10, 3, "B", 1},  {10, 5, "D", 1}, {10, 9, "D", 1}};
    for (const Case& c : cases) {
        prefs().set_int("Finish1", 0);
        start("Escenario0");
        gc().konumRiot = c.konumRiot;
        reach_goal();
        frame_at(c.lasttime);
        EXPECT_EQ(gc().estado, State::Ended);
        EXPECT_EQ(core->time().scale(), 0.0f);
        EXPECT_EQ(gc().finishTime, c.lasttime);
        EXPECT_EQ(gc().finalRank, c.rank) << "lasttime " << c.lasttime << ", konumRiot " << c.konumRiot;
        EXPECT_EQ(prefs().get_int("Finish1"), c.finish1) << "lasttime " << c.lasttime;
        core->time().set_scale(1);
    }
}

TEST_F(ScoringTest, RaceRankUsesTheClockOfTheLastProcessedTick) {
    start("Escenario0");
    gc().konumRiot = 4;
    reach_goal();
    gc().time = gc().lasttime = 45;
    gc()._lastTime = -1;  // this frame counts a tick: time 46 at the goal, lasttime still 45
    frame();
    EXPECT_EQ(gc().finishTime, 46);
    EXPECT_EQ(gc().finalRank, "A");
}

TEST_F(ScoringTest, RecordTimes) {
    struct Case {
        const char* level;
        int saved;
        int finish;
        int expected;
    };
    const Case cases[] = {
        {"Escenario0", 0, 100, 100},  // first Race ever, over the limit: still the record
        {"Escenario0", 30, 30, 30},   // an equal time is no record
        {"Escenario0", 30, 29, 29},  {"Escenario2", 0, 150, 150},
        {"Escenario2", 60, 60, 60},  {"Escenario2", 60, 59, 59},
    };
    for (const Case& c : cases) {
        bool race = std::string(c.level) == "Escenario0";
        const char* key = race ? "High Score1" : "High Score2";
        prefs().set_int("High Score1", 0);
        prefs().set_int("High Score2", 0);
        prefs().set_int(key, c.saved);
        start(c.level, {.protesters = 1});
        if (race)
            reach_goal();
        else
            protester(0)->scaped = true;
        frame_at(c.finish);  // the recount sees the protester gone in this frame
        EXPECT_EQ(gc().estado, State::Ended) << c.level;
        EXPECT_EQ(prefs().get_int(key), c.expected)
            << c.level << " saved " << c.saved << " finish " << c.finish;
        if (!race) {
            EXPECT_EQ(gc().recordTimeM, c.expected);
        }
        core->time().set_scale(1);
    }
}

TEST_F(ScoringTest, MisionEndHidesControlsAndShowsTheCursor) {
    start("Escenario2", {.protesters = 2});
    core->app().set_cursor_visible(false);
    protester(0)->dead = true;
    frame();
    EXPECT_EQ(gc().estado, State::Running);
    EXPECT_TRUE(obj("Controles")->active_self());
    protester(1)->goal = true;
    frame();
    EXPECT_EQ(gc().estado, State::Ended);
    EXPECT_FALSE(obj("Controles")->active_self());
    EXPECT_TRUE(core->app().cursor_visible());
    EXPECT_EQ(core->time().scale(), 0.0f);
}

TEST_F(ScoringTest, RiotPassMark) {
    struct Case {
        int scorePlayer, konumRiot, scoreRiot;
        int finish2;
    };
    const Case cases[] = {{3, 1, 0, 1}, {3, 2, 0, 0}, {5, 0, 2, 1}, {5, 0, 3, 0}, {0, 0, 0, 0}};
    for (const Case& c : cases) {
        prefs().set_int("Finish2", 0);
        prefs().set_string("Nivel", "Escenario1");
        load({.protesters = 0});
        gc().scorePlayer = c.scorePlayer;
        gc().konumRiot = c.konumRiot;
        gc().scoreRiot = c.scoreRiot;
        frame();  // no protester in play: the level ends at its first evaluation
        EXPECT_EQ(gc().estado, State::Ended);
        EXPECT_EQ(gc().finishTime, gc().time);
        EXPECT_FALSE(obj("Controles")->active_self());
        EXPECT_EQ(prefs().get_int("Finish2"), c.finish2)
            << c.scorePlayer << " " << c.konumRiot << " " << c.scoreRiot;
        core->time().set_scale(1);
    }
}

TEST_F(ScoringTest, RiotAggressionFollowsChangesOfTheCrowd) {
    // The first frame always sees a change (from 0 to the protesters in play) with no goal reached and
    // no knock-out before it: the police aggression grows. Then a knock-out is counted a frame ahead of
    // the change, as the protesters do it.
    struct Case {
        int agre_start;  // agreManifestantes set with the scene
        int removed;     // protesters that leave play in the changing frame (of 9)
        bool goal;       // they reached a goal (scoreRiot raised) rather than being knocked out
        int agre_after, police_after;
    };
    const Case cases[] = {
        {0, 1, false, 0, 3},  // 8 left, first kind: 0 + 1 halves back to 0
        {6, 1, false, 2, 3},  // first frame 6 -> 3; then (3 + 1) / 2
        {6, 3, false, 1, 3},  // 6 left (< 7): 3 / 2
        {6, 1, true, 1, 4},   // a goal reached: police aggression grows again
    };
    for (const Case& c : cases) {
        prefs().set_string("Nivel", "Escenario1");
        load({.protesters = 9});
        gc().agreManifestantes = c.agre_start;
        frame();
        EXPECT_EQ(gc().agrePolicial, 3);
        EXPECT_EQ(gc().agreManifestantes, c.agre_start / 2);
        gc().konumRiot = 1;
        frame();  // no change of the crowd: nothing moves
        EXPECT_EQ(gc().agrePolicial, 3);
        EXPECT_EQ(gc().agreManifestantes, c.agre_start / 2);
        for (int i = 0; i < c.removed; ++i) {
            if (c.goal) {
                protester(i)->goal = true;
                ++gc().scoreRiot;
            } else {
                protester(i)->dead = true;
            }
        }
        frame();
        EXPECT_EQ(gc().actnumRiot, 9 - c.removed);
        EXPECT_EQ(gc().agreManifestantes, c.agre_after)
            << "start " << c.agre_start << ", removed " << c.removed;
        EXPECT_EQ(gc().agrePolicial, c.police_after);
        EXPECT_EQ(gc().estado, State::Running);
    }
}

TEST_F(ScoringTest, ProtestersOutOfPlayAreNotCounted) {
    start("Escenario1", {.protesters = 4});
    EXPECT_EQ(gc().actnumRiot, 4);
    protester(0)->dead = true;
    protester(1)->scaped = true;
    protester(2)->goal = true;
    IAControll* last = protester(3);
    gc().actnumRiot = 4;
    frame();
    EXPECT_EQ(gc().actnumRiot, 1);
    // The knocked-out and the escaped one stay in the scene; at its goal in a Riot level a protester
    // removes itself.
    EXPECT_EQ(count_tag("Enemy"), 3);
    last->object().set_tag("Untagged");
    frame();
    EXPECT_EQ(gc().estado, State::Ended);
}

TEST_F(ScoringTest, EvaluarNextLevel) {
    load();
    struct Case {
        int n;
        const char* next;
    };
    for (Case c :
         {Case{0, "Escenario1"}, Case{1, "Escenario2"}, Case{2, "Escenario2"}, Case{5, "Escenario5"}})
        EXPECT_EQ(gc().EvaluarNextLevel(c.n), c.next) << c.n;
}

TEST_F(ScoringTest, RandomLevelAndTemplatesAreDrawnEvenly) {
    std::map<std::string, int> levels;
    for (uint64_t seed = 1; seed <= 60; ++seed) {
        core->set_seed(seed);
        load();
        int active = 0;
        for (const auto& level : gc().level_objects()) active += level->active_self() ? 1 : 0;
        EXPECT_EQ(active, 1);
        ++levels[scene().find_with_tag("Nivel")->name()];
    }
    for (const char* name : {"Escenario0", "Escenario1", "Escenario2"}) EXPECT_GT(levels[name], 8) << name;

    hl::GameObject* second = scene().create_template("protester2", "Protester2");
    second->set_tag("Enemy");
    second->add_component<IAControll>();
    gc().prefab.push_back(ManifType{second});
    gc().CrearManifestantes(400, {3, 0, 3});
    std::map<std::string, int> made;
    for (hl::GameObject* e : scene().find_all_with_tag("Enemy")) {
        ++made[e->name()];
        EXPECT_EQ(e->position(), hl::Vec3(3, 0, 3));
        EXPECT_EQ(e->rotation(), hl::Quat::identity());
    }
    EXPECT_EQ(made["Protester"] + made["Protester2"], 400);
    EXPECT_GT(made["Protester"], 160);
    EXPECT_GT(made["Protester2"], 160);
}

}  // namespace
}  // namespace game_flow_test
