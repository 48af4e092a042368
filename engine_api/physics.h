// Physics: rigid bodies, collision and trigger volumes, contact notices, ray casts and sphere queries.
//
// The simulation advances in fixed steps of Time::kFixedStep (0.02 s). Before each step the engine copies
// into the simulation every object that game code moved through its transform (kinematic bodies, static
// volumes, triggers); after it, dynamic bodies write their poses back into their objects.
//
// A volume belongs to the nearest enabled Body on its own object or an ancestor (a compound body); a
// volume without one is static. Contact notices (Component::on_trigger_enter/stay/exit,
// on_touch_start/end) follow each step, computed from the pairs that overlap:
//   - a pair with at least one trigger and at least one side on a body: entry on the first step it
//     overlaps, stay on every later step while it overlaps, exit on the first step it no longer does;
//   - a pair of solid volumes with at least one side on a non-kinematic body: touch start and touch end.
// Two volumes of the same body never form a pair, nor do two volumes of two bodies when either body
// ignores the other (Body::ignore_contacts_with). Each notice goes to the enabled components on the
// volume's own object and, when different, on the object of its body; it carries the other volume.
// Disabling or removing a volume (or making its object inactive) sends no exit or touch end for it;
// enabling it again starts afresh. Handlers may create, remove, enable and disable objects and volumes.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine_api/component.h"
#include "engine_api/math.h"

namespace hl {

struct Ray;  // engine_api/camera.h
class Body;
class Volume;
struct BodyState;    // the simulation's side of a body
struct VolumeState;  // the simulation's side of a volume

// How Body::add_force changes the velocity (m the mass, step the fixed step 0.02 s).
enum class ForceMode {
    Force,           // continuous force in newtons: velocity change F * step / m over the next step
    Impulse,         // newton-seconds: velocity change F / m at once
    Acceleration,    // m/s^2, mass ignored: velocity change F * step over the next step
    VelocityChange,  // m/s, mass ignored: velocity change F at once
};

// A rigid body: moves its object (dynamic) or is moved by it (kinematic). Fields are read at every step,
// so game code may change them at run time. Out-of-range values are clamped as noted; NaN reads as the
// default.
class Body : public Component {
public:
    Body() = default;
    Body(const Body& other);  // copies the fields and the velocities, not the simulation state
    ~Body() override;

    // ---- fields (scene files) ----
    float mass = 1;                // kg, at least 0.001
    float drag = 0;                // linear drag per second, >= 0 (velocity scaled by 1 / (1 + drag * step))
    float angularDrag = 0.05f;     // angular drag per second, >= 0
    bool useGravity = true;        // gravity (0, -9.81, 0) m/s^2
    bool isKinematic = false;      // moved only by its object's transform; pushes dynamic bodies
    bool freezeRotation = false;   // no turning about any axis (upright characters)
    bool freezeRotationX = false;  // no turning about the world x axis
    bool freezeRotationY = false;  // ... the world y axis
    bool freezeRotationZ = false;  // ... the world z axis

    // Linear velocity in m/s, world axes. Writing it on a kinematic body has no effect on its motion.
    Vec3 velocity() const;
    void set_velocity(Vec3 v);
    // Angular velocity in degrees per second about the world axes.
    Vec3 angular_velocity() const;
    void set_angular_velocity(Vec3 deg_per_s);
    // Applies `force` at the centre of mass; see ForceMode. No effect on kinematic bodies.
    void add_force(Vec3 force, ForceMode mode = ForceMode::Force);
    void add_impulse(Vec3 impulse) { add_force(impulse, ForceMode::Impulse); }

    // The mass as the simulation uses it (clamped, never NaN).
    float effective_mass() const;

    // Ignores contacts with one other body: no forces between the two and no contact notices about pairs
    // of their volumes (touches and triggers alike), from the next step on, for as long as both exist.
    // Pairs that overlap when ignoring starts end without notices, as for a disabled volume. For a
    // thrown object that starts inside its thrower. One at a time: a new call replaces the last;
    // null (the default) ignores none. Either side's setting is enough; a body ignoring itself changes
    // nothing.
    void ignore_contacts_with(Body* other) { ignored_ = other == this ? nullptr : other; }
    Body* ignored_body() const { return ignored_.get(); }

    void on_enable() override;
    void on_disable() override;

private:
    friend struct BodyState;
    friend class PhysicsWorld;
    BodyState* state_ = nullptr;  // set while the body takes part in the simulation
    Vec3 velocity_;               // kept while the body is out of the simulation
    Vec3 angular_velocity_;       // degrees per second, likewise
    Ref<Body> ignored_;           // see ignore_contacts_with
};

// Base of every collision and trigger volume. The volume's shape sits at `center` in its object's frame,
// scaled by the object's world scale (absolute values) and following the object's transform.
class Volume : public Component {
public:
    enum class Shape { Box, Sphere, Capsule, Mesh, Plane };

    Volume() = default;
    Volume(const Volume& other);  // copies the fields, not the simulation state
    ~Volume() override;

    // ---- fields (scene files) ----
    bool isTrigger = false;  // a trigger reports overlaps and does not collide
    Vec3 center;             // metres, in the object's frame

    virtual Shape shape() const = 0;
    bool is_trigger() const { return isTrigger; }
    void set_trigger(bool trigger) { isTrigger = trigger; }
    // The body this volume belongs to while it takes part in the simulation; null when it is static or
    // out of the simulation (disabled, inactive object, no physics service).
    Body* attached_body() const;
    // The object of attached_body(), or this volume's own object when it has none.
    GameObject& body_object() const;

    void on_enable() override;
    void on_disable() override;

private:
    friend struct VolumeState;
    friend class PhysicsWorld;
    VolumeState* state_ = nullptr;  // set while the volume takes part in the simulation
};

// A box of `size` centred on `center`.
class BoxVolume : public Volume {
public:
    Vec3 size = Vec3::one();  // metres along the object's axes; negative reads as its absolute value
    Shape shape() const override { return Shape::Box; }
};

// A sphere; the object's largest scale axis scales its radius.
class SphereVolume : public Volume {
public:
    float radius = 0.5f;  // metres, >= 0
    Shape shape() const override { return Shape::Sphere; }
};

// A capsule along one of the object's axes: two half-spheres joined by a cylinder. `height` is the whole
// length, end to end, and is at least twice the radius.
class CapsuleVolume : public Volume {
public:
    float radius = 0.5f;  // metres, >= 0
    float height = 2;     // metres, end to end
    int direction = 1;    // axis: 0 x, 1 y, 2 z
    Shape shape() const override { return Shape::Capsule; }
};

// A triangle mesh for static ground and walls. On a body it acts as a box around its vertices.
class MeshVolume : public Volume {
public:
    std::vector<Vec3> vertices;  // metres, object frame (before `center` is added)
    std::vector<int> triangles;  // three vertex indices per triangle; bad indices drop their triangle
    Shape shape() const override { return Shape::Mesh; }
};

// A flat rectangle facing the object's +y, for ground: `size` along x and z (10 x 10 at scale 1, like the
// plane the renderer draws). It is solid below its surface down to a small depth.
class PlaneVolume : public Volume {
public:
    Vec3 size{10, 0, 10};  // metres along x and z; y is ignored
    Shape shape() const override { return Shape::Plane; }
};

struct RaycastHit {
    Vec3 point;                    // world, metres
    Vec3 normal;                   // unit, world, facing the ray
    float distance = 0;            // metres from the ray's origin
    GameObject* object = nullptr;  // the object of the volume hit
    Volume* volume = nullptr;
};

// The physics service: engine().service<Physics>().
class Physics {
public:
    static constexpr float kAnyDistance = -1;  // as max_distance: no limit

    virtual ~Physics() = default;

    // The nearest enabled solid volume along the ray from `origin` in `direction` (need not be unit), up
    // to max_distance metres; triggers are not hit. Nothing for a zero direction.
    virtual std::optional<RaycastHit> raycast(Vec3 origin, Vec3 direction,
                                              float max_distance = kAnyDistance) = 0;
    std::optional<RaycastHit> raycast(const Ray& ray, float max_distance = kAnyDistance);

    // Enabled solid volumes that a sphere (centre, radius in metres) touches, each once.
    virtual std::vector<Volume*> overlap_sphere(Vec3 centre, float radius) = 0;
    // For particle hits: the objects whose solid volumes the sphere touches, and the objects of those
    // volumes' bodies, each once, in the order found.
    std::vector<GameObject*> objects_touching_sphere(Vec3 centre, float radius);
    // Many spheres at once (a particle cloud): out[i] = overlap_sphere(centres[i], radii[i]), the same
    // volumes in the same order, at a fraction of the cost of one query each when the spheres lie close
    // together. `radii` has one entry per centre.
    virtual void overlap_spheres(const std::vector<Vec3>& centres, const std::vector<float>& radii,
                                 std::vector<std::vector<Volume*>>& out);

    virtual Vec3 gravity() const = 0;  // m/s^2
    virtual void set_gravity(Vec3 g) = 0;
};

}  // namespace hl
