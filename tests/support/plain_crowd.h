// A plain DetourCrowd loop on a baked surface, with the agent and avoidance settings the navigation world
// gives its own crowds, every agent steered in every frame: the yardstick that the navigation world's
// motion (tests) and cost (benchmarks) are measured against.
#pragma once

#include <DetourCrowd.h>
#include <DetourNavMeshQuery.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/navigation/navigation_world.h"
#include "engine_api/math.h"
#include "engine_api/navigation.h"

namespace hl::test {

class PlainCrowd {
public:
    // Room for `capacity` agents set up like `like`; the surface must be baked.
    PlainCrowd(const NavSurface& surface, const NavAgent& like, int capacity)
        : params_(NavigationWorld::params_for(like)),
          filter_(*NavigationWorld::filter_of(surface)),
          targets_(static_cast<size_t>(capacity)) {
        const dtNavMesh* mesh = NavigationWorld::mesh_of(surface);
        query_->init(mesh, 2048);
        // The navigation world makes its crowds for agents at least 1 m wide.
        crowd_->init(capacity, std::max(params_.radius, 1.0f), const_cast<dtNavMesh*>(mesh));
        NavigationWorld::configure_crowd(*crowd_, filter_);
    }
    // The agent's index, or -1 when `at` is off the mesh.
    int add(Vec3 at) {
        Vec3 p;
        dtPolyRef ref;
        if (!nearest(at, ref, p)) return -1;
        return crowd_->addAgent(&p.x, &params_);
    }
    void set_destination(int i, Vec3 to) {
        Vec3 p;
        dtPolyRef ref;
        if (nearest(to, ref, p)) crowd_->requestMoveTarget(i, ref, &p.x), targets_[i] = p;
    }
    // Near its destination and halted, or right on it (as NavAgent::arrived, without stopping distance).
    bool arrived(int i) const {
        const dtCrowdAgent* a = crowd_->getAgent(i);
        float d = distance(position(i), targets_[i]);
        float speed = std::hypot(a->vel[0], a->vel[2]);
        return d <= 0.05f || (d <= params_.radius + 0.05f && speed < 0.05f);
    }
    void update(float dt) { crowd_->update(dt, nullptr); }
    Vec3 position(int i) const {
        const float* p = crowd_->getAgent(i)->npos;
        return {p[0], p[1], p[2]};
    }
    float radius() const { return params_.radius; }

private:
    bool nearest(Vec3 at, dtPolyRef& ref, Vec3& p) const {
        const float half[3] = {2, 4, 2};
        return dtStatusSucceed(query_->findNearestPoly(&at.x, half, &filter_, &ref, &p.x)) && ref;
    }

    struct CrowdFree {
        void operator()(dtCrowd* c) const { dtFreeCrowd(c); }
    };
    struct QueryFree {
        void operator()(dtNavMeshQuery* q) const { dtFreeNavMeshQuery(q); }
    };
    dtCrowdAgentParams params_;
    dtQueryFilter filter_;
    std::unique_ptr<dtCrowd, CrowdFree> crowd_{dtAllocCrowd()};
    std::unique_ptr<dtNavMeshQuery, QueryFree> query_{dtAllocNavMeshQuery()};
    std::vector<Vec3> targets_;
};

}  // namespace hl::test
