// ConfigControllUI: marks the main menu's control-scheme button and panel. It holds no state and does
// nothing when the scene starts or in any frame.
#pragma once

#include "engine_api/component.h"
#include "engine_api/reflect.h"

class ConfigControllUI : public hl::Component {};
