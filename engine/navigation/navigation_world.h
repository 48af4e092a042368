// NavigationWorld: the Recast bakes and DetourCrowd crowds behind NavSurface and NavAgent, and the
// Navigation service. Each surface owns its mesh, a query and a crowd; agents join the crowd of the
// active surface.
#pragma once

#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/state_pool.h"
#include "engine/core/subsystem.h"
#include "engine_api/math.h"
#include "engine_api/navigation.h"

namespace hl {

class NavigationWorld;

struct NavMeshDeleter {
    void operator()(dtNavMesh* m) const { dtFreeNavMesh(m); }
};
struct NavQueryDeleter {
    void operator()(dtNavMeshQuery* q) const { dtFreeNavMeshQuery(q); }
};
struct CrowdDeleter {
    void operator()(dtCrowd* c) const { dtFreeCrowd(c); }
};

struct NavSurfaceState {
    NavigationWorld* world = nullptr;
    NavSurface* surface = nullptr;
    std::unique_ptr<dtNavMesh, NavMeshDeleter> mesh;
    std::unique_ptr<dtNavMeshQuery, NavQueryDeleter> query;
    dtQueryFilter filter;
    int polygons = 0;
    std::unique_ptr<dtCrowd, CrowdDeleter> crowd;
    int capacity = 0;                     // agents the crowd can hold
    float max_radius = 0;                 // the largest agent radius it was made for
    std::vector<NavAgentState*> members;  // by crowd index; null where free
    int member_count = 0;

    // Nearest polygon and point within `reach` metres; false when there is none.
    bool nearest(Vec3 p, float reach, dtPolyRef& ref, Vec3& point) const;
};

struct NavAgentState {
    NavigationWorld* world = nullptr;
    NavAgent* agent = nullptr;
    // The agent's object, read beside its state: a component stays on the object it was added to, and
    // the frame's walks then reach the object without first reading the component.
    GameObject* object = nullptr;
    size_t index = 0;                    // in the world's list
    NavSurfaceState* surface = nullptr;  // whose crowd it is in
    int crowd_index = -1;
    dtPolyRef target_ref = 0;
    Vec3 target;               // destination projected onto the surface
    bool target_sent = false;  // the crowd is walking it to `target`
    bool holding = false;      // stopped within its stopping distance of the destination
    Vec3 written;              // the object position the agent last wrote
    uint64_t written_version = ~0ull;
    dtCrowdAgentParams params{};  // as last given to the crowd
};

class NavigationWorld : public Navigation, public Subsystem {
public:
    NavigationWorld() = default;
    ~NavigationWorld() override;

    // ---- Navigation ----
    NavSurface* active_surface() const override;
    std::optional<Vec3> nearest_point(Vec3 p, float reach) const override;
    size_t agent_count() const override;

    // ---- Subsystem ----
    void advance(float dt) override;

    // ---- for the components ----
    void add_surface(NavSurface& surface);
    void remove_surface(NavSurface& surface);
    void bake(NavSurface& surface);
    void add_agent(NavAgent& agent);
    void remove_agent(NavAgent& agent);
    void destination_changed(NavAgent& agent);
    void warp(NavAgent& agent, Vec3 p);
    Vec3 agent_velocity(const NavAgent& agent) const;
    void set_agent_velocity(NavAgent& agent, Vec3 v);
    float remaining_distance(const NavAgent& agent) const;
    bool has_path(const NavAgent& agent) const;
    bool path_pending(const NavAgent& agent) const;

    // The settings every crowd runs with, shared with anything that wants to compare itself to a crowd of
    // these agents (the benchmarks' plain crowd loop).
    static dtCrowdAgentParams params_for(const NavAgent& agent);
    static void configure_crowd(dtCrowd& crowd, const dtQueryFilter& filter);
    static const dtNavMesh* mesh_of(const NavSurface& surface) {
        return surface.state_ ? surface.state_->mesh.get() : nullptr;
    }
    static const dtQueryFilter* filter_of(const NavSurface& surface) {
        return surface.state_ ? &surface.state_->filter : nullptr;
    }

private:
    NavSurfaceState* active_state() const;
    void join(NavAgentState& a, NavSurfaceState& s);
    void leave(NavAgentState& a);
    bool ensure_crowd(NavSurfaceState& s, float radius);
    void rebuild_crowd(NavSurfaceState& s, int capacity, float max_radius);
    void send_target(NavAgentState& a);
    void place_agent(NavAgentState& a, Vec3 p, bool keep_velocity);
    static void write_velocity(NavSurfaceState& s, int index, Vec3 v);
    // Whether the agent's object stands on the surface's mesh: its feet within the agent's radius (and a
    // little) across and its height up or down of the mesh; `ref` and `p` the nearest polygon and point.
    static bool on_surface(const NavSurfaceState& s, const NavAgent& agent, const dtCrowdAgentParams& params,
                           dtPolyRef& ref, Vec3& p);
    void follow_object(NavAgentState& a);
    void update_params(NavAgentState& a);
    // Moves and turns the object after the crowd's update; `ahead`: seconds past the crowd's position.
    void write_object(NavAgentState& a, float dt);

    std::vector<NavSurface*> surfaces_;    // in the order they woke
    StatePool<NavAgentState> agent_pool_;  // before the list: the states go back to it
    std::vector<StatePool<NavAgentState>::Ptr> agents_;
    std::vector<NavAgentState*> members_;  // scratch: the active crowd's members after its update
};

}  // namespace hl
