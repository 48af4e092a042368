/*
 * Finds the controller anew at start and each frame and calls its returnControll; without a
 * controller nothing happens.
 */
#include "screens/controll_restore.h"

#include "engine_api/scene.h"
#include "game_flow/game_controll.h"

void ControllRestore::on_start() {
    read_back();
}

void ControllRestore::on_update() {
    read_back();
}

void ControllRestore::read_back() {
    if (GameControll* game = scene().find_component<GameControll>()) game->returnControll();
}

HL_REGISTER_COMPONENT(ControllRestore) {
    (void)b;
}
