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
    bool steer_now = false;       // placed since the last update: steered in the next one
    float since_steered = 0;      // seconds since the crowd last steered it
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

private:
    NavSurfaceState* active_state() const;
    void join(NavAgentState& a, NavSurfaceState& s);
    void leave(NavAgentState& a);
    bool ensure_crowd(NavSurfaceState& s, float radius);
    void rebuild_crowd(NavSurfaceState& s, int capacity, float max_radius);
    void send_target(NavAgentState& a);
    void place_agent(NavAgentState& a, dtPolyRef ref, Vec3 p);
    void follow_object(NavAgentState& a);
    void update_params(NavAgentState& a);
    // Moves and turns the object after the crowd's update; `ahead`: seconds past the crowd's position.
    void write_object(NavAgentState& a, float dt, float ahead);
    dtCrowdAgentParams params_for(const NavAgent& agent) const;

    std::vector<NavSurface*> surfaces_;  // in the order they woke
    std::vector<std::unique_ptr<NavAgentState>> agents_;
    uint32_t frame_ = 0;  // frames advanced, to take turns at the occasional work
    // The crowd steers each agent every third frame, a third of the agents in each frame, over the time
    // since that agent's last turn: steering (corners, avoidance, shortcuts) is nearly all of the crowd's
    // cost, and at 20 turns a second a walker covers under 20 cm between them. The agents that rest stay in
    // the crowd where they stand, with their velocities, so that those being steered avoid them; their
    // objects move on along those velocities.
    static constexpr uint32_t kSteerEvery = 3;
    std::array<float, kSteerEvery> recent_dt_{};  // the last frames' seconds
    std::vector<int> resting_;                    // crowd indices sitting this frame's update out
};

}  // namespace hl
