/*
 * Registers Accion with an empty body, adding no fields here.
 */
#include "police/accion.h"

#include "engine_api/reflect.h"

HL_REGISTER_COMPONENT(Accion) {}
