// DisabbleControll: marks a screen that takes the player's controls away while it shows (the pause
// screen). It holds no state and does nothing when the scene starts or in any frame.
#pragma once

#include "engine_api/component.h"
#include "engine_api/reflect.h"

class DisabbleControll : public hl::Component {};
