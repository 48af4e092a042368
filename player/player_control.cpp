/*
 * Runs the player's frame while the game is Running and supplies the parts the control schemes
 * build on: weapon choice, attacks, aim points, turning, stepping and ray casts. An attack goes
 * from `bonus` through weapon() and armed() to a swing, throw or shot, which hands over to the
 * routines that move the grenade or bullet. `posTarget` links aiming to firing, and `municion`
 * links firing to the return to the baton. Start-up collects the models, agent and body, and later
 * code tolerates the absence of each.
 */
#include "player/player_control.h"

#include <cmath>

#include "engine_api/animation.h"
#include "engine_api/app.h"
#include "engine_api/engine.h"
#include "engine_api/input.h"
#include "engine_api/object.h"
#include "engine_api/renderer.h"
#include "engine_api/scene.h"
#include "engine_api/time.h"
#include "engine_api/ui.h"
#include "player/bonus.h"
#include "sound/sound_controll.h"

namespace {

const char* const kThrowState = "Lanzar";  // the grenade throw of the player's figure

bool is_first_person_camera(const std::string& name) {
    return name == "FPCamera" || name == "3Camera";
}

}  // namespace

// ---- start and the frame ----

void PlayerControl::on_start() {
    audio = scene().find_component<SoundControll>();
    rigid = object().get_component<hl::Body>();
    if (hl::Camera* cam = hl::Camera::main())
        posTarget = cam->viewport_to_world_point(rigid ? rigid->object().position() : object().position());
    agent = object().get_component<hl::NavAgent>();
    for (size_t i = 0; i < object().child_count(); ++i) {
        hl::GameObject* body = object().child(i);
        if (body->name() != "Body") continue;
        if (hl::GameObject* p = body->find_child("porra")) porra = p->ref();
        if (hl::GameObject* s = body->find_child("Shotgun")) shotgun = s->ref();
    }
    // Comes after the lookups above because it hides the weapon models it collects, and with them
    // the shotgun model if an entry has that name.
    GenerarBonus();
}

void PlayerControl::on_update() {
    hl::Input& in = engine().input();
    if (in.key_down(kDebugOverlayKey)) debug_overlay_ = !debug_overlay_;
    // Runs before the state check, so a press that began on a menu control while the game was not
    // Running is still known as the control's once play resumes.
    track_pointer_press();

    GameControll* gc = game();
    if (!gc || gc->estado != GameControll::GameState::Running) return;
    hl::Camera* cam = hl::Camera::main();
    _camFP = cam && is_first_person_camera(cam->object().name());
    if (_camFP) first_person_aim(*cam);
    // Must precede Control(): its closing ammunition check drops a weapon whose `municion` is 0,
    // so a fresh pick-up needs its ammunition loaded first.
    EvaluarBonus();
    Control();
    RotateObject();
    cam = hl::Camera::main();  // an empty weapon may have switched cameras
    // "3Camera" counts as first-person for `_camFP` but is still remembered here; only "FPCamera"
    // is excluded, so running empty never switches back to it.
    if (cam && cam->object().name() != "FPCamera") lastCam = cam;
}

// The flag is decided on the frame button 0 goes down and survives the release frame, so a scheme
// that acts on release still sees whose press it was. It clears on the first frame in which the
// button is neither held nor released.
void PlayerControl::track_pointer_press() {
    hl::Input& in = engine().input();
    if (in.mouse_button_down(0)) {
        hl::Canvases* canvases = engine().service<hl::Canvases>();
        press_on_control_ = canvases && canvases->element_at(in.pointer()) != nullptr;
    } else if (!in.mouse_button(0) && !in.mouse_button_up(0)) {
        press_on_control_ = false;
    }
}

// Sets `posTarget` for the shotgun and the grenade only; with any other weapon the old aim point
// stays.
void PlayerControl::first_person_aim(const hl::Camera& camera) {
    int w = camera.pixel_width(), h = camera.pixel_height();
    hl::Ray ray = camera.screen_point_to_ray({static_cast<float>(w / 2), static_cast<float>(h / 2 - 30), 0});
    hl::GameObject& me = object();
    hl::Vec3 f = me.forward();
    if (bonus == "Shotgun") {
        hl::Vec3 p = ray.point(10);
        float q = shotgun ? shotgun->local_rotation().x : 0;
        hl::Vec3 pos = me.position();
        // `q` is the x component of the shotgun's local quaternion, not an angle, and a negative
        // value raises the aim. With the player at x 2, z 3 facing +z, p.y = 1.5 and q = -0.1, the
        // target is (2, 3 + 1.5, 3 + 45) = (2, 4.5, 48).
        posTarget = hl::Vec3{pos.x, 2 * p.y, pos.z} + f * 45 + me.up() * 15 * -q;
    } else if (bonus == "Granada") {
        hl::Vec3 p1 = ray.point(1), p2 = ray.point(2);
        // The height of the ray two units out sets the range, so looking down shortens the throw.
        // With p1 = (4, 1.6, 2), p2.y = 1.5 and facing +z, the target is (4, 0, 5).
        posTarget = hl::Vec3{p1.x, 0, p1.z} + f * (2 * p2.y);
    }
}

// ---- the attack step ----

PlayerControl::Weapon PlayerControl::weapon() const {
    // A `bonus` that matches no known name gives None, which neither swings as a baton nor counts
    // as armed.
    if (bonus.empty()) return Weapon::Baton;
    if (bonus == "Granada") return Weapon::Grenade;
    if (bonus == "Shotgun") return Weapon::Shotgun;
    return Weapon::None;
}

bool PlayerControl::armed() const {
    Weapon w = weapon();
    return (w == Weapon::Grenade || w == Weapon::Shotgun) && municion >= 1;
}

// The animation plays even when nobody is in reach. A blow clears `_enemyTarget`, so the next one
// lands only after a trigger report has set it again.
void PlayerControl::swing() {
    if (hl::Animator* anim = object().get_component_in_children<hl::Animator>()) anim->Play("Golpe");
    if (_action && _enemyTarget) Ataque1(_enemyTarget);
}

// Leaves `municion` alone; use_ammunition() does the counting. The flight reads `posTarget` again
// on the next frame, so the aim can still change after this call.
void PlayerControl::throw_grenade() {
    if (!_prefb) return;
    hl::GameObject* g = scene().instantiate(*_prefb, object().position(), hl::Quat::identity());
    Projectile = g->ref();
    SimulateProjectile(Projectile, posTarget);
    // Each throw shows from the start, also one that follows another within the same swing.
    if (hl::Animator* anim = object().get_component_in_children<hl::Animator>())
        if (anim->has_state(kThrowState)) anim->PlayFromStart(kThrowState);
}

// Unlike the grenade, the bullet keeps the aim of this moment, because `posTarget` is passed on by
// value.
void PlayerControl::shoot() {
    if (!_bullets) return;
    hl::Vec3 start = bulletStart ? bulletStart->position() : object().position();
    hl::Quat turn = shotgun ? shotgun->local_rotation() : hl::Quat::identity();
    hl::GameObject* b = scene().instantiate(*_bullets, start, turn);
    SimulateShoot(b->ref(), posTarget);
}

// Expects `municion` of at least 1, as armed() checks: ammunition_check() tests for exactly 0, so
// a negative count would keep the weapon forever. Going from 2 to 1 returns early; going from 1 to
// 0 may switch the camera.
void PlayerControl::use_ammunition(bool keep_camera) {
    municion -= 1;
    if (keep_camera || municion >= 1 || !lastCam) return;
    if (GameControll* gc = game()) gc->ActivarCamStart(lastCam);
}

// Also runs its course while the baton is in use with `municion` at 0; repeating it merely shows
// the baton and hides the models again.
void PlayerControl::ammunition_check() {
    if (municion != 0) return;
    if (porra)
        if (auto* r = porra->get_component<hl::MeshRenderer>()) r->set_enabled(true);
    for (hl::ObjectRef& m : bonusesPlayer)
        if (m) m->set_active(false);
    if (!bonus.empty()) {
        // The player's own models of that name are hidden by now, so this finds the pick-up.
        for (Bonus* pickup : scene().find_components<Bonus>())
            if (pickup->object().name() == bonus) {
                pickup->contadorAct = false;
                break;
            }
    }
    // Cleared last, since the search above compares against it. The empty name makes the next
    // EvaluarBonus() reset `iniciadoBonus`, so the same weapon can be taken over again.
    bonus.clear();
}

// ---- aim points and movement helpers ----

hl::Vec3 PlayerControl::ahead3_point() const {
    // A point on the plane y = 0: a player at (2, 1, 5) facing +z gives (2, 0, 8).
    hl::Vec3 p = object().position();
    return hl::Vec3{p.x, 0, p.z} + object().forward() * 3;
}

// Starts at the height of the shotgun model, not of the player's origin, so a level shot stays
// level with the barrel.
hl::Vec3 PlayerControl::shotgun_ahead_point() const {
    hl::Vec3 p = object().position();
    float y = shotgun ? shotgun->position().y : p.y;
    return hl::Vec3{p.x, y, p.z} + object().forward() * 50;
}

hl::Vec3 PlayerControl::marker_point() const {
    if (agent && agent->has_destination()) return agent->destination();
    // `baseOffset` is how far the object's origin sits above the navigation surface: an origin at
    // y = 1 with an offset of 1 puts the marker at y = 0.
    float base = agent ? agent->baseOffset : 0;
    return object().position() - hl::Vec3::up() * base;
}

// Empty without a main camera or physics service as well as on a miss, so callers need one check
// only.
std::optional<hl::RaycastHit> PlayerControl::pointer_hit() const {
    hl::Camera* cam = hl::Camera::main();
    hl::Physics* physics = engine().service<hl::Physics>();
    if (!cam || !physics) return std::nullopt;
    hl::Vec2 p = engine().input().pointer();
    return physics->raycast(cam->screen_point_to_ray({p.x, p.y, 0}));
}

void PlayerControl::look_at(hl::Vec3 point) {
    hl::Vec3 d = point - object().position();
    // Compares the squared length, so the limit is a distance of 0.00001 units; below it there is
    // no usable direction to face.
    if (d.x * d.x + d.y * d.y + d.z * d.z < 1e-10f) return;
    object().look_at(point);
}

void PlayerControl::turn_towards(hl::Vec3 direction) {
    // The factor applies to the angle still left, so the turn slows as it closes in: at 60 frames
    // per second, t is about 0.13 per frame.
    float t = engine().time().delta() * kTurnRate;
    object().set_rotation(hl::slerp(object().rotation(), hl::Quat::look_rotation(direction), t));
}

void PlayerControl::step(hl::Vec3 local_direction) {
    object().translate(object().transform_direction(local_direction) * (speed * engine().time().delta()));
}

void PlayerControl::stop_agent(bool stopped) {
    if (agent) agent->isStopped = stopped;
}

void PlayerControl::zero_velocity() {
    if (rigid) rigid->set_velocity(hl::Vec3::zero());
}

void PlayerControl::zero_angular_velocity() {
    if (rigid) rigid->set_angular_velocity(hl::Vec3::zero());
}

void PlayerControl::zero_body() {
    zero_velocity();
    zero_angular_velocity();
}

// Looked up by name on each call, so no pointer is held across frames; the result can be null, and
// scheme() then falls back to KeyBoard.
GameControll* PlayerControl::game() const {
    hl::GameObject* o = scene().find("GameController");
    return o ? o->get_component<GameControll>() : nullptr;
}

GameControll::ControllType PlayerControl::scheme() const {
    GameControll* gc = game();
    return gc ? gc->tipoControll : GameControll::ControllType::KeyBoard;
}

// ---- RotateObject, click markers, crosshair ----

void PlayerControl::RotateObject() {
    if (_camFP) return;
    GameControll::ControllType s = scheme();
    if (s != GameControll::ControllType::Mixto && s != GameControll::ControllType::Mobile) return;
    std::optional<hl::RaycastHit> hit = pointer_hit();
    if (!hit) return;
    // A ray that hits nothing returned above, so `_col` keeps the last name then; it is emptied
    // only by a hit that has no object.
    _col = hit->object ? hit->object->name() : "";
    hl::Vec3 p = object().position();
    // Using the player's own y keeps a ground hit from tilting the figure. Adding the forward
    // vector means a hit right below the player leaves the facing as it is.
    look_at(hl::Vec3{hit->point.x, p.y, hit->point.z} + object().forward());
}

void PlayerControl::ClickAnimation(hl::Vec3 _clickTarget) {
    // The old marker may still have a timed removal pending; removing it at once keeps a single
    // marker on show during quick clicks.
    if (hl::GameObject* old = _clip.get()) scene().remove_now(old);
    _clip.reset();
    if (!_clickClip) return;
    // The small lift keeps the marker from coinciding with the surface that was clicked.
    hl::Vec3 at{_clickTarget.x, _clickTarget.y + 0.01f, _clickTarget.z};
    hl::GameObject* marker = scene().instantiate(*_clickClip, at, _clickClip->rotation());
    _clip = marker->ref();
    scene().remove_after(marker, kClickMarkerLife);
}

std::optional<hl::Rect> PlayerControl::crosshair_rect() const {
    if (!_camFP) return std::nullopt;
    hl::Camera* cam = hl::Camera::main();
    int w = cam ? cam->pixel_width() : hl::Camera::screen_width();
    int h = cam ? cam->pixel_height() : hl::Camera::screen_height();
    // Halves are integer divisions: an 800 x 600 view gives left 370, top 270.
    return hl::Rect{static_cast<float>(w / 2 - 30), static_cast<float>(h / 2 - 30), 50, 50};
}

void PlayerControl::on_gui() {
    if (std::optional<hl::Rect> r = crosshair_rect()) hl::gui::texture(*r, mousePointer);
    if (debug_overlay_) {
        hl::Vec2 p = engine().input().pointer();
        // Pointer y counts from the bottom and the label's from the top: on a 600-pixel screen,
        // pointer y 500 becomes 100, and the label starts at 88.
        float top = static_cast<float>(hl::Camera::screen_height()) - p.y;
        hl::gui::label({p.x + 18, top - 12, 400, 30}, _col, 22, hl::Color::yellow());
    }
}

// The quoted string is the registered name, so renaming a member in C++ need not change it.
// Private run-time state such as `Projectile` and `bonusesPlayer` is not registered.
HL_REGISTER_COMPONENT(PlayerControl) {
    b.field("mousePointer", &PlayerControl::mousePointer);
    b.field("_col", &PlayerControl::_col);
    b.field("firingAngle", &PlayerControl::firingAngle);
    b.field("gravity", &PlayerControl::gravity);
    b.field("_clickClip", &PlayerControl::_clickClip);
    b.field("porra", &PlayerControl::porra);
    b.field("shotgun", &PlayerControl::shotgun);
    b.field("_prefab", &PlayerControl::_prefab);
    b.field("_bullets", &PlayerControl::_bullets);
    b.field("prefab", &PlayerControl::prefab);
    b.field("bonus", &PlayerControl::bonus);
    b.field("_bonus", &PlayerControl::_bonus);
    b.field("rigid", &PlayerControl::rigid);
    b.field("posTarget", &PlayerControl::posTarget);
    b.field("_camFP", &PlayerControl::_camFP);
    b.field("_action", &PlayerControl::_action);
    b.field("iniciadoBonus", &PlayerControl::iniciadoBonus);
    b.field("_goal", &PlayerControl::_goal);
    b.field("one_click", &PlayerControl::one_click);
    b.field("_enemyTarget", &PlayerControl::_enemyTarget);
    b.field("speed", &PlayerControl::speed);
    b.field("_prefb", &PlayerControl::_prefb);
    b.field("municion", &PlayerControl::municion);
    b.field("lastCam", &PlayerControl::lastCam);
    b.field("lookX", &PlayerControl::lookX);
    b.field("lookY", &PlayerControl::lookY);
    b.field("_clip", &PlayerControl::_clip);
    b.field("bulletStart", &PlayerControl::bulletStart);
    b.op("Control", &PlayerControl::Control);
    b.op("RotateObject", &PlayerControl::RotateObject);
    b.op("ClickAnimation", &PlayerControl::ClickAnimation);
    b.op("EvaluarBonus", &PlayerControl::EvaluarBonus);
    b.op("GenerarBonus", &PlayerControl::GenerarBonus);
    b.op("Ataque1", &PlayerControl::Ataque1);
}
