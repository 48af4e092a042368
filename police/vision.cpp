/*
 * Registers Vision as an engine component and adds no field descriptions.
 */
#include "police/vision.h"

#include "engine_api/reflect.h"

HL_REGISTER_COMPONENT(Vision) {}
