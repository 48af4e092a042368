// NavSurface: the Recast bake of a level's walkable static geometry.
#include <DetourNavMeshBuilder.h>
#include <Recast.h>

#include <algorithm>
#include <cmath>

#include "engine/navigation/navigation_world.h"
#include "engine_api/engine.h"
#include "engine_api/log.h"
#include "engine_api/object.h"
#include "engine_api/physics.h"
#include "engine_api/reflect.h"

namespace hl {

namespace {

// Polygons carry this bit and the query filter asks for it, so a polygon with flags 0 is passed
// over by searches.
constexpr unsigned short kWalkFlag = 1;

// The finite test must come first, since std::clamp lets NaN through. An infinite value gives the
// fallback, not the nearer limit.
float finite_clamp(float v, float fallback, float lo, float hi) {
    return std::clamp(std::isfinite(v) ? v : fallback, lo, hi);
}

// Triangles in world coordinates, each wound so that Recast sees its normal on the wanted side.
struct TriangleSoup {
    std::vector<float> verts;
    std::vector<int> tris;

    // `outward`: the side the face looks to; zero for two-sided faces (wound to face up).
    void add(Vec3 a, Vec3 b, Vec3 c, Vec3 outward) {
        Vec3 n = cross(b - a, c - a);
        // Testing the normal is enough to reject bad corners, because a NaN or infinity in any of
        // them spreads into the cross product.
        if (!std::isfinite(n.x) || !std::isfinite(n.y) || !std::isfinite(n.z)) return;
        // For (0,0,0), (1,0,0), (0,0,1) the normal is (0,-1,0). With a zero outward it points
        // down, so b and c are swapped and the face looks up.
        bool flip = outward == Vec3::zero() ? n.y < 0 : dot(n, outward) < 0;
        if (flip) std::swap(b, c);
        // Corners are not shared between triangles, so the three indices simply follow the
        // vertices already stored.
        int base = static_cast<int>(verts.size() / 3);
        for (Vec3 p : {a, b, c}) verts.insert(verts.end(), {p.x, p.y, p.z});
        tris.insert(tris.end(), {base, base + 1, base + 2});
    }
};

void add_box(TriangleSoup& soup, const GameObject& o, Vec3 centre, Vec3 size) {
    // Absolute values make a negative size describe the same box as a positive one.
    Vec3 h{std::fabs(size.x) / 2, std::fabs(size.y) / 2, std::fabs(size.z) / 2};
    Vec3 c[8];
    // The bits of i choose the sides: 1 for +x, 2 for +y, 4 for +z. Corner 5 is thus (+x, -y, +z),
    // and the face {1, 3, 7, 5} is the +x side. The face table depends on this numbering.
    for (int i = 0; i < 8; ++i)
        c[i] = o.transform_point(centre + Vec3(i & 1 ? h.x : -h.x, i & 2 ? h.y : -h.y, i & 4 ? h.z : -h.z));
    Vec3 mid = o.transform_point(centre);
    // Each face by its four corner indices.
    const int faces[6][4] = {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4},
                             {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}};
    for (auto& f : faces) {
        Vec3 face_mid = (c[f[0]] + c[f[1]] + c[f[2]] + c[f[3]]) * 0.25f;
        // Taken from world positions after the transform, so the outward side stays right even
        // when the object is mirrored.
        Vec3 out = face_mid - mid;
        soup.add(c[f[0]], c[f[1]], c[f[2]], out);
        soup.add(c[f[0]], c[f[2]], c[f[3]], out);
    }
}

// Objects below the surface whose own flags are all on. Their activity in the scene is not used: while
// a level wakes, the surface hears its wake before its children are marked active.
void collect_volumes(const GameObject& o, std::vector<Volume*>& out) {
    // One switched-off object hides everything below it as well.
    if (!o.active_self()) return;
    for (Volume* v : o.get_components<Volume>()) out.push_back(v);
    for (size_t i = 0; i < o.child_count(); ++i) collect_volumes(*o.child(i), out);
}

void gather(const NavSurface& surface, TriangleSoup& soup) {
    std::vector<Volume*> volumes;
    collect_volumes(surface.object(), volumes);
    for (Volume* v : volumes) {
        if (!v->enabled() || v->isTrigger) continue;
        // Volumes that belong to a Body can move, while the baked mesh is a still picture, so they
        // do not become ground.
        if (v->object().get_component_in_parent<Body>()) continue;
        const GameObject& o = v->object();
        Vec3 centre = v->center;
        switch (v->shape()) {
            case Volume::Shape::Box:
                add_box(soup, o, centre, static_cast<BoxVolume*>(v)->size);
                break;
            case Volume::Shape::Plane: {
                Vec3 s = static_cast<PlaneVolume*>(v)->size;
                float x = std::fabs(s.x) / 2, z = std::fabs(s.z) / 2;
                Vec3 p[4] = {
                    o.transform_point(centre + Vec3(-x, 0, -z)), o.transform_point(centre + Vec3(x, 0, -z)),
                    o.transform_point(centre + Vec3(x, 0, z)), o.transform_point(centre + Vec3(-x, 0, z))};
                // The plane is one-sided. Turned upside down, its normal points down and Recast
                // will not mark it walkable.
                Vec3 up = o.transform_direction(Vec3::up());
                soup.add(p[0], p[1], p[2], up);
                soup.add(p[0], p[2], p[3], up);
                break;
            }
            case Volume::Shape::Mesh: {
                auto* m = static_cast<MeshVolume*>(v);
                const int n = static_cast<int>(m->vertices.size());
                // The i + 2 bound ignores an incomplete triangle at the end of the list, and
                // triangles with an index outside the vertices are skipped.
                for (size_t i = 0; i + 2 < m->triangles.size(); i += 3) {
                    int a = m->triangles[i], b = m->triangles[i + 1], c = m->triangles[i + 2];
                    if (a < 0 || b < 0 || c < 0 || a >= n || b >= n || c >= n) continue;
                    soup.add(o.transform_point(centre + m->vertices[a]),
                             o.transform_point(centre + m->vertices[b]),
                             o.transform_point(centre + m->vertices[c]), Vec3::zero());
                }
                break;
            }
            default:
                break;  // spheres and capsules are not ground
        }
    }
}

}  // namespace

// Finds the mesh point closest to p, limited to reach along x and z but not in height. The outputs
// count only when it returns true, since a rejected candidate may already have been written to
// them.
bool NavSurfaceState::nearest(Vec3 p, float reach, dtPolyRef& ref, Vec3& point) const {
    if (!query || !std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
    reach = std::isfinite(reach) ? std::max(reach, 0.01f) : 5.0f;
    const float centre[3] = {p.x, p.y, p.z};
    // Small boxes first: most points lie on or near the mesh, and big boxes visit many polygons.
    for (float r = std::min(reach, 2.0f);; r = std::min(r * 10, reach)) {
        // The half width grows tenfold up to reach: 5 gives boxes of 2 and 5, and 1e4 gives 2, 20,
        // 200, 2000 and 10000. The half height is at least 4, so a point well above the floor
        // still finds it.
        const float half[3] = {r, std::max(r, 4.0f), r};
        float out[3];
        ref = 0;
        // Detour reports success even when the box holds no polygon, which shows only as a zero
        // ref.
        if (dtStatusSucceed(query->findNearestPoly(centre, half, &filter, &ref, out)) && ref) {
            point = {out[0], out[1], out[2]};
            // Polygons are picked by their bounds, so the closest point can lie outside the box
            // and must be measured again.
            if (std::fabs(point.x - p.x) <= reach && std::fabs(point.z - p.z) <= reach) return true;
        }
        if (r >= reach) return false;
    }
}

// Bakes the surface's mesh; leaves `mesh` empty (and says why in the log) when nothing walkable is found.
static void bake_surface(NavSurface& surface, NavSurfaceState& s) {
    // The crowd and query point into the mesh, so they go before it. Clearing polygons too means
    // that each early return below leaves the surface unbaked.
    s.crowd.reset();
    s.query.reset();
    s.mesh.reset();
    s.polygons = 0;

    TriangleSoup soup;
    gather(surface, soup);
    if (soup.tris.empty()) return;

    const float cs = finite_clamp(surface.cellSize, 0.25f, 0.05f, 2);
    const float ch = finite_clamp(surface.cellHeight, 0.1f, 0.02f, 2);
    const float radius = finite_clamp(surface.agentRadius, 0.5f, 0.05f, 5);
    const float height = finite_clamp(surface.agentHeight, 2, 0.1f, 20);
    // The climb is capped by the already clamped height, so a step can't exceed the agent itself.
    const float climb = finite_clamp(surface.maxClimb, 0.4f, 0, height);
    const float slope = finite_clamp(surface.maxSlope, 45, 0, 89);

    rcConfig cfg{};
    cfg.cs = cs;
    cfg.ch = ch;
    cfg.walkableSlopeAngle = slope;
    // Height and radius round up and climb rounds down, so whole cells never allow more than the
    // settings do. The fallbacks give 20 cells of height, 4 of climb and 2 of radius.
    cfg.walkableHeight = static_cast<int>(std::ceil(height / ch));
    cfg.walkableClimb = static_cast<int>(std::floor(climb / ch));
    cfg.walkableRadius = static_cast<int>(std::ceil(radius / cs));
    cfg.maxEdgeLen = static_cast<int>(12 / cs);
    cfg.maxSimplificationError = 1.3f;
    // Region areas count grid cells: 64 cells of size 0.25 cover 4 square units. Smaller isolated
    // patches are dropped.
    cfg.minRegionArea = 8 * 8;
    cfg.mergeRegionArea = 20 * 20;
    // Six is the most corners Detour accepts in a polygon.
    cfg.maxVertsPerPoly = 6;
    cfg.detailSampleDist = cs * 6;
    cfg.detailSampleMaxError = ch;
    const int nverts = static_cast<int>(soup.verts.size() / 3);
    const int ntris = static_cast<int>(soup.tris.size() / 3);
    // The bounds must be found and then adjusted before the grid size is computed from them.
    rcCalcBounds(soup.verts.data(), nverts, cfg.bmin, cfg.bmax);
    // Recast puts a surface on top of the cell it falls in. Lowering the grid by almost a cell puts
    // surfaces at whole cells above the lowest one (flat ground above all) at their true height.
    cfg.bmin[1] -= ch * 0.999f;
    cfg.bmax[1] += height;  // headroom above the highest surface
    rcCalcGridSize(cfg.bmin, cfg.bmax, cs, &cfg.width, &cfg.height);
    // Limits memory and bake time by the number of columns, about 1000 by 1000 units at cell size
    // 0.25. The product is widened because it could overflow an int.
    if (static_cast<long long>(cfg.width) * cfg.height > 4000LL * 4000LL) {
        log_line("navigation: surface \"" + surface.object().path() + "\" is too large for cell size " +
                 std::to_string(cs));
        return;
    }

    rcContext ctx(false);
    // Owns the intermediate Recast structures, so that the many early returns below free them all.
    struct Scratch {
        rcHeightfield* hf = rcAllocHeightfield();
        rcCompactHeightfield* chf = rcAllocCompactHeightfield();
        rcContourSet* cset = rcAllocContourSet();
        rcPolyMesh* pmesh = rcAllocPolyMesh();
        rcPolyMeshDetail* dmesh = rcAllocPolyMeshDetail();
        ~Scratch() {
            rcFreeHeightField(hf);
            rcFreeCompactHeightfield(chf);
            rcFreeContourSet(cset);
            rcFreePolyMesh(pmesh);
            rcFreePolyMeshDetail(dmesh);
        }
    } x;
    // Zero marks a triangle as unwalkable, and the marking step only raises those gentle enough.
    // Steep ones are still rasterized and so act as obstacles.
    std::vector<unsigned char> areas(ntris, 0);
    if (!rcCreateHeightfield(&ctx, *x.hf, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cs, ch)) return;
    rcMarkWalkableTriangles(&ctx, slope, soup.verts.data(), nverts, soup.tris.data(), ntris, areas.data());
    if (!rcRasterizeTriangles(&ctx, soup.verts.data(), nverts, soup.tris.data(), areas.data(), ntris, *x.hf,
                              cfg.walkableClimb))
        return;
    // The filters need the finished spans and must run before the compact field is built. The
    // first makes low steps within the climb walkable, the next removes ledges, and the last
    // removes places without headroom.
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *x.hf);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *x.hf);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *x.hf);
    if (!rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *x.hf, *x.chf)) return;
    // Shrinks the area by the agent radius, so a path is valid for the agent's centre. Passages
    // narrower than about twice the radius disappear.
    if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *x.chf)) return;
    // The region step reads this distance field, so it can't be left out or moved later.
    if (!rcBuildDistanceField(&ctx, *x.chf)) return;
    if (!rcBuildRegions(&ctx, *x.chf, 0, cfg.minRegionArea, cfg.mergeRegionArea)) return;
    if (!rcBuildContours(&ctx, *x.chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *x.cset)) return;
    if (!rcBuildPolyMesh(&ctx, *x.cset, cfg.maxVertsPerPoly, *x.pmesh)) return;
    if (!rcBuildPolyMeshDetail(&ctx, *x.pmesh, *x.chf, cfg.detailSampleDist, cfg.detailSampleMaxError,
                               *x.dmesh))
        return;
    if (x.pmesh->npolys == 0) return;
    // Recast leaves the flags for the caller to fill, and without them the filter would reject the
    // whole mesh.
    for (int i = 0; i < x.pmesh->npolys; ++i)
        x.pmesh->flags[i] = x.pmesh->areas[i] == RC_WALKABLE_AREA ? kWalkFlag : 0;

    dtNavMeshCreateParams p{};
    p.verts = x.pmesh->verts;
    p.vertCount = x.pmesh->nverts;
    p.polys = x.pmesh->polys;
    p.polyAreas = x.pmesh->areas;
    p.polyFlags = x.pmesh->flags;
    p.polyCount = x.pmesh->npolys;
    p.nvp = x.pmesh->nvp;
    p.detailMeshes = x.dmesh->meshes;
    p.detailVerts = x.dmesh->verts;
    p.detailVertsCount = x.dmesh->nverts;
    p.detailTris = x.dmesh->tris;
    p.detailTriCount = x.dmesh->ntris;
    // These three are in world units, unlike the cell counts given to Recast above.
    p.walkableHeight = height;
    p.walkableRadius = radius;
    p.walkableClimb = climb;
    rcVcopy(p.bmin, x.pmesh->bmin);
    rcVcopy(p.bmax, x.pmesh->bmax);
    p.cs = cs;
    p.ch = ch;
    // The tree speeds up the box searches that nearest() relies on.
    p.buildBvTree = true;
    unsigned char* data = nullptr;
    int size = 0;
    if (!dtCreateNavMeshData(&p, &data, &size)) return;
    s.mesh.reset(dtAllocNavMesh());
    // DT_TILE_FREE_DATA hands data over to the mesh, which frees it along with the tile. If no
    // mesh could be allocated, nobody has taken it and it is freed here.
    if (!s.mesh || dtStatusFailed(s.mesh->init(data, size, DT_TILE_FREE_DATA))) {
        if (!s.mesh) dtFree(data);
        s.mesh.reset();
        return;
    }
    s.query.reset(dtAllocNavMeshQuery());
    // The query keeps a pointer to the mesh, so both are dropped together on failure. 2048 limits
    // its search nodes.
    if (!s.query || dtStatusFailed(s.query->init(s.mesh.get(), 2048))) {
        s.query.reset();
        s.mesh.reset();
        return;
    }
    s.filter.setIncludeFlags(kWalkFlag);
    s.filter.setExcludeFlags(0);
    // Set last, so baked() turns true only after a complete bake.
    s.polygons = x.pmesh->npolys;
}

void NavigationWorld::bake(NavSurface& surface) {
    if (!surface.state_) return;
    // Agents in the old crowd join again on the new mesh.
    for (auto& a : agents_)
        if (a->surface == surface.state_.get()) leave(*a);
    // Must follow the loop, because baking destroys the crowd those agents were in.
    bake_surface(surface, *surface.state_);
}

NavSurface::NavSurface() = default;

// Only the settings are copied. The copy has no state_ and so no mesh until it joins the world
// itself.
NavSurface::NavSurface(const NavSurface& other)
    : Component(other),
      agentRadius(other.agentRadius),
      agentHeight(other.agentHeight),
      maxClimb(other.maxClimb),
      maxSlope(other.maxSlope),
      cellSize(other.cellSize),
      cellHeight(other.cellHeight) {}

NavSurface::~NavSurface() {
    if (state_ && state_->world) state_->world->remove_surface(*this);
}

void NavSurface::on_wake() {
    auto* world = engine().service<NavigationWorld>();
    if (!world) return;
    // Adding comes first, since bake() returns at once for a surface without state_.
    world->add_surface(*this);
    world->bake(*this);
}

void NavSurface::on_remove() {
    if (state_ && state_->world) state_->world->remove_surface(*this);
}

void NavSurface::Bake() {
    if (state_ && state_->world) state_->world->bake(*this);
}

bool NavSurface::baked() const {
    return state_ && state_->polygons > 0;
}
int NavSurface::polygon_count() const {
    return state_ ? state_->polygons : 0;
}

// Gives nullopt before a successful bake too, because nearest() fails without a query.
std::optional<Vec3> NavSurface::nearest_point(Vec3 p, float reach) const {
    dtPolyRef ref;
    Vec3 out;
    if (state_ && state_->nearest(p, reach, ref, out)) return out;
    return std::nullopt;
}

std::vector<Vec3> NavSurface::find_path(Vec3 from, Vec3 to) const {
    std::vector<Vec3> out;
    dtPolyRef a, b;
    Vec3 pa, pb;
    // The start must be within 5 of the mesh along x and z, while a distant goal is drawn to the
    // closest mesh point within 1e4. An empty result means no path.
    if (!state_ || !state_->nearest(from, 5, a, pa) || !state_->nearest(to, 1e4f, b, pb)) return out;
    constexpr int kMaxPolys = 1024;
    std::vector<dtPolyRef> polys(kMaxPolys);
    int npolys = 0;
    const float fa[3] = {pa.x, pa.y, pa.z}, fb[3] = {pb.x, pb.y, pb.z};
    if (dtStatusFailed(
            state_->query->findPath(a, b, fa, fb, &state_->filter, polys.data(), &npolys, kMaxPolys)) ||
        npolys == 0)
        return out;
    float end[3] = {fb[0], fb[1], fb[2]};
    // When the goal can't be reached, Detour returns a partial path whose last polygon is not b.
    // The end is then moved onto that polygon, so the path leads as near as the search got.
    if (polys[npolys - 1] != b) state_->query->closestPointOnPoly(polys[npolys - 1], fb, end, nullptr);
    std::vector<float> corners(kMaxPolys * 3);
    int ncorners = 0;
    // The corners include the start and the end. If the call fails, ncorners stays 0 and the
    // result is empty.
    state_->query->findStraightPath(fa, end, polys.data(), npolys, corners.data(), nullptr, nullptr,
                                    &ncorners, kMaxPolys);
    for (int i = 0; i < ncorners; ++i)
        out.push_back({corners[i * 3], corners[i * 3 + 1], corners[i * 3 + 2]});
    return out;
}

// The fields are read during a bake, so a changed value has no effect on the mesh until Bake runs
// again.
HL_REGISTER_COMPONENT(NavSurface) {
    b.field("agentRadius", &NavSurface::agentRadius);
    b.field("agentHeight", &NavSurface::agentHeight);
    b.field("maxClimb", &NavSurface::maxClimb);
    b.field("maxSlope", &NavSurface::maxSlope);
    b.field("cellSize", &NavSurface::cellSize);
    b.field("cellHeight", &NavSurface::cellHeight);
    b.op("Bake", &NavSurface::Bake);
}

}  // namespace hl
