// Records shared by several game components: protester templates and weapon templates.
#pragma once

#include <string>

#include "engine_api/handle.h"
#include "engine_api/reflect.h"

// One protester template: each respawn or spawn click creates an instance of `prefab`.
struct ManifType {
    hl::ObjectRef prefab;  // template object carrying IAControll, tagged "Enemy"
};
HL_RECORD(ManifType, hl::make_field<ManifType>("prefab", &ManifType::prefab));

// One weapon that a pick-up can give the player.
struct BonusType {
    hl::ObjectRef prefab;  // template of the weapon's projectile
    std::string name;      // "Granada" or "Shotgun": the pick-up's object name and the model under "Body"
    int usos = 0;          // ammunition it gives
};
HL_RECORD(BonusType, hl::make_field<BonusType>("prefab", &BonusType::prefab),
          hl::make_field<BonusType>("name", &BonusType::name),
          hl::make_field<BonusType>("usos", &BonusType::usos));
