// Mani: the remaining-protester display, on a canvas object.
//
// While the game is Running its child "Mani" is shown with the number of protesters still in play (the
// controller's actnumRiot) on that child's Text; in every other game state the child is hidden. Labels
// placed under "Mani" hide with it.
#pragma once

#include "engine_api/component.h"
#include "engine_api/handle.h"

class Mani : public hl::Component {
public:
    void on_start() override;
    void on_update() override;

private:
    hl::ObjectRef _game;  // the object named "GameController", found at start
};
