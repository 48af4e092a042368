/*
 * Registers Light's four fields for reflection, each under the name of the member it binds.
 */
#include "engine_api/reflect.h"
#include "engine_api/renderer.h"

namespace hl {

HL_REGISTER_COMPONENT(Light) {
    b.field("color", &Light::color);
    b.field("intensity", &Light::intensity);
    b.field("shadows", &Light::shadows);
    b.field("shadowStrength", &Light::shadowStrength);
}

}  // namespace hl
