// CopIAControll: a police officer that the game controls, on an object tagged "Player".
//
// The officer guards its home position (where it stood when the scene started). Each frame it shows what
// it perceives in its mesh colour (blue: no protester in sight, yellow: one in sight, red: one in sight and
// within reach), decides its state from its sense flags and steers its navigation agent: home in Inicio,
// towards the band's meeting point in Reagrupar, against the nearest living protester in Contener. The
// flags follow the contact notices of its own volumes and of its children's (the sight volume with
// Vision, the reach volume with Accion), which belong to the officer's body. Once the game flow
// controller's police aggression has risen above 2, a protester entering one of its volumes while a
// protester is within reach is struck: the protester held in _enemyTarget loses one point of health and is
// pushed away. Officers never get hurt.
//
// Distances are 3D distances between object positions, in metres.
#pragma once

#include <vector>

#include "engine_api/component.h"
#include "engine_api/handle.h"
#include "engine_api/math.h"
#include "engine_api/navigation.h"
#include "engine_api/reflect.h"

class GameControll;

class CopIAControll : public hl::Component {
public:
    enum class CopState {
        Inicio = 0,     // walk back home
        Reagrupar = 1,  // once within 1.0 of home: walk to the band's meeting point
        Contener = 2,   // once within 0.5 of home: go for the nearest living protester, or back to Inicio
        Atacar = 3      // declared; nothing enters it
    };

    hl::Vec3 target;                   // the home position, taken at start
    std::vector<hl::ObjectRef> band;   // officers it regroups with; every "Player" object appended at start
    std::vector<hl::ObjectRef> _band;  // every object tagged "Player" when the scene started
    hl::Ref<hl::NavAgent> agent;       // the officer's navigation agent, taken at start
    int numEnemyNear = 0;        // protesters that entered nearer than distEnemy, less every one that left
    float distPartner = 3;       // kept for level content; the meeting point no longer divides by it
    float distEnemy = 3;         // metres; a protester nearer than this counts as near
    bool closePartner = false;   // another officer is in touch
    bool closeEnemy = false;     // a protester is near
    bool _action = false;        // a protester is within reach (cleared by a strike and by exits)
    bool _vision = false;        // a protester is in sight
    hl::ObjectRef _enemyTarget;  // the protester the next strike hits
    float distanceToTarget = 0;  // metres; EvalAtaque holds when the nearest protester is farther from home
    float speed = 1;             // speed factor of the navigation agent

    // The decision: sets estado from the sense flags and the distance to home.
    void EvaluarAccion();
    // True when the nearest living protester stands farther than distanceToTarget from home; false when
    // there is none.
    bool EvalAtaque();
    // Mesh colour from _vision and _action.
    void ColorSeguir();
    // The nearest object tagged "Enemy" within 1000 whose protester is alive (actHealth >= 1), skipping
    // objects named like this officer; the first found wins a tie. Unset when there is none.
    hl::ObjectRef CloseEnemy();

    CopState state() const { return estado; }
    int health() const { return actHealth; }
    int full_health() const { return maxHealth; }

    void on_start() override;
    void on_update() override;
    void on_trigger_enter(hl::Volume& other) override;
    void on_trigger_stay(hl::Volume& other) override;
    void on_trigger_exit(hl::Volume& other) override;

    // Registers the fields and operations, private ones included (scenes and scenarios reach them).
    static void describe(hl::ComponentBuilder<CopIAControll>& b);

private:
    // Appends the objects of _band to band.
    void CrearBanda();
    // The strike on the protester object `Enemy`: a push, one point of health, its sound and effect.
    void Ataque1(hl::ObjectRef Enemy);
    // Destination <- MeetingPoint().
    void MovimientoGrupo();
    // Centroid of the officer and every member of band still present (each once, itself aside).
    hl::Vec3 MeetingPoint();
    // Destination <- the nearest living protester's position; none when there is no such protester.
    void RodearEnemy();

    // The game flow controller: on this object or an ancestor, else the scene's "GameController".
    GameControll* game_controller() const;
    void set_colour(hl::Color c);
    float distance_home() const;

    CopState estado = CopState::Inicio;  // current state
    int maxHealth = 4;                   // full health
    int actHealth = 4;                   // current health, set to maxHealth at start; never lowered
};

HL_ENUM(CopIAControll::CopState, {"Inicio", 0}, {"Reagrupar", 1}, {"Contener", 2}, {"Atacar", 3});
