// Control: the swarm controller of the flocking scene.
//
// At start it creates numberOfBoids members from the member template and shows their count. Each frame
// it places the ball where the pointer points (left button held), orbits the main camera around the
// origin (right button held, mouse motion; the wheel zooms), recomputes the swarm's mean position and mean
// desired velocity, then steers and moves each member in index order under four weighted rules:
// cohesion, alignment, separation from closer neighbours than s_dist, and attraction to the ball. Each
// member darkens with the strength of its separation push against the strongest push seen so far.
//
// Members move one after another, so member i's separation test sees members 0..i-1 at their new
// positions and the rest at their old ones. The neighbours are found with a grid kept up to date as each
// member moves; the result is the same, to the bit, as testing every pair (BoidRepulsion).
//
// Scene contract: `boidBody` is the member template (a MeshRenderer on its root shows the colour); the
// four sliders give s_com, s_dist, s_vel and s_ball, read afresh each time a rule needs them.
#pragma once

#include <vector>

#include "engine_api/component.h"
#include "engine_api/handle.h"
#include "engine_api/math.h"
#include "engine_api/ui.h"
#include "flock/boid.h"
#include "flock/separation_grid.h"

class Control : public hl::Component {
public:
    // ---- shared by every swarm ----
    static hl::Vec3 centreOfMass;        // mean position of all members, each frame
    static hl::Vec3 globalVelocity;      // mean desired velocity of all members, each frame
    static int numberOfBoids;            // members created at start (300 when the program starts)
    static hl::ObjectRef physBoid;       // the template every member is created from
    static float maxDistanceFromOrigin;  // radius of the sphere members may not leave (50)

    // ---- scene content ----
    hl::ObjectRef COMSphere;                     // marker placed at the centre of mass
    hl::ObjectRef controlBall;                   // the ball the swarm follows
    bool use2d = false;                          // keep every member on y = 0
    hl::Ref<hl::Text> boidCountReporter;         // shows "Boids: N"
    hl::Ref<hl::Slider> centreOfMassController;  // s_com, cohesion weight
    hl::Ref<hl::Slider> distanceController;      // s_dist, separation distance and ball-rule scale
    hl::Ref<hl::Slider> velocityController;      // s_vel, alignment weight
    hl::Ref<hl::Slider> controLBallController;   // s_ball, ball attraction weight
    hl::ObjectRef boidBody;                      // member template, copied into physBoid at start
    std::vector<Boid> boids;                     // the members, by ID
    hl::Vec3 tempVector;                         // running sum of the averages
    float maxProxyValue = 1;                     // strongest separation push seen so far
    hl::Vec3 c1, c2, c3;                         // cohesion, alignment, separation of the member in hand
    hl::Vec3 ballpos;                            // not used
    float sensitivity = 10;                      // mouse sensitivity of the orbit
    float heightRot = 0;                         // camera elevation, radians, -pi/2..pi/2
    float yRot = 0;                              // camera azimuth, radians, wraps to 0 past +-2 pi
    float rotIntmd = 0;                          // horizontal radius of the orbit
    float camDistance = 30;                      // camera distance from the origin (>= 1); ball depth
    hl::Vec3 centreOfCam;                        // not used: the camera looks at the origin
    hl::Ref<hl::Toggle> centreOnSwarm;           // not used

    static constexpr float kMinCamDistance = 1;

    void UpdateConstants();
    hl::Vec3 PercievedCentreOfMass(int boidID);  // ((C - P_i / N) - P_i) * s_com
    hl::Vec3 PercievedVelocity(int boidID);      // s_vel * (G - V_i / N)
    // Sum of (P_i - P_j) over every other member closer than s_dist, testing every pair.
    hl::Vec3 BoidRepulsion(int boidID);
    hl::Vec3 FollowBall(int boidID);  // (B - P_i) * s_ball * reverseSigmoid(|P_i - B|); 0 when s_dist is 0
    float reverseSigmoid(float x);    // 1 / e^(x / |s_dist|)

    // The frame loop finds separation neighbours with the grid (true, the default) or by testing every
    // pair (false, the reference the grid is checked against).
    void set_separation_index(bool on) { use_grid_ = on; }

    void on_start() override;
    void on_update() override;

private:
    float slider(const hl::Ref<hl::Slider>& s) const { return s ? s->value : 0.0f; }
    void place_ball();
    void orbit();
    void place_camera();
    // BoidRepulsion over this frame's positions: every pair, or the grid's candidates.
    hl::Vec3 pair_repulsion(int boidID, float s_dist) const;
    hl::Vec3 grid_repulsion(int boidID);

    bool use_grid_ = true;
    SeparationGrid grid_;
    std::vector<hl::Vec3> positions_;  // members' positions this frame, refreshed as each one moves
};
