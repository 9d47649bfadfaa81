// The actor list: storage, per-frame maintenance, the activation pass, the queries and the actor dump.
#include "Engine/Game3D/Actor/g_ActorList.h"

#include "Core/app/FrameStats.h"
#include "Core/base/Log.h"
#include "Core/ct/Sort.h"
#include "Core/math/KDTree.h"
#include "Core/str/StringUtil.h"
#include "Engine/Game3D/Actor/g_Actor.h"
#include "Engine/Game3D/Rep/g_PhysicalRepresentation.h"
#include "Engine/Game3D/Rep/g_VisualRepresentation.h"
#include "Engine/Game3D/World/g_ScriptedBehaviour.h"
#include "Engine/Game3D/World/g_SharedData.h"
#include "Engine/Visual/v_MultiMesh.h"
#include "Engine/Visual/v_Scene.h"

#include <cstring>

namespace game3d {

namespace {

constexpr const char* Channel = "game3d::Actor";
// A sleeping actor's active parts fade out over this many seconds.
constexpr f32 PartFadeSeconds = 0.3f;
// How many list entries ahead the maintenance's walk asks for the lines it reads.
constexpr u32 PrefetchAhead = 8;

u32 index_in(const Array<Actor*>& list, const Actor* actor) {
    for (u32 i = 0; i < list.count(); ++i)
        if (list[i] == actor)
            return i;
    return Array<Actor*>::npos;
}

u32 character_class_id() {
    static const u32 id = StringUtil::hash("Character");
    return id;
}

bool push(Array<Actor*>& out, Actor* actor) {
    if (out.push_back(actor) != Array<Actor*>::npos)
        return true;
    Log::error(Channel, "no memory for the actor query's results, the list is cut short\n");
    return false;
}

// The installed lookup the actors' setters use to follow another actor.
[[maybe_unused]] const bool s_lookup_installed = (Actor::find_by_uid = &ActorList::find_by_uid, true);

} // namespace

bool ActorList::s_index_valid = false;
bool ActorList::s_auto_kill = false;
AABB ActorList::s_auto_kill_box;

Array<Actor*>& ActorList::live() {
    static Array<Actor*> list;
    return list;
}

Array<Actor*>& ActorList::dead() {
    static Array<Actor*> list;
    return list;
}

Array<Actor*>& ActorList::deferred() {
    // Room for the kills a busy frame defers (a wave of summons falling, the shots that felled them), so that
    // deferring one takes no block.
    static Array<Actor*> list = [] {
        Array<Actor*> made;
        made.reserve(DeferredKillsReserved);
        return made;
    }();
    return list;
}

u32 ActorList::live_index(const Actor* actor) {
    return actor ? index_in(live(), actor) : Array<Actor*>::npos;
}

bool ActorList::is_dead(const Actor* actor) {
    return actor && index_in(dead(), actor) != Array<Actor*>::npos;
}

bool ActorList::is_kill_deferred(const Actor* actor) {
    return actor && index_in(deferred(), actor) != Array<Actor*>::npos;
}

// ---- maintenance ----

void ActorList::release_attached(Actor& host) {
    VisualMultiMesh* mesh = host._visual ? host._visual->first_multi_mesh() : nullptr;
    // Killing an attached actor detaches it from this host, which shrinks the list: take them from a copy.
    const CArray<Actor::AttachedActor, Actor::MaxAttached> attached = host._attached;
    for (const Actor::AttachedActor& record : attached) {
        Actor* actor = record.actor;
        if (!actor)
            continue;
        actor->_parent_actor = nullptr;
        if (mesh && actor->parent() == mesh)
            actor->Node3D::detach();
        Actor::kill(actor);
    }
    host._attached.clear();
}

void ActorList::update_list() {
    if (s_auto_kill)
        auto_kill(s_auto_kill_box);
    Array<Actor*>& queue = deferred();
    // Kill hooks may defer further kills; those wait for the next pass.
    const u32 queued = queue.count();
    for (u32 i = 0; i < queued && i < queue.count(); ++i)
        Actor::kill(queue[i]);
    queue.erase(queue.data(), queued < queue.count() ? queued : queue.count());
    Array<Actor*>& list = live();
    for (u32 i = list.count(); i-- > 0;)
        if (!list[i])
            list.erase(list.data() + i);
    // Actors killed while the dead list is walked join it and go in this pass.
    Array<Actor*>& gone = dead();
    for (u32 i = 0; i < gone.count(); ++i) {
        Actor* actor = gone[i];
        ScriptedBehaviour::remove_if_any(actor->uid());
        release_attached(*actor);
        actor->release();
        delete actor;
    }
    gone.clear();
    u32 active = 0, characters = 0;
    take_index_positions(active, characters);
    if (VisualWorld3D::Scene* scene = Actor::scene())
        scene->rebuild_tree();
    const u32 values[3] = {list.count(), active, characters};
    for (u32 i = 0; i < 3; ++i)
        if (Actor::counter(i) >= 0)
            FrameStats::set(u32(Actor::counter(i)), values[i], 0);
}

namespace {

// The actors with the positions the spatial index holds, in its insertion order, and those the last maintenance
// took for it when the tree has not been built from them yet.
struct IndexEntry {
    Actor* actor;
    Vector3 position;
};

Array<IndexEntry>& indexed() {
    static Array<IndexEntry> entries;
    return entries;
}

Array<IndexEntry>& taken() {
    static Array<IndexEntry> entries;
    return entries;
}

bool s_taken_pending = false;
// Whether the positions taken were compared with the tree's, and the queries that read them directly since.
bool s_taken_checked = false;
u32 s_taken_scans = 0;

struct ScanHit {
    Actor* actor;
    f32 distance_sq;
};

Array<ScanHit>& scan_hits() {
    static Array<ScanHit> hits;
    return hits;
}

bool same_bits(const Vector3& a, const Vector3& b) {
    return std::memcmp(&a.x, &b.x, sizeof(f32)) == 0 && std::memcmp(&a.y, &b.y, sizeof(f32)) == 0 &&
           std::memcmp(&a.z, &b.z, sizeof(f32)) == 0;
}

bool same_entries(const Array<IndexEntry>& a, const Array<IndexEntry>& b) {
    if (a.count() != b.count())
        return false;
    for (u32 i = 0; i < a.count(); ++i)
        if (a[i].actor != b[i].actor || !same_bits(a[i].position, b[i].position))
            return false;
    return true;
}

// The tree of the entries, in their order, with room reserved for reserve points. The entries that could not be
// inserted are logged; the index then forgets them, so that the next build starts anew.
void build_tree(KDTree* tree, const Array<IndexEntry>& entries, u32 reserve, bool& complete) {
    complete = true;
    if (!tree)
        return;
    tree->reset(reserve);
    for (const IndexEntry& e : entries)
        if (tree->insert(e.position, ActorList::IndexRadius, e.actor) == KDTree::None) {
            Log::error(Channel, "no memory for the spatial index, {%u} is left out of radius queries\n",
                       e.actor->uid());
            complete = false;
        }
}

} // namespace

void ActorList::rebuild_index() {
    // The positions now, of every live actor.
    Array<IndexEntry>& entries = indexed();
    entries.clear();
    Array<Actor*>& list = live();
    bool complete = true;
    for (Actor* actor : list)
        if (actor && entries.push_back(IndexEntry{actor, actor->current_world_position()}) == Array<IndexEntry>::npos)
            complete = false;
    bool inserted = true;
    if (complete) {
        build_tree(Actor::kd_tree(), entries, list.count(), inserted);
    } else {
        // Without room for the entries the tree is built straight from the list.
        KDTree* tree = Actor::kd_tree();
        if (tree)
            tree->reset(list.count());
        for (Actor* actor : list)
            if (actor && tree && tree->insert(actor->current_world_position(), IndexRadius, actor) == KDTree::None)
                Log::error(Channel, "no memory for the spatial index, {%u} is left out of radius queries\n",
                           actor->uid());
    }
    if (!complete || !inserted)
        entries.clear();
    s_taken_pending = false;
    s_index_valid = true;
}

void ActorList::take_index_positions(u32& active, u32& characters) {
    // The tree these positions make is built by the first radius query that needs it: a frame without one builds
    // none, and positions that did not change keep the tree they made. The counters' reads of each actor share the
    // walk, so that a long list is read once.
    Array<IndexEntry>& entries = taken();
    entries.clear();
    active = characters = 0;
    Array<Actor*>& list = live();
    const u32 count = list.count();
    Actor* const* actors = list.data();
    // Room for an entry of every actor first: the walk writes each in its place.
    const bool all_taken = entries.resize(count);
    IndexEntry* out = entries.data();
    u32 taken_count = 0;
    for (u32 i = 0; i < count; ++i) {
        // The frame's steps have long since pushed an actor's first lines out of the caches for a long list: the
        // lines this walk reads of the actor some entries ahead are asked for now (a hint only: the node's position
        // and flags, and the line of the activation flags and the class id).
        if (i + PrefetchAhead < count) {
            if (const Actor* ahead = actors[i + PrefetchAhead]) {
                __builtin_prefetch(reinterpret_cast<const char*>(ahead));
                __builtin_prefetch(ahead->class_id_location());
            }
        }
        Actor* actor = actors[i];
        if (!actor)
            continue;
        if (!(actor->_activation_flags & Actor::activationDeactivated)) {
            ++active;
            if (actor->class_id() == character_class_id())
                ++characters;
        }
        if (all_taken) {
            IndexEntry& entry = out[taken_count++];
            entry.actor = actor;
            entry.position = actor->current_world_position();
        }
    }
    if (!all_taken) {
        rebuild_index();
        return;
    }
    entries.resize(taken_count);
    s_taken_pending = true;
    s_taken_checked = false;
    s_taken_scans = 0;
    s_index_valid = true;
}

bool ActorList::tree_behind() {
    if (!s_index_valid) {
        rebuild_index();
        return false;
    }
    if (!s_taken_pending)
        return false;
    if (!s_taken_checked) {
        // Positions that did not change keep the tree they made.
        s_taken_checked = true;
        const KDTree* tree = Actor::kd_tree();
        if (tree && tree->count() == indexed().count() && same_entries(taken(), indexed())) {
            s_taken_pending = false;
            return false;
        }
    }
    return true;
}

bool ActorList::scan_taken(const Vector3& centre, f32 radius, Actor** found, u32& count) {
    // The few first queries after a maintenance whose positions moved read them directly; then the tree is built
    // for the rest. A negative radius walks the tree's own paths, which only the tree has.
    if (s_taken_scans >= MaxScansBeforeTree || !(radius > 0.0f))
        return false;
    ++s_taken_scans;
    const f32 radius_sq = radius * radius;
    count = 0;
    if (!(centre.x - centre.x == 0.0f && centre.y - centre.y == 0.0f && centre.z - centre.z == 0.0f) ||
        !(radius_sq > 0.0f))
        return true;
    // Every point strictly within the radius, by squared distance summed as the tree sums it ((x + y) + z).
    Array<ScanHit>& hits = scan_hits();
    hits.clear();
    for (const IndexEntry& e : taken()) {
        const f32 dx = e.position.x - centre.x, dy = e.position.y - centre.y, dz = e.position.z - centre.z;
        const f32 d = (dx * dx + dy * dy) + dz * dz;
        if (radius_sq > d && hits.push_back(ScanHit{e.actor, d}) == Array<ScanHit>::npos)
            return false;
    }
    containers::sort(hits.data(), hits.count(),
                     [](const ScanHit& a, const ScanHit& b) { return a.distance_sq < b.distance_sq; });
    // Hits at one distance come in the order of the tree's walk: where the answer holds two (or the first left
    // out is at the last one's distance), only the tree gives it.
    const u32 kept = hits.count() < MaxRadiusResults ? hits.count() : MaxRadiusResults;
    const u32 compared = hits.count() > kept ? kept + 1 : kept;
    for (u32 i = 1; i < compared; ++i)
        if (!(hits[i - 1].distance_sq < hits[i].distance_sq))
            return false;
    for (u32 i = 0; i < kept; ++i)
        found[i] = hits[i].actor;
    count = kept;
    return true;
}

void ActorList::refresh_index() {
    if (!tree_behind())
        return;
    s_taken_pending = false;
    Array<IndexEntry>& now = taken();
    Array<IndexEntry>& held = indexed();
    bool inserted = true;
    build_tree(Actor::kd_tree(), now, now.count(), inserted);
    Array<IndexEntry> swapped(static_cast<Array<IndexEntry>&&>(held));
    held = static_cast<Array<IndexEntry>&&>(now);
    now = static_cast<Array<IndexEntry>&&>(swapped);
    if (!inserted)
        held.clear();
}

void ActorList::set_auto_kill_bounds(const AABB& box) {
    s_auto_kill_box = box;
    s_auto_kill = true;
}

void ActorList::auto_kill(const AABB& box) {
    Array<Actor*>& list = live();
    for (u32 i = 0; i < list.count(); ++i) {
        Actor* actor = list[i];
        if (!actor)
            continue;
        const Vector3 p = actor->current_world_position();
        const bool inside = p.x - box.min_pt.x > 1e-6f && p.y - box.min_pt.y > 1e-6f && p.z - box.min_pt.z > 1e-6f &&
                            p.x - box.max_pt.x < 1e-6f && p.y - box.max_pt.y < 1e-6f && p.z - box.max_pt.z < 1e-6f;
        if (inside)
            continue;
        Log::debug(Channel, "auto-killing {%u} %s.%s at (%.1f %.1f %.1f)\n", actor->uid(),
                   actor->actor_class_name().text(), actor->subclass_name().text(), f64(p.x), f64(p.y), f64(p.z));
        Actor::kill(actor);
    }
}

// ---- activation ----

void Actor::deactivate() {
    if (_activation_flags & activationDeactivated)
        return;
    if (ScriptedBehaviour::exists(_uid))
        ScriptedBehaviour::freeze(_uid);
    if (_physical)
        _physical->disable_physics();
    _state_flags &= u8(~stateBehavioursEnabled);
    _behaviours.stop_all();
    _activation_flags = u8((_activation_flags | activationDeactivated) & ~activationFoundFar);
    if (!_visual)
        return;
    const u32 parts = _visual->part_count();
    take_kept_parts_active();
    if (!_parts_active.resize(parts)) {
        Log::error(Channel, "no memory for the parts of sleeping {%u}, they stay active\n", _uid);
        return;
    }
    for (u32 i = 0; i < parts; ++i)
        if (_visual->part_is_active(i)) {
            _parts_active.set(i);
            _visual->deactivate_part_delayed(i, PartFadeSeconds);
        } else {
            _parts_active.clear(i);
        }
}

void ActorList::update_activation(const Frustum& frustum, f32 x, f32 y, f32 z, f32 r_out, f32 r_in) {
    Array<Actor*>& list = live();
    const Vector3 focus(x, y, z);
    for (u32 i = 0; i < list.count(); ++i) {
        Actor* actor = list[i];
        if (!actor)
            continue;
        BoundingSphere sphere;
        actor->center(sphere);
        const bool in_view = frustum.test_sphere(sphere) != Frustum::resultOutside;
        const Vector3 d = actor->world_position() - focus;
        const f32 d2 = d.x * d.x + d.y * d.y + d.z * d.z;
        const f32 r = in_view ? r_in : r_out;
        const bool far = d2 > r * r;
        if (actor->_activation_flags & Actor::activationFoundFar)
            actor->deactivate();
        actor->_activation_flags = far ? u8(actor->_activation_flags | Actor::activationFoundFar)
                                       : u8(actor->_activation_flags & ~Actor::activationFoundFar);
        if (far || !(actor->_activation_flags & Actor::activationDeactivated))
            continue;
        if (actor->_physical)
            actor->_physical->enable_physics();
        actor->_state_flags |= Actor::stateBehavioursEnabled;
        actor->set_enabled(true);
        actor->_activation_flags &= u8(~(Actor::activationDeactivated | Actor::activationFoundFar));
        if (VisualRepresentation* visual = actor->_visual) {
            const u32 parts = actor->_parts_active.count() < visual->part_count() ? actor->_parts_active.count()
                                                                                  : visual->part_count();
            for (u32 p = 0; p < parts; ++p)
                if (actor->_parts_active.test(p))
                    visual->activate_part(p, true);
        }
        if (ScriptedBehaviour::exists(actor->uid()))
            ScriptedBehaviour::unfreeze(actor->uid());
    }
}

// ---- queries ----

Actor* ActorList::find_by_uid(u32 uid) {
    // Actors join the list in creation order, so their UIDs ascend along it as a rule: the core's ordered search
    // finds them (a killed actor's empty entry counts as before any UID); the walk below keeps the answer exact
    // for a list out of that order, for empty entries past the one sought and for a miss.
    const Array<Actor*>& list = live();
    const u32 at =
        containers::lower_bound(list.data(), list.count(), [uid](const Actor* a) { return !a || a->uid() < uid; });
    if (at < list.count() && list[at]->uid() == uid && !is_kill_deferred(list[at]))
        return list[at];
    for (Actor* actor : list)
        if (actor && actor->uid() == uid && !is_kill_deferred(actor))
            return actor;
    return nullptr;
}

u32 ActorList::collect_all(Array<Actor*>& out) {
    out.clear();
    for (Actor* actor : live())
        if (actor && !push(out, actor))
            break;
    return out.count();
}

u32 ActorList::collect_tagged(u32 mask, Array<Actor*>& out) {
    out.clear();
    for (Actor* actor : live())
        if (actor && (mask == 0xFFFFFFFFu || actor->has_tag(mask)) && !push(out, actor))
            break;
    return out.count();
}

bool ActorList::any_tagged(u32 mask) {
    for (Actor* actor : live())
        if (actor && actor->has_tag(mask))
            return true;
    return false;
}

u32 ActorList::collect_by_class(const u32* class_id, Array<Actor*>& out) {
    out.clear();
    if (!class_id)
        return 0;
    for (Actor* actor : live())
        if (actor && actor->class_id() == *class_id && !push(out, actor))
            break;
    return out.count();
}

u32 ActorList::gather_radius(f32 x, f32 y, f32 z, f32 radius, Actor** found) {
    const KDTree* tree = Actor::kd_tree();
    u32 n = 0;
    if (!(tree && tree_behind() && scan_taken(Vector3(x, y, z), radius, found, n))) {
        refresh_index();
        if (!tree)
            return 0;
        KDTree::Hit hits[MaxRadiusResults];
        n = tree->query(Vector3(x, y, z), radius, MaxRadiusResults, hits);
        for (u32 i = 0; i < n; ++i)
            found[i] = static_cast<Actor*>(hits[i].node->payload);
    }
    return n;
}

Actor* ActorList::nearest_in_radius(f32 x, f32 y, f32 z, f32 radius, u32 mask) {
    Actor* found[MaxRadiusResults];
    const u32 n = gather_radius(x, y, z, radius, found);
    for (u32 i = 0; i < n; ++i)
        if (found[i]->has_tag(mask))
            return found[i];
    return nullptr;
}

u32 ActorList::collect_radius(f32 x, f32 y, f32 z, f32 radius, const u32* mask, Array<Actor*>& out) {
    out.clear();
    Actor* found[MaxRadiusResults];
    const u32 n = gather_radius(x, y, z, radius, found);
    for (u32 i = 0; i < n; ++i) {
        Actor* actor = found[i];
        if ((!mask || actor->has_tag(*mask)) && !push(out, actor))
            break;
    }
    return out.count();
}

u32 ActorList::collect_all_in_radius(f32 x, f32 y, f32 z, f32 radius, Array<Actor*>& out) {
    return collect_radius(x, y, z, radius, nullptr, out);
}

u32 ActorList::collect_in_radius(f32 x, f32 y, f32 z, f32 radius, u32 mask, Array<Actor*>& out) {
    return collect_radius(x, y, z, radius, &mask, out);
}

void ActorList::deactivate_collision_by_uid(u32 uid) {
    Actor* actor = find_by_uid(uid);
    if (!actor) {
        Log::warning(Channel, "actor with UID %u not found, ignoring ActivateCollision\n", uid);
        return;
    }
    if (actor->_physical)
        actor->_physical->set_collision_active(false);
    actor->on_collision_activated(false);
}

void ActorList::enable_world_bouncing(u32 uid, bool on) {
    Actor* actor = find_by_uid(uid);
    if (!actor) {
        Log::warning(Channel, "actor with UID %u not found, ignoring EnableWorldBouncing\n", uid);
        return;
    }
    Actor::BounceControl& bounce = actor->_bounce;
    bounce.enabled = on;
    if (!on) {
        bounce.active = false;
        bounce.params[3] = 0.0f;
    }
}

// ---- the dump ----

void ActorList::dump(Actor& actor) {
    Log::write("Actor {%u} \"%s\" \"%s.%s\" \n", actor.uid(), actor.label().text(), actor.actor_class_name().text(),
               actor.subclass_name().text());
    const Vector3 p = actor.world_position();
    Log::write("location : {%3.2f, %3.2f, %3.2f}\n", f64(p.x), f64(p.y), f64(p.z));
    Log::write("  tags  : [%08X] %s\n", actor.tags().mask(), actor.tags().to_text().c_str());
    Log::write("  label : \"%s\"\n", actor.label().text());
    const SharedData& vars = SharedData::actors();
    vars.dump_number_vars(actor.uid(), 2);
    vars.dump_boolean_vars(actor.uid(), 2);
    vars.dump_string_vars(actor.uid(), 2);
    const Actor::WaypointControl& w = actor._waypoints;
    Log::write("  waypoint-handler  active : %s\n", w.active ? "YES" : "NO");
    if (w.active) {
        Log::write("    target:  UID = %u   %u waypoint(s) = ", w.follow_uid, w.waypoints.count());
        for (const Vector3& point : w.waypoints)
            Log::write("{%.1f %.1f %.1f} ", f64(point.x), f64(point.y), f64(point.z));
        Log::write("\n");
        Log::write("    motion:  force = %.2f  dist.threshold = %.2f  cur.dir = {%.2f %.2f %.2f}\n",
                   f64(w.motive_force), f64(w.threshold), f64(w.direction.x), f64(w.direction.y), f64(w.direction.z));
    }
    actor.dump_details();
    Log::write("  attachables (%u) :\n", actor._attached.count());
    for (const Actor::AttachedActor& record : actor._attached) {
        const Actor* a = record.actor;
        Log::write("    \"%s\" {%u} %s.%s\n", record.locator.text(), a ? a->uid() : 0u,
                   a ? a->actor_class_name().text() : "", a ? a->subclass_name().text() : "");
    }
}

} // namespace game3d
