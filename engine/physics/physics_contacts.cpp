#include <algorithm>
#include <cmath>

#include "engine/core/access.h"
#include "engine/physics/physics_internal.h"
#include "engine/physics/physics_world.h"
#include "engine_api/object.h"
#include "engine_api/reflect.h"

namespace hl {

using namespace physics;

namespace {
constexpr float kTriggerSlack = 1e-3f;  // a trigger overlaps when the gap is at most this
}  // namespace

void PhysicsWorld::find_trigger_pairs() {
    new_pairs_.clear();
    bool body_trigger = false, static_trigger = false;
    for (auto& v : volumes_) {
        if (!v->trigger || !v->placed) continue;
        (v->body ? body_trigger : static_trigger) = true;
    }
    if (!body_trigger && !static_trigger) return;
    trigger_pass_->begin();
    trigger_pass_->heads_up(volumes_.size());  // while the volumes are listed
    listed_.clear();
    bool any_ignored = false;
    auto list = [&](const VolumeState& v) {
        const BodyState* b = v.body;
        const uint32_t ignored = b ? b->ignored_id : 0;
        any_ignored |= ignored != 0;
        listed_.push_back({v.id, static_cast<uint32_t>(v.index), b ? b->id : 0, ignored});
    };
    for (auto& vp : volumes_) {
        VolumeState* v = vp.get();
        if (!v->placed || !v->shape) continue;
        if (v->own) {
            // Static solids pair only with triggers on bodies.
            if (!v->trigger && !v->body && !body_trigger) continue;
            trigger_pass_->add(v, v->shape.get(), v->own.get(), v->own->getWorldTransform(), v->body,
                               v->trigger, v->id);
            list(*v);
            continue;
        }
        BodyState* b = v->body;
        if (!b || !b->in_world) continue;
        btTransform pose = b->rigid->getWorldTransform();
        if (b->compound) {
            if (v->child_index < 0 || v->child_index >= b->compound->getNumChildShapes()) continue;
            pose = pose * b->compound->getChildTransform(v->child_index);
        }
        trigger_pass_->add(v, v->shape.get(), nullptr, pose, b, false, v->id);
        list(*v);
    }
    trigger_pass_->find(kTriggerSlack, trigger_found_);
    new_pairs_.reserve(trigger_found_.size());
    for (auto [i, j] : trigger_found_) {  // lower id first, in order
        const Listed& a = listed_[i];
        const Listed& b = listed_[j];
        if (any_ignored && ignored_ids(a.body_id, a.ignored_id, b.body_id, b.ignored_id)) continue;
        new_pairs_.push_back({(uint64_t(a.id) << 32) | b.id, a.index, b.index, 1});
    }
}

VolumeState* PhysicsWorld::resolve(const btCollisionObject* object, int child) const {
    if (object->getUserIndex() == kOwnObject) return static_cast<VolumeState*>(object->getUserPointer());
    if (object->getUserIndex() != kBodyObject) return nullptr;
    auto* b = static_cast<BodyState*>(object->getUserPointer());
    if (child < 0 || child >= static_cast<int>(b->solids.size()))
        return b->solids.size() == 1 ? b->solids[0] : nullptr;
    return b->solids[child];
}

// Adds the touch pairs of this step's manifolds to the trigger pairs found before it, keeping the list in
// key order with each pair once.
void PhysicsWorld::collect_pairs() {
    touches_.clear();
    const int manifolds = dispatcher_->getNumManifolds();
    for (int i = 0; i < manifolds; ++i) {
        btPersistentManifold* m = dispatcher_->getManifoldByIndexInternal(i);
        const btCollisionObject* o0 = m->getBody0();
        const btCollisionObject* o1 = m->getBody1();
        for (int k = 0; k < m->getNumContacts(); ++k) {
            const btManifoldPoint& p = m->getContactPoint(k);
            VolumeState* a = resolve(o0, p.m_index0);
            VolumeState* b = resolve(o1, p.m_index1);
            if (!a || !b || a == b) continue;
            if (a->body && a->body == b->body) continue;
            if (ignored_pair(a->body, b->body)) continue;
            if (a->trigger || b->trigger) continue;  // triggers are not in the Bullet world
            bool dynamic = (a->body && !a->body->kinematic) || (b->body && !b->body->kinematic);
            if (!dynamic) continue;
            touches_.push_back(make_pair(*a, *b, false));
        }
    }
    if (touches_.empty()) return;
    // The trigger pairs are in order already; the touch pairs are sorted apart and merged in.
    const size_t n = touches_.size();
    sort_keys_.resize(n);
    for (size_t i = 0; i < n; ++i) sort_keys_[i] = {touches_[i].key, static_cast<uint32_t>(i)};
    sort_by_key(sort_keys_, sort_scratch_);
    sorted_pairs_.clear();
    size_t t = 0;
    for (size_t i = 0; i < n; ++i) {
        const Pair& touch = touches_[sort_keys_[i].index];
        if (i > 0 && touch.key == sorted_pairs_.back().key) continue;
        while (t < new_pairs_.size() && new_pairs_[t].key < touch.key)
            sorted_pairs_.push_back(new_pairs_[t++]);
        sorted_pairs_.push_back(touch);
    }
    sorted_pairs_.insert(sorted_pairs_.end(), new_pairs_.begin() + static_cast<std::ptrdiff_t>(t),
                         new_pairs_.end());
    new_pairs_.swap(sorted_pairs_);
}

PhysicsWorld::Pair PhysicsWorld::make_pair(VolumeState& a, VolumeState& b, bool trigger) const {
    VolumeState* lo = a.id < b.id ? &a : &b;
    VolumeState* hi = a.id < b.id ? &b : &a;
    return {(uint64_t(lo->id) << 32) | hi->id, static_cast<uint32_t>(lo->index),
            static_cast<uint32_t>(hi->index), trigger ? 1u : 0u};
}

namespace {

// Whether a component's type overrides any contact notice (its registered description says so); an
// unregistered type counts as listening.
bool listens_for_contacts(const Component& c) {
    return !c.type_info() || c.type_info()->hears_contacts;
}

void count_listeners(const GameObject& o, Component*& first, uint32_t& count) {
    first = nullptr;
    count = 0;
    for (size_t i = 0; i < o.component_count(); ++i) {
        Component* c = o.component(i);
        if (!c || !listens_for_contacts(*c)) continue;
        if (count++ == 0) first = c;
    }
}

}  // namespace

Hearing& PhysicsWorld::refresh_hearing(size_t index, uint64_t epoch) {
    Hearing& h = hearing_[index];
    const VolumeState& v = *volumes_[index];
    GameObject& own = *v.object;
    h.epoch = epoch;
    h.layout = layout_;
    h.own_object = &own;
    count_listeners(own, h.own_first, h.own_count);
    h.body_object = v.body ? v.body->object : nullptr;
    if (h.body_object == &own) h.body_object = nullptr;
    h.body_first = nullptr;
    h.body_count = 0;
    if (h.body_object) count_listeners(*h.body_object, h.body_first, h.body_count);
    return h;
}

inline bool PhysicsWorld::deliver(GameObject& target, Component* first, uint32_t count, NoticeKind kind,
                                  Volume& other, uint32_t other_id, uint32_t other_index) {
    if (count != 1) return deliver_several(target, kind, other_id, other_index);
    if (!first->enabled() || !target.active_in_scene()) return false;  // `first` is on `target`
    call(*first, kind, other);  // the caller checked the other volume just now
    return true;
}

void PhysicsWorld::send_notices() {
    // A notice for each side of a pair that something hears (no handler runs before they are all listed).
    hears_.resize(volumes_.size());
    const uint64_t epoch_then = detail::slot_epoch();
    sole_.resize(volumes_.size());
    for (size_t k = 0; k < volumes_.size(); ++k) {
        const Hearing& h = hearing_of(k, epoch_then);
        hears_[k] = h.any();
        sole_[k] = h.own_count == 1 && h.body_count == 0 ? Sole{h.own_first, h.own_object} : Sole{};
    }
    const uint64_t layout_then = layout_;
    // Each pair of either list gives at most two notices: they are written into a buffer that only grows,
    // each kept when its volume is heard (without a branch: the outcomes are mixed).
    const size_t most = 2 * (pairs_.size() + new_pairs_.size()) + 2;
    if (notices_.size() < most) notices_.resize(most);
    Notice* const first = notices_.data();
    Notice* out = first;
    auto both = [&](size_t pair, bool ended_list, NoticeKind kind, uint32_t index_a, uint32_t index_b) {
        *out = {static_cast<uint32_t>(pair), kind, ended_list, false};
        out += hears_[index_a];
        *out = {static_cast<uint32_t>(pair), kind, ended_list, true};
        out += hears_[index_b];
    };

    // Merge the sorted lists of the last step and this one.
    size_t i = 0, j = 0;
    while (i < pairs_.size() || j < new_pairs_.size()) {
        if (j == new_pairs_.size() || (i < pairs_.size() && pairs_[i].key < new_pairs_[j].key)) {
            const Pair& gone = pairs_[i];
            const VolumeState* a = registered(gone.id_a(), gone.index_a);
            const VolumeState* b = a ? registered(gone.id_b(), gone.index_b) : nullptr;
            if (b && !ignored_pair(a->body, b->body))
                both(i, true, gone.trigger ? NoticeKind::Exit : NoticeKind::TouchEnd,
                     static_cast<uint32_t>(a->index), static_cast<uint32_t>(b->index));
            ++i;
        } else if (i == pairs_.size() || new_pairs_[j].key < pairs_[i].key) {
            const Pair& fresh = new_pairs_[j];
            both(j, false, fresh.trigger ? NoticeKind::Enter : NoticeKind::TouchStart, fresh.index_a,
                 fresh.index_b);
            ++j;
        } else {
            const Pair& before = pairs_[i];
            const Pair& now = new_pairs_[j];
            if (before.trigger != now.trigger) {
                both(i, true, before.trigger ? NoticeKind::Exit : NoticeKind::TouchEnd, now.index_a,
                     now.index_b);
                both(j, false, now.trigger ? NoticeKind::Enter : NoticeKind::TouchStart, now.index_a,
                     now.index_b);
            } else if (now.trigger) {
                both(j, false, NoticeKind::Stay, now.index_a, now.index_b);
            }
            ++i, ++j;
        }
    }
    pairs_.swap(new_pairs_);  // the last step's pairs stay in new_pairs_ until the notices are out

    // Handlers may change the world: every notice re-checks both volumes before it goes out. While no
    // volume has left the simulation, this step's pairs still name registered volumes at their places
    // in the list; otherwise the ids tell.
    const size_t count = static_cast<size_t>(out - first);
    std::vector<Notice> notices;
    notices.swap(notices_);  // a handler's own step, if any, lists into a buffer of its own
    const uint64_t removals = removals_;
    struct Side {
        uint32_t index;  // the hearing volume's place in the list
        Volume* other;
        uint32_t other_index;
    };
    auto side = [&](const Notice& n, const Pair& p, Side& out) {
        if (!n.ended_list && removals_ == removals) {
            out = n.reversed ? Side{p.index_b, volume_of_[p.index_a], p.index_a}
                             : Side{p.index_a, volume_of_[p.index_b], p.index_b};
            return true;
        }
        const VolumeState* s = n.reversed ? registered(p.id_b(), p.index_b) : registered(p.id_a(), p.index_a);
        const VolumeState* o = n.reversed ? registered(p.id_a(), p.index_a) : registered(p.id_b(), p.index_b);
        if (!s || !o) return false;
        out = {static_cast<uint32_t>(s->index), o->volume, static_cast<uint32_t>(o->index)};
        return true;
    };
    // Objects and components are made and removed only by handlers: the slot epoch is read again after
    // a handler ran.
    uint64_t epoch = detail::slot_epoch();
    for (size_t k = 0; k < count; ++k) {
        const Notice& n = notices[k];
        const Pair& p = n.ended_list ? new_pairs_[n.pair] : pairs_[n.pair];
        const uint32_t other_id = n.reversed ? p.id_a() : p.id_b();
        Side at;
        if (!side(n, p, at)) continue;
        auto unchanged = [&] { return epoch == epoch_then && layout_ == layout_then; };
        Hearing* h = nullptr;
        if (unchanged() && sole_[at.index].listener) {
            const Sole& sole = sole_[at.index];
            // Nothing made, removed or placed since the listing: a volume heard by one component of its
            // own object alone (the usual case) is served from the compact copy.
            if (!sole.listener->enabled() || !sole.object->active_in_scene()) continue;
            call(*sole.listener, n.kind, *at.other);
            epoch = detail::slot_epoch();
            if (unchanged()) continue;  // its body's object still has no listener
            if (!side(n, p, at)) continue;
            h = &hearing_of(at.index, epoch);
        } else {
            h = &hearing_of(at.index, epoch);
            if (h->own_count > 0 && deliver(*h->own_object, h->own_first, h->own_count, n.kind, *at.other,
                                            other_id, at.other_index)) {
                // A handler ran and may have removed or moved either volume or the body: look again.
                epoch = detail::slot_epoch();
                if (!side(n, p, at)) continue;
                h = &hearing_of(at.index, epoch);
            }
        }
        if (h->body_count > 0 && deliver(*h->body_object, h->body_first, h->body_count, n.kind, *at.other,
                                         other_id, at.other_index))
            epoch = detail::slot_epoch();
    }
    if (notices_.empty()) notices_.swap(notices);  // keep the buffer
}

void PhysicsWorld::call(Component& c, NoticeKind kind, Volume& other) {
    switch (kind) {
        case NoticeKind::Enter:
            c.on_trigger_enter(other);
            break;
        case NoticeKind::Stay:
            c.on_trigger_stay(other);
            break;
        case NoticeKind::Exit:
            c.on_trigger_exit(other);
            break;
        case NoticeKind::TouchStart:
            c.on_touch_start(other);
            break;
        case NoticeKind::TouchEnd:
            c.on_touch_end(other);
            break;
    }
}

// Several listeners on one object: handlers may remove, enable or disable the ones after them, so each is
// looked up again.
bool PhysicsWorld::deliver_several(GameObject& target, NoticeKind kind, uint32_t other_id,
                                   uint32_t other_index) {
    targets_.clear();
    if (!target.active_in_scene()) return false;
    for (size_t i = 0; i < target.component_count(); ++i) {
        Component* c = target.component(i);
        if (c && listens_for_contacts(*c)) targets_.push_back(ComponentRef(c));
    }
    std::vector<ComponentRef> list;
    list.swap(targets_);
    bool ran = false;
    for (const ComponentRef& ref : list) {
        Component* c = ref.get();
        const VolumeState* o = registered(other_id, other_index);
        if (!o) break;
        other_index = static_cast<uint32_t>(o->index);
        if (!c || !c->active_and_enabled()) continue;
        call(*c, kind, *o->volume);
        ran = true;
    }
    if (targets_.empty()) targets_.swap(list);
    return ran;
}

}  // namespace hl
