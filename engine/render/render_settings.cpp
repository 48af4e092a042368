/*
 * Registers nine RenderSettings fields for reflection, covering sky, ambient light, fog, shadow
 * distance and ground grid. Each string repeats the member's name, so a renamed member needs both
 * changed.
 */
#include "engine_api/reflect.h"
#include "engine_api/renderer.h"

namespace hl {

HL_REGISTER_COMPONENT(RenderSettings) {
    b.field("skyTop", &RenderSettings::skyTop);
    b.field("skyHorizon", &RenderSettings::skyHorizon);
    b.field("ambient", &RenderSettings::ambient);
    b.field("fog", &RenderSettings::fog);
    b.field("fogColor", &RenderSettings::fogColor);
    b.field("fogStart", &RenderSettings::fogStart);
    b.field("fogEnd", &RenderSettings::fogEnd);
    b.field("shadowDistance", &RenderSettings::shadowDistance);
    b.field("groundGrid", &RenderSettings::groundGrid);
}

}  // namespace hl
