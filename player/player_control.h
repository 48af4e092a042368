// PlayerControl: the player officer, on the object named and tagged "Player".
//
// It turns input into movement, turning and attacks while the game flow controller is Running, keeps the
// current weapon and its ammunition, chooses the aim point of grenades and shotgun bullets and draws the
// first-person crosshair. The game flow controller reads `_camFP` and `_goal`.
#pragma once

#include <string>
#include <vector>

#include "engine_api/camera.h"
#include "engine_api/component.h"
#include "engine_api/handle.h"
#include "engine_api/math.h"
#include "engine_api/navigation.h"
#include "engine_api/physics.h"
#include "engine_api/reflect.h"
#include "game_flow/game_types.h"

class SoundControll;

class PlayerControl : public hl::Component {
public:
    std::string mousePointer;       // crosshair image (path inside content/), drawn while _camFP
    std::string _col;               // name of the object under the pointer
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
    hl::Vec3 posTarget;             // current aim point of grenades and bullets
    bool _camFP = false;            // the main camera is "FPCamera" or "3Camera"
    bool _action = false;           // a protester is within baton reach
    bool iniciadoBonus = false;     // the current bonus has been taken over
    bool _goal = false;             // the player has entered a goal volume
    bool one_click = false;         // Mobile scheme: a first tap waits for a second one
    hl::ObjectRef _enemyTarget;     // the protester a baton blow hits
    float speed = 0.8f;             // movement speed, units per second
    hl::ObjectRef _prefb;           // template of the current weapon's projectile
    int municion = 0;               // ammunition left of the current grenade or shotgun weapon
    hl::Ref<hl::Camera> lastCam;    // the last main camera not named "FPCamera"
    float lookX = 0;                // yaw of the last mouse-look step, degrees
    float lookY = 0;                // pitch of the last mouse-look step, degrees (0 when clamped)
    hl::ObjectRef _clip;            // the click marker now shown
    hl::ObjectRef bulletStart;      // where shotgun bullets appear
    hl::Ref<hl::Body> rigid;        // the player's physics body, found at start

    void on_start() override;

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

private:
    hl::Routine projectile_flight(hl::ObjectRef grenade);
    hl::Routine bullet_push(hl::ObjectRef bullet, hl::Vec3 target);
    void take_reach_volume(hl::Volume& other);

    hl::Ref<hl::NavAgent> agent;               // the player's navigation agent, found at start
    hl::Ref<SoundControll> audio;              // the scene's sound switch, found at start
    hl::ObjectRef Projectile;                  // the grenade of the latest throw
    std::vector<hl::ObjectRef> bonusesPlayer;  // one weapon model per _bonus entry, built at start
    float shootSpeed = 50;                     // force reach of a shotgun bullet
    float timer_for_double_click = 0;          // game time of the pending first tap, seconds
};
