// IAControll: one protester, on the root of an object tagged "Enemy".
//
// Each frame it picks the nearest goal ("Finish"), exit ("Exit") and stay ("Stay") points of the active
// level, chooses a behaviour state from its health and its senses and steers its navigation agent. Its
// senses are contact notices: bodies entering, staying in and leaving its trigger volumes (its reach
// volume, a direct child tagged "ActionEnemy"), solid bodies touching it and smoke particles hitting it.
// Its health shows as the colour of its own mesh; its first injury, its death and its arrival at a goal
// or an exit change the crowd counters of the game flow controller in place. The controller counts the
// protesters that are neither `dead`, nor `scaped`, nor at their `goal`; those three flags are set once
// and never cleared, also when something else set them.
//
// Health H is `actHealth`, full health M is `maxHealth`; every comparison of H with a fraction of M is
// made in single precision. Thresholds with M = 4: 0.35 M = 1.4, 0.5 M = 2.
//
// When no officer lies within 1000 m none is near: there is no flight and the chance test holds. When no
// partner lies within 1000 m the partner tests fail and the protester keeps its destination; so does a
// retreating protester with no exit point. No destination is ever set to a non-finite point.
#pragma once

#include <string>
#include <vector>

#include "engine_api/component.h"
#include "engine_api/handle.h"
#include "engine_api/math.h"
#include "engine_api/navigation.h"
#include "engine_api/reflect.h"
#include "engine_api/renderer.h"

class GameControll;

class IAControll : public hl::Component {
public:
    enum class EnemyState {
        Asalto = 0,     // walk to the nearest goal point
        Retirada = 1,   // walk to the nearest exit point
        Covertura = 2,  // join the band's meeting point, or close on the nearest partner
        Esperando = 3,  // wait: keep the destination, leave for the exit when badly hurt
        Evitando = 4,   // flee from the nearest officer
        Quieto = 5      // dead: the agent is stopped for good
    };

    std::vector<hl::ObjectRef> target;    // goal points, replaced at run time
    hl::ObjectRef _target;                // goal point chosen this frame (or the stay point for it)
    std::vector<hl::ObjectRef> exit;      // exit points, replaced at run time
    hl::ObjectRef _exit;                  // exit point chosen this frame
    std::vector<hl::ObjectRef> stayRiot;  // stay points, replaced at run time
    hl::ObjectRef _stayRiot;              // stay point chosen this frame
    std::vector<hl::ObjectRef> band;      // the other protesters it walks with (duplicates allowed)
    EnemyState estado = EnemyState::Asalto;
    float distPartner = 3;        // divisor of the step towards the nearest partner, > 0
    float distEnemy = 3;          // metres: an officer nearer than this counts as near
    float distEnemyper = 2;       // flight factor of Evitando
    bool goal = false;            // has reached a goal point
    bool scaped = false;          // has reached an exit point
    bool dead = false;            // has died
    bool herido = false;          // has been counted as injured
    bool closePartner = false;    // a partner is near
    bool closeEnemy = false;      // an officer is near
    bool onGroup = false;         // belongs to a band
    bool _onAvoid = false;        // avoiding: Covertura is not chosen in the in-band steps
    float distanceToStay = 0;     // metres to _stayRiot
    float distanceToTarget = 0;   // metres to _target; 10000 in a frame with no goal points
    int maxHealth = 4;            // full health
    int actHealth = 4;            // current health, set to maxHealth at start; each hit takes 1
    float speed = 1;              // speed factor of the navigation agent; only grows
    hl::Ref<hl::NavAgent> agent;  // the protester's navigation agent, taken at start

    // ---- public operations ----
    // The decision: sets `estado` from health, senses and distances.
    void EvaluarAccion();
    // Nearer to _target than the nearest officer is; true with no officer within 1000 m, false with no
    // _target.
    bool EvalOportunidad();
    // The nearest object tagged "Player" within 1000 m, other than one bearing the own name; first found
    // wins a tie. Unset when there is none.
    hl::ObjectRef CloseEnemy();
    // The same for objects tagged "Enemy" (dead ones included).
    hl::ObjectRef CloserPartner();

    // ---- points and movement (read by tests and tools) ----
    hl::ObjectRef ElegirTarget();  // nearest of `target`; the first when none is within 1000 m
    hl::ObjectRef ElegirExit();    // nearest of `exit`, likewise
    hl::ObjectRef ElegirStay();    // nearest of `stayRiot`, likewise; the first one during the title
    // The centroid of the own position and of each band member still in the scene, counted once.
    hl::Vec3 MeetingPoint() const;
    void MovimientoGrupo();    // destination: the meeting point
    void MoveCloserPartner();  // destination: a step of 1 / distPartner towards the nearest partner
    void AvoidEnemy();         // destination: away from the nearest officer, distEnemyper times as far
    // Health colour, the first injury and death (counted on the controller tagged "GameController").
    void ColorVida();

    // ---- engine notices ----
    void on_wake() override;  // the own name, for contacts that come before the start
    void on_start() override;
    void on_update() override;
    void on_trigger_enter(hl::Volume& other) override;
    void on_trigger_stay(hl::Volume& other) override;
    void on_trigger_exit(hl::Volume& other) override;
    void on_touch_start(hl::Volume& other) override;        // bullet hit
    void on_touch_end(hl::Volume& other) override;          // a pick-up stops touching: avoiding ends
    void on_particle_hit(hl::GameObject& system) override;  // smoke: flee

private:
    GameControll* controller() const;         // _game, if it still exists
    GameControll* tagged_controller() const;  // the controller on the object tagged "GameController"
    hl::ObjectRef nearest_point(const std::vector<hl::ObjectRef>& points) const;
    hl::ObjectRef nearest_tagged(const std::string& tag) const;
    bool below(float fraction) const;  // H < fraction x M, in single precision
    bool above(float fraction) const;  // H > fraction x M
    float distance_to(const hl::GameObject& other) const;
    hl::Vec3 here() const;  // own world position (read once per frame step)
    void refresh_point_lists();
    // Some object active in the scene carries `tag`.
    bool tag_in_scene(const std::string& tag, const std::vector<hl::ObjectRef>& known) const;
    void hold_still();                                // the dead protester's agent and body stand still
    void stop_body();                                 // zero linear and angular velocity of the own body
    void walk_to(hl::Vec3 destination);               // clears the stop flag; a non-finite point is ignored
    void walk_to_ground(const hl::ObjectRef& point);  // (x, 0, z) of the point, when it is set
    void decide_alone();
    void decide_in_band();
    void die();
    // The hit reaction ("Impacto") when health fell since the last frame step: every blow, bullet and
    // police strike lowers it. A blow that kills, or one on a dead protester, leaves the fall alone.
    void show_blows();

    hl::Ref<GameControll> _game;  // the scene's game flow controller, found at start
    std::string tagEnemy = "Enemy";
    std::string tagVision = "Vision";
    std::string tagPlayer = "Player";
    std::string tagBullet = "Bullet";
    std::string tagBonus = "Bonus";
    std::string tagAEnemy = "ActionEnemy";
    std::string tagStay = "Stay";
    std::string tagFinish = "Finish";
    std::string tagExit = "Exit";
    std::string _nameThis;                     // own object name, taken at start
    std::vector<hl::ObjectRef> _objectStay;    // stay points of the active level, found at start
    std::vector<hl::ObjectRef> _objectFinish;  // goal points of the active level, found at start
    std::vector<hl::ObjectRef> _objectExit;    // exit points of the active level, found at start
    std::string _otherTag;                     // tag of the body that last entered a trigger volume
    std::string _thisTag;                      // own tag as seen at the latest entry
    hl::Vec3 here_;                            // own position during the frame step
    bool stepping_ = false;                    // inside on_update
    hl::Ref<hl::MeshRenderer> mesh_;           // the own mesh that shows the health colour
    hl::Vec3 requested_;                       // the destination last given to the agent
    hl::Vec3 granted_;                         // what the agent made of it (projected onto the mesh)
    int health_seen_ = 4;                      // actHealth at the last frame step, for the hit reaction
};

HL_ENUM(IAControll::EnemyState, {"Asalto", 0}, {"Retirada", 1}, {"Covertura", 2}, {"Esperando", 3},
        {"Evitando", 4}, {"Quieto", 5});
