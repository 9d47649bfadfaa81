// ActorList: the actor module's list of actors: the live entries in creation order (an entry becomes null when its
// actor is killed and stays until the list is compacted), the killed actors waiting for deletion, the actors whose
// kill was deferred to the next list maintenance, and whether the actors' spatial index is valid. Actor::create
// appends to the live entries, Actor::kill moves an actor to the dead list; update_list, which the world runs every
// frame and once more at its shutdown, deletes the dead ones.
//
// It also runs the activation pass (far actors sleep, near ones wake, with a larger radius for actors in view) and
// answers the queries by UID, tag, class and radius. Null entries are skipped by every operation; every out array
// is emptied first. Main thread only.
#pragma once

#include "Core/ct/Array.h"
#include "Core/math/AABB.h"
#include "Core/math/Frustum.h"

namespace game3d {

class Actor;

class ActorList {
public:
    static constexpr u32 MaxRadiusResults = 32;
    static constexpr f32 IndexRadius = 5.0f;

    static Array<Actor*>& live();
    static Array<Actor*>& dead();
    static constexpr u32 DeferredKillsReserved = 64;
    static Array<Actor*>& deferred();

    // The index of the actor's live entry; Array<Actor*>::npos when it has none.
    static u32 live_index(const Actor* actor);
    static bool is_dead(const Actor* actor);
    static bool is_kill_deferred(const Actor* actor);

    static bool index_valid() { return s_index_valid; }
    static void set_index_valid(bool valid) { s_index_valid = valid; }

    // The per-frame maintenance: the auto-kill box, the deferred kills, compaction, deletion of the dead actors
    // (and of what hangs on them, in the same pass), the spatial index rebuilt, the three actor counters set.
    static void update_list();
    // Stores the box and switches auto-kill on for good.
    static void set_auto_kill_bounds(const AABB& box);
    static bool auto_kill_enabled() { return s_auto_kill; }
    // Kills every live actor that does not lie inside the box (a coordinate must exceed the minimum by more
    // than 1e-6 and may reach the maximum).
    static void auto_kill(const AABB& box);
    // The activation pass around the focus point: an actor found beyond its radius (r_in in view, r_out out
    // of it) is put to sleep in the next pass; a sleeping actor found within it wakes.
    static void update_activation(const Frustum& frustum, f32 x, f32 y, f32 z, f32 r_out, f32 r_in);

    // The first live actor of that UID whose kill is not deferred, or null (a binary search along the creation
    // order first, the walk of the list when that misses).
    static Actor* find_by_uid(u32 uid);
    // Every live actor (deferred kills included); the count.
    static u32 collect_all(Array<Actor*>& out);
    // The live actors with any bit of mask in their tags; FFFFFFFF takes every live actor, tagged or not.
    static u32 collect_tagged(u32 mask, Array<Actor*>& out);
    static bool any_tagged(u32 mask);
    // The live actors of the class id; a null id gives none.
    static u32 collect_by_class(const u32* class_id, Array<Actor*>& out);
    // The actors whose indexed position lies strictly within radius of the point, nearest first, at most 32.
    static u32 collect_all_in_radius(f32 x, f32 y, f32 z, f32 radius, Array<Actor*>& out);
    // The same, keeping those with any bit of mask in their tags.
    static u32 collect_in_radius(f32 x, f32 y, f32 z, f32 radius, u32 mask, Array<Actor*>& out);
    // The first of collect_in_radius's answer, or null; it builds no list.
    static Actor* nearest_in_radius(f32 x, f32 y, f32 z, f32 radius, u32 mask);
    // Takes the actor's collision out of the physics world; a warning when no actor has the UID.
    static void deactivate_collision_by_uid(u32 uid);
    // Switches the actor's world-bounce response; a warning when no actor has the UID.
    static void enable_world_bouncing(u32 uid, bool on);
    // Prints the actor through Log::write (its variables, waypoints, details and attached actors).
    static void dump(Actor& actor);

private:
    // Rebuilds the spatial index from the live entries and their positions now.
    static void rebuild_index();
    // The maintenance's rebuild: takes the live entries' positions now for the index, which is valid from here on, and
    // counts the awake actors and the awake characters among them.
    static void take_index_positions(u32& active, u32& characters);
    // Before a radius query: a stale index is rebuilt; positions taken and not yet in the tree go into it.
    static void refresh_index();
    // Rebuilds a stale index; true when positions taken by the maintenance differ from the tree's.
    static bool tree_behind();
    // The answer of the tree the positions taken would make, read from them directly: at most 32 actors, nearest
    // first. False when the tree must answer: hits at one distance (their order is the tree walk's), a negative
    // radius, or after MaxScansBeforeTree such answers since the maintenance.
    static bool scan_taken(const Vector3& centre, f32 radius, Actor** found, u32& count);
    static constexpr u32 MaxScansBeforeTree = 4;
    // Kills what hangs on the host and empties its list.
    static void release_attached(Actor& host);
    static u32 collect_radius(f32 x, f32 y, f32 z, f32 radius, const u32* mask, Array<Actor*>& out);
    // The actors within radius, nearest first, at most MaxRadiusResults, into found; the count.
    static u32 gather_radius(f32 x, f32 y, f32 z, f32 radius, Actor** found);

    static bool s_index_valid;
    static bool s_auto_kill;
    static AABB s_auto_kill_box;
};

} // namespace game3d
