// PlayerControl: the player officer, on the object named and tagged "Player".
//
// It turns input into movement, turning and attacks while the game flow controller is Running, keeps the
// current weapon and its ammunition, chooses the aim point of grenades and shotgun bullets and draws the
// first-person crosshair. The game flow controller reads `_camFP` and `_goal`.
//
// The player object carries a Body, a NavAgent, a MeshRenderer, an Animator among its descendants with the
// state "Golpe" (the baton swing) and a direct child "Body" holding the baton model "porra", the shotgun
// model "Shotgun" and one model per `_bonus` entry, named as the entry.
//
// Each Running frame, in this order: `_camFP` from the main camera's name ("FPCamera" or "3Camera") and the
// first-person aim; EvaluarBonus(); Control() (the control scheme's input, then the ammunition check);
// RotateObject(); `lastCam` = the main camera unless it is "FPCamera". Outside Running nothing moves, fires
// or changes, and `_camFP` keeps its value; the crosshair is drawn in every state while `_camFP` is set.
//
// Files: player_control.cpp (frame step, aim, attack step, markers, crosshair), player_control_schemes.cpp
// (the four control schemes and the mouse look), player_bonus.cpp (weapon pick-up take-over),
// player_weapons.cpp (the baton hit, grenade flight, bullet push and the trigger handlers).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine_api/camera.h"
#include "engine_api/component.h"
#include "engine_api/handle.h"
#include "engine_api/math.h"
#include "engine_api/navigation.h"
#include "engine_api/physics.h"
#include "engine_api/reflect.h"
#include "game_flow/game_controll.h"
#include "game_flow/game_types.h"

class SoundControll;

class PlayerControl : public hl::Component {
public:
    static constexpr float kDoubleTapWindow =
        0.7f;  // Mobile: a second release within this many seconds attacks
    static constexpr float kClickMarkerLife = 1.5f;  // seconds a click marker is shown
    static constexpr float kTurnRate = 8;            // turning towards a direction: slerp factor per second
    static constexpr float kKeyboardSpeed = 7;       // KeyBoard third-person walking speed, units/s
    static constexpr float kJoystickSpeed = 5.5f;    // Joysticks walking speed, units/s
    static constexpr float kLookDegrees = 180;       // mouse look: degrees per axis unit and per speed unit
    static constexpr float kPitchUpLimit = -0.3f;    // camera rotation x at which upward looking stops
    static constexpr float kPitchDownLimit = 0.2f;   // ... and downward looking
    static constexpr int kDebugOverlayKey = 284;     // F3 shows the name under the pointer beside it

    std::string mousePointer;       // crosshair image (content-relative PNG), drawn while _camFP
    std::string _col;               // name of the object under the pointer (RotateObject)
    float firingAngle = 45;         // launch angle of thrown grenades, degrees
    float gravity = 9.8f;           // downward acceleration of thrown grenades, units/s²
    hl::ObjectRef _clickClip;       // template of the click marker
    hl::ObjectRef porra;            // the baton model under "Body", found at start
    hl::ObjectRef shotgun;          // the shotgun model under "Body", found at start
    hl::ObjectRef _prefab;          // protester template picked by the Mixto middle click
    hl::ObjectRef _bullets;         // template of one shotgun bullet
    std::vector<ManifType> prefab;  // protester templates for the Mixto middle click
    std::string bonus;              // "" baton, "Granada" smoke grenades, "Shotgun"
    std::vector<BonusType> _bonus;  // the weapons that pick-ups can give
    hl::Ref<hl::Body> rigid;        // the player's physics body, found at start
    hl::Vec3 posTarget;             // current aim point of grenades and bullets
    bool _camFP = false;            // the main camera is "FPCamera" or "3Camera"
    bool _action = false;           // a protester is within baton reach
    bool iniciadoBonus = false;     // the current bonus has been taken over
    bool _goal = false;             // the player has entered a goal volume
    bool one_click = false;         // Mobile scheme: a first tap waits for a second one
    hl::ObjectRef _enemyTarget;     // the protester a baton blow hits
    float speed = 0.8f;             // key and joystick movement, units/s; factor of the mouse-look rate
    hl::ObjectRef _prefb;           // template of the current weapon; for grenades what each throw creates
    int municion = 0;               // ammunition left of the current grenade or shotgun weapon, >= 0
    hl::Ref<hl::Camera> lastCam;    // the last main camera not named "FPCamera"
    float lookX = 0;                // yaw of the last mouse-look step, degrees
    float lookY = 0;                // pitch of the last mouse-look step, degrees (0 when clamped)
    hl::ObjectRef _clip;            // the click marker now shown
    hl::ObjectRef bulletStart;      // where shotgun bullets appear

    // ---- operations ----
    // The input step: the scheme of the controller's tipoControll, then the ammunition check.
    void Control();
    // Mixto and Mobile, third-person play: faces the ground point under the pointer; writes _col.
    void RotateObject();
    // Shows the click marker at `_clickTarget` (replacing the one shown), for 1.5 s.
    void ClickAnimation(hl::Vec3 _clickTarget);
    // Collects one weapon model per _bonus entry from "Body" and hides them (at start).
    void GenerarBonus();
    // Takes over a picked-up weapon: its template, ammunition and model (before Control() each frame).
    void EvaluarBonus();

    // ---- weapons (player_weapons.cpp) ----
    // Baton blow on the protester `Enemy`: a push away from the player, one unit of health, its sound and
    // its particle effect; parts missing on the target are skipped. Clears _enemyTarget.
    void Ataque1(hl::ObjectRef Enemy);
    // Starts the ballistic flight of the grenade `_Projectile` towards posTarget as it reads next frame
    // (`_target` is not used). The routine ends with the flight or once the grenade is gone.
    void SimulateProjectile(hl::ObjectRef _Projectile, hl::Vec3 _target);
    // A shot: the "ShotSound" child's audio source plays, and the bullet `_Bullet` is pushed towards
    // `_target` one frame later (a force of at most shootSpeed newtons along the way to it).
    void SimulateShoot(hl::ObjectRef _Bullet, hl::Vec3 _target);
    // Reach and goal volumes touching the player.
    void on_trigger_enter(hl::Volume& other) override;
    void on_trigger_stay(hl::Volume& other) override;
    void on_trigger_exit(hl::Volume& other) override;

    // ---- read-outs, for tests and tools ----
    hl::ObjectRef projectile() const { return Projectile; }
    const std::vector<hl::ObjectRef>& bonus_models() const { return bonusesPlayer; }
    float double_click_time() const { return timer_for_double_click; }
    // Where the crosshair is drawn (screen pixels, top-left origin), or nothing while _camFP is clear.
    std::optional<hl::Rect> crosshair_rect() const;
    bool debug_overlay() const { return debug_overlay_; }

    void on_start() override;
    void on_update() override;
    void on_gui() override;

private:
    hl::Routine projectile_flight(hl::ObjectRef grenade);
    hl::Routine bullet_push(hl::ObjectRef bullet, hl::Vec3 target);
    void take_reach_volume(hl::Volume& other);

    enum class Weapon { Baton, Grenade, Shotgun, None };

    // ---- control schemes (player_control_schemes.cpp) ----
    void keyboard_first_person();
    void keyboard_third_person();
    void mobile();
    void mixto();
    void joysticks();
    void mouse_look();
    // The KeyBoard third-person attack (also Fire1 in Joysticks): baton, grenade ahead, shot ahead.
    void attack_ahead();
    // The four movement key pairs, each held one stopping the agent, zeroing the body and stepping.
    void move_with_keys();

    // ---- the attack step's parts (player_control.cpp) ----
    Weapon weapon() const;
    // Grenade or shotgun with ammunition left: the attack step may use them.
    bool armed() const;
    void swing();
    void throw_grenade();  // at posTarget
    void shoot();          // at posTarget
    // One unit of ammunition used; without `keep_camera` an empty weapon switches back to lastCam.
    void use_ammunition(bool keep_camera);
    void ammunition_check();
    void first_person_aim(const hl::Camera& camera);

    // ---- helpers ----
    GameControll* game() const;
    GameControll::ControllType scheme() const;
    std::optional<hl::RaycastHit> pointer_hit() const;  // the pointer ray from the main camera
    hl::Vec3 ahead3_point() const;
    hl::Vec3 shotgun_ahead_point() const;
    hl::Vec3 ground_point(const hl::RaycastHit& hit) const { return {hit.point.x, 0, hit.point.z}; }
    hl::Vec3 marker_point() const;  // the agent's destination, or the player's feet without one
    void look_at(hl::Vec3 point);   // turns fully (pitch too); a point at the player's position keeps it
    void turn_towards(hl::Vec3 direction);
    void step(hl::Vec3 local_direction);  // speed x frame time along the player's own axes
    void stop_agent(bool stopped);
    void zero_body();
    void zero_velocity();
    void zero_angular_velocity();
    bool movement_key_held() const;
    // Button 0 went down on a canvas control: that press, and its release, belong to the control.
    bool pointer_press_free() const { return !press_on_control_; }
    void track_pointer_press();

    hl::Ref<hl::NavAgent> agent;               // the player's navigation agent, found at start
    hl::Ref<SoundControll> audio;              // the scene's sound switch, found at start
    hl::ObjectRef Projectile;                  // the grenade of the latest throw
    std::vector<hl::ObjectRef> bonusesPlayer;  // one weapon model per _bonus entry, built at start
    float shootSpeed = 50;                     // force reach of a shotgun bullet
    float timer_for_double_click = 0;          // game time of the pending first tap, seconds

    bool press_on_control_ = false;  // the current press of button 0 started on a canvas control
    bool debug_overlay_ = false;     // F3: the name under the pointer is shown beside it
};
