#include "player/player_control.h"

#include "engine_api/object.h"
#include "engine_api/scene.h"
#include "sound/sound_controll.h"

void PlayerControl::on_start() {
    audio = scene().find_component<SoundControll>();
    rigid = object().get_component<hl::Body>();
    agent = object().get_component<hl::NavAgent>();
}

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
    b.field("rigid", &PlayerControl::rigid);
}
