/*
 * Registers MeshRenderer for reflection: the names of its shapes, five fields and three
 * operations, each bound by text name.
 */
#include "engine_api/reflect.h"
#include "engine_api/renderer.h"

// Pairs each shape's text name with its number, from Box at 0 to Model at 6.
HL_ENUM(hl::MeshRenderer::Shape, {"Box", 0}, {"Sphere", 1}, {"Capsule", 2}, {"Cylinder", 3}, {"Cone", 4},
        {"Plane", 5}, {"Model", 6});

namespace hl {

HL_REGISTER_COMPONENT(MeshRenderer) {
    b.field("shape", &MeshRenderer::shape);
    b.field("model", &MeshRenderer::model);
    b.field("color", &MeshRenderer::color);
    b.field("visible", &MeshRenderer::visible);
    b.field("castShadows", &MeshRenderer::castShadows);
    b.op("GetColor", &MeshRenderer::GetColor);
    b.op("SetColor", &MeshRenderer::SetColor);
    b.op("SetVisible", &MeshRenderer::SetVisible);
}

}  // namespace hl
