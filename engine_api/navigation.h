// Navigation: walkable surfaces baked into navigation meshes, and agents that plan paths on them and walk
// them with local avoidance among each other.
//
// Each level carries a NavSurface. When it wakes it bakes a navigation mesh from the walkable static
// geometry in its own subtree: enabled solid BoxVolume, PlaneVolume and MeshVolume components on objects
// active in the scene that belong to no Body (triggers and volumes of bodies are left out). Agents walk on
// the active surface: the first enabled NavSurface, in the order the surfaces woke, whose object is active
// in the scene. When the active level changes, agents move over to the new surface where they stand.
//
// Agents advance once per frame, after the routines (by the scaled frame time); the crowd steers every
// agent in every frame. An agent moves its object along its path and turns it towards its motion at its
// angular speed. A stopped agent does not move its object and keeps its destination.
//
// Who moves an object that has an agent (and perhaps a body): the object's place wins. Whatever moved it
// since the agent last did (game code through its transform, its body's physics step after a push, a
// scenario `set`), the object continues from where it is: at its next advance the agent takes the
// object's place as its own (the nearest point of the mesh), keeps its destination and its velocity and
// walks on from there; the push or placement is never undone. warp() does the same at once, from a
// standstill. A body's own velocity keeps acting in the physics steps, so a pushed agent
// slides on as the push dies away (by the body's drag) while its agent follows. The object's place counts
// as on the surface when its feet (position less baseOffset) lie within the agent's radius and 0.1 m
// across, and within its height up or down, of the active surface's mesh. An agent whose object is off
// the surface, or without an active surface, holds still: it leaves the crowd (on_mesh() is false, its
// velocity zero), never moves its object back, and joins again where the object stands once the object
// is on the surface.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "engine_api/component.h"
#include "engine_api/math.h"

namespace hl {

struct NavSurfaceState;  // the baked mesh and its crowd
struct NavAgentState;    // the agent's place in a crowd

class NavSurface : public Component {
public:
    NavSurface();
    NavSurface(const NavSurface& other);  // copies the fields, not the baked mesh
    ~NavSurface() override;

    // ---- fields (scene files) ----
    float agentRadius = 0.5f;  // metres kept clear of walls, 0.05..5
    float agentHeight = 2;     // metres of headroom needed, 0.1..20
    float maxClimb = 0.4f;     // metres of step an agent walks up, 0..agentHeight
    float maxSlope = 45;       // degrees, 0..89
    float cellSize = 0.25f;    // metres, horizontal resolution of the bake, 0.05..2
    float cellHeight = 0.1f;   // metres, vertical resolution, 0.02..2

    // Bakes again from the geometry as it is now (waking bakes once by itself).
    void Bake();
    bool baked() const;         // a mesh with at least one polygon exists
    int polygon_count() const;  // polygons of the baked mesh
    // The nearest point of this surface's mesh within `reach` metres (horizontally and vertically).
    std::optional<Vec3> nearest_point(Vec3 p, float reach = 5) const;
    // The corners of the path from `from` to `to` (both projected onto the mesh); empty when either is
    // off the mesh. An unreachable `to` gives the path to the nearest reachable point.
    std::vector<Vec3> find_path(Vec3 from, Vec3 to) const;

    void on_wake() override;
    void on_remove() override;

private:
    friend class NavigationWorld;
    std::unique_ptr<NavSurfaceState> state_;
};

class NavAgent : public Component {
public:
    NavAgent() = default;
    NavAgent(const NavAgent& other);  // copies the fields and the destination, not the crowd state
    ~NavAgent() override;

    // ---- fields (scene files) ----
    float speed = 3.5f;          // top speed, m/s, >= 0
    float angularSpeed = 120;    // turning, degrees per second, >= 0
    float acceleration = 8;      // m/s^2, >= 0
    float stoppingDistance = 0;  // metres from the destination at which it stops, >= 0
    float radius = 0.5f;         // metres, 0.05..4; other agents keep this far away
    float height = 2;            // metres
    float baseOffset = 0;        // metres from the mesh up to the object's position
    bool isStopped = false;      // holds still, keeping the destination

    // The destination as projected onto the mesh (as given while there is no mesh). Setting one plans a
    // path from where the agent stands; an unreachable point walks it as close as the mesh allows.
    Vec3 destination() const { return destination_; }
    void set_destination(Vec3 target);
    bool has_destination() const { return has_destination_; }
    // Forgets the destination; the agent slows to a halt.
    void reset_path();

    // Velocity in m/s, world axes (zero while off the surface or stopped). Writing it replaces the
    // agent's current velocity; acceleration and the path take over from there.
    Vec3 velocity() const;
    void set_velocity(Vec3 v);

    // Metres left along the path to the destination; the straight distance while a path is being
    // planned or there is none; 0 without a destination.
    float remaining_distance() const;
    bool has_path() const;      // a destination with a planned path on the mesh
    bool path_pending() const;  // a path is being planned
    // Within stoppingDistance (at least 0.05 m) of the destination, or halted within its radius of it (a
    // destination at the foot of a wall or on the mesh's edge, which the agent's body keeps it from
    // reaching), or without a destination.
    bool arrived() const;
    bool on_mesh() const;  // the agent stands on the active surface's mesh
    // Puts the agent (and its object) at `p`, projected onto the mesh; keeps the destination.
    void warp(Vec3 p);

    void on_enable() override;
    void on_disable() override;

private:
    friend class NavigationWorld;
    NavAgentState* state_ = nullptr;  // set while the agent is in the navigation world
    Vec3 destination_;
    bool has_destination_ = false;
    Vec3 velocity_;  // the last velocity, kept while out of a crowd
};

// The navigation service: engine().service<Navigation>().
class Navigation {
public:
    virtual ~Navigation() = default;
    // The surface agents walk on now, or null.
    virtual NavSurface* active_surface() const = 0;
    // The nearest point of the active surface's mesh within `reach` metres, or nothing.
    virtual std::optional<Vec3> nearest_point(Vec3 p, float reach = 5) const = 0;
    virtual size_t agent_count() const = 0;  // agents walking on the active surface
};

}  // namespace hl
