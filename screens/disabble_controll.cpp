/*
 * Registers the marker component with no reflected fields or operations.
 */
#include "screens/disabble_controll.h"

HL_REGISTER_COMPONENT(DisabbleControll) {
    (void)b;
}
