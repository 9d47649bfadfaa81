// The character controller's spatial queries: cursor picking, the candidates within reach, the aim searches of the
// keys and the stick, the look-at trackers and the sweeps that probe the way ahead.
#include "Game/Control/kt_CharPlayerController.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/ct/Array.h"
#include "Core/da/da_TagSet.h"
#include "Core/math/AABB.h"
#include "Core/math/BoundingSphere.h"
#include "Core/math/Frustum.h"
#include "Core/str/StringUtil.h"
#include "Driver/input/input_System.h"
#include "Engine/Camera/cam_Camera.h"
#include "Engine/Game3D/Actor/g_ActorList.h"
#include "Engine/Game3D/Kinds/g_Character.h"
#include "Engine/Physics20/phys_ClipMesh.h"
#include "Engine/Physics20/phys_CollisionObject.h"
#include "Engine/Physics20/phys_World.h"

#include <cmath>

namespace ktw1 {

namespace {

using game3d::Actor;

constexpr f32 PickDepth = 10.0f;
constexpr f32 SkyDistance = 1000.0f;
constexpr f32 KeysAimMaxDistanceSq = 100.0f;
constexpr f32 EnemyBound = 1000000.0f;
constexpr f32 DegToRadF = 0.017453289f;

// One result array per search, made on first use and kept for the process.
Array<Actor*>& results(u32 search) {
    static Array<Actor*> arrays[4];
    return arrays[search < 4 ? search : 0];
}
enum Search : u32 { searchScan = 0, searchAim = 1, searchTrackers = 2 };

u32 hash_of(const char* name) {
    return StringUtil::hash(name);
}

bool true_boolean(Actor* a, const char* name) {
    const u32 h = hash_of(name);
    return a->has_boolean_var(h) && a->boolean_var(h);
}

// Half the larger of the box's x and z extents.
f32 radius_of(Actor* a) {
    AABB box;
    a->aabb(box);
    const Vector3 e = box.extent();
    return std::fmax(e.x, e.z);
}

Vector3 box_centre(Actor* a) {
    AABB box;
    a->aabb(box);
    return box.center();
}

// The nearest triangle hit along the ray (origin, unit d) that is farther than min_t, lacks every tag of
// skip_mask and, with need_mask non-zero, has one of need_mask; false for none.
bool nearest_clip_hit(ClipMesh& clip, const Vector3& origin, const Vector3& d, f32 min_t, u32 skip_mask, u32 need_mask,
                      bool need, f32& t, u32& triangle) {
    static Array<ClipMesh::RayCastHit> hits;
    clip.ray_cast(origin, d, hits);
    bool found = false;
    for (u32 i = 0; i < hits.count(); ++i) {
        const ClipMesh::RayCastHit& h = hits[i];
        if (h.distance <= min_t)
            continue;
        const i32 material = clip.triangle_material(h.triangle);
        if (material < 0)
            continue;
        if (skip_mask && clip.material_has_tags(u32(material), skip_mask))
            continue;
        if (need && !clip.material_has_tags(u32(material), need_mask))
            continue;
        if (!found || h.distance < t) {
            found = true;
            t = h.distance;
            triangle = h.triangle;
        }
    }
    return found;
}

Matrix4 placed_at(f32 x, f32 y, f32 z) {
    Matrix4 m;
    m.set_column(3, Vector3(x, y, z));
    return m;
}

} // namespace

f32 CharPlayerController::gap(Actor* a, Actor* b) {
    if (!a || !b)
        return EnemyBound;
    const Vector3 pa = a->world_position();
    const Vector3 pb = b->world_position();
    const f32 dx = pa.x - pb.x;
    const f32 dz = pa.z - pb.z;
    return std::sqrt(dx * dx + dz * dz) - radius_of(a) - radius_of(b);
}

// ---- the cursor ----

void CharPlayerController::pick_under_cursor() {
    game3d::Character* h = hero();
    if (_scripted || !h)
        return;
    cam::Camera* cam = camera();
    if (!ASSERT_TEXT(cam, "_cam"))
        return;
    if (input_mode() == inputGamepad)
        _target_kind = targetNone;
    _config.point_and_click.enabled = input_mode() == inputKeyboardMouse || input_mode() == inputTouch;

    const Vector3 eye = cam->position();
    Vector3 far_point;
    cam->screen_to_world(_cursor.x, _cursor.y, PickDepth, &far_point);
    const Vector3 d = (far_point - eye).safe_normalized();

    Vector3 hit_point(0, 0, 0);
    Actor* picked = Actor::ray_pick(eye, d, _hit_groups | _grab_groups | _interactive_groups, &hit_point);

    _target_kind = targetNone;
    bool ground = false;
    Vector3 ground_point(0, 0, 0);
    u32 ground_triangle = 0;
    ClipMesh* clip = PhysWorld::Instance()->clipmesh();
    if (clip) {
        const u32 ground_tags = clip->tag_mask(_config.point_and_click.clipmesh_tag.text());
        f32 t = 0.0f;
        if (nearest_clip_hit(*clip, eye, d, cam->near_distance(), _shoot_through_mask, ground_tags, true, t,
                             ground_triangle)) {
            ground = true;
            ground_point = eye + d * t;
            _target_kind = targetGround;
        }
    }

    if (picked) {
        _target_kind = targetActor;
        if (picked->has_tag(_grab_mask)) {
            _target_kind = targetGrabbable;
        } else if (picked->has_tag(_interactive_mask)) {
            _target_kind = targetInteractive;
            if (!_interact_requested)
                _cursor_interactive_uid = picked->uid();
        } else if (ground && clip) {
            // Sight from the hero: a wall that does not let shots through, nearer than the actor, hides it.
            const Vector3 lift(0.0f, _los_height, 0.0f);
            const Vector3 from = h->world_position() + lift;
            const Vector3 span = picked->world_position() + lift - from;
            const f32 length = span.length();
            f32 t = 0.0f;
            u32 triangle = 0;
            if (length > 1e-6f &&
                nearest_clip_hit(*clip, from, span * (1.0f / length), 0.0f, _shoot_through_mask, 0, false, t,
                                 triangle) &&
                t < length) {
                picked = nullptr;
                _target_kind = targetGround;
            }
        }
    }

    if (h->primary_action_interruptible()) {
        if (!picked) {
            _target_uid = 0;
            if (ground)
                _aim_point = _approach_point = ground_point;
            else
                _aim_point = eye + Vector3(d.x, 0.0f, d.z) * SkyDistance;
            _target_kind = targetGround;
        } else {
            _target_uid = picked->uid();
            _aim_point = hit_point;
            if (_target_kind == targetGrabbable || _target_kind == targetInteractive) {
                const Vector3 pa = picked->world_position();
                const Vector3 ph = h->world_position();
                Vector3 dir(pa.x - ph.x, 0.0f, pa.z - ph.z);
                dir = dir.safe_normalized();
                _approach_point = pa - dir * (radius_of(picked) + radius_of(h));
                if (ground)
                    _approach_point.y = ground_point.y;
                const u32 distance_id = hash_of("interaction_distance");
                if (picked->has_number_var(distance_id))
                    _approach_distance = picked->number_var(distance_id);
            }
        }
    }

    if (_trigger_pulled) {
        InputSystem* input = InputSystem::Instance();
        const bool pad = _device_i >= 0 && u32(_device_i) < input->gamepad_count() && input->gamepad(u32(_device_i));
        if (!pad)
            _lock_point = _aim_point;
    }
    _pick_normal = ground ? clip->triangle_normal(ground_triangle) : Vector3(0, 1, 0);
}

// ---- reach ----

void CharPlayerController::scan_candidates() {
    game3d::Character* h = hero();
    if (!h)
        return;
    const Vector3 p = h->world_position();
    Array<Actor*>& found = results(searchScan);
    found.clear();
    game3d::ActorList::collect_in_radius(p.x, p.y, p.z, ScanRadius, Actor::tag_mask("Interactive"), found);
    if (found.count() == 0) {
        _near_interactive_uid = 0;
    } else {
        const u32 passive = Actor::tag_mask("Passive");
        for (u32 i = 0; i < found.count(); ++i) {
            if (!found[i]->has_tag(passive)) {
                _near_interactive_uid = found[i]->uid();
                break;
            }
        }
    }
    found.clear();
    game3d::ActorList::collect_in_radius(p.x, p.y, p.z, ScanRadius, Actor::tag_mask("Grabbable"), found);
    _near_grabbable_uid = found.count() ? found[0]->uid() : 0;
}

// ---- aiming ----

Actor* CharPlayerController::nearest_in_cone(const Array<Actor*>& candidates, const Vector3& from, const Vector3& aim,
                                             u32 class_mask, f32 cos_angle, f32& distance_sq) {
    const u32 ignored = hash_of("ignored_target");
    Actor* best = nullptr;
    for (u32 i = 0; i < candidates.count(); ++i) {
        Actor* c = candidates[i];
        if (!c->has_tag(class_mask))
            continue;
        if (c->has_boolean_var(ignored) && c->boolean_var(ignored))
            continue;
        const Vector3 to = c->world_position() - from;
        const f32 d2 = to.dot(to);
        if (d2 <= 1e-12f)
            continue;
        if (to.dot(aim) / std::sqrt(d2) <= cos_angle)
            continue;
        if (!best || d2 < distance_sq) {
            best = c;
            distance_sq = d2;
        }
    }
    return best;
}

bool CharPlayerController::find_aim_target_keys(const Vector3& position, f32 aim_x, f32 aim_y, Vector3& out) {
    cam::Camera* cam = camera();
    const f32 len = std::sqrt(aim_x * aim_x + aim_y * aim_y);
    if (!cam || len <= 1e-6f)
        return false;
    const f32 x = aim_x / len;
    const f32 y = aim_y / len;
    const Vector3 right = cam->side();
    const Vector3 forward = cam->direction();
    Vector3 a(right.x * x - forward.x * y, 0.0f, right.z * x - forward.z * y);
    if (a.length() <= 1e-6f)
        return false;
    a = a.safe_normalized();

    Array<Actor*>& found = results(searchAim);
    found.clear();
    game3d::ActorList::collect_in_radius(position.x, position.y, position.z, KeysAimRadius,
                                         Actor::tag_mask("Enemy,Destructible,Trash"), found);
    static const char* const Classes[] = {"Enemy", "Destructible", "Trash"};
    static const f32 Angles[] = {45.0f, 25.0f, 15.0f};
    for (u32 k = 0; k < 3; ++k) {
        f32 d2 = 0.0f;
        Actor* winner =
            nearest_in_cone(found, position, a, Actor::tag_mask(Classes[k]), std::cos(Angles[k] * DegToRadF), d2);
        if (!winner)
            continue;
        if (d2 > KeysAimMaxDistanceSq)
            return false;
        out = box_centre(winner);
        return true;
    }
    return false;
}

void CharPlayerController::find_aim_target_stick(const Vector3& aim) {
    game3d::Character* h = hero();
    if (!h)
        return;
    const Vector3 p = h->world_position();
    Array<Actor*>& found = results(searchAim);
    found.clear();
    game3d::ActorList::collect_tagged(Actor::tag_mask("Enemy,Destructible,Trash"), found);
    static const char* const Classes[] = {"Enemy", "Destructible", "Trash"};
    const f32 cos_angle = std::cos(25.0f * DegToRadF);
    for (u32 k = 0; k < 3; ++k) {
        f32 d2 = 0.0f;
        Actor* winner = nearest_in_cone(found, p, aim, Actor::tag_mask(Classes[k]), cos_angle, d2);
        if (!winner)
            continue;
        _lock_point = d2 < KeysAimMaxDistanceSq ? box_centre(winner) : p + aim * 10.0f;
        return;
    }
    _lock_point = p + aim * 10.0f;
}

// ---- trackers ----

void CharPlayerController::update_trackers() {
    game3d::Character* h = hero();
    if (!h)
        return;
    const Vector3 p = h->world_position();
    const Vector3 forward = h->world_xform().column(2).safe_normalized();
    Vector3 look = p + forward * 20.0f;
    if (_grab_uid == 0) {
        Array<Actor*>& found = results(searchTrackers);
        found.clear();
        game3d::ActorList::collect_all_in_radius(p.x, p.y, p.z, TrackerRadius, found);
        cam::Camera* cam = camera();
        const Frustum* frustum = cam ? &cam->frustum() : nullptr;
        const u32 treasure = Actor::tag_mask("Treasure");
        const u32 enemy = Actor::tag_mask("Enemy");
        f32 best_treasure = TreasureRange * TreasureRange;
        f32 best_enemy = EnemyBound;
        bool have_treasure = false;
        bool have_enemy = false;
        Vector3 treasure_point, enemy_point;
        for (u32 i = 0; i < found.count(); ++i) {
            Actor* a = found[i];
            if (a == h)
                continue;
            const Vector3 to = a->world_position() - p;
            if (forward.dot(to) <= 0.0f)
                continue;
            const f32 d2 = to.dot(to);
            if (a->has_tag(treasure) && frustum && d2 < best_treasure) {
                BoundingSphere sphere;
                a->center(sphere);
                if (frustum->test_sphere(sphere) != Frustum::resultOutside) {
                    best_treasure = d2;
                    treasure_point = a->world_position();
                    have_treasure = true;
                }
            }
            if (a->has_tag(enemy) && !true_boolean(a, "is_dying") && !true_boolean(a, "is_dead") && d2 < best_enemy) {
                best_enemy = d2;
                enemy_point = a->world_position();
                have_enemy = true;
            }
        }
        if (have_treasure)
            look = treasure_point;
        if (have_enemy)
            look = enemy_point;
        if (_target_kind != targetNone && _target_kind != targetGround)
            look = _aim_point;
    }
    _look_point = look;
    for (i32 slot : _trackers)
        h->update_tracker(u32(slot), look);
}

// ---- the way ahead ----

bool CharPlayerController::probe_way(const Vector3& direction, Vector3& normal) {
    game3d::Character* h = hero();
    if (!h || !ASSERT_TEXT(h->physical_representation(), "phys"))
        return false;
    if (!_clip_obj) {
        Log::error(Channel, "no probe capsule, the way ahead is not probed\n");
        return false;
    }
    const Vector3 dir = direction.safe_normalized();
    const f32 r = radius_of(h);
    const Vector3 from = h->world_position() + Vector3(0.0f, _probe_height, 0.0f);
    SweepRequest request;
    request.from = placed_at(from.x, from.y, from.z);
    const Vector3 to = from + dir * (0.3f * r);
    request.to = placed_at(to.x, to.y, to.z);
    request.mask = i32(TagSet::mask_from_names("CollisionGroup", "world"));
    SweepHit hit;
    const bool blocked = PhysWorld::Instance()->convex_sweep_test(_clip_obj, request, hit);
    if (blocked)
        normal = hit.normal;
    normal.y = 0.0f;
    if (normal.length() > 1e-6f)
        normal = normal.safe_normalized();
    return !blocked;
}

bool CharPlayerController::find_slide_point(const Vector3& position, const Vector3& direction, Vector3& out) {
    game3d::Character* h = hero();
    if (!h)
        return false;
    game3d::PhysicalRepresentation* phys = h->physical_representation();
    if (!ASSERT_TEXT(phys, "phys"))
        return false;
    CollisionObject* body = phys->part_object(0);
    if (!body) {
        Log::error(Channel, "the hero has no physical part 0, no slide point\n");
        return false;
    }
    AABB box;
    h->aabb(box);
    const Vector3 e = box.extent();
    const f32 r = 1.3f * std::fmax(e.x, e.z);
    const f32 centre_y = box.center().y;
    const f32 height = 2.0f * e.y;
    static const Vector3 Directions[8] = {
        {-1, 0, 0},
        {1, 0, 0},
        {0, 0, 1},
        {0, 0, -1},
        {-0.70710677f, 0, 0.70710677f},
        {0.70710677f, 0, 0.70710677f},
        {-0.70710677f, 0, -0.70710677f},
        {0.70710677f, 0, -0.70710677f},
    };
    const u32 skipped = TagSet::mask_from_names("CollisionGroup", "player,trigger");
    i32 winner = -1;
    f32 best = -1.0f;
    for (u32 i = 0; i < 8; ++i) {
        const Vector3& d = Directions[i];
        const Vector3 from(position.x + d.x * 0.1f, centre_y, position.z + d.z * 0.1f);
        const Vector3 to(position.x + d.x * r, centre_y + 0.2f * height, position.z + d.z * r);
        SweepRequest request;
        request.from = placed_at(from.x, from.y, from.z);
        request.to = placed_at(to.x, to.y, to.z);
        request.mask = i32(~skipped);
        SweepHit hit;
        if (PhysWorld::Instance()->convex_sweep_test(body, request, hit))
            continue;
        const f32 score = d.dot(direction);
        if (score > best) {
            best = score;
            winner = i32(i);
        }
    }
    if (winner < 0)
        return false;
    out = position + Directions[winner] * r;
    return true;
}

} // namespace ktw1
