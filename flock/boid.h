// Boid: one member of the swarm. Not a component: it owns one body in the scene, created from the swarm's
// member template, and the swarm controller (Control) steers and moves it once per frame.
#pragma once

#include "engine_api/handle.h"
#include "engine_api/math.h"
#include "engine_api/renderer.h"

class Boid {
public:
    static constexpr float kMaxSpeed = 2;  // the desired velocity is capped to this length after each move

    // Creates the body from Control::physBoid at a random point of the cube -30..30, names it
    // "Boid <ID>" and starts with a random desired velocity in -2..2 on each axis.
    explicit Boid(int BoidID);

    hl::Vec3 velocity;  // the desired velocity the rules steer
    int ID = 0;         // index in the swarm

    // The body's world position (the origin while the body is gone).
    hl::Vec3 position() const;
    // The body's colour becomes the original colour scaled by `amount`, alpha 1.
    void SetColorIntensity(float amount);
    // Eases the real velocity towards the desired one, moves the body, caps the desired velocity, keeps
    // the body inside the sphere of radius Control::maxDistanceFromOrigin and, with Use2D, on y = 0.
    void UpdateBoid(bool Use2D);

    hl::GameObject* body_object() const { return body.get(); }

private:
    hl::Vec3 RandomVector(float minMax);

    hl::Vec3 currentVelocity;     // the velocity the body really moves with
    hl::ObjectRef body;           // the member's body
    hl::Color originalColor;      // the body's colour at creation
    hl::Ref<hl::MeshRenderer> r;  // the body's renderer (unset when the template has none)
};
