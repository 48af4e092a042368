/*
 * Registers the marker component with no reflected fields or operations.
 */
#include "screens/config_controll_ui.h"

HL_REGISTER_COMPONENT(ConfigControllUI) {
    (void)b;
}
