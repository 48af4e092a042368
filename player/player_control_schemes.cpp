// The four control schemes of PlayerControl and the first-person mouse look.
#include <cmath>

#include "engine_api/app.h"
#include "engine_api/engine.h"
#include "engine_api/input.h"
#include "engine_api/object.h"
#include "engine_api/random.h"
#include "engine_api/scene.h"
#include "engine_api/time.h"
#include "player/player_control.h"
#include "sound/sound_controll.h"

namespace {

constexpr int kKeyM = 'm';
constexpr int kKeyW = 'w', kKeyA = 'a', kKeyS = 's', kKeyD = 'd';
// A release this close past the double-tap window still counts as within it: game time is summed from
// frame times, so a gap of exactly 0.7 s may read a hair above it.
constexpr double kTapTimeSlack = 1e-4;

}  // namespace

// With no controller no scheme reads input, yet the ammunition check still runs. KeyBoard is split
// by _camFP here, while mixto() tests the flag itself.
void PlayerControl::Control() {
    using CT = GameControll::ControllType;
    GameControll* gc = game();
    if (gc) switch (gc->tipoControll) {
            case CT::KeyBoard:
                if (_camFP)
                    keyboard_first_person();
                else
                    keyboard_third_person();
                break;
            case CT::Mobile:
                mobile();
                break;
            case CT::Mixto:
                mixto();
                break;
            case CT::Joysticks:
                joysticks();
                break;
        }
    ammunition_check();
}

bool PlayerControl::movement_key_held() const {
    hl::Input& in = engine().input();
    for (int k : {hl::key::Up, kKeyW, hl::key::Down, kKeyS, hl::key::Left, kKeyA, hl::key::Right, kKeyD})
        if (in.key(k)) return true;
    return false;
}

void PlayerControl::move_with_keys() {
    hl::Input& in = engine().input();
    struct Pair {
        int arrow, letter;
        hl::Vec3 direction;  // in the player's own axes
    };
    for (const Pair& p :
         {Pair{hl::key::Up, kKeyW, hl::Vec3::forward()}, Pair{hl::key::Down, kKeyS, hl::Vec3::back()},
          Pair{hl::key::Left, kKeyA, hl::Vec3::left()}, Pair{hl::key::Right, kKeyD, hl::Vec3::right()}}) {
        if (!in.key(p.arrow) && !in.key(p.letter)) continue;
        stop_agent(true);
        zero_body();
        step(p.direction);
    }
}

// posTarget is set first because throw_grenade() and shoot() take their aim from it, and the
// ammunition is used last. An empty weapon leaves before the aim is changed; the baton needs no
// ammunition.
void PlayerControl::attack_ahead() {
    switch (weapon()) {
        case Weapon::Baton:
            swing();
            break;
        case Weapon::Grenade:
            if (!armed()) break;
            posTarget = ahead3_point();
            throw_grenade();
            use_ammunition(false);
            break;
        case Weapon::Shotgun:
            if (!armed()) break;
            posTarget = shotgun_ahead_point();
            shoot();
            use_ammunition(false);
            break;
        case Weapon::None:
            break;
    }
}

// ---- KeyBoard ----

void PlayerControl::keyboard_first_person() {
    hl::Input& in = engine().input();
    engine().app().set_cursor_visible(false);
    stop_agent(true);
    zero_body();
    // Looking comes before move_with_keys(), whose steps follow the player's own axes, so this
    // frame's steps already use the new heading.
    mouse_look();
    if (in.key_down(hl::key::Space)) {
        Weapon w = weapon();
        if (w == Weapon::Baton) {
            swing();
        } else if (armed()) {
            if (w == Weapon::Grenade) {
                if (in.mouse_button_down(1)) throw_grenade();
                posTarget = ahead3_point();
                throw_grenade();
            } else {
                shoot();
            }
            use_ammunition(false);
        }
    }
    move_with_keys();
}

void PlayerControl::keyboard_third_person() {
    hl::Input& in = engine().input();
    engine().app().set_cursor_visible(true);
    if (in.key_up(kKeyM) && audio) audio->ToggleSoundEnabled();
    if (in.key_down(hl::key::Space)) attack_ahead();
    // step() reads this shared field, so it must be set before the walk below; at 7 units/s a 0.02
    // s frame moves 0.14 units.
    speed = kKeyboardSpeed;
    hl::Vec3 d{in.axis_raw("Horizontal"), 0, in.axis_raw("Vertical")};
    // The axes choose where to turn and the keys only whether to walk, so the step is forward
    // whichever movement key is held. It follows the present facing, which bends the path until
    // the turn is complete.
    if (d != hl::Vec3::zero()) turn_towards(d);
    if (in.any_key()) {
        if (movement_key_held()) step(hl::Vec3::forward());
    } else {
        zero_velocity();
    }
    zero_angular_velocity();
}

// ---- Mobile ----

void PlayerControl::mobile() {
    hl::Input& in = engine().input();
    if (pointer_press_free() && in.mouse_button(0)) {
        if (std::optional<hl::RaycastHit> hit = pointer_hit()) {
            stop_agent(false);
            if (agent) agent->set_destination(hit->point);
            RotateObject();
        }
    }
    if (pointer_press_free() && in.mouse_button_up(0)) {
        double now = engine().time().time();
        // A release too late for the window becomes a new first tap. Releases at 1.0 s and 1.5 s
        // attack; at 1.0 s and 2.0 s they do not, but one at 2.6 s then does.
        if (!one_click || now - timer_for_double_click > kDoubleTapWindow + kTapTimeSlack) {
            one_click = true;
            timer_for_double_click = static_cast<float>(now);
        } else {
            // Clearing the flag makes a third quick tap start a new pair instead of attacking
            // again.
            one_click = false;
            stop_agent(true);
            switch (weapon()) {
                case Weapon::Baton: {
                    hl::Vec3 p = object().position();
                    float y = porra ? porra->position().y : p.y;
                    posTarget = hl::Vec3{p.x, y, p.z} + object().forward() * 50;
                    if (std::optional<hl::RaycastHit> hit = pointer_hit()) {
                        // Facing +z with the pointer on (3, 0, 4), the aim is (3, y, 54), so the
                        // turn is slight and the present facing counts for more than the pointer.
                        // Without a hit the aim stays 50 units ahead and no turn is made.
                        posTarget = hl::Vec3{hit->point.x, y, hit->point.z} + object().forward() * 50;
                        look_at(posTarget);
                    }
                    swing();
                    break;
                }
                case Weapon::Grenade:
                    if (!armed()) break;
                    if (std::optional<hl::RaycastHit> hit = pointer_hit()) {
                        posTarget = ground_point(*hit);
                        look_at(posTarget);
                        throw_grenade();
                    }
                    // The true keeps the current camera when the weapon runs empty; the other
                    // schemes pass false and go back to lastCam.
                    use_ammunition(true);
                    break;
                case Weapon::Shotgun:
                    if (!armed()) break;
                    posTarget = shotgun_ahead_point();
                    look_at(posTarget);
                    shoot();
                    use_ammunition(true);
                    break;
                case Weapon::None:
                    break;
            }
        }
        ClickAnimation(marker_point());
    }
    if (!in.any_key()) zero_velocity();
    zero_angular_velocity();
}

// ---- Mixto ----

void PlayerControl::mixto() {
    hl::Input& in = engine().input();
    if (_camFP) {
        engine().app().set_cursor_visible(false);
        stop_agent(true);
        zero_body();
        mouse_look();
    } else {
        engine().app().set_cursor_visible(true);
    }

    bool secondary = in.mouse_button_down(1), space = in.key_down(hl::key::Space);
    // Attack, walk, marker and middle click form one chain, so a frame with an attack press
    // ignores the other three.
    if (secondary || space) {
        Weapon w = weapon();
        if (w == Weapon::Baton) {
            swing();
        } else if (armed()) {
            if (w == Weapon::Grenade) {
                if (secondary) {
                    if (_camFP) {
                        // In first person posTarget already holds this frame's aim, set before
                        // Control(); in third person it must come from the pointer.
                        throw_grenade();
                    } else if (std::optional<hl::RaycastHit> hit = pointer_hit()) {
                        posTarget = ground_point(*hit);
                        throw_grenade();
                    }
                }
                if (space) {
                    posTarget = ahead3_point();
                    throw_grenade();
                }
            } else {
                if (secondary && !_camFP) posTarget = shotgun_ahead_point();
                shoot();
            }
            use_ammunition(false);
        }
    } else if (in.mouse_button(0) && !_camFP && pointer_press_free()) {
        if (std::optional<hl::RaycastHit> hit = pointer_hit()) {
            stop_agent(false);
            if (agent) agent->set_destination(hit->point);
        }
    } else if (in.mouse_button_up(0) && !_camFP && pointer_press_free()) {
        ClickAnimation(marker_point());
    } else if (in.mouse_button_down(2)) {
        if (!prefab.empty())
            _prefab = prefab[engine().random().range(0, static_cast<int>(prefab.size()))].prefab;
        if (std::optional<hl::RaycastHit> hit = pointer_hit()) {
            // A hit at (2, 0, 5) puts the new protester at (2, 0.5, 5). posTarget is shared with
            // the weapons, so this also replaces their aim.
            posTarget = hl::Vec3{hit->point.x, 0.5f, hit->point.z};
            if (agent) agent->set_destination(hit->point);
            hl::GameObject* parent = scene().find_with_tag("Respawn");
            if (!prefab.empty() && parent && _prefab)
                scene().instantiate(*_prefab, posTarget, hl::Quat::identity(), parent);
        }
    }

    move_with_keys();
    if (!in.any_key()) zero_velocity();
    zero_angular_velocity();
}

// ---- Joysticks ----

void PlayerControl::joysticks() {
    hl::Input& in = engine().input();
    if (in.virtual_button_down("Fire1")) attack_ahead();
    speed = kJoystickSpeed;
    hl::Vec3 d{in.virtual_axis("Horizontal"), 0, in.virtual_axis("Vertical")};
    if (d != hl::Vec3::zero()) {
        turn_towards(d);
        // The stick gives only the direction: the step is the full 5.5 units/s at any tilt, 0.11
        // units in a 0.02 s frame.
        step(hl::Vec3::forward());
    } else {
        zero_body();
    }
}

// ---- mouse look ----

void PlayerControl::mouse_look() {
    hl::Input& in = engine().input();
    float dt = engine().time().delta();
    // One axis unit at speed 0.8 in a 0.02 s frame turns 0.8 x 0.02 x 180 = 2.88 degrees. A
    // positive Mouse Y gives a negative pitch, which is upward here.
    lookX = in.axis("Mouse X") * speed * dt * kLookDegrees;
    lookY = in.axis("Mouse Y") * speed * dt * -kLookDegrees;
    hl::Camera* cam = hl::Camera::main();
    // This is the x part of the rotation quaternion, not degrees: for a pure pitch it is the sine
    // of half the angle, so -0.3 lies near 35 degrees up and 0.2 near 23 degrees down.
    float c = cam ? cam->object().local_rotation().x : 0;
    // The limit is tested before the step and only for movement further out, so looking back stays
    // possible and a step may end slightly beyond it.
    if ((c <= kPitchUpLimit && lookY < 0) || (c >= kPitchDownLimit && lookY > 0)) {
        lookY = 0;
    } else if (cam) {
        hl::GameObject& o = cam->object();
        o.set_local_rotation(o.local_rotation() * hl::Quat::angle_axis(lookY, hl::Vec3::right()));
    }
    object().set_rotation(object().rotation() * hl::Quat::angle_axis(lookX, hl::Vec3::up()));
    if (shotgun && lookY != 0)
        shotgun->set_local_rotation(shotgun->local_rotation() *
                                    hl::Quat::angle_axis(lookY, hl::Vec3::right()));
}
