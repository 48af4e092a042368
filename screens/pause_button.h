// PauseButton: marks the clock's pause button. The button's own binding (PauseUI.EvaluarPausa) does the
// work; this component holds no state and does nothing when the scene starts or in any frame.
#pragma once

#include "engine_api/component.h"
#include "engine_api/reflect.h"

class PauseButton : public hl::Component {};
