/*
 * Builds officers, protesters, a game controller and walkable ground from engine components, and
 * gives the tests short ways to run and inspect them. A test passes load a function that calls the
 * make_ helpers on the new scene, then advances it with step and reads or changes objects by name
 * through obj, cop and protester. The name must exist in the current scene, so lookups come after
 * load. MeetingPoint and Ataque1 reach the officer's operations through reflection.
 */
#include "tests/police/police_fixture.h"

namespace police_test {

hl::GameObject* make_officer(hl::Scene& s, const std::string& name, hl::Vec3 at, const OfficerOptions& o) {
    auto* officer = s.create_object(name, o.parent);
    officer->set_tag("Player");
    officer->set_position(at);
    officer->add_component<CopIAControll>();
    officer->add_component<hl::MeshRenderer>()->shape = hl::MeshRenderer::Shape::Capsule;
    auto* body = officer->add_component<hl::Body>();
    body->isKinematic = true;
    body->useGravity = false;
    body->freezeRotation = true;
    officer->add_component<hl::CapsuleVolume>();
    // The offset of 1 fits officers created at y 1 over the ground at y 0, as the tests with an
    // agent do.
    if (o.nav_agent) officer->add_component<hl::NavAgent>()->baseOffset = 1;
    auto sense = [&](const char* child, const char* tag, const char* type, float radius) {
        auto* c = s.create_object(child, officer);
        c->set_tag(tag);
        c->add_component(type);
        auto* v = c->add_component<hl::SphereVolume>();
        v->isTrigger = true;
        v->radius = radius;
    };
    sense("Vision", "Vision", "Vision", 2.4f);
    sense("Accion", "ActionEnemy", "Accion", 1.2f);
    auto* animator = s.create_object("Modelo", officer)->add_component<hl::Animator>();
    for (const char* state : {"Idle", "Golpe"}) {
        hl::AnimatorState st;
        st.name = state;
        // The name is wrapped in std::string because comparing two const char pointers would
        // compare addresses, not text. "Golpe" lasts 0.4 s and does not loop.
        st.clip.length = state == std::string("Idle") ? 1 : 0.4f;
        st.clip.loop = state == std::string("Idle");
        animator->states.push_back(st);
    }
    return officer;
}

hl::GameObject* make_protester(hl::Scene& s, const std::string& name, hl::Vec3 at,
                               const ProtesterOptions& o) {
    auto* p = s.create_object(name);
    p->set_tag("Enemy");
    p->set_position(at);
    auto* ia = p->add_component<IAControll>();
    // Disabled so that the protester's own frame logic does not run and its health and position
    // change only through the test, the officer or physics.
    ia->set_enabled(false);
    ia->actHealth = o.health;
    auto* body = p->add_component<hl::Body>();
    body->isKinematic = !o.dynamic;
    body->useGravity = false;
    // The strike test counts on this mass: a force of 80 over 0.02 s gives 2 kg a speed of 0.8.
    body->mass = 2;
    p->add_component<hl::CapsuleVolume>()->radius = 0.4f;
    p->add_component<hl::AudioSource>()->clip = "sounds/protester_hit.wav";
    auto* effect = s.create_object("Efecto", p)->add_component<hl::ParticleSystem>();
    // Silent from the start, so an effect found playing later was started by a strike.
    effect->playOnAwake = false;
    effect->loop = false;
    return p;
}

GameControll* make_controller(hl::Scene& s, int agrePolicial, hl::GameObject* parent) {
    auto* o = s.create_object("GameController", parent);
    o->set_tag("GameController");
    auto* gc = o->add_component<GameControll>();
    gc->set_enabled(false);
    gc->agrePolicial = agrePolicial;
    return gc;
}

void make_ground(hl::Scene& s) {
    auto* level = s.create_object("Nivel");
    level->add_component<hl::NavSurface>();
    s.create_object("Ground", level)->add_component<hl::PlaneVolume>()->size = {40, 0, 40};
}

void PoliceTest::load(const std::function<void(hl::Scene&)>& fill) {
    engine.core->load_scene_with("Police", fill);
}

void PoliceTest::step(int n) {
    // Frame time equals the fixed step, which keeps frames and physics steps one to one.
    for (int i = 0; i < n; ++i) engine.core->run_frame(hl::Time::kFixedStep);
}

hl::GameObject& PoliceTest::obj(const std::string& name) {
    hl::GameObject* o = scene().find_any(name);
    EXPECT_NE(o, nullptr) << name;
    return *o;
}

CopIAControll& PoliceTest::cop(const std::string& name) {
    return *obj(name).get_component<CopIAControll>();
}

IAControll& PoliceTest::protester(const std::string& name) {
    return *obj(name).get_component<IAControll>();
}

hl::Color PoliceTest::colour(const std::string& officer) {
    return obj(officer).get_component<hl::MeshRenderer>()->color;
}

hl::Vec3 PoliceTest::MeetingPoint(CopIAControll& c) {
    return c.type_info()->op("MeetingPoint")->call(c, nullptr).vec;
}

void PoliceTest::Ataque1(CopIAControll& c, hl::ObjectRef enemy) {
    // The operation takes its arguments as a pointer to engine values; with one argument the
    // address of a single value is enough.
    hl::Value arg = hl::Value::of_object(enemy);
    c.type_info()->op("Ataque1")->call(c, &arg);
}

}  // namespace police_test
