/*
 * Registers the marker component with no fields and no operations.
 */
#include "screens/pause_button.h"

HL_REGISTER_COMPONENT(PauseButton) {
    (void)b;
}
