// The script table "KTW1": the level and mission scripts' view of the game module (Game::Instance): markers, enemy
// spawn points, waypoints, fly points and checkpoints with their nearest-point queries, the two path graphs, the
// camera, damage, respawn and controllers, the popup, ground decals, the play log and attack positions.
//
// Arguments follow the binding convention (script_ShadowImpl.h): the last one is read first, a value of the wrong
// type is reported under "ScriptStack" and converted (a value with no text reads as ""). Indexes and UIDs are
// truncated to unsigned 32-bit numbers, a negative one wrapping around. Without a camera, CameraPosition gives
// (0, 0, 0), NearestInvisibleEnemySpawnPoints keeps every point of its query (none is in view) and
// FitIntoCameraFrustum gives the position. Warnings go to the channel "ktw1::Game".
#include "Game/Rules/kt_Game.h"

#include "Core/app/Updatable.h"
#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/math/BoundingSphere.h"
#include "Core/math/Curve.h"
#include "Core/math/Frustum.h"
#include "Core/math/Random.h"
#include "Core/script/script_ScriptEnv.h"
#include "Core/script/script_ShadowImpl.h"
#include "Driver/video/video_TextureImage.h"
#include "Engine/Camera/cam_Camera.h"
#include "Engine/Game3D/Actor/g_Actor.h"
#include "Engine/Game3D/Actor/g_ActorList.h"
#include "Engine/Logic3D/l3d_Graph.h"
#include "Engine/Logic3D/l3d_Marker.h"
#include "Game/Common/kt_SegmentTimer.h"

#include <cstring>

namespace ktw1 {

// The bindings, with the module's members in reach.
struct GameScript {
    static constexpr u32 MaxNearest = 16;
    static constexpr f32 InvisibleRadius = 5.0f;
    static constexpr u32 FitSteps = 1000;
    static constexpr u32 MaxFlyDepth = 12;
    static constexpr f32 DecalAngleLimit = 0.5235988f;

    static Game& game() { return *Game::Instance(); }

    // A script number as an index or UID: truncated, a negative one wrapping around; NaN and numbers beyond
    // 64 bits give 0.
    static u32 to_u32(f64 value) {
        if (!(value == value) || value >= 9.2e18 || value <= -9.2e18)
            return 0;
        return u32(u64(i64(value)));
    }

    static int push_quaternion(lua_State* L, const Quaternion& q) {
        lua_createtable(L, 0, 4);
        const f32 v[4] = {q.x, q.y, q.z, q.w};
        const char* names[4] = {"x", "y", "z", "w"};
        for (u32 i = 0; i < 4; ++i) {
            lua_pushnumber(L, v[i]);
            lua_setfield(L, -2, names[i]);
        }
        return 1;
    }

    // The indexes of the tree's points strictly within radius of the position, nearest first, at most 16.
    static u32 nearest(const game3d::KDTree& tree, const Vector3& at, f32 radius, game3d::KDTree::Hit* hits) {
        return tree.query(at, radius, MaxNearest, hits);
    }
    static int push_hits(lua_State* L, const game3d::KDTree::Hit* hits, u32 count) {
        return script::push_list(L, count, [hits](lua_State* state, u32 i) {
            lua_pushnumber(state, static_cast<const Game::MarkerInfo*>(hits[i].node->payload)->index);
        });
    }
    static int nearest_points(lua_State* L, const game3d::KDTree& tree) {
        script::Args args(L, script::argsAtLeast2);
        const f32 radius = f32(args.pop_number());
        const Vector3 at = args.pop_vector();
        game3d::KDTree::Hit hits[MaxNearest];
        return push_hits(L, hits, nearest(tree, at, radius, hits));
    }
    static Vector3 info_position(const Array<Game::MarkerInfo>& info, u32 index) {
        return info[index].marker->position;
    }

    // ---- 1 to 8: markers, the camera and the enemy spawn points ----
    static int marker_position(lua_State* L) {
        script::Args args(L, script::argsAtLeast1);
        const char* name = args.pop_string();
        for (const l3d::Marker* marker : game()._level_markers)
            if (marker && marker->name && std::strcmp(marker->name, name) == 0)
                return script::push_vector(L, marker->position);
        Log::warning(Game::Channel, "marker named \"%s\" not found, returning {0,0,0}\n", name);
        return script::push_vector(L, Vector3(0.0f, 0.0f, 0.0f));
    }
    static int camera_position(lua_State* L) {
        const cam::Camera* c = game().camera();
        return script::push_vector(L, c ? c->position() : Vector3(0.0f, 0.0f, 0.0f));
    }
    // The camera's x and z as two numbers (nothing without a camera): a behaviour that asks every frame makes no
    // garbage of it.
    static int camera_ground_position(lua_State* L) {
        const cam::Camera* c = game().camera();
        if (!c)
            return 0;
        const Vector3 p = c->position();
        lua_pushnumber(L, p.x);
        lua_pushnumber(L, p.z);
        return 2;
    }
    static int enemy_spawn_point_count(lua_State* L) {
        return script::push_number(L, game()._enemy_spawn_info.count());
    }
    static int enemy_spawn_point_position(lua_State* L) {
        script::Args args(L, script::argsAtLeast1);
        const u32 index = to_u32(args.pop_number());
        const Array<Game::MarkerInfo>& info = game()._enemy_spawn_info;
        if (index < info.count())
            return script::push_vector(L, info_position(info, index));
        Log::warning(Game::Channel, "invalid enemy-spawnpoint index (%u >= %u), returning (0,0,0)\n", index,
                     info.count());
        return script::push_vector(L, Vector3(0.0f, 0.0f, 0.0f));
    }
    static int enemy_spawn_point_orientation(lua_State* L) {
        script::Args args(L, script::argsAtLeast1);
        const u32 index = to_u32(args.pop_number());
        const Array<Game::MarkerInfo>& info = game()._enemy_spawn_info;
        if (index < info.count())
            return push_quaternion(L, info[index].marker->orientation);
        Log::warning(Game::Channel, "invalid enemy-spawnpoint index (%u >= %u), returning (0,0,0,1)\n", index,
                     info.count());
        return push_quaternion(L, Quaternion(0.0f, 0.0f, 0.0f, 1.0f));
    }
    static int nearest_enemy_spawn_points(lua_State* L) { return nearest_points(L, game()._enemy_spawn_tree); }
    static int nearest_invisible_enemy_spawn_points(lua_State* L) {
        script::Args args(L, script::argsAtLeast2);
        const f32 radius = f32(args.pop_number());
        const Vector3 at = args.pop_vector();
        game3d::KDTree::Hit hits[MaxNearest];
        const u32 found = nearest(game()._enemy_spawn_tree, at, radius, hits);
        cam::Camera* c = game().camera();
        if (!c)
            return push_hits(L, hits, found);
        const Frustum& frustum = c->frustum();
        u32 kept = 0;
        for (u32 i = 0; i < found; ++i) {
            const Game::MarkerInfo* info = static_cast<const Game::MarkerInfo*>(hits[i].node->payload);
            BoundingSphere sphere;
            sphere.center = info->marker->position;
            sphere.radius = InvisibleRadius;
            sphere.radius_sq = InvisibleRadius * InvisibleRadius;
            if (frustum.test_sphere(sphere) == 0)
                hits[kept++] = hits[i];
        }
        return push_hits(L, hits, kept);
    }
    static int kill_all_enemies(lua_State* L) {
        (void)L;
        static Array<game3d::Actor*> all;
        all.clear();
        game3d::ActorList::collect_all(all);
        const u32 human = game3d::Actor::tag_mask("HumanControlled");
        const u32 friendly = game3d::Actor::tag_mask("PlayerFriendly");
        for (game3d::Actor* actor : all)
            if (!actor->has_tag(human) && !actor->has_tag(friendly))
                game().apply_damage(actor, actor, 1000000.0f);
        return 0;
    }

    // ---- 9 to 18: waypoints, paths, checkpoints and fly points ----
    static int waypoint_position(lua_State* L) {
        script::Args args(L, script::argsAtLeast1);
        const u32 index = to_u32(args.pop_number());
        const Array<Game::MarkerInfo>& info = game()._waypoint_info;
        if (ASSERT_TEXT(index < info.count(), "waypoint_i < game->_waypoint_info.count()"))
            return script::push_vector(L, info_position(info, index));
        Log::warning(Game::Channel, "invalid waypoint index (%u >= %u), returning (0,0,0)\n", index, info.count());
        return script::push_vector(L, Vector3(0.0f, 0.0f, 0.0f));
    }
    static Array<u32>& path_scratch() {
        static Array<u32> path;
        return path;
    }
    static int nearest_waypoint_to_move_to_target(lua_State* L) {
        script::Args args(L, script::argsExactly3);
        const f32 min_distance = f32(args.pop_number());
        const Vector3 to = args.pop_vector();
        const Vector3 from = args.pop_vector();
        const l3d::Graph* graph = game()._enemy_path;
        Array<u32>& path = path_scratch();
        if (graph && graph->find_path(from, to, &path)) {
            const f32 m = (from - to).length();
            for (u32 node : path) {
                const Vector3 p = graph->node_position(node);
                if ((p - from).length() <= min_distance)
                    continue;
                if ((p - to).length() < m)
                    return script::push_vector(L, p);
            }
        }
        return script::push_vector(L, to);
    }
    static int point_is_reachable(lua_State* L) {
        script::Args args(L, script::argsExactly3);
        const f32 max_distance = f32(args.pop_number());
        const Vector3 to = args.pop_vector();
        const Vector3 from = args.pop_vector();
        const l3d::Graph* graph = game()._enemy_path;
        Array<u32>& path = path_scratch();
        const bool reachable = graph && graph->find_path(from, to, &path) && path.count() &&
                               (graph->node_position(path[path.count() - 1]) - to).length() < max_distance;
        return script::push_bool(L, reachable);
    }
    static int nearest_check_point(lua_State* L) {
        script::Args args(L, script::argsAtLeast2);
        const f32 radius = f32(args.pop_number());
        const Vector3 at = args.pop_vector();
        u32 index = Game::NoIndex;
        game().nearest_checkpoint(at, radius, index);
        return script::push_number(L, index);
    }
    static int enemy_path_to_target(lua_State* L) {
        script::Args args(L, script::argsAtLeast2);
        const Vector3 to = args.pop_vector();
        const Vector3 from = args.pop_vector();
        const l3d::Graph* graph = game()._enemy_path;
        Array<u32>& path = path_scratch();
        path.clear();
        if (graph && !graph->find_path(from, to, &path))
            path.clear();
        return script::push_list(L, path.count(), [&path](lua_State* state, u32 i) { lua_pushnumber(state, path[i]); });
    }
    static int enemy_path_point(lua_State* L) {
        script::Args args(L, script::argsAtLeast1);
        const u32 index = to_u32(args.pop_number());
        const l3d::Graph* graph = game()._enemy_path;
        if (!graph || !ASSERT_TEXT(index < graph->node_count(), "index < count()"))
            return script::push_vector(L, Vector3(0.0f, 0.0f, 0.0f));
        return script::push_vector(L, graph->node_position(index));
    }
    static int closest_point_to_path(lua_State* L) {
        script::Args args(L, script::argsAtLeast1);
        const Vector3 at = args.pop_vector();
        const l3d::Graph* graph = game()._path;
        f32 t = 0.0f;
        if (graph && graph->edge_count())
            graph->closest_point(at, 100.0f, 0, &t, nullptr);
        return script::push_number(L, graph ? t : 0.0f);
    }
    static int path_position(lua_State* L) {
        script::Args args(L, script::argsAtLeast1);
        const f32 t = f32(args.pop_number());
        const l3d::Graph* graph = game()._path;
        if (graph && graph->curve_count() && graph->edge_count() && graph->edge(0).curve)
            return script::push_vector(L, graph->edge(0).curve->point_at(t, 0, nullptr, nullptr, nullptr));
        return script::push_vector(L, Vector3(0.0f, 0.0f, 0.0f));
    }
    static int fly_point(lua_State* L) {
        script::Args args(L, script::argsAtLeast1);
        const u32 index = to_u32(args.pop_number());
        const Array<Game::MarkerInfo>& info = game()._fly_info;
        return script::push_vector(L, index < info.count() ? info_position(info, index) : Vector3(0.0f, 0.0f, 0.0f));
    }
    static int nearest_fly_points(lua_State* L) { return nearest_points(L, game()._fly_tree); }

    // ---- 19 to 21: flight paths, the camera's frustum, damage ----
    static RandomTinyMT& fly_random() {
        static RandomTinyMT random;
        return random;
    }
    static int add_fly_waypoints(lua_State* L) {
        script::Args args(L, script::argsAtLeast5);
        const f32 value = f32(args.pop_number());
        const u32 depth = to_u32(args.pop_number());
        const Vector3 to = args.pop_vector();
        const Vector3 from = args.pop_vector();
        const u32 uid = to_u32(args.pop_number());
        static Array<Vector3> points, next;
        points.clear();
        points.push_back(from);
        points.push_back(to);
        // Each pass doubles the segments: the depth is held at MaxFlyDepth so that a wild number cannot run the
        // list out of memory.
        const u32 passes = (depth < MaxFlyDepth ? depth : MaxFlyDepth) + 1;
        RandomTinyMT& r = fly_random();
        for (u32 pass = 0; pass < passes; ++pass) {
            if (!ASSERT_TEXT(points.count() > 1, "point->count() > 1"))
                break;
            next.clear();
            for (u32 i = 0; i + 1 < points.count(); ++i) {
                const Vector3 p = points[i], q = points[i + 1];
                next.push_back(p);
                const f32 length = (q - p).length();
                const Vector3 d = length > 0.0f ? (q - p) * (1.0f / length) : Vector3(0.0f, 0.0f, 0.0f);
                const Vector3 normal = Vector3(q.z - p.z, 0.0f, p.x - q.x).safe_normalized();
                const f32 along = r.next_float(0.5f) + 0.25f;
                const f32 aside = r.next_float(0.6f) - 0.3f;
                next.push_back(p + d * (length * along) + normal * (length * aside));
            }
            next.push_back(points[points.count() - 1]);
            points.clear();
            for (const Vector3& p : next)
                points.push_back(p);
        }
        for (u32 i = 1; i < points.count(); ++i)
            game3d::Actor::add_waypoint(uid, points[i].x, points[i].y, points[i].z, value);
        return 0;
    }
    static int fit_into_camera_frustum(lua_State* L) {
        script::Args args(L, script::argsExactly3);
        const f32 radius = f32(args.pop_number());
        Vector3 d = args.pop_vector();
        Vector3 p = args.pop_vector();
        cam::Camera* c = game().camera();
        if (!c)
            return script::push_vector(L, p);
        const f32 length = d.length();
        if (length > Game::LiveEpsilon)
            d = d * (1.0f / length);
        for (u32 i = 0; i < FitSteps; ++i) {
            BoundingSphere sphere;
            sphere.center = p;
            sphere.radius = radius;
            sphere.radius_sq = radius * radius;
            if (c->frustum().test_sphere(sphere) == 1)
                break;
            p = p + d * (radius * 0.5f);
        }
        return script::push_vector(L, p);
    }
    // (uid, amount[, source uid]): the third argument names the attacker.
    static int inflict_damage(lua_State* L) {
        script::Args args(L, script::argsAtLeast2);
        const u32 source = args.type() == LUA_TNUMBER ? to_u32(args.pop_number()) : to_u32(args.pop_number_quiet());
        const f32 amount = f32(args.pop_number());
        const u32 uid = to_u32(args.pop_number());
        game().inflict_damage(uid, amount, source);
        return 0;
    }

    // ---- 22 to 27: players and the popup ----
    static int respawn_player(lua_State* L) {
        script::Args args(L, script::argsAtLeast2);
        const u32 checkpoint = to_u32(args.pop_number());
        const u32 player = to_u32(args.pop_number());
        const Array<Game::MarkerInfo>& info = game()._checkpoint_info;
        GameServices* services = game().services();
        if (checkpoint >= info.count() || !services)
            return script::push_bool(L, false);
        const l3d::Marker& marker = *info[checkpoint].marker;
        return script::push_bool(L, services->respawn_player(player, marker.position, marker.orientation));
    }
    static int activate_player_controller(lua_State* L) {
        script::Args args(L, script::argsAtLeast2);
        const bool active = args.pop_bool();
        const u32 player = to_u32(args.pop_number());
        if (GameServices* services = game().services())
            services->activate_player_controller(player, active);
        return 0;
    }
    static int popup_is_active(lua_State* L) { return script::push_bool(L, game()._popup.is_active()); }
    static void show_popup(lua_State* L) {
        script::Args args(L, script::argsAtLeast1);
        game()._popup.set_text(args.pop_string());
        game()._popup.set_active(true);
    }
    static int activate_popup(lua_State* L) {
        show_popup(L);
        return 0;
    }
    static int activate_popup_modal(lua_State* L) {
        show_popup(L);
        game().lock_player_controls(true);
        TimeLine::Instance()->freeze(true);
        return 0;
    }
    static int deactivate_popup(lua_State* L) {
        (void)L;
        game().deactivate_popup();
        return 0;
    }

    // ---- 28 to 31: decals, the play log, attack positions ----
    static int add_ground_decal(lua_State* L) {
        script::Args args(L, script::argsAtLeast4);
        const f32 fade_in = f32(args.pop_number());
        const Vector3 at = args.pop_vector();
        const f32 size = f32(args.pop_number());
        const char* image = args.pop_string();
        TextureImage picture;
        if (!picture.construct(image) || !picture.frame_count())
            return 0;
        game3d::DecalRequest request;
        request.position = Vector3(at.x, at.y + 0.1f, at.z);
        request.direction = Vector3(0.0f, -1.0f, 0.0f);
        request.size = size;
        request.reach = 2.0f * size;
        request.max_angle = DecalAngleLimit;
        request.tag_mask = 0xFFFFFFFFu;
        request.fade_in = fade_in;
        request.fade_out = 0.1f;
        request.life = 1000.0f;
        request.flags = game3d::DecalRequest::requestFacingTest | game3d::DecalRequest::requestFadeIn;
        game().add_decal(picture, request);
        return 0;
    }
    static int add_temp_ground_decal(lua_State* L) {
        script::Args args(L, script::argsAtLeast5);
        const f32 hold = f32(args.pop_number());
        const f32 fade = f32(args.pop_number());
        const Vector3 at = args.pop_vector();
        const f32 size = f32(args.pop_number());
        const char* image = args.pop_string();
        game().add_temp_ground_decal(image, size, at.x, at.y, at.z, fade, hold);
        return 0;
    }
    static int log_gameplay(lua_State* L) {
        script::Args args(L, script::argsAtLeast1);
        log_segment("%s", args.pop_string());
        return 0;
    }
    static int attack_position(lua_State* L) {
        script::Args args(L, script::argsAtLeast4);
        args.pop_number(); // read and ignored
        const f32 distance = f32(args.pop_number());
        const u32 target_uid = to_u32(args.pop_number());
        const u32 attacker_uid = to_u32(args.pop_number());
        game3d::Actor* attacker = game3d::ActorList::find_by_uid(attacker_uid);
        game3d::Actor* target = game3d::ActorList::find_by_uid(target_uid);
        if (!attacker || !target)
            return script::push_vector(L, Vector3(0.0f, 0.0f, 0.0f));
        const Vector3 t = target->world_position();
        Vector3 d = t - attacker->world_position();
        const f32 length = d.length();
        if (length > Game::LiveEpsilon)
            d = d * (1.0f / length);
        return script::push_vector(L, t - d * distance);
    }
};

namespace {
// The script table is known to the script environment from the program's start.
[[maybe_unused]] const bool s_type_info_registered = ScriptableBase::register_type_info(&Game::type_info());
} // namespace

const ScriptableBase::TypeInfo& Game::type_info() {
    using S = GameScript;
    constexpr u32 F = ScriptableBase::kindFunction;
    static const ScriptableBase::Entry entries[] = {
        {F, "MarkerPosition", 1, &S::marker_position},
        {F, "CameraPosition", 0, &S::camera_position},
        {F, "CameraGroundPosition", 0, &S::camera_ground_position},
        {F, "EnemySpawnPointCount", 0, &S::enemy_spawn_point_count},
        {F, "EnemySpawnPointPosition", 1, &S::enemy_spawn_point_position},
        {F, "EnemySpawnPointOrientation", 1, &S::enemy_spawn_point_orientation},
        {F, "NearestEnemySpawnPoints", 2, &S::nearest_enemy_spawn_points},
        {F, "NearestInvisibleEnemySpawnPoints", 2, &S::nearest_invisible_enemy_spawn_points},
        {F, "KillAllEnemies", 0, &S::kill_all_enemies},
        {F, "WaypointPosition", 1, &S::waypoint_position},
        {F, "NearestWaypointToMoveToTarget", 3, &S::nearest_waypoint_to_move_to_target},
        {F, "PointIsReachable", 3, &S::point_is_reachable},
        {F, "NearestCheckPoint", 2, &S::nearest_check_point},
        {F, "EnemyPathToTarget", 2, &S::enemy_path_to_target},
        {F, "EnemyPathPoint", 1, &S::enemy_path_point},
        {F, "ClosestPointToPath", 1, &S::closest_point_to_path},
        {F, "PathPosition", 1, &S::path_position},
        {F, "FlyPoint", 1, &S::fly_point},
        {F, "NearestFlyPoints", 2, &S::nearest_fly_points},
        {F, "AddFlyWaipoints", 5, &S::add_fly_waypoints},
        {F, "FitIntoCameraFrustum", 3, &S::fit_into_camera_frustum},
        {F, "InflictDamage", 3, &S::inflict_damage},
        {F, "RespawnPlayer", 2, &S::respawn_player},
        {F, "ActivatePlayerController", 2, &S::activate_player_controller},
        {F, "PopupIsActive", 0, &S::popup_is_active},
        {F, "ActivatePopup", 1, &S::activate_popup},
        {F, "ActivatePopupModal", 1, &S::activate_popup_modal},
        {F, "DeactivatePopup", 0, &S::deactivate_popup},
        {F, "AddGroundDecal", 4, &S::add_ground_decal},
        {F, "AddTempGroundDecal", 5, &S::add_temp_ground_decal},
        {F, "LogGameplay", 1, &S::log_gameplay},
        {F, "AttackPosition", 4, &S::attack_position},
        {ScriptableBase::kindEnd, nullptr, 0, nullptr},
    };
    static const ScriptableBase::TypeInfo info{"KTW1", entries};
    return info;
}

void Game::make_script_table() {
    if (ScriptEnv::Instance()->context())
        ScriptableBase::create_shadow(type_info());
}

} // namespace ktw1
