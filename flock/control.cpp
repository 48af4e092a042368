/*
 * Steers a swarm of Boid members and the camera that watches it. At start it fills the swarm; each
 * frame it moves the ball and the camera from the mouse, averages the swarm's positions and
 * velocities, then steers and moves the members one after another. A member's steering is the sum
 * of pulls to the centre, the common velocity and the ball, and a push from near neighbours. The
 * averages stay fixed through a frame's loop, while positions are refreshed after each move, so
 * later members react to where earlier ones have gone.
 */
#include "flock/control.h"

#include <cmath>
#include <string>

#include "engine_api/camera.h"
#include "engine_api/engine.h"
#include "engine_api/input.h"
#include "engine_api/object.h"
#include "engine_api/reflect.h"

namespace {
constexpr float kTwoPi = 6.2831855f;
constexpr float kHalfPi = 1.5707964f;

}  // namespace

// Static, so shared by all Control objects; Boid reads physBoid and maxDistanceFromOrigin from
// here without holding a Control.
hl::Vec3 Control::centreOfMass;
hl::Vec3 Control::globalVelocity;
int Control::numberOfBoids = 300;
hl::ObjectRef Control::physBoid;
float Control::maxDistanceFromOrigin = 50;

void Control::on_start() {
    // Must come before the loop below: each Boid creates its body from physBoid in its
    // constructor.
    physBoid = boidBody;
    boids.clear();
    // A negative count passed on as a size would become huge and make reserve throw; here it gives
    // an empty swarm.
    boids.reserve(numberOfBoids > 0 ? numberOfBoids : 0);
    for (int id = 0; id < numberOfBoids; ++id) boids.emplace_back(id);
    if (boidCountReporter) boidCountReporter->text = "Boids: " + std::to_string(numberOfBoids);
}

void Control::on_update() {
    // Runs before the camera moves, so the ball is placed with the view and camDistance of the
    // previous frame.
    place_ball();
    orbit();
    camDistance += engine().input().axis("Mouse ScrollWheel") * 10;
    // Written as a negated >= so that a NaN distance, which fails every comparison, is also reset
    // to the minimum.
    if (!(camDistance >= kMinCamDistance)) camDistance = kMinCamDistance;
    place_camera();
    UpdateConstants();
    if (COMSphere) COMSphere->set_position(centreOfMass);

    // The members' positions, read from their bodies once a frame and refreshed as each one moves.
    const int n = static_cast<int>(boids.size());
    float s_dist = slider(distanceController);
    positions_.resize(n);
    for (int i = 0; i < n; ++i) positions_[i] = boids[i].position();
    if (use_grid_) grid_.rebuild(positions_, s_dist);
    for (int i = 0; i < n; ++i) {
        Boid& boid = boids[i];
        c1 = PercievedCentreOfMass(i);
        c2 = PercievedVelocity(i);
        c3 = use_grid_ ? grid_repulsion(i) : pair_repulsion(i, s_dist);
        float m = c3.length();
        // on_update only ever raises this peak, so colours are relative to the strongest push so
        // far: with a peak of 8, a push of 2 gives intensity 0.75 and a push of 8 gives 0.
        if (m > maxProxyValue) maxProxyValue = m;
        boid.SetColorIntensity(1 - m / maxProxyValue);
        hl::Vec3 steered = boid.velocity + c1 + c2 + c3 + FollowBall(i) * slider(distanceController);
        // One NaN or infinite term would otherwise stay in the velocity and spread through the
        // averages to the whole swarm; the member keeps its old velocity instead.
        if (hl::is_finite(steered)) boid.velocity = steered;
        boid.UpdateBoid(use2d);
        // Both the list and the grid must follow the move, or later members would be pushed from a
        // stale position.
        positions_[i] = boid.position();
        if (use_grid_) grid_.move(i, positions_[i]);
    }
}

void Control::place_ball() {
    if (!engine().input().mouse_button(0) || !controlBall) return;
    hl::Camera* camera = hl::Camera::main();
    if (!camera) return;
    hl::Vec2 pointer = engine().input().pointer();
    hl::Ray ray = camera->screen_point_to_ray({pointer.x, pointer.y, 0});
    controlBall->set_position(ray.origin + ray.direction * camDistance);
}

void Control::orbit() {
    const hl::Input& input = engine().input();
    if (!input.mouse_button(1)) return;
    yRot += input.axis("Mouse X") * sensitivity / 100;
    heightRot -= input.axis("Mouse Y") * sensitivity / 100;
    // Past a full turn the angle restarts at 0, the same heading but for the small overshoot.
    if (yRot > kTwoPi || yRot < -kTwoPi) yRot = 0;
    // Stops at the poles; beyond them the cosine turns negative and the camera would swing over to
    // the opposite side.
    heightRot = hl::clamp(heightRot, -kHalfPi, kHalfPi);
}

void Control::place_camera() {
    // Radius of the camera's horizontal circle. With camDistance 10 and both angles 0 the camera
    // stands at (0, 0, 10); raising heightRot shrinks the circle and lifts the camera.
    rotIntmd = camDistance * std::cos(heightRot);
    hl::Camera* camera = hl::Camera::main();
    if (!camera) return;
    hl::GameObject& rig = camera->object();
    rig.set_position(
        {rotIntmd * std::sin(yRot), camDistance * std::sin(heightRot), rotIntmd * std::cos(yRot)});
    rig.look_at(hl::Vec3::zero(), hl::Vec3::up());
}

void Control::UpdateConstants() {
    const size_t n = boids.size();
    // An empty swarm keeps the last averages rather than dividing by zero.
    if (n == 0) return;
    tempVector = hl::Vec3::zero();
    for (const Boid& b : boids) tempVector += b.position();
    centreOfMass = tempVector / static_cast<float>(n);
    tempVector = hl::Vec3::zero();
    for (const Boid& b : boids) tempVector += b.velocity;
    globalVelocity = tempVector / static_cast<float>(n);
}

hl::Vec3 Control::PercievedCentreOfMass(int boidID) {
    if (boidID < 0 || boidID >= static_cast<int>(boids.size())) return {};
    hl::Vec3 p = boids[boidID].position();
    float n = static_cast<float>(boids.size());
    // Takes this member's share out of the mean before measuring the offset. With two members at x
    // = 2 and 4 the mean is 3; for the one at 4 that gives (3 - 2) - 4 = -3, times the slider.
    return ((centreOfMass - p / n) - p) * slider(centreOfMassController);
}

hl::Vec3 Control::PercievedVelocity(int boidID) {
    if (boidID < 0 || boidID >= static_cast<int>(boids.size())) return {};
    float n = static_cast<float>(boids.size());
    return (globalVelocity - boids[boidID].velocity / n) * slider(velocityController);
}

// Reads the bodies directly instead of positions_, so it can be called as an operation outside the
// frame loop.
hl::Vec3 Control::BoidRepulsion(int boidID) {
    hl::Vec3 sum;
    const int n = static_cast<int>(boids.size());
    if (boidID < 0 || boidID >= n) return sum;
    float s_dist = slider(distanceController);
    hl::Vec3 p = boids[boidID].position();
    for (int j = 0; j < n; ++j) {
        if (j == boidID) continue;
        hl::Vec3 q = boids[j].position();
        if (closer_than(p, q, s_dist)) sum += p - q;
    }
    return sum;
}

// Needs positions_ filled for this frame and a valid index, neither of which it checks. A
// neighbour adds its full offset, so one at distance 1 pushes harder than one at 0.1.
hl::Vec3 Control::pair_repulsion(int boidID, float s_dist) const {
    hl::Vec3 sum;
    const hl::Vec3 p = positions_[boidID];
    for (int j = 0; j < static_cast<int>(positions_.size()); ++j)
        if (j != boidID && closer_than(p, positions_[j], s_dist)) sum += p - positions_[j];
    return sum;
}

hl::Vec3 Control::grid_repulsion(int boidID) {
    hl::Vec3 sum;
    const hl::Vec3 p = positions_[boidID];
    // No distance test here: the neighbours come from the grid, which was given s_dist in rebuild.
    for (int j : grid_.neighbours(boidID)) sum += p - positions_[j];
    return sum;
}

hl::Vec3 Control::FollowBall(int boidID) {
    if (boidID < 0 || boidID >= static_cast<int>(boids.size()) || !controlBall) return {};
    if (slider(distanceController) == 0) return {};
    hl::Vec3 p = boids[boidID].position();
    hl::Vec3 ball = controlBall->position();
    // Offset times exponential falloff, so the pull peaks where the distance equals the distance
    // slider. With that slider at 5 and the ball slider at 1, the pull is about 1.84 at distance 5
    // but 0.37 at distance 20.
    return (ball - p) * slider(controLBallController) * reverseSigmoid((p - ball).length());
}

float Control::reverseSigmoid(float x) {
    // The absolute value keeps the result falling with distance for a negative slider too; zero
    // returns early to avoid the division.
    float s_dist = std::fabs(slider(distanceController));
    if (s_dist == 0) return 0;
    return 1 / std::exp(x / s_dist);
}

// The strings are the names by which scene files and bindings reach these members, so their
// spelling must stay even if a member is renamed. Static members go through shared_field.
HL_REGISTER_COMPONENT(Control) {
    b.shared_field("centreOfMass", &Control::centreOfMass);
    b.shared_field("globalVelocity", &Control::globalVelocity);
    b.shared_field("numberOfBoids", &Control::numberOfBoids);
    b.shared_field("physBoid", &Control::physBoid);
    b.shared_field("maxDistanceFromOrigin", &Control::maxDistanceFromOrigin);
    b.field("COMSphere", &Control::COMSphere);
    b.field("controlBall", &Control::controlBall);
    b.field("use2d", &Control::use2d);
    b.field("boidCountReporter", &Control::boidCountReporter);
    b.field("centreOfMassController", &Control::centreOfMassController);
    b.field("distanceController", &Control::distanceController);
    b.field("velocityController", &Control::velocityController);
    b.field("controLBallController", &Control::controLBallController);
    b.field("boidBody", &Control::boidBody);
    b.field("tempVector", &Control::tempVector);
    b.field("maxProxyValue", &Control::maxProxyValue);
    b.field("c1", &Control::c1);
    b.field("c2", &Control::c2);
    b.field("c3", &Control::c3);
    b.field("ballpos", &Control::ballpos);
    b.field("sensitivity", &Control::sensitivity);
    b.field("heightRot", &Control::heightRot);
    b.field("yRot", &Control::yRot);
    b.field("rotIntmd", &Control::rotIntmd);
    b.field("camDistance", &Control::camDistance);
    b.field("centreOfCam", &Control::centreOfCam);
    b.field("centreOnSwarm", &Control::centreOnSwarm);
    b.op("UpdateConstants", &Control::UpdateConstants);
    b.op("PercievedCentreOfMass", &Control::PercievedCentreOfMass);
    b.op("PercievedVelocity", &Control::PercievedVelocity);
    b.op("BoidRepulsion", &Control::BoidRepulsion);
    b.op("FollowBall", &Control::FollowBall);
    b.op("reverseSigmoid", &Control::reverseSigmoid);
}
