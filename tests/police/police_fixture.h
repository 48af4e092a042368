// Small scenes for the police officer's tests, built in code and run in a headless core.
//
// An officer is built as the level's officer template builds it: tagged "Player", CopIAControll, a
// MeshRenderer showing the colour, a kinematic Body, a solid capsule, optionally a NavAgent, children
// "Vision" (trigger sphere 2.4) and "Accion" (trigger sphere 1.2) and a "Modelo" whose Animator has
// "Idle" and "Golpe". A protester is tagged "Enemy" with a passive (disabled) IAControll, a Body (kinematic
// unless asked), a capsule of radius 0.4, an AudioSource and a child "Efecto" with a ParticleSystem.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine_api/animation.h"
#include "engine_api/audio.h"
#include "engine_api/navigation.h"
#include "engine_api/object.h"
#include "engine_api/particles.h"
#include "engine_api/physics.h"
#include "engine_api/reflect.h"
#include "engine_api/renderer.h"
#include "engine_api/scene.h"
#include "game_flow/game_controll.h"
#include "police/cop_ia_controll.h"
#include "protesters/ia_controll.h"
#include "tests/support/test_engine.h"

namespace police_test {

struct OfficerOptions {
    bool nav_agent = false;  // walks on the level's navigation surface
    hl::GameObject* parent = nullptr;
};

struct ProtesterOptions {
    bool dynamic = false;  // a dynamic body (mass 2, no gravity) instead of a kinematic one
    int health = 4;
};

hl::GameObject* make_officer(hl::Scene& s, const std::string& name, hl::Vec3 at,
                             const OfficerOptions& o = {});
hl::GameObject* make_protester(hl::Scene& s, const std::string& name, hl::Vec3 at,
                               const ProtesterOptions& o = {});
// The object named and tagged "GameController" with a disabled GameControll (its fields are read only).
GameControll* make_controller(hl::Scene& s, int agrePolicial, hl::GameObject* parent = nullptr);
// A level with a NavSurface and a 40 x 40 m ground plane centred on the origin.
void make_ground(hl::Scene& s);

class PoliceTest : public testing::Test {
protected:
    // Builds the scene with `fill` and runs its wake and start notices.
    void load(const std::function<void(hl::Scene&)>& fill);
    // One frame of one physics step (0.02 s).
    void step(int n = 1);

    hl::Scene& scene() { return engine.scene(); }
    hl::GameObject& obj(const std::string& name);
    CopIAControll& cop(const std::string& name = "Policia1");
    IAControll& protester(const std::string& name);
    hl::Color colour(const std::string& officer = "Policia1");
    hl::Vec3 MeetingPoint(CopIAControll& c);
    void Ataque1(CopIAControll& c, hl::ObjectRef enemy);

    hl::test::TestEngine engine;
};

}  // namespace police_test
