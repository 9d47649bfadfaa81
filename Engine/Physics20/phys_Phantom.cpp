#include "Engine/Physics20/phys_Phantom.h"

#include "Core/app/FrameStats.h"
#include "Core/base/Log.h"
#include "Core/math/Matrix4.h"
#include "Engine/Physics20/phys_Memory.h"
#include "Engine/Physics20/phys_Shape.h"
#include "Engine/Physics20/phys_Transform.h"
#include "Engine/Physics20/phys_Units.h"
#include "Engine/Physics20/phys_World.h"

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletCollision/CollisionShapes/btConvexShape.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>

namespace {

constexpr const char* Channel = "Phantom";
constexpr f32 MinMargin = 1e-6f;
constexpr f32 MinMove = 1e-6f;

i32 s_stats[Phantom::statCount] = {-1, -1};

// One contact the pass found: its object, a point and a depth in world units, a world normal.
struct Hit {
    const btCollisionObject* object;
    Vector3 point;
    Vector3 normal;
    f32 depth;
};

// The phantom lists and the pass's scratch lists, made on first use and kept for the process.
struct Lists {
    Array<Phantom*> active;
    Array<Phantom*> fresh;
    Array<Phantom*> released;
    Array<Hit> hits;
    Array<Hit> overlaps; // a sweep's contact test at its end
    Array<const btCollisionObject*> entered;
    Array<const btCollisionObject*> left;
    Array<Hit> first;
    // Emptied contact records and record lists, their storage kept for any phantom's next pass: a phantom made
    // after others have gone (a missile after a missile) records its contacts in their storage.
    Array<PhantomContact> spare_records;
    Array<Array<PhantomContact>> spare_lists;
    // The library objects of deleted phantoms, out of the world and touching nothing, with their pair caches: a
    // phantom made later takes one, set back to a new object's state, in place of a new one.
    Array<btPairCachingGhostObject*> spare_ghosts;
};

constexpr u32 MaxSpareGhosts = 64;
constexpr int GhostOverlapsReserved = 64;
constexpr u32 ContactsReserved = 32;

Lists* s_lists = nullptr;

Lists& lists() {
    if (!s_lists)
        s_lists = new Lists();
    return *s_lists;
}

CollisionObject* engine_object(const btCollisionObject* obj) {
    return obj ? static_cast<CollisionObject*>(obj->getUserPointer()) : nullptr;
}

bool has_slot(Array<Phantom*>& list, const Phantom* p, bool clear) {
    for (Phantom*& slot : list) {
        if (slot == p) {
            if (clear)
                slot = nullptr;
            return true;
        }
    }
    return false;
}

void forget(Array<const btCollisionObject*>& list, const btCollisionObject* obj) {
    for (const btCollisionObject*& entry : list)
        if (entry == obj)
            entry = nullptr;
}

void forget(Array<Hit>& list, const btCollisionObject* obj) {
    for (Hit& hit : list)
        if (hit.object == obj)
            hit.object = nullptr;
}

// Every hit along the sweep (the cast is never shortened), but the phantom's and the followed object's.
struct SweepCollector : btCollisionWorld::ConvexResultCallback {
    SweepCollector(const btCollisionObject* self, const btCollisionObject* followed, Array<Hit>& hits)
        : _self(self), _followed(followed), _hits(hits) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const void* obj = proxy->m_clientObject;
        return obj != _self && obj != _followed && ConvexResultCallback::needsCollision(proxy);
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normal_in_world) override {
        const btCollisionObject* obj = r.m_hitCollisionObject;
        if (obj == _self || obj == _followed || !engine_object(obj) || _hits.count() >= Phantom::MaxHits)
            return m_closestHitFraction;
        const btVector3 n =
            normal_in_world ? r.m_hitNormalLocal : obj->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        _hits.push_back(Hit{obj, phys::to_world_point(r.m_hitPointLocal), phys::to_world_unscaled(n), 0.0f});
        return m_closestHitFraction;
    }
    const btCollisionObject* _self;
    const btCollisionObject* _followed;
    Array<Hit>& _hits;
};

// Every contact point of the contact test, its normal turned towards the phantom.
struct ContactCollector : btCollisionWorld::ContactResultCallback {
    ContactCollector(const btCollisionObject* self, const btCollisionObject* followed, Array<Hit>& hits)
        : _self(self), _followed(followed), _hits(hits) {}
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* first, int, int,
                             const btCollisionObjectWrapper* second, int, int) override {
        const bool phantom_first = first->getCollisionObject() == _self;
        const btCollisionObject* obj = phantom_first ? second->getCollisionObject() : first->getCollisionObject();
        if (obj == _self || obj == _followed || !engine_object(obj) || _hits.count() >= Phantom::MaxHits)
            return 0.0f;
        const btVector3 n = phantom_first ? cp.m_normalWorldOnB : -cp.m_normalWorldOnB;
        _hits.push_back(Hit{obj, phys::to_world_point(cp.m_positionWorldOnB), phys::to_world_unscaled(n),
                            phys::to_world_length(cp.getDistance())});
        return 0.0f;
    }
    const btCollisionObject* _self;
    const btCollisionObject* _followed;
    Array<Hit>& _hits;
};

// Grows a new library object's own pair cache to room for GhostOverlapsReserved pairs. The cache grows its pair
// table and the hash tables beside it together, only as pairs are added: pairs of stand-in proxies are added and
// taken out again, and the tables keep their size.
void grow_pair_cache(btPairCachingGhostObject* g) {
    static btBroadphaseProxy stand_ins[GhostOverlapsReserved + 1];
    static const bool numbered = [] {
        for (int i = 0; i <= GhostOverlapsReserved; ++i) {
            stand_ins[i].m_uniqueId = i + 1;
            stand_ins[i].m_collisionFilterGroup = -1;
            stand_ins[i].m_collisionFilterMask = -1;
        }
        return true;
    }();
    (void)numbered;
    btOverlappingPairCache* cache = g->getOverlappingPairCache();
    for (int i = 1; i <= GhostOverlapsReserved; ++i)
        cache->addOverlappingPair(&stand_ins[0], &stand_ins[i]);
    for (int i = 1; i <= GhostOverlapsReserved; ++i)
        cache->removeOverlappingPair(&stand_ins[0], &stand_ins[i], nullptr);
}

// A new library object with room for the objects a phantom overlaps in a crowd (a shot among the parts of many
// characters), in its list and in its pair cache, so that a kept object that meets more of them than it ever did
// takes no block.
btPairCachingGhostObject* make_ghost() {
    btPairCachingGhostObject* g = new btPairCachingGhostObject();
    if (g) {
        g->getOverlappingPairs().reserve(GhostOverlapsReserved);
        grow_pair_cache(g);
    }
    return g;
}

// A kept library object set back to the state of a new one (the values of the library's constructor), or a new one.
btPairCachingGhostObject* take_ghost() {
    Lists& l = lists();
    if (l.spare_ghosts.empty())
        return make_ghost();
    btPairCachingGhostObject* g = *l.spare_ghosts.last();
    l.spare_ghosts.pop_back();
    btTransform identity;
    identity.setIdentity();
    g->setWorldTransform(identity);
    g->setInterpolationWorldTransform(identity);
    g->setInterpolationLinearVelocity(btVector3(0, 0, 0));
    g->setInterpolationAngularVelocity(btVector3(0, 0, 0));
    g->setAnisotropicFriction(btVector3(1, 1, 1), 0);
    g->setContactProcessingThreshold(BT_LARGE_FLOAT);
    g->setContactStiffnessAndDamping(BT_LARGE_FLOAT, btScalar(0.1));
    g->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
    g->setIslandTag(-1);
    g->setCompanionId(-1);
    g->setWorldArrayIndex(-1);
    g->forceActivationState(ACTIVE_TAG);
    g->setDeactivationTime(0);
    g->setFriction(btScalar(0.5));
    g->setRestitution(0);
    g->setRollingFriction(0);
    g->setSpinningFriction(0);
    g->setUserIndex(-1);
    g->setUserIndex2(-1);
    g->setUserIndex3(-1);
    g->setHitFraction(1);
    g->setCcdSweptSphereRadius(0);
    g->setCcdMotionThreshold(0);
    return g;
}

// Keeps a deleted phantom's library object for a later phantom when it is out of the world and touches nothing;
// false when it is not kept (the caller deletes it).
bool keep_ghost(btPairCachingGhostObject* g) {
    Lists& l = lists();
    if (!g || g->getBroadphaseHandle() || g->getNumOverlappingObjects() != 0 ||
        g->getOverlappingPairCache()->getNumOverlappingPairs() != 0 || l.spare_ghosts.count() >= MaxSpareGhosts)
        return false;
    g->setCollisionShape(nullptr);
    g->setUserPointer(nullptr);
    return l.spare_ghosts.push_back(g) != Array<btPairCachingGhostObject*>::npos;
}

} // namespace

Phantom::Phantom(i32 group, i32 mask) : CollisionObject(group, mask) {}

Phantom* Phantom::create(const CollisionShape* shape, f32 margin) {
    if (!shape || !shape->bt_shape()) {
        Log::error(Channel, "phantom without a shape, none made\n");
        return nullptr;
    }
    CollisionShape* owned = nullptr;
    if (margin > MinMargin) {
        owned = CollisionShape::clone(shape);
        if (!owned || !owned->bt_shape()) {
            CollisionShape::destroy(owned);
            owned = nullptr;
            Log::warning(Channel, "shape of kind %u cannot be enlarged, phantom takes it as it is\n", shape->kind());
        } else {
            owned->set_scale(1.0f + margin, 1.0f + margin, 1.0f + margin);
        }
    }
    return make(owned ? owned : shape, owned, 0, 0);
}

Phantom* Phantom::create(const CollisionShape* shape, i32 group, i32 mask) {
    if (!shape || !shape->bt_shape()) {
        Log::error(Channel, "phantom without a shape, none made\n");
        return nullptr;
    }
    return make(shape, nullptr, group, mask);
}

Phantom* Phantom::make(const CollisionShape* shape, CollisionShape* owned, i32 group, i32 mask) {
    PhysMemory::install();
    Phantom* p = new Phantom(group, mask);
    btPairCachingGhostObject* ghost = p ? take_ghost() : nullptr;
    if (!ghost) {
        delete p;
        CollisionShape::destroy(owned);
        return nullptr;
    }
    ghost->setCollisionFlags(ghost->getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
    ghost->setCollisionShape(shape->bt_shape());
    ghost->setUserPointer(static_cast<CollisionObject*>(p));
    ghost->activate(true);
    p->_obj = ghost;
    p->_owns_obj = true;
    p->_cast_shape = shape->bt_shape();
    p->_owned_shape = owned;
    p->_flags = owned ? flagOwnsShape : 0;
    Lists& l = lists();
    if (!l.spare_lists.empty()) {
        p->_contacts = static_cast<Array<PhantomContact>&&>(*l.spare_lists.last());
        l.spare_lists.pop_back();
    }
    p->enable(true);
    if (lists().fresh.push_back(p) == Array<Phantom*>::npos) {
        Log::error(Channel, "no memory for a phantom\n");
        delete p;
        return nullptr;
    }
    return p;
}

Phantom::~Phantom() {
    // Deleted other than by the flush: no list may keep it.
    if (!(_flags & flagFlushing) && s_lists) {
        has_slot(s_lists->active, this, true);
        has_slot(s_lists->fresh, this, true);
        has_slot(s_lists->released, this, true);
    }
    if (_flags & flagOwnsShape)
        CollisionShape::destroy(_owned_shape);
    _owned_shape = nullptr;
    _cast_shape = nullptr;
    free_contacts();
    if (_contacts.capacity() > 0)
        lists().spare_lists.push_back(static_cast<Array<PhantomContact>&&>(_contacts));
    // Out of the world, the library object may serve the next phantom.
    if (_obj && _owns_obj && !enabled()) {
        forget_in_phantoms(_obj);
        if (keep_ghost(ghost())) {
            _obj = nullptr;
            _owns_obj = false;
        }
    }
}

void Phantom::release(Phantom* phantom) {
    if (!phantom)
        return;
    phantom->set_enabled(false);
    Lists& l = lists();
    if (has_slot(l.active, phantom, true) || has_slot(l.fresh, phantom, true))
        l.released.push_back(phantom);
    phantom->_followed = nullptr;
    phantom->_flags |= flagSuspended;
    phantom->free_contacts();
    phantom->_listener = nullptr;
}

btPairCachingGhostObject* Phantom::ghost() const {
    return static_cast<btPairCachingGhostObject*>(_obj);
}

void Phantom::set_shape(const CollisionShape* shape) {
    if (!shape || !shape->bt_shape()) {
        Log::error(Channel, "phantom shape without a library shape, kept the old one\n");
        return;
    }
    if (_obj)
        _obj->setCollisionShape(shape->bt_shape());
}

void Phantom::followed_transform(btTransform& out) const {
    Matrix4 m;
    from_bt_transform(_obj->getWorldTransform(), m);
    _followed->matrix(m);
    to_bt_transform(m, out);
}

void Phantom::follow(CollisionObject* object) {
    _followed = object;
    snap_to_followed();
    update_filter();
}

void Phantom::update_from_followed() {
    snap_to_followed();
    update_filter();
}

void Phantom::snap_to_followed() {
    if (!_followed || !_obj)
        return;
    btTransform t;
    followed_transform(t);
    _obj->setWorldTransform(t);
}

void Phantom::suspend_contacts() {
    _flags |= flagSuspended;
}

void Phantom::clear_update_flag() {
    _flags &= u8(~flagSuspended);
}

void Phantom::free_contacts() {
    // The records keep their storage for the next pass of this phantom or another.
    Array<PhantomContact>& spare = lists().spare_records;
    for (PhantomContact& c : _contacts) {
        c.object = nullptr;
        c.points.clear();
        c.normals.clear();
        c.depths.clear();
        if (spare.push_back(static_cast<PhantomContact&&>(c)) == Array<PhantomContact>::npos)
            break;
    }
    _contacts.clear();
}

void Phantom::keep_room(u32 count) {
    Lists& l = lists();
    while (l.spare_lists.count() < count) {
        Array<PhantomContact> made;
        if (!made.reserve(ContactsReserved))
            return;
        if (l.spare_lists.push_back(static_cast<Array<PhantomContact>&&>(made)) == Array<Array<PhantomContact>>::npos)
            return;
    }
    while (l.spare_ghosts.count() < count && l.spare_ghosts.count() < MaxSpareGhosts) {
        btPairCachingGhostObject* g = make_ghost();
        if (!g)
            return;
        if (l.spare_ghosts.push_back(g) == Array<btPairCachingGhostObject*>::npos) {
            delete g;
            return;
        }
    }
}

bool Phantom::new_record() {
    Lists& l = lists();
    // A phantom made while no list was spare takes one given up since.
    if (_contacts.capacity() == 0 && !l.spare_lists.empty()) {
        _contacts = static_cast<Array<PhantomContact>&&>(*l.spare_lists.last());
        l.spare_lists.pop_back();
    }
    // A new list has room for the crowd a phantom touches at once (a blast among a wave of summons), so that a kept
    // one that meets more of them than it ever did takes no block.
    if (_contacts.capacity() == 0)
        _contacts.reserve(ContactsReserved);
    Array<PhantomContact>& spare = l.spare_records;
    if (spare.empty())
        return _contacts.push_back(PhantomContact()) != Array<PhantomContact>::npos;
    if (_contacts.push_back(static_cast<PhantomContact&&>(*spare.last())) == Array<PhantomContact>::npos)
        return false;
    spare.pop_back();
    return true;
}

bool Phantom::is_overlapping(const CollisionObject* object) const {
    if (!object || !object->bt_object())
        return false;
    for (const PhantomContact& c : _contacts)
        if (c.object == object->bt_object())
            return true;
    return false;
}

u32 Phantom::overlapping_objects(Array<CollisionObject*>& out) const {
    if (!out.resize(_contacts.count()))
        return 0;
    for (u32 i = 0; i < _contacts.count(); ++i)
        out[i] = engine_object(_contacts[i].object);
    return out.count();
}

const PhantomContact* Phantom::record_with(i32 usertype, i32 mask) const {
    for (const PhantomContact& c : _contacts) {
        const CollisionObject* o = engine_object(c.object);
        if (o && o->usertype() == usertype && (u32(o->group()) & u32(mask)) != 0)
            return &c;
    }
    return nullptr;
}

PhantomPoints Phantom::contact_point_with(i32 usertype, i32 mask) const {
    const PhantomContact* c = record_with(usertype, mask);
    return c ? PhantomPoints{c->points.data(), c->points.count()} : PhantomPoints{nullptr, 0};
}

PhantomPoints Phantom::contact_normal_with(i32 usertype, i32 mask) const {
    const PhantomContact* c = record_with(usertype, mask);
    return c ? PhantomPoints{c->normals.data(), c->normals.count()} : PhantomPoints{nullptr, 0};
}

void Phantom::update_contacts() {
    btPairCachingGhostObject* g = ghost();
    btDiscreteDynamicsWorld* world = PhysWorld::Instance()->collision_world();
    if (!g || !g->getBroadphaseHandle() || !world)
        return;
    Lists& l = lists();
    const btTransform a = g->getWorldTransform();
    btTransform b = a;
    if (_followed)
        followed_transform(b);
    const btCollisionObject* followed = _followed ? _followed->bt_object() : nullptr;
    const btBroadphaseProxy* proxy = g->getBroadphaseHandle();

    // 1. The contacts of this pass.
    l.hits.clear();
    const bool moved = (b.getOrigin() - a.getOrigin()).length2() > MinMove * MinMove;
    if (moved && _cast_shape && _cast_shape->isConvex()) {
        SweepCollector sweep(g, followed, l.hits);
        sweep.m_collisionFilterGroup = proxy->m_collisionFilterGroup;
        sweep.m_collisionFilterMask = proxy->m_collisionFilterMask;
        // Against the whole world: the phantom's own pairs are those of its starting place only.
        world->convexSweepTest(static_cast<const btConvexShape*>(_cast_shape), a, b, sweep, 0.0f);
        // The library's cast reports no object that the phantom already overlaps and moves along or away from (a
        // follower walking on the ground): those it still touches at the end of the sweep are in the swept
        // volume too, with the points of a contact test there and depth 0.
        const u32 swept = l.hits.count();
        g->setWorldTransform(b);
        ContactCollector contact(g, followed, l.overlaps);
        contact.m_collisionFilterGroup = proxy->m_collisionFilterGroup;
        contact.m_collisionFilterMask = proxy->m_collisionFilterMask;
        l.overlaps.clear();
        world->contactTest(g, contact);
        for (const Hit& hit : l.overlaps) {
            bool found = false;
            for (u32 i = 0; i < swept && !found; ++i)
                found = l.hits[i].object == hit.object;
            if (!found && l.hits.count() < MaxHits)
                l.hits.push_back(Hit{hit.object, hit.point, hit.normal, 0.0f});
        }
    } else {
        if (moved)
            g->setWorldTransform(b);
        ContactCollector contact(g, followed, l.hits);
        contact.m_collisionFilterGroup = proxy->m_collisionFilterGroup;
        contact.m_collisionFilterMask = proxy->m_collisionFilterMask;
        world->contactTest(g, contact);
    }

    // 2. What entered, touched first and left, against the previous records.
    l.entered.clear();
    l.first.clear();
    l.left.clear();
    const auto previous = [&](const btCollisionObject* obj) {
        for (const PhantomContact& c : _contacts)
            if (c.object == obj)
                return true;
        return false;
    };
    const auto listed = [](const Array<const btCollisionObject*>& list, const btCollisionObject* obj) {
        for (const btCollisionObject* entry : list)
            if (entry == obj)
                return true;
        return false;
    };
    for (const Hit& hit : l.hits) {
        if (previous(hit.object))
            continue;
        l.first.push_back(hit);
        if (!listed(l.entered, hit.object))
            l.entered.push_back(hit.object);
    }
    for (const PhantomContact& c : _contacts) {
        bool hit = false;
        for (const Hit& h : l.hits)
            hit = hit || h.object == c.object;
        if (!hit)
            l.left.push_back(c.object);
    }

    // 3. The new records, made from the storage of the old ones.
    free_contacts();
    for (const Hit& hit : l.hits) {
        PhantomContact* record = nullptr;
        for (PhantomContact& c : _contacts)
            if (c.object == hit.object)
                record = &c;
        if (!record) {
            if (!new_record())
                continue;
            record = _contacts.last();
            record->object = const_cast<btCollisionObject*>(hit.object);
        }
        record->points.push_back(hit.point);
        record->normals.push_back(hit.normal);
        record->depths.push_back(hit.depth);
    }

    // 4. The reports. A listener may release the phantom or destroy an object on the way.
    for (u32 i = 0; i < l.left.count(); ++i)
        if (_listener && l.left[i])
            _listener->on_leave(engine_object(l.left[i]));
    for (u32 i = 0; i < l.entered.count(); ++i)
        if (_listener && l.entered[i])
            _listener->on_enter(engine_object(l.entered[i]));
    for (u32 i = 0; i < l.first.count(); ++i) {
        const Hit& h = l.first[i];
        if (_listener && h.object)
            _listener->on_contact(engine_object(h.object), h.point.x, h.point.y, h.point.z, h.normal.x, h.normal.y,
                                  h.normal.z, h.depth);
    }
    snap_to_followed();
}

void Phantom::update_all() {
    Lists& l = lists();
    u32 processed = 0;
    for (u32 i = 0; i < l.active.count(); ++i) {
        Phantom* p = l.active[i];
        if (!p || p->suspended())
            continue;
        p->update_contacts();
        ++processed;
    }
    if (s_stats[statActive] >= 0) {
        FrameStats::set(u32(s_stats[statActive]), processed, 0);
        FrameStats::set(u32(s_stats[statTotal]), l.active.count(), 0);
    }
}

void Phantom::flush_released() {
    Lists& l = lists();
    for (Phantom* p : l.released) {
        if (!p)
            continue;
        p->set_enabled(false);
        p->_flags |= flagFlushing;
        delete p;
    }
    l.released.clear();
    u32 kept = 0;
    for (u32 i = 0; i < l.active.count(); ++i)
        if (l.active[i])
            l.active[kept++] = l.active[i];
    l.active.resize(kept);
    for (Phantom* p : l.fresh)
        if (p)
            l.active.push_back(p);
    l.fresh.clear();
}

void Phantom::register_counters() {
    if (s_stats[statTotal] >= 0)
        return;
    s_stats[statTotal] = FrameStats::register_counter("phys'phantom.total-count", "total", -1);
    s_stats[statActive] = FrameStats::register_counter("phys'phantom.active-count", "active", -1);
}

i32 Phantom::stat_index(Stat stat) {
    return stat < statCount ? s_stats[stat] : -1;
}

u32 Phantom::active_count() {
    return s_lists ? s_lists->active.count() : 0;
}

u32 Phantom::new_count() {
    return s_lists ? s_lists->fresh.count() : 0;
}

void CollisionObject::forget_in_phantoms(const btCollisionObject* obj) {
    if (!obj || !s_lists)
        return;
    for (Array<Phantom*>* list : {&s_lists->active, &s_lists->fresh}) {
        for (Phantom* p : *list) {
            if (!p)
                continue;
            if (p->_followed && p->_followed->bt_object() == obj)
                p->_followed = nullptr;
            for (PhantomContact& c : p->_contacts) {
                if (c.object == obj) {
                    p->_contacts.erase(&c);
                    break;
                }
            }
        }
    }
    forget(s_lists->entered, obj);
    forget(s_lists->left, obj);
    forget(s_lists->first, obj);
    forget(s_lists->hits, obj);
}
