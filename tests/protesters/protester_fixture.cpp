/*
 * Builds the scene the protester tests run in and supplies the helpers that fill it. A test calls
 * build() with a callback that adds its objects, then runs frames and looks objects up by name.
 * The controller is created and set up before the callback runs, so a callback can override its
 * state or counters.
 */
#include "tests/protesters/protester_fixture.h"

#include "engine/platform/log_sink.h"
#include "engine_api/animation.h"
#include "engine_api/audio.h"
#include "engine_api/navigation.h"
#include "engine_api/particles.h"
#include "engine_api/physics.h"
#include "engine_api/renderer.h"
#include "engine_api/scene.h"

namespace protesters_test {

void ProtesterTest::build(const std::function<void(hl::Scene&)>& fill) {
    hl::set_log_to_stderr(false);
    engine.core->load_scene_with("Protesters", [&](hl::Scene& s) {
        hl::GameObject* controller = add_tagged(s, "GameController", "GameController", {});
        auto* game = controller->add_component<GameControll>();
        game->set_enabled(false);
        game->estado = GameState::Running;
        game->actnumRiot = 10;
        fill(s);
    });
}

// Returns the component so that the caller can adjust it while the scene is still being built.
IAControll* ProtesterTest::add_protester(hl::Scene& s, const std::string& name, hl::Vec3 position) {
    hl::GameObject* o = add_tagged(s, name, "Enemy", position);
    auto* ia = o->add_component<IAControll>();
    o->add_component<hl::NavAgent>();
    o->add_component<hl::MeshRenderer>()->shape = hl::MeshRenderer::Shape::Capsule;
    auto* body = o->add_component<hl::Body>();
    body->useGravity = false;
    body->freezeRotation = true;
    // At 0.02 s a step, this drag cuts a push to about 2 percent within a second.
    body->drag = 4;
    // Raises the centre by 1 m so that the object's position marks the feet, not the middle.
    o->add_component<hl::CapsuleVolume>()->center = {0, 1, 0};
    o->add_component<hl::AudioSource>()->clip = "sounds/protester_hit.wav";
    hl::GameObject* reach = s.create_object("Reach", o);
    reach->set_tag("ActionEnemy");
    auto* sphere = reach->add_component<hl::SphereVolume>();
    sphere->isTrigger = true;
    sphere->radius = 1.5f;
    sphere->center = {0, 1, 0};
    auto* hit = s.create_object("Hit", o)->add_component<hl::ParticleSystem>();
    hit->loop = false;
    hit->playOnAwake = false;
    auto* model = o->add_component<hl::Animator>();
    hl::AnimatorState walk, fall;
    walk.name = "Caminar";
    walk.clip.loop = true;
    walk.clip.length = 1;
    fall.name = "Muerte";
    fall.clip.length = 0.5f;
    // The walk goes first, matching the level templates, whose first state must loop.
    model->states = {walk, fall};
    return ia;
}

hl::GameObject* ProtesterTest::add_tagged(hl::Scene& s, const std::string& name, const std::string& tag,
                                          hl::Vec3 position) {
    hl::GameObject* o = s.create_object(name);
    o->set_tag(tag);
    o->set_position(position);
    return o;
}

hl::Volume& ProtesterTest::add_source(hl::Scene& s, const std::string& name, const std::string& tag,
                                      hl::Vec3 position) {
    hl::GameObject* o = add_tagged(s, name, tag, position);
    // Switched off before the volume is added, so the volume is never part of an active object
    // during setup.
    o->set_active(false);
    return *o->add_component<hl::BoxVolume>();
}

GameControll& ProtesterTest::gc() {
    return *find("GameController")->get_component<GameControll>();
}

// The name must exist and carry the component, since neither lookup is checked.
IAControll& ProtesterTest::ia(const std::string& name) {
    return *find(name)->get_component<IAControll>();
}

}  // namespace protesters_test
