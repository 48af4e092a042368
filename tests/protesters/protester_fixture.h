// A small scene for protester tests, built in code and run in a headless core.
//
// Roots: GameController (a disabled GameControll: a plain holder of the game state and the counters, so
// that no recount overwrites them), then whatever the test adds: points, officers, protesters, and
// inactive "source" objects whose volumes are handed to the contact handlers directly. There is no
// navigation surface unless a test asks for one, so agents keep their destinations exactly as given.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "game_flow/game_controll.h"
#include "protesters/ia_controll.h"
#include "tests/support/test_engine.h"

namespace protesters_test {

using State = IAControll::EnemyState;
using GameState = GameControll::GameState;
using LevelType = GameControll::LevelType;

class ProtesterTest : public testing::Test {
protected:
    // Builds the scene: the controller, then `fill`; runs the wake and start notices, no frame.
    void build(const std::function<void(hl::Scene&)>& fill);
    void frames(int n) { engine.frames(n); }

    // A protester tagged "Enemy" with IAControll, NavAgent, MeshRenderer, a dynamic Body, a solid capsule,
    // its hit sound, a reach volume child "Reach" ("ActionEnemy", trigger sphere 1.5 m), a hit effect
    // child "Hit" and an Animator with "Caminar" and "Muerte".
    static IAControll* add_protester(hl::Scene& s, const std::string& name, hl::Vec3 position);
    static hl::GameObject* add_tagged(hl::Scene& s, const std::string& name, const std::string& tag,
                                      hl::Vec3 position);
    // An inactive object with a solid box volume, for handing to the contact handlers.
    static hl::Volume& add_source(hl::Scene& s, const std::string& name, const std::string& tag,
                                  hl::Vec3 position = {500, 0, 500});

    GameControll& gc();
    hl::Scene& scene() { return engine.scene(); }
    hl::GameObject* find(const std::string& name) { return engine.scene().find_any(name); }
    IAControll& ia(const std::string& name);

    hl::test::TestEngine engine;
};

}  // namespace protesters_test
