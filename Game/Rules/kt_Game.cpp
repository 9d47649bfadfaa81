// The game module: start and stop, the frame step, the camera, music and tension, the popup, the decals, the actor
// processor and the markers' debug view. The level's set-up and take-down are in kt_Game_level.cpp.
#include "Game/Rules/kt_Game.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/da/da_Parser.h"
#include "Core/math/Matrix4.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Core/script/script_ScriptThread.h"
#include "Driver/video/video_TextureImage.h"
#include "Engine/Camera/cam_Camera.h"
#include "Engine/DebugDraw/dbg_Draw.h"
#include "Engine/Game3D/Actor/g_Actor.h"
#include "Engine/Game3D/Actor/g_ActorList.h"
#include "Engine/Game3D/Kinds/g_AreaDamage.h"
#include "Engine/Game3D/Kinds/g_Character.h"
#include "Engine/Game3D/Logic/g_Trigger.h"
#include "Engine/Game3D/World/g_World.h"
#include "Engine/Logic3D/l3d_Graph.h"
#include "Engine/Logic3D/l3d_Marker.h"
#include "Engine/Particles/ps_ParticleSystem.h"
#include "Game/Hud/kt_MiniMap.h"

#include <cmath>

namespace ktw1 {

namespace {

constexpr const char* PopupFont = "font'hud";
constexpr const char* PopupBackground = "ui.text_plate2";
constexpr f32 PopupColor[4] = {1.0f, 0.7f, 0.0f, 1.0f};
constexpr f32 PopupMargin = 60.0f;
constexpr i32 PopupHandlerPriority = 1000;
constexpr f32 HalfPi = 1.570796f;
constexpr f32 DecalAngleLimit = 0.5235988f;

constexpr u32 CheckpointBoxColour = 0x7FFFFFFFu;
constexpr u32 LabelBoxColour = 0x7F000000u;
constexpr u32 CheckpointLabelColour = 0xFFB2E5FFu;
constexpr u32 EnemyLabelColour = 0xFFFFCC4Cu;

// The placement of a marker: its rotation with its position.
Matrix4 marker_matrix(const l3d::Marker& marker) {
    Matrix4 m;
    const Quaternion& q = marker.orientation;
    Quaternion::to_matrix4(q.x, q.y, q.z, q.w, &m);
    m.set_column(3, marker.position);
    return m;
}

} // namespace

namespace {
Game* s_instance = nullptr;
} // namespace

Game* Game::Instance() {
    if (!s_instance)
        new Game();
    return s_instance;
}

Game::Game(MusicStreams* streams) : _music(streams) {
    if (!s_instance)
        s_instance = this;
}

Game::~Game() {
    if (s_instance == this)
        s_instance = nullptr;
    if (holds_load())
        unload_level();
    _popup.remove_handler(this);
    VisualWorld3D* world = VisualWorld3D::Instance();
    for (VisualWorld3D::Scene* s : world->scenes())
        if (s == _scene) {
            world->remove_scene(_scene);
            break;
        }
    _scene = nullptr;
}

// ---- the module ----

bool Game::do_initialize(DataTree::Node* node) {
    (void)node;
    if (!game3d::World::Instance()->process_config(ConfigFile))
        Log::error(Channel, "the game configuration \"%s\" is not readable\n", ConfigFile);
    game3d::Actor::set_processor(this);
    game3d::Trigger::set_collision_group_mask("trigger", "player,grabbable,enemy");
    game3d::AreaDamage::set_collision_group("aoe");
    ResourceCache::Instance()->load_package("KT-UI");
    _popup.set_font(PopupFont);
    _popup.set_color(PopupColor[0], PopupColor[1], PopupColor[2], PopupColor[3]);
    _popup.set_background(PopupBackground);
    _popup.set_margin(PopupMargin);
    // Never twice, should the module start again.
    _popup.remove_handler(this);
    _popup.add_handler(this, PopupHandlerPriority);
    _calm_pending = 0;
    make_script_table();
    return true;
}

bool Game::do_uninitialize() {
    game3d::Actor::clear_processor(this);
    return true;
}

void Game::do_update(f32 dt) {
    const f32 s = 0.001f * dt;
    update_dying(s);
    update_poison(s);
    update_stun(s);
    if (_env_particles)
        place_env_particles();
    _decals.update(s);
}

void Game::place_env_particles() {
    cam::Camera* c = camera();
    // Without a camera the particles stay where they are.
    if (!c)
        return;
    Vector3 d = c->direction();
    d.y = 0.0f;
    d = d.safe_normalized();
    Matrix4 translation;
    translation.set_column(3, c->position() + d * EnvParticleDistance);
    const f32 a = -HalfPi;
    const Matrix4 rotation(1.0f, 0.0f, 0.0f, 0.0f, 0.0f, std::cos(a), -std::sin(a), 0.0f, 0.0f, std::sin(a),
                           std::cos(a), 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
    Matrix4 world;
    Matrix4::multiply(&world, translation, rotation);
    _env_particles->set_local_xform(world);
}

// ---- camera, music, popup, decals ----

cam::Camera* Game::camera() const {
    return static_cast<cam::Camera*>(static_cast<cam::HandleOwner*>(Handle::get(_camera)));
}

void Game::load_music_config(const char* file_name) {
    DataTree tree;
    DataParser parser;
    parser.use_archive(true);
    if (!file_name || !parser.parse_file(file_name, &tree))
        return;
    const DataTree::Node* node = tree.get_node("/kt_MusicPlayerConfig");
    if (!node)
        return;
    _music.remove_tracks();
    _music.load(node);
    _music.play_immediately(ShortName("bgm"));
}

void Game::update_music_tension(f32 s) {
    _tension_timer -= s;
    if (_tension_timer < 0.0f) {
        bool tense = false;
        static Array<game3d::Actor*> near;
        for (const PlayerEntry& player : _players) {
            game3d::Actor* actor = game3d::ActorList::find_by_uid(player.uid);
            if (!actor)
                continue;
            const Vector3 p = actor->world_position();
            if (!game3d::ActorList::collect_in_radius(p.x, p.y, p.z, TensionRadius, _tension_enemy_mask, near))
                continue;
            for (game3d::Actor* other : near) {
                const bool dying = other->has_boolean_var(StringUtil::hash("is_dying")) &&
                                   other->boolean_var(StringUtil::hash("is_dying"));
                const bool dead = other->has_boolean_var(StringUtil::hash("is_dead")) &&
                                  other->boolean_var(StringUtil::hash("is_dead"));
                if (!dying && !dead && other->has_tag(_tension_hostile_mask))
                    tense = true;
            }
            break;
        }
        if (tense) {
            _music.play(ShortName("tense"), MusicPlayer::outgoingPause, MusicPlayer::incomingRestart);
        } else if (!_calm_pending) {
            _calm_pending = 1;
            _calm_timer = CalmDelay;
        }
        _tension_timer = _tension_period;
    }
    if (_calm_pending) {
        _calm_timer -= s;
        if (_calm_timer < 0.0f) {
            _music.play(ShortName("bgm"), MusicPlayer::outgoingStop, MusicPlayer::incomingResume);
            _calm_pending = 0;
        }
    }
}

void Game::draw_popup(Render2D* render) const {
    if (_popup.is_active())
        _popup.draw(render);
}

void Game::deactivate_popup() {
    lock_player_controls(false);
    _popup.set_active(false);
}

void Game::on__event() {
    // A pause menu that is open keeps the world frozen and the controls locked until it closes.
    if (_services && _services->game_paused())
        return;
    TimeLine::Instance()->freeze(false);
    lock_player_controls(false);
}

void Game::lock_player_controls(bool locked) const {
    if (_services)
        _services->lock_player_controls(locked);
}

bool Game::add_decal(const TextureImage& image, const game3d::DecalRequest& request) {
    return _decals.add_decal(image, request);
}

void Game::add_temp_ground_decal(const char* image, f32 size, f32 x, f32 y, f32 z, f32 fade_time, f32 hold_time) {
    TextureImage& picture = _ground_picture;
    if (!picture.construct(image))
        return;
    game3d::DecalRequest request;
    request.position = Vector3(x, y + 0.1f, z);
    request.direction = Vector3(0.0f, -1.0f, 0.0f);
    request.size = size;
    request.reach = 2.0f * size;
    request.max_angle = DecalAngleLimit;
    request.tag_mask = 0xFFFFFFFFu;
    request.fade_in = fade_time;
    request.fade_out = fade_time;
    request.life = hold_time;
    request.flags = game3d::DecalRequest::requestFacingTest | game3d::DecalRequest::requestFadeIn |
                    game3d::DecalRequest::requestTemporary;
    _decals.add_decal(picture, request);
}

void Game::set_mission_script_override(const char* text) {
    if (text)
        _mission_script_override.assign(text);
    Log::note(Channel, "mission-script override set to \"%s\"\n", text ? text : "");
}

void Game::setup_minimap(MiniMap& minimap) const {
    AABB box;
    box.min_pt = _topdown_origin - _topdown_extent;
    box.max_pt = _topdown_origin + _topdown_extent;
    const bool x = ASSERT(box.max_pt.x - box.min_pt.x > -Mathf::Epsilon);
    const bool y = ASSERT(box.max_pt.y - box.min_pt.y > -Mathf::Epsilon);
    const bool z = ASSERT(box.max_pt.z - box.min_pt.z > -Mathf::Epsilon);
    if (x && y && z)
        minimap.set_level(_minimap_texture.text(), box);
}

l3d::Marker* Game::nearest_checkpoint(const Vector3& centre, f32 radius, u32& index) const {
    game3d::KDTree::Hit hits[NearestCheckpointCount];
    const u32 n = _checkpoint_tree.query(centre, radius, NearestCheckpointCount, hits);
    const MarkerInfo* best = nullptr;
    f32 best_sq = 1000000.0f;
    for (u32 i = 0; i < n; ++i) {
        const Vector3 d = hits[i].node->point - centre;
        const f32 sq = d.x * d.x + d.y * d.y + d.z * d.z;
        if (sq < best_sq) {
            best_sq = sq;
            best = static_cast<const MarkerInfo*>(hits[i].node->payload);
        }
    }
    index = best ? best->index : NoIndex;
    return best ? best->marker : nullptr;
}

// ---- the markers' debug view ----

void Game::label_marker(cam::Camera* c, const l3d::Marker* marker, const char* format, u32 index, u32 colour) const {
    Vector2 pixel;
    const Vector3 p = marker->position + Vector3(0.0f, 1.0f, 0.0f);
    if (!c || !c->world_to_screen(p.x, p.y, p.z, pixel))
        return;
    const int x = int(std::floor(pixel.x)), y = int(std::floor(pixel.y));
    DbgDraw::fill_rect_2d(x - 2, y - 2, x + 30, y + 13, LabelBoxColour);
    DbgDraw::select_small_font();
    DbgDraw::text(x, y, colour, format, index);
}

void Game::debug_draw_markers(cam::Camera* c, u32 mode) const {
    if (mode != 2)
        return;
    for (u32 i = 0; i < _checkpoint_tree.count(); ++i) {
        const MarkerInfo* info = static_cast<const MarkerInfo*>(_checkpoint_tree.node(i)->payload);
        DbgDraw::box(Vector3(1.0f, 1.0f, 1.0f), marker_matrix(*info->marker), CheckpointBoxColour);
    }
    for (const MarkerInfo& info : _checkpoint_info)
        label_marker(c, info.marker, "CP %u", info.index, CheckpointLabelColour);
    for (const MarkerInfo& info : _enemy_spawn_info)
        label_marker(c, info.marker, "e %u", info.index, EnemyLabelColour);
    if (_path)
        _path->debug_draw(c, 0.8f, 0.8f, 1.0f, 1.0f);
    if (_enemy_path)
        _enemy_path->debug_draw(c, 1.0f, 0.0f, 0.0f, 1.0f);
}

} // namespace ktw1
