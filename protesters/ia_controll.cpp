/*
 * Steers one protester through each frame, from sensing its surroundings to giving its navigation
 * agent a destination. on_start restores health and collects the points of the level; on_update
 * then fixes the own position, shows damage, picks points and measures distances before
 * EvaluarAccion sets estado, and the state decides which movement order follows. Distances must be
 * measured before the decision, because EvalOportunidad reads the stored distanceToTarget. The
 * near and band flags used by the decision are written between frames by the contact notices,
 * which can also set estado. Movement orders end in walk_to, and death ends in Quieto, which skips
 * decision and movement.
 */
#include "protesters/ia_controll.h"

#include <algorithm>
#include <cmath>

#include "engine_api/animation.h"
#include "engine_api/object.h"
#include "engine_api/physics.h"
#include "engine_api/proximity.h"
#include "engine_api/renderer.h"
#include "engine_api/scene.h"
#include "game_flow/game_controll.h"

namespace {

using State = IAControll::EnemyState;
using GameState = GameControll::GameState;

constexpr float kSearchRange = 1000;       // metres: points and neighbours farther away are not chosen
constexpr float kNoGoalDistance = 10000;   // distanceToTarget in a frame with no goal points
constexpr float kSpeedPerHealth = 0.111f;  // agent speed = (M x this) x H x speed
constexpr float kRetreatShare = 0.35f;     // of full health: at or below it the decision retreats
constexpr float kHalfShare = 0.5f;
constexpr float kBadlyHurtShare = 0.25f;  // at or below it (and alive) the colour is magenta

const char* const kDeathState = "Muerte";
const char* const kHitState = "Impacto";  // the flinch of a blow, a bullet or a police strike

const hl::Color kGreen{0, 1, 0, 1};
const hl::Color kYellow{1, 0.9215686f, 0.0156863f, 1};
const hl::Color kMagenta{1, 0, 1, 1};

// A null controller counts as being in no state, so callers need no test of their own.
bool in_state(const GameControll* game, GameState state) {
    return game && game->estado == state;
}

}  // namespace

// ---- start and frame ----

void IAControll::on_wake() {
    _nameThis = object().name();
}

void IAControll::on_start() {
    actHealth = maxHealth;
    agent = object().get_component<hl::NavAgent>();
    // Holds until on_update replaces it with the value derived from health.
    if (agent) agent->speed = speed;
    _game = scene().find_component<GameControll>();
    _nameThis = object().name();
    auto refs = [this](const std::string& tag) {
        std::vector<hl::ObjectRef> out;
        for (hl::GameObject* o : scene().find_all_with_tag(tag)) out.push_back(o->ref());
        return out;
    };
    _objectExit = refs(tagExit);
    _objectFinish = refs(tagFinish);
    _objectStay = refs(tagStay);
    // Must follow the reset of actHealth. With maxHealth = 3 the default of 4 would otherwise make
    // the first frame look like a blow.
    health_seen_ = actHealth;
}

void IAControll::on_update() {
    // Nothing moves the protester during its own step: its position is read once.
    struct Step {
        IAControll& self;
        explicit Step(IAControll& s) : self(s) {
            self.here_ = self.object().position();
            self.stepping_ = true;
        }
        // The destructor covers the early returns of on_update too. If stepping_ stayed set,
        // here() would hand the old position to contact notices that arrive between frames.
        ~Step() { self.stepping_ = false; }
    } step(*this);
    GameControll* game = controller();
    // In other game states the point lists keep what they last held.
    if (in_state(game, GameState::Running) || in_state(game, GameState::Start)) refresh_point_lists();
    show_blows();
    // ColorVida still runs for a dead protester, so die() keeps the fall playing and the body at
    // rest.
    if (estado == State::Quieto) {
        hold_still();
        ColorVida();
        return;
    }
    ColorVida();
    // A protester that died just now stands still from this frame on; nothing else decides for it.
    if (estado == State::Quieto) {
        hold_still();
        return;
    }
    hl::ObjectRef nearest_goal;  // the goal point of this frame, also for the assault below
    // The 10000 lasts only while _target is unset. A _target kept from an earlier frame, such as a
    // stay point taken by EvaluarAccion, gets its real distance again below.
    if (target.empty())
        distanceToTarget = kNoGoalDistance;
    else
        _target = nearest_goal = ElegirTarget();
    if (!exit.empty()) _exit = ElegirExit();
    if (!stayRiot.empty()) _stayRiot = ElegirStay();

    // While the aggression count is above 2, speed grows by 1 per frame and the agent's own speed
    // is left alone; from 1 it climbs to 9, since 8 still passes the test. Otherwise the agent's
    // speed follows health: with M = 4 and speed = 1, H = 4 gives 4 x 0.111 x 4 = 1.776 and H = 2
    // gives 0.888.
    if (game && game->agreManifestantes > 2 && speed <= 8)
        speed += 1;
    else if (agent)
        agent->speed =
            (static_cast<float>(maxHealth) * kSpeedPerHealth) * static_cast<float>(actHealth) * speed;

    // Runs before the decision, so it acts on a retreat set in the previous frame or by a contact
    // since then. A retreat chosen below starts walking one frame later.
    if (estado == State::Retirada) walk_to_ground(_exit);
    if (_target)
        distanceToTarget = distance_to(*_target);
    else if (_stayRiot)
        distanceToStay = distance_to(*_stayRiot);

    EvaluarAccion();

    if (estado == State::Esperando) {
        if (below(kRetreatShare)) {
            estado = State::Retirada;
            return;
        }
        if (agent) agent->isStopped = false;
    }
    // Unlike the retreat, an assault moves in the same frame it is chosen. EvaluarAccion may have
    // put a stay point into an unset _target, so the goal picked at the top of the frame is
    // restored first. With no goal points the agent just resumes the destination it has.
    if (estado == State::Asalto) {
        if (!target.empty()) {
            _target = nearest_goal;
            walk_to_ground(_target);
        }
        if (agent) agent->isStopped = false;
    }
    if (estado == State::Covertura) {
        if (onGroup)
            MovimientoGrupo();
        else
            MoveCloserPartner();
    }
    if (estado == State::Evitando) AvoidEnemy();
}

// A list is replaced as a whole, and only if its tag is found in the scene; otherwise the old list
// stays. Points put into these lists from elsewhere are overwritten here.
void IAControll::refresh_point_lists() {
    if (tag_in_scene(tagStay, _objectStay)) stayRiot = _objectStay;
    if (tag_in_scene(tagFinish, _objectFinish)) target = _objectFinish;
    if (tag_in_scene(tagExit, _objectExit)) exit = _objectExit;
}

bool IAControll::tag_in_scene(const std::string& tag, const std::vector<hl::ObjectRef>& known) const {
    // One of the points found at start still carrying the tag answers without a search of the scene.
    for (const hl::ObjectRef& point : known) {
        const hl::GameObject* o = point.get();
        if (o && o->active_in_scene() && o->tag() == tag) return true;
    }
    return scene().find_with_tag(tag) != nullptr;
}

// ---- the decision ----

void IAControll::EvaluarAccion() {
    if (!_target && _stayRiot) {
        _target = _stayRiot;
        distanceToTarget = distanceToStay;
    }
    // Tested before _target, so an arrived protester waits even with no point left to walk to.
    if (goal) {
        estado = State::Esperando;
        GameControll* game = controller();
        if (game && game->tipoScoreNivel == GameControll::LevelType::Riot) scene().remove(&object());
        return;
    }
    if (!_target) return;
    // Standing exactly on the target leaves estado as it was.
    if (here() == _target->position()) return;
    if (onGroup)
        decide_in_band();
    else
        decide_alone();
}

// A near partner outweighs low health: with M = 4 and H = 1 the protester takes Covertura beside a
// partner but Retirada without one. The half share is tested in two ways: beside a partner an
// assault needs H above 2, while against a near officer alone H = 2 is enough. If closeEnemy is
// set but the officer is not within distEnemy, the state does not change.
void IAControll::decide_alone() {
    if (closeEnemy && !(closePartner && above(kRetreatShare))) _onAvoid = true;
    if (closePartner) {
        estado = EvalOportunidad() && above(kHalfShare) ? State::Asalto : State::Covertura;
        return;
    }
    if (closeEnemy) {
        if (!above(kRetreatShare)) {
            estado = State::Retirada;
            return;
        }
        hl::ObjectRef officer = CloseEnemy();
        if (officer && distance_to(*officer) < distEnemy) {
            estado = State::Evitando;
            if (EvalOportunidad() && !below(kHalfShare)) estado = State::Asalto;
        }
        return;
    }
    estado = above(kRetreatShare) ? State::Asalto : State::Retirada;
}

void IAControll::decide_in_band() {
    if (closeEnemy) {
        // With no officer within range none is near: the "farther" branch.
        hl::ObjectRef officer = CloseEnemy();
        // An officer at exactly distEnemy is neither near nor far. That case, like a near officer
        // with H at half or less, falls to the last test: with M = 4, H = 1 retreats and H = 2
        // keeps its state.
        bool near = officer && distance_to(*officer) < distEnemy;
        bool far = !officer || distance_to(*officer) > distEnemy;
        if (near && above(kHalfShare)) {
            estado = State::Evitando;
        } else if (far) {
            if (!above(kRetreatShare)) {
                estado = State::Retirada;
            } else if (EvalOportunidad() && !below(kHalfShare)) {
                estado = State::Asalto;
            } else if (closePartner) {
                hl::ObjectRef partner = CloserPartner();
                IAControll* other = partner ? partner->get_component_in_children<IAControll>() : nullptr;
                // CloserPartner also finds dead protesters, hence the health test on the partner.
                // When this condition fails the previous state stays.
                if (!below(kHalfShare) && other && other->actHealth >= 1 && !_onAvoid)
                    estado = State::Covertura;
            } else if (!below(kHalfShare)) {
                estado = State::Asalto;
            }
        } else if (!above(kRetreatShare)) {
            estado = State::Retirada;
        }
        return;
    }
    // Health comes first, then the chance, then cover. With no chance and _onAvoid set, none
    // applies and the state is kept.
    if (!above(kRetreatShare))
        estado = State::Retirada;
    else if (EvalOportunidad())
        estado = State::Asalto;
    else if (!_onAvoid)
        estado = State::Covertura;
}

// The officer is the one nearest to the protester, not to the goal. With the protester 10 m from
// _target, an officer 12 m from it gives true and one 8 m from it gives false; equal distances
// give false.
bool IAControll::EvalOportunidad() {
    hl::ObjectRef officer = CloseEnemy();
    if (!officer) return true;
    if (!_target) return false;
    return distanceToTarget < hl::distance(officer->position(), _target->position());
}

// ---- searches ----

hl::ObjectRef IAControll::ElegirTarget() {
    return nearest_point(target);
}
hl::ObjectRef IAControll::ElegirExit() {
    return nearest_point(exit);
}

hl::ObjectRef IAControll::ElegirStay() {
    if (in_state(controller(), GameState::Start))
        return stayRiot.empty() ? hl::ObjectRef() : stayRiot.front();
    return nearest_point(stayRiot);
}

// The strict comparison lets the first of two equally near points win and leaves out one at
// exactly 1000 m. If nothing qualifies, index stays 0 and the first entry is returned even when
// its object is gone, so callers must test the result.
hl::ObjectRef IAControll::nearest_point(const std::vector<hl::ObjectRef>& points) const {
    if (points.empty()) return {};
    const hl::Vec3 here = this->here();
    float best = kSearchRange;
    size_t index = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        const hl::GameObject* point = points[i].get();
        if (!point) continue;  // a removed point is never the nearest
        float d = hl::distance(here, point->position());
        if (d < best) {
            best = d;
            index = i;
        }
    }
    return points[index];
}

hl::ObjectRef IAControll::CloseEnemy() {
    return nearest_tagged(tagPlayer);
}
hl::ObjectRef IAControll::CloserPartner() {
    return nearest_tagged(tagEnemy);
}

// The protester leaves itself out by name, so other objects bearing the same name are passed over
// as well.
hl::ObjectRef IAControll::nearest_tagged(const std::string& tag) const {
    return hl::find_nearest_with_tag_not_named(scene(), tag, here(), kSearchRange, _nameThis);
}

// ---- movement orders ----

hl::Vec3 IAControll::MeetingPoint() const {
    // The own position counts as one, so the divisor is never zero. Each volume entry can add the
    // same member to band again, so repeats are skipped to keep them from pulling the centre: own
    // x = 0 with members at 3, 3 and 6 gives 9 / 3 = 3.
    hl::Vec3 sum = here();
    int count = 1;
    std::vector<const hl::GameObject*> counted;
    for (const hl::ObjectRef& member : band) {
        const hl::GameObject* o = member.get();
        if (!o || o == &object()) continue;
        bool seen = false;
        for (const hl::GameObject* c : counted) seen = seen || c == o;
        if (seen) continue;
        counted.push_back(o);
        sum += o->position();
        ++count;
    }
    return sum / static_cast<float>(count);
}

void IAControll::MovimientoGrupo() {
    walk_to(MeetingPoint());
}

void IAControll::MoveCloserPartner() {
    hl::ObjectRef partner = CloserPartner();
    if (!partner) return;
    hl::Vec3 own = here();
    // With distPartner = 3, a partner 9 m away gives a destination 3 m ahead, and the step shrinks
    // as the gap closes. A zero divisor gives a non-finite point, which walk_to refuses.
    walk_to(own + (partner->position() - own) / distPartner);
}

void IAControll::AvoidEnemy() {
    hl::ObjectRef officer = CloseEnemy();
    if (!officer) return;
    hl::Vec3 own = here();
    // With the own x = 5, the officer at 4 and a factor of 2, the destination is 5 + 1 x 2 = 7.
    // The step grows with the officer's distance.
    walk_to(own + (own - officer->position()) * distEnemyper);
}

void IAControll::walk_to(hl::Vec3 destination) {
    if (!agent || !hl::is_finite(destination)) return;
    // The same point again, with the agent still holding it, leaves the walk as it is.
    if (agent->has_destination() && destination == requested_ && agent->destination() == granted_) return;
    agent->set_destination(destination);
    requested_ = destination;
    // Read back because the agent may move the point onto its mesh. Comparing the agent's
    // destination with requested_ instead would miss such a match and set the same walk again each
    // frame.
    granted_ = agent->destination();
}

void IAControll::walk_to_ground(const hl::ObjectRef& point) {
    if (!agent) return;
    // Cleared before the point is tested, so with no point the agent goes on to the destination it
    // already has.
    agent->isStopped = false;
    if (!point) return;
    hl::Vec3 p = point->position();
    walk_to({p.x, 0, p.z});
}

// ---- health ----

void IAControll::ColorVida() {
    // A copy made from a template still names the template's mesh: only a mesh on this object counts.
    if (!mesh_ || &mesh_->object() != &object()) mesh_ = object().get_component<hl::MeshRenderer>();
    // May be null: painting is then skipped, while injury and death are still handled.
    hl::MeshRenderer* mesh = mesh_.get();
    auto paint = [mesh](hl::Color c) {
        if (mesh) mesh->SetColor(c);
    };
    // With M = 4, H = 4 is green, 3 and 2 are yellow, 1 is magenta and 0 dies. A larger M leaves a
    // gap between the 0.35 and 0.25 shares where the last colour stays: M = 10 with H = 3 matches
    // no branch.
    if (actHealth == maxHealth) {
        paint(kGreen);
    } else if (actHealth < maxHealth && above(kRetreatShare)) {
        // This branch runs each frame while health is in the yellow range; herido keeps the count
        // to one.
        if (!herido) {
            if (GameControll* game = tagged_controller()) game->heridosnumRiot += 1;
            herido = true;
        }
        paint(kYellow);
    } else if (actHealth >= 1 && !above(kBadlyHurtShare)) {
        paint(kMagenta);
    } else if (actHealth <= 0) {
        die();
    }
}

void IAControll::show_blows() {
    const bool struck = actHealth < health_seen_;
    // Updated before the early return, so the next frame compares with current health. Several
    // blows between two frames show as one flinch, and regained health raises the mark.
    health_seen_ = actHealth;
    // A blow that kills is shown by the fall alone, and nothing interrupts a fall.
    if (!struck || dead || actHealth <= 0) return;
    if (hl::Animator* model = object().get_component_in_children<hl::Animator>())
        if (model->has_state(kHitState)) model->PlayFromStart(kHitState);
}

void IAControll::die() {
    // Asked every frame; a fall that has ended stays ended (the engine would replay a finished state).
    if (hl::Animator* model = object().get_component_in_children<hl::Animator>())
        if (model->CurrentState() != kDeathState) model->Play(kDeathState);
    // die() is called again each frame while health is at or below zero; the counters and the
    // volumes must change only once.
    if (!dead) {
        if (GameControll* game = tagged_controller()) {
            game->konumRiot += 1;
            game->actnumRiot -= 1;
        }
        // From here the contact notices return at once, so they can no longer move estado away
        // from Quieto.
        dead = true;
        estado = State::Quieto;
        if (hl::Volume* own = object().get_component<hl::Volume>()) own->set_trigger(true);
        for (hl::Volume* v : object().get_components_in_children<hl::Volume>(true)) scene().remove_now(v);
    }
    stop_body();
}

void IAControll::stop_body() {
    if (hl::Body* body = object().get_component<hl::Body>()) {
        body->set_velocity(hl::Vec3::zero());
        body->set_angular_velocity(hl::Vec3::zero());
    }
}

// Repeated each frame, so a velocity picked up from a push does not last.
void IAControll::hold_still() {
    stop_body();
    if (!agent) return;
    agent->isStopped = true;
    agent->set_velocity(hl::Vec3::zero());
    agent->angularSpeed = 0;
}

// ---- helpers ----

GameControll* IAControll::controller() const {
    return _game.get();
}

GameControll* IAControll::tagged_controller() const {
    // Looked up by tag on each call, separately from _game, which on_start finds by component
    // type. The crowd counters are changed through this one.
    hl::GameObject* o = scene().find_with_tag("GameController");
    return o ? o->get_component<GameControll>() : nullptr;
}

// Both this test and above() are strict, so at equality both are false: with M = 4 and H = 2,
// neither below(0.5) nor above(0.5) holds. Swapping one for the negation of the other changes the
// decision at that value.
bool IAControll::below(float fraction) const {
    return static_cast<float>(actHealth) < fraction * static_cast<float>(maxHealth);
}

bool IAControll::above(float fraction) const {
    return static_cast<float>(actHealth) > fraction * static_cast<float>(maxHealth);
}

float IAControll::distance_to(const hl::GameObject& other) const {
    return hl::distance(here(), other.position());
}

hl::Vec3 IAControll::here() const {
    // Contact notices come outside the frame step and get the live position.
    return stepping_ ? here_ : object().position();
}

// The private working state, such as _game and the destinations remembered by walk_to, is not
// registered; on_start and walk_to fill it at run time.
HL_REGISTER_COMPONENT(IAControll) {
    b.field("target", &IAControll::target);
    b.field("_target", &IAControll::_target);
    b.field("exit", &IAControll::exit);
    b.field("_exit", &IAControll::_exit);
    b.field("stayRiot", &IAControll::stayRiot);
    b.field("_stayRiot", &IAControll::_stayRiot);
    b.field("band", &IAControll::band);
    b.field("agent", &IAControll::agent);
    b.field("estado", &IAControll::estado);
    b.field("distPartner", &IAControll::distPartner);
    b.field("distEnemy", &IAControll::distEnemy);
    b.field("distEnemyper", &IAControll::distEnemyper);
    b.field("goal", &IAControll::goal);
    b.field("scaped", &IAControll::scaped);
    b.field("dead", &IAControll::dead);
    b.field("herido", &IAControll::herido);
    b.field("closePartner", &IAControll::closePartner);
    b.field("closeEnemy", &IAControll::closeEnemy);
    b.field("onGroup", &IAControll::onGroup);
    b.field("_onAvoid", &IAControll::_onAvoid);
    b.field("distanceToStay", &IAControll::distanceToStay);
    b.field("distanceToTarget", &IAControll::distanceToTarget);
    b.field("maxHealth", &IAControll::maxHealth);
    b.field("actHealth", &IAControll::actHealth);
    b.field("speed", &IAControll::speed);
    b.op("EvaluarAccion", &IAControll::EvaluarAccion);
    b.op("EvalOportunidad", &IAControll::EvalOportunidad);
    b.op("CloseEnemy", &IAControll::CloseEnemy);
    b.op("CloserPartner", &IAControll::CloserPartner);
}
