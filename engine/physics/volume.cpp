/*
 * Ties volumes to the physics world and adds queries built on its sphere overlap. Enabling a
 * volume hands it to the world; disabling or destroying it takes it out through state_, which also
 * leads to the body it is attached to. The queries turn overlapped volumes into game objects, and
 * the registrations at the end give each volume type's fields their names.
 */
#include "engine/physics/physics_world.h"
#include "engine_api/camera.h"
#include "engine_api/engine.h"
#include "engine_api/object.h"
#include "engine_api/physics.h"
#include "engine_api/reflect.h"

namespace hl {

// state_ is left out of the copy: it stands for the original's place in the world, and a shared
// one would be removed by both destructors.
Volume::Volume(const Volume& other) : Component(other), isTrigger(other.isTrigger), center(other.center) {}

Volume::~Volume() {
    if (state_) state_->world->remove_volume(*this);
}

Body* Volume::attached_body() const {
    return state_ && state_->body ? state_->body->body : nullptr;
}

GameObject& Volume::body_object() const {
    Body* b = attached_body();
    return b ? b->object() : object();
}

void Volume::on_enable() {
    // With no PhysicsWorld service the volume is not added, and the null checks on state_ let it
    // be disabled or destroyed all the same.
    if (auto* world = engine().service<PhysicsWorld>()) world->add_volume(*this);
}

void Volume::on_disable() {
    if (state_) state_->world->remove_volume(*this);
}

std::optional<RaycastHit> Physics::raycast(const Ray& ray, float max_distance) {
    return raycast(ray.origin, ray.direction, max_distance);
}

std::vector<GameObject*> Physics::objects_touching_sphere(Vec3 centre, float radius) {
    std::vector<GameObject*> out;
    auto add = [&out](GameObject* o) {
        if (std::find(out.begin(), out.end(), o) == out.end()) out.push_back(o);
    };
    for (Volume* v : overlap_sphere(centre, radius)) {
        add(&v->object());
        // For a static volume this is its own object again, which add drops. Two volumes on
        // objects A and B of one body on P give A, P, B.
        add(&v->body_object());
    }
    return out;
}

void Physics::overlap_spheres(const std::vector<Vec3>& centres, const std::vector<float>& radii,
                              std::vector<std::vector<Volume*>>& out) {
    out.resize(centres.size());
    // Needs at least as many radii as centres; out[i] answers centres[i].
    for (size_t i = 0; i < centres.size(); ++i) out[i] = overlap_sphere(centres[i], radii[i]);
}

// Fields shared by every volume type, then the shape's own.
template <class T>
void describe_volume(ComponentBuilder<T>& b) {
    b.template field<bool>("isTrigger", &T::isTrigger);
    b.template field<Vec3>("center", &T::center);
}

HL_REGISTER_COMPONENT(BoxVolume) {
    describe_volume(b);
    b.field("size", &BoxVolume::size);
}

HL_REGISTER_COMPONENT(SphereVolume) {
    describe_volume(b);
    b.field("radius", &SphereVolume::radius);
}

HL_REGISTER_COMPONENT(CapsuleVolume) {
    describe_volume(b);
    b.field("radius", &CapsuleVolume::radius);
    b.field("height", &CapsuleVolume::height);
    b.field("direction", &CapsuleVolume::direction);
}

HL_REGISTER_COMPONENT(MeshVolume) {
    describe_volume(b);
    b.field("vertices", &MeshVolume::vertices);
    b.field("triangles", &MeshVolume::triangles);
}

HL_REGISTER_COMPONENT(PlaneVolume) {
    describe_volume(b);
    b.field("size", &PlaneVolume::size);
}

}  // namespace hl
