// IAControll: one protester, on an object tagged "Enemy".
//
// Each frame it picks the nearest goal, exit and stay points of the active level, chooses a behaviour
// state from its health and its senses and steers its navigation agent. The game flow controller counts
// the protesters that are neither `dead`, nor `scaped`, nor at their `goal`.
#pragma once

#include <string>
#include <vector>

#include "engine_api/component.h"
#include "engine_api/handle.h"
#include "engine_api/navigation.h"
#include "engine_api/reflect.h"

class GameControll;

class IAControll : public hl::Component {
public:
    enum class EnemyState {
        Asalto = 0,
        Retirada = 1,
        Covertura = 2,
        Esperando = 3,
        Evitando = 4,
        Quieto = 5
    };

    std::vector<hl::ObjectRef> target;    // goal points, replaced at run time
    hl::ObjectRef _target;                // goal point chosen this frame (or the stay point for it)
    std::vector<hl::ObjectRef> exit;      // exit points, replaced at run time
    hl::ObjectRef _exit;                  // exit point chosen this frame
    std::vector<hl::ObjectRef> stayRiot;  // stay points, replaced at run time
    hl::ObjectRef _stayRiot;              // stay point chosen this frame
    std::vector<hl::ObjectRef> band;      // the other protesters it walks with
    EnemyState estado = EnemyState::Asalto;
    float distPartner = 3;        // divisor of the group destinations
    float distEnemy = 3;          // an officer nearer than this counts as near
    float distEnemyper = 2;       // flight factor of Evitando
    bool goal = false;            // has reached a goal point
    bool scaped = false;          // has reached an exit point
    bool dead = false;            // has died
    bool herido = false;          // has been counted as injured
    bool closePartner = false;    // a partner is near
    bool closeEnemy = false;      // an officer is near
    bool onGroup = false;         // belongs to a band
    bool _onAvoid = false;        // avoiding: Covertura is not chosen in the in-band steps
    float distanceToStay = 0;     // distance to _stayRiot
    float distanceToTarget = 0;   // distance to _target; 10000 in a frame with no goal points
    int maxHealth = 4;            // full health
    int actHealth = 4;            // current health, set to maxHealth at start; each hit takes 1
    float speed = 1;              // speed factor of the navigation agent
    hl::Ref<hl::NavAgent> agent;  // the protester's navigation agent, taken at start

    void on_start() override;

private:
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
};

HL_ENUM(IAControll::EnemyState, {"Asalto", 0}, {"Retirada", 1}, {"Covertura", 2}, {"Esperando", 3},
        {"Evitando", 4}, {"Quieto", 5});
