/*
 * Sends the one-time start message and forces the screen mode; a static flag keeps later wakes
 * from repeating the message.
 */
#include "game_flow/zdy_script.h"

#include "engine_api/app.h"
#include "engine_api/engine.h"
#include "engine_api/host.h"

bool ZDYscript::isA = true;

void ZDYscript::on_wake() {
    if (isA) {
        engine().host().notify("进入游戏");
        isA = false;
    }
    engine().app().set_resolution(1920, 1080, true);
}

HL_REGISTER_COMPONENT(ZDYscript) {}
