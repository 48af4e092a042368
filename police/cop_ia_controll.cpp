/*
 * Drives one officer that guards its start position: trigger reports keep the flags and the count
 * of nearby protesters, and each frame EvaluarAccion() turns them, with the distance home, into
 * estado, from which on_update() gives the agent at most one destination. Inicio heads home,
 * Reagrupar for the band's average position and Contener for the nearest living protester. Strikes
 * run outside that cycle, from on_trigger_enter(), on the _enemyTarget that on_trigger_stay()
 * chose earlier. on_start() must come first, since it stores home in target, finds the agent and
 * fills the band.
 */
#include "police/cop_ia_controll.h"

#include <algorithm>

#include "engine_api/animation.h"
#include "engine_api/audio.h"
#include "engine_api/object.h"
#include "engine_api/particles.h"
#include "engine_api/physics.h"
#include "engine_api/proximity.h"
#include "engine_api/renderer.h"
#include "engine_api/scene.h"
#include "game_flow/game_controll.h"
#include "protesters/ia_controll.h"

namespace {
constexpr float kSearchRange = 1000;      // CloseEnemy's starting best distance
constexpr float kFirstSearchRing = 4;     // metres: about the sight volume and a step beyond
constexpr float kStrikePush = -80;        // times (officer - protester): 80 times the way away
constexpr float kRegroupFromHome = 2.0f;  // the decision regroups only this close to home
constexpr float kContainFromHome = 1.0f;  // and stands its ground only this close
constexpr float kRegroupStep = 1.0f;      // the meeting point is given only this close to home
constexpr float kContainStep = 0.5f;      // the protester is gone for only this close
constexpr int kStrikeAggression = 2;      // strikes need the police aggression above this
}  // namespace

void CopIAControll::on_start() {
    actHealth = maxHealth;
    agent = object().get_component<hl::NavAgent>();
    if (agent) agent->speed = speed;
    target = object().position();
    _band.clear();
    for (hl::GameObject* o : scene().find_all_with_tag("Player")) _band.push_back(o->ref());
    CrearBanda();
}

void CopIAControll::on_update() {
    // Speed falls with health and is set again each frame: with maxHealth 3 the factor is 0.999 at
    // health 3, 0.333 at 1 and 0 at 0.
    if (agent)
        agent->speed = speed * (static_cast<float>(maxHealth) * 0.111f * static_cast<float>(actHealth));
    ColorSeguir();
    EvaluarAccion();
    if (estado == CopState::Inicio && agent) agent->set_destination(target);
    // Beyond these distances no new destination is given, so an officer that has set off keeps its
    // last one until estado becomes Inicio.
    if (estado == CopState::Reagrupar && distance_home() <= kRegroupStep) MovimientoGrupo();
    if (estado == CopState::Contener && distance_home() <= kContainStep) {
        if (EvalAtaque())
            RodearEnemy();
        else
            estado = CopState::Inicio;
    }
}

// With no protester near, the officer goes home. A partner nearby takes precedence over
// containing: 1.5 m from home the officer regroups, at 2.5 m it returns.
void CopIAControll::EvaluarAccion() {
    const float dh = distance_home();
    if (!closeEnemy) {
        estado = CopState::Inicio;
    } else if (closePartner) {
        estado = dh <= kRegroupFromHome ? CopState::Reagrupar : CopState::Inicio;
    } else {
        hl::ObjectRef enemy = CloseEnemy();
        // When one of these tests fails estado keeps its earlier value, so an officer already
        // containing goes on.
        if (enemy && hl::distance(enemy->position(), object().position()) < distEnemy &&
            dh <= kContainFromHome && numEnemyNear >= 1)
            estado = CopState::Contener;
    }
}

bool CopIAControll::EvalAtaque() {
    hl::ObjectRef enemy = CloseEnemy();
    // Measured from home, not from the officer: with distanceToTarget at 2, a protester 3 m from
    // home is pursued and one at 1.5 m is not.
    return enemy && distanceToTarget < hl::distance(enemy->position(), target);
}

void CopIAControll::ColorSeguir() {
    if (_vision)
        set_colour(_action ? hl::Color::red() : hl::Color::yellow());
    else
        set_colour(hl::Color::blue());
}

// Gives an empty reference when no protester with health left is nearer than 1000 m. Nothing is
// cached: EvaluarAccion(), EvalAtaque() and RodearEnemy() may each scan in one frame.
hl::ObjectRef CopIAControll::CloseEnemy() {
    const hl::Vec3 here = object().position();
    const std::string& own = object().name();
    // Rings of growing radius give the answer of one scan over every protester: a candidate found within
    // a radius is nearer than anything outside it, and within a ring the objects come in scene order.
    for (float radius = kFirstSearchRing;; radius = std::min(radius * 4, kSearchRange)) {
        float best = kSearchRange;
        hl::GameObject* nearest = nullptr;
        for (hl::GameObject* o : hl::find_with_tag_within(scene(), "Enemy", here, radius)) {
            if (o->name() == own) continue;
            const float d = hl::distance(o->position(), here);
            if (!(d < best)) continue;
            const IAControll* protester = o->get_component<IAControll>();
            if (!protester || protester->actHealth < 1) continue;
            best = d;
            nearest = o;
        }
        // The radii are 4, 16, 64, 256 and then 1000, as 1024 is capped; reaching the cap also
        // ends a search that finds nothing. A ring holding only dead protesters does not end it.
        if (nearest || radius >= kSearchRange) return nearest;
    }
}

// Appends without clearing, so repeated calls leave duplicates, which MeetingPoint() filters out.
void CopIAControll::CrearBanda() {
    band.insert(band.end(), _band.begin(), _band.end());
}

void CopIAControll::Ataque1(hl::ObjectRef Enemy) {
    hl::GameObject* enemy = Enemy.get();
    IAControll* protester = enemy ? enemy->get_component<IAControll>() : nullptr;
    if (!protester) return;
    // The push grows with distance: a protester 1.5 m away gets 120 newtons.
    if (auto* body = enemy->get_component<hl::Body>())
        body->add_force((object().position() - enemy->position()) * kStrikePush, hl::ForceMode::Force);
    // Taken before the effect is set up, so the blow that brings health to 0 already makes the
    // effect loop.
    protester->actHealth -= 1;
    if (auto* sound = enemy->get_component_in_children<hl::AudioSource>()) sound->Play();
    if (auto* effect = enemy->get_component_in_children<hl::ParticleSystem>()) {
        if (protester->actHealth <= 0) effect->loop = true;
        effect->Play();
    }
    _action = false;
    if (auto* model = object().get_component_in_children<hl::Animator>()) model->Play("Golpe");
}

void CopIAControll::MovimientoGrupo() {
    if (agent) agent->set_destination(MeetingPoint());
}

hl::Vec3 CopIAControll::MeetingPoint() {
    const hl::GameObject* self = &object();
    // The officer is counted first, so the divisor is at least 1 and finding itself in band adds
    // nothing. Members that are gone leave both sum and divisor. Positions (0, 0, 0), (3, 0, 0)
    // and (0, 0, 3) give (1, 0, 1).
    std::vector<const hl::GameObject*> counted{self};
    hl::Vec3 sum = self->position();
    for (const hl::ObjectRef& member : band) {
        const hl::GameObject* o = member.get();
        if (!o || std::find(counted.begin(), counted.end(), o) != counted.end()) continue;
        counted.push_back(o);
        sum = sum + o->position();
    }
    return sum * (1.0f / static_cast<float>(counted.size()));
}

void CopIAControll::RodearEnemy() {
    hl::ObjectRef enemy = CloseEnemy();
    if (enemy && agent) agent->set_destination(enemy->position());
}

void CopIAControll::on_trigger_enter(hl::Volume& other) {
    const hl::GameObject& o = other.object();
    const bool enemy = o.compare_tag("Enemy");
    const bool stranger = o.name() != object().name();
    if (enemy && hl::distance(o.position(), object().position()) < distEnemy) {
        closeEnemy = true;
        numEnemyNear += 1;
    }
    if (o.compare_tag("Player") && stranger) closePartner = true;
    // The strike falls on _enemyTarget, which may be another protester than the one entering; an
    // empty one makes Ataque1() do nothing. An aggression of 2 is not enough.
    if (enemy && stranger && _action) {
        const GameControll* game = game_controller();
        if (game && game->agrePolicial > kStrikeAggression) Ataque1(_enemyTarget);
    }
}

void CopIAControll::on_trigger_stay(hl::Volume& other) {
    const hl::GameObject& o = other.object();
    // Repeated on each stay because one partner leaving clears the flag while another may still be
    // inside.
    if (o.compare_tag("Player") && o.name() != object().name()) closePartner = true;
    if (o.compare_tag("Enemy") && _vision) {
        set_colour(hl::Color::red());
        // With no living protester in range the officer keeps the one it had.
        if (hl::ObjectRef nearest = CloseEnemy()) _enemyTarget = nearest;
    }
}

void CopIAControll::on_trigger_exit(hl::Volume& other) {
    const hl::GameObject& o = other.object();
    const bool stranger = o.name() != object().name();
    if (o.compare_tag("Enemy")) {
        numEnemyNear -= 1;
        if (numEnemyNear == 0) closeEnemy = false;
        set_colour(hl::Color::blue());
    }
    if (o.compare_tag("Player") && stranger) closePartner = false;
    if (o.compare_tag("ActionEnemy") && stranger) _action = false;
}

GameControll* CopIAControll::game_controller() const {
    if (auto* game = object().get_component_in_parent<GameControll>()) return game;
    if (hl::GameObject* holder = scene().find_with_tag("GameController"))
        return holder->get_component<GameControll>();
    return nullptr;
}

// ColorSeguir() sets the colour every frame, so one set by a trigger handler lasts only until the
// next update.
void CopIAControll::set_colour(hl::Color c) {
    if (auto* mesh = object().get_component<hl::MeshRenderer>()) mesh->SetColor(c);
}

float CopIAControll::distance_home() const {
    return hl::distance(object().position(), target);
}

// The quoted names are separate from the members: renaming a field in C++ does not rename it here.
void CopIAControll::describe(hl::ComponentBuilder<CopIAControll>& b) {
    b.field("target", &CopIAControll::target);
    b.field("band", &CopIAControll::band);
    b.field("_band", &CopIAControll::_band);
    b.field("agent", &CopIAControll::agent);
    b.field("estado", &CopIAControll::estado);
    b.field("numEnemyNear", &CopIAControll::numEnemyNear);
    b.field("distPartner", &CopIAControll::distPartner);
    b.field("distEnemy", &CopIAControll::distEnemy);
    b.field("closePartner", &CopIAControll::closePartner);
    b.field("closeEnemy", &CopIAControll::closeEnemy);
    b.field("_action", &CopIAControll::_action);
    b.field("_vision", &CopIAControll::_vision);
    b.field("_enemyTarget", &CopIAControll::_enemyTarget);
    b.field("distanceToTarget", &CopIAControll::distanceToTarget);
    b.field("speed", &CopIAControll::speed);
    b.op("CrearBanda", &CopIAControll::CrearBanda);
    b.op("Ataque1", &CopIAControll::Ataque1);
    b.op("EvaluarAccion", &CopIAControll::EvaluarAccion);
    b.op("EvalAtaque", &CopIAControll::EvalAtaque);
    b.op("ColorSeguir", &CopIAControll::ColorSeguir);
    b.op("MovimientoGrupo", &CopIAControll::MovimientoGrupo);
    b.op("MeetingPoint", &CopIAControll::MeetingPoint);
    b.op("CloseEnemy", &CopIAControll::CloseEnemy);
    b.op("RodearEnemy", &CopIAControll::RodearEnemy);
}

HL_REGISTER_COMPONENT(CopIAControll) {
    CopIAControll::describe(b);
}
