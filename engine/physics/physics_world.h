// PhysicsWorld: the Bullet simulation behind Body and Volume, and the Physics service.
//
// Layout in Bullet: each body is one btRigidBody whose compound shape holds the solid volumes that belong
// to it; every static solid volume is a collision object of its own, placed from its object's transform.
// Triggers also have a collision object each (shape and pose) but stay out of the Bullet world: their
// overlaps come from TriggerOverlaps, on the poses the step starts from. Touch pairs are read from the
// dispatcher's manifolds after each step.
//
// Its code lives by concern: physics_world.cpp (registration, the step, body access), physics_shapes.cpp
// (shapes, placement, body settings), physics_pose_sync.cpp (poses between objects and Bullet),
// physics_contacts.cpp (pairs and their notices), physics_queries.cpp (rays and sphere overlaps).
//
// Invariants, true between calls of the world's functions:
//   - Registration: a Body or Volume takes part exactly while its state_ is set; that state is the one at
//     state_->index in bodies_ or volumes_ (hearing_ and volume_of_ run parallel to volumes_), and its id
//     is new for each time it joins, so that a pair or handle kept from before names a registration, not a
//     component; volume_ids_ holds exactly the registered volumes' ids.
//   - Placement: a volume is `placed` exactly while its shape is in Bullet: as its body's shape or a child
//     of its body's compound (solids of bodies; child_index its place there), as its own object in the
//     Bullet world (static solids), or as its own object outside it (triggers). Its `key` is what the
//     shape was built from; a change of key, trigger flag or body unplaces and places it again. Every
//     placement change counts in `layout_`.
//   - Poses: as a step starts (sync), Bullet holds every object's world transform as game code left it;
//     after the step, dynamic bodies' objects hold Bullet's poses (write_back). synced_version is the
//     chain version (transform versions up the parents) at the last copy either way, so a copy happens
//     only for what moved. Bullet's bounds are fresh for every move up to aabb_fresh_.
//   - Ignored contacts: each body's ignored_id and ignored_rigid mirror Body::ignored_body() as of the last
//     sync, and Bullet skips that pair's collision; pairs of such bodies' volumes are dropped from the
//     pair lists and end without notices.
//   - Pairs: pairs_ holds the pairs overlapping after the last step, sorted by key, each once; notices
//     come from merging it with the step's new list. All of a step's notices are listed before any handler
//     runs, and each re-checks that both volumes are still registered before it goes out.
//   - Hearing: a volume's Hearing is valid while the slot epoch and layout_ it was found at stand.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <array>
#include <cstdint>
#include <memory>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/state_pool.h"
#include "engine/core/subsystem.h"
#include "engine/physics/trigger_overlaps.h"
#include "engine_api/handle.h"
#include "engine_api/physics.h"

namespace hl {

// What a volume's Bullet shape was built from; a change rebuilds the shape.
struct ShapeKey {
    Volume::Shape shape = Volume::Shape::Box;
    std::array<float, 12> numbers{};  // centre, sizes and the object's world scale
    size_t mesh_vertices = 0;
    size_t mesh_indices = 0;
    bool operator==(const ShapeKey&) const = default;
};

// What hears the contact notices about one volume: the components on its object and on its body's object
// whose types handle them. Found again once any object or component was made or removed (a new slot
// epoch) or any volume was placed, taken out or moved to another body (a new layout).
struct Hearing {
    uint64_t epoch = ~0ull;
    uint64_t layout = ~0ull;
    GameObject* own_object = nullptr;   // the volume's object
    Component* own_first = nullptr;     // the first on the volume's object
    Component* body_first = nullptr;    // the first on its body's object, when that is another object
    GameObject* body_object = nullptr;  // null without a body or when the body is on the volume's object
    uint32_t own_count = 0, body_count = 0;
    bool any() const { return own_count + body_count > 0; }
};

struct VolumeState {
    class PhysicsWorld* world = nullptr;
    Volume* volume = nullptr;
    // The volume's object, read beside its state: a component stays on the object it was added to, and
    // the walks over the volumes then reach the object without first reading the component.
    GameObject* object = nullptr;
    uint32_t id = 0;                  // new for every time the volume joins the simulation
    size_t index = 0;                 // position in the world's list
    BodyState* body = nullptr;        // the body it belongs to; null when static
    uint64_t parent_hash = 0;         // the parent chain when the body was looked up
    bool needs_lookup = true;         // look the body up again at the next sync
    uint64_t synced_version = ~0ull;  // transform versions at the last pose copy
    ShapeKey key;
    bool trigger = false;
    bool placed = false;                      // in its body's compound, or its own object is in the world
    std::unique_ptr<btCollisionShape> shape;  // null when the volume has no usable shape (empty mesh)
    btVector3 shape_offset{0, 0, 0};          // from the volume's centre to the shape's origin, volume frame
    bool shape_for_body = false;              // built for a body (meshes become boxes there)
    std::vector<float> mesh_vertices;
    std::vector<int> mesh_indices;
    std::unique_ptr<btTriangleIndexVertexArray> mesh;
    StatePool<btCollisionObject>::Ptr own;  // static solids and triggers
    uint64_t aabb_moved = 0;                // the world's move count when `own` last moved
    bool own_in_world = false;              // `own` is in the Bullet world (static solids; never triggers)
    int child_index = -1;                   // in the body's compound
};

struct BodyState {
    class PhysicsWorld* world = nullptr;
    Body* body = nullptr;
    GameObject* object = nullptr;  // the body's object, as for a volume
    size_t index = 0;
    uint32_t id = 0;  // new for every time the body joins the simulation
    // The body it ignores contacts with, as last given to Bullet: its id (0 for none) and rigid body.
    uint32_t ignored_id = 0;
    const btCollisionObject* ignored_rigid = nullptr;
    uint64_t synced_version = ~0ull;
    uint64_t aabb_moved = 0;  // the world's move count when it last moved
    std::unique_ptr<btCompoundShape> compound;
    StatePool<btRigidBody>::Ptr rigid;
    std::vector<VolumeState*> solids;  // compound child order once rebuilt
    // A body with one solid volume uses its shape directly (no compound); the rigid body then sits at
    // the volume's pose, `offset` from the body's object.
    btTransform offset = btTransform::getIdentity();
    std::vector<VolumeState*> triggers;
    bool shape_dirty = true;
    bool in_world = false;
    // The body settings last given to Bullet.
    float mass = -1, drag = -1, angular_drag = -1;
    bool gravity = true, kinematic = false;
    int freeze = -1;
};

class PhysicsWorld : public Physics, public Subsystem {
public:
    PhysicsWorld();
    ~PhysicsWorld() override;

    // ---- Physics ----
    std::optional<RaycastHit> raycast(Vec3 origin, Vec3 direction, float max_distance) override;
    using Physics::raycast;
    std::vector<Volume*> overlap_sphere(Vec3 centre, float radius) override;
    void overlap_spheres(const std::vector<Vec3>& centres, const std::vector<float>& radii,
                         std::vector<std::vector<Volume*>>& out) override;
    Vec3 gravity() const override { return gravity_; }
    void set_gravity(Vec3 g) override;

    // ---- Subsystem ----
    void scene_starting(Scene&) override;
    void before_physics_step(float step) override;
    void physics_step(float step) override;

    // ---- for the components ----
    void add_body(Body& body);
    void remove_body(Body& body);
    void add_volume(Volume& volume);
    void remove_volume(Volume& volume);
    Vec3 body_velocity(const Body& body) const;
    void set_body_velocity(Body& body, Vec3 v);
    Vec3 body_angular_velocity(const Body& body) const;
    void set_body_angular_velocity(Body& body, Vec3 deg_per_s);
    void add_body_force(Body& body, Vec3 force, ForceMode mode);

    // The workers the trigger pass shares its tests out to; null: all on the calling thread.
    void set_workers(Workers* workers) { trigger_pass_->set_workers(workers); }

    size_t volume_count() const { return volumes_.size(); }
    size_t body_count() const { return bodies_.size(); }

private:
    enum class NoticeKind : uint8_t { Enter, Stay, Exit, TouchStart, TouchEnd };
    // The ids name the registrations; the places are where a's and b's states stood in the world's list
    // when the pair was found, and stay theirs while no volume leaves (registered() checks).
    struct Pair {
        uint64_t key;  // (lower id << 32) | higher id: a's id, then b's
        uint32_t index_a;
        uint32_t index_b : 31;
        uint32_t trigger : 1;  // 16 bytes in all: the lists of a crowd's pairs are read and written each step
        uint32_t id_a() const { return static_cast<uint32_t>(key >> 32); }
        uint32_t id_b() const { return static_cast<uint32_t>(key); }
    };
    // A volume listed for the trigger pass, as the pairs it finds need it.
    struct Listed {
        uint32_t id, index;
        uint32_t body_id, ignored_id;  // its body's, as ignored_pair reads them; 0 for none
    };
    // A notice names its pair: in this step's list, or in the last step's for pairs that ended.
    struct Notice {
        uint32_t pair;
        NoticeKind kind;
        bool ended_list;  // the pair is in the last step's list
        bool reversed;    // to the pair's second volume, about the first
    };

    void sync();
    void reconcile(VolumeState& v);
    void place(VolumeState& v);
    void unplace(VolumeState& v);
    void build_shape(VolumeState& v);
    void rebuild_body(BodyState& b);
    void apply_body_settings(BodyState& b, bool force);
    void apply_ignored(BodyState& b);
    // Whether contacts between volumes of these bodies (either may be null: static) are ignored.
    static bool ignored_pair(const BodyState* a, const BodyState* b) {
        return a && b && ignored_ids(a->id, a->ignored_id, b->id, b->ignored_id);
    }
    // The same from the bodies' ids and the ids they ignore (0: no body, or none ignored).
    static bool ignored_ids(uint32_t body_a, uint32_t ignores_a, uint32_t body_b, uint32_t ignores_b) {
        return (ignores_a != 0 && ignores_a == body_b) || (ignores_b != 0 && ignores_b == body_a);
    }
    void copy_body_poses();
    void copy_own_pose(VolumeState& v);
    void update_moved_bounds();
    void write_back();
    void find_trigger_pairs();
    void collect_pairs();
    void send_notices();
    Pair make_pair(VolumeState& a, VolumeState& b, bool trigger) const;
    // The hearing of the volume at `index`, found again when stale; `epoch`: the slot epoch now.
    Hearing& hearing_of(size_t index, uint64_t epoch) {
        Hearing& h = hearing_[index];
        return h.epoch == epoch && h.layout == layout_ ? h : refresh_hearing(index, epoch);
    }
    Hearing& refresh_hearing(size_t index, uint64_t epoch);
    // Calls the listeners `first` and `count` stand for (on `target`); false when none was called.
    // The other volume is `other` as the delivery starts, named by its id and place for the checks after
    // each handler.
    bool deliver(GameObject& target, Component* first, uint32_t count, NoticeKind kind, Volume& other,
                 uint32_t other_id, uint32_t other_index);
    bool deliver_several(GameObject& target, NoticeKind kind, uint32_t other_id, uint32_t other_index);
    static void call(Component& c, NoticeKind kind, Volume& other);
    BodyState* find_body(GameObject& object) const;
    btTransform volume_world_transform(const VolumeState& v) const;
    btTransform volume_relative_transform(const VolumeState& v) const;
    VolumeState* resolve(const btCollisionObject* object, int child) const;
    // The state of the volume registered under `id`, null when that registration has ended; `index` is
    // where it stood when last seen, tried first.
    VolumeState* registered(uint32_t id, uint32_t index) const {
        if (index < volumes_.size() && volumes_[index]->id == id) return volumes_[index].get();
        auto found = volume_ids_.find(id);
        return found == volume_ids_.end() ? nullptr : found->second;
    }

    std::unique_ptr<btDefaultCollisionConfiguration> config_;
    std::unique_ptr<btCollisionDispatcher> dispatcher_;
    std::unique_ptr<btBroadphaseInterface> broadphase_;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver_;
    std::unique_ptr<btDiscreteDynamicsWorld> world_;
    btSphereShape empty_shape_{0.01f};  // stands in for the shape of a body without solid volumes
    std::unique_ptr<TriggerOverlaps> trigger_pass_;
    std::vector<std::pair<uint32_t, uint32_t>> trigger_found_;
    std::vector<Listed> listed_;    // by trigger pass item
    std::vector<Hearing> hearing_;  // by volume index
    std::vector<uint8_t> hears_;    // by volume index: something hears its notices, as this step began
    // By volume index, as this step's notices were listed: the one component that hears a volume's
    // notices and its object, when that is all (one listener on the volume's own object, none on its
    // body's); else null. A compact copy of the hearing for the usual case.
    struct Sole {
        Component* listener = nullptr;
        GameObject* object = nullptr;
    };
    std::vector<Sole> sole_;
    uint64_t layout_ = 0;  // counts placements and list changes
    // Moves copied into Bullet, counted; Bullet's bounds are up to date for the moves up to `aabb_fresh_`.
    uint64_t aabb_moves_ = 0, aabb_fresh_ = 0;

    // The pools outlive the states made from them.
    StatePool<btRigidBody> rigid_pool_;
    StatePool<btCollisionObject> object_pool_;
    StatePool<BodyState> body_pool_;
    StatePool<VolumeState> volume_pool_;
    std::vector<StatePool<BodyState>::Ptr> bodies_;
    std::vector<StatePool<VolumeState>::Ptr> volumes_;
    std::vector<Volume*> volume_of_;                         // by volume index: its component
    std::unordered_map<uint32_t, VolumeState*> volume_ids_;  // registered volumes by id
    uint32_t next_id_ = 1;
    uint64_t removals_ = 0;  // counts volumes leaving the simulation: while unchanged, states stay valid
    Vec3 gravity_{0, -9.81f, 0};
    float step_ = 0.02f;

    std::vector<Pair> pairs_;      // overlapping after the last step, sorted by key
    std::vector<Pair> new_pairs_;  // being collected; the last step's pairs while notices go out
    std::vector<SortKey> sort_keys_, sort_scratch_;
    std::vector<Pair> sorted_pairs_;
    std::vector<Pair> touches_;          // this step's touch pairs, before they join the list
    std::vector<Notice> notices_;        // being delivered
    std::vector<ComponentRef> targets_;  // scratch list of a delivery
};

}  // namespace hl
