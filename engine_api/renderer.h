// What the renderer draws: meshes with a colour, one directional light, and the look of the sky, the fog
// and the ambient light. Without a window (headless) these components keep their values and draw nothing.
#pragma once

#include <string>

#include "engine_api/component.h"
#include "engine_api/math.h"

namespace hl {

// A mesh drawn at its object's world transform, in one flat colour lit by the scene's light.
// Primitive sizes at scale 1, centred on the object:
//   Box 1 x 1 x 1; Sphere diameter 1; Capsule and Cylinder diameter 1, height 2 (along y);
//   Cone base diameter 1 at y = -0.5, tip at y = +0.5; Plane 10 x 10 in x-z, facing +y.
// A Model is a glTF 2.0 file (.gltf or .glb, content-relative path) whose material colours are
// multiplied by `color`.
class MeshRenderer : public Component {
public:
    enum class Shape { Box, Sphere, Capsule, Cylinder, Cone, Plane, Model };

    Shape shape = Shape::Box;
    std::string model;             // content-relative glTF path, used when shape is Model
    Color color = Color::white();  // the material colour; alpha is ignored (opaque)
    bool visible = true;           // drawn when enabled, visible and on an object active in the scene
    bool castShadows = true;

    Color GetColor() const { return color; }
    void SetColor(Color c) { color = c; }
    void SetVisible(bool v) { visible = v; }
};

// A directional light shining along its object's forward axis. The first enabled one in scene order
// lights the scene; without one a white light shines steeply down from the front-left.
class Light : public Component {
public:
    Color color = Color::white();
    float intensity = 1;           // 0..8
    bool shadows = true;           // casts shadows with a shadow map
    float shadowStrength = 0.75f;  // 0 (no darkening) .. 1 (black shadows)
};

// How the scene looks around its meshes: sky gradient, ambient light, fog, shadow range, debugging grid.
// The first enabled one in scene order applies; without one the defaults below apply.
class RenderSettings : public Component {
public:
    Color skyTop{0.32f, 0.52f, 0.82f};      // straight up
    Color skyHorizon{0.78f, 0.85f, 0.92f};  // at and below the horizon
    Color ambient{0.38f, 0.40f, 0.45f};     // added to every lit surface
    bool fog = true;
    Color fogColor{0.78f, 0.85f, 0.92f};
    float fogStart = 40;        // metres from the camera where fog begins
    float fogEnd = 220;         // metres where it is complete
    float shadowDistance = 60;  // metres from the camera that get shadows
    bool groundGrid = false;    // a 1 m grid on y = 0 for debugging
};

}  // namespace hl
