// The game module's levels: loading into the location and the game's set-up after it, unloading and the take-down
// around it.
#include "Game/Rules/kt_Game.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/da/da_Serializable.h"
#include "Core/da/da_Utility.h"
#include "Core/io/io_FileSystem.h"
#include "Core/math/Math.h"
#include "Core/script/script_ScriptEnv.h"
#include "Core/script/script_ScriptThread.h"
#include "Core/str/StringUtil.h"
#include "Driver/video/video_SystemDX9.h"
#include "Engine/Game3D/Actor/g_Actor.h"
#include "Engine/Game3D/Actor/g_ActorList.h"
#include "Engine/Game3D/Logic/g_SpawnPoint.h"
#include "Engine/Game3D/World/g_SharedData.h"
#include "Engine/Game3D/World/g_World.h"
#include "Engine/Logic3D/l3d_Marker.h"
#include "Engine/Particles/ps_Manager.h"
#include "Engine/Particles/ps_ParticleSystem.h"
#include "Engine/Physics20/phys_World.h"
#include "Engine/Sound3D/a_AudioWorld3D.h"
#include "Engine/Visual/v_DynamicBillboard.h"
#include "Engine/Visual/v_Scene.h"

#include <cstring>

namespace ktw1 {

namespace {

constexpr f32 MarkerRadius = 1.0f;
constexpr f32 FlyPointRadius = 3.0f;
constexpr u32 DecalVerticesPerCluster = 4096;
constexpr f32 DecalLift = 0.1f;
constexpr i32 DecalPriority = 240;
constexpr f32 IrradianceScale = 0.25f;
// The environment particles' name: at most four parts cut at "." in a buffer of this size.
constexpr u32 ParticleNameBuffer = 108;
constexpr u32 ParticleNameParts = 4;

const DataTree::Attribute* attribute(const DataTree::Node* node, const char* key, i32 type) {
    const DataTree::Attribute* a = node ? node->find_attribute(key) : nullptr;
    return a && a->type() == type ? a : nullptr;
}

const char* string_attribute(const DataTree::Node* node, const char* key) {
    const DataTree::Attribute* a = attribute(node, key, DataTree::typeString);
    return a ? a->get_string() : nullptr;
}

// A number truncated to an integer; NaN and values beyond the range give 0 and the range's ends.
i64 truncated(f32 value) {
    if (!(value == value))
        return 0;
    if (value >= 2147483520.0f)
        return 2147483520;
    if (value <= -2147483648.0f)
        return -2147483647 - 1;
    return i64(value);
}

bool case_equal(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        const char ca = (*a >= 'A' && *a <= 'Z') ? char(*a - 'A' + 'a') : *a;
        const char cb = (*b >= 'A' && *b <= 'Z') ? char(*b - 'A' + 'a') : *b;
        if (ca != cb)
            return false;
    }
    return *a == *b;
}

void set_world_number(const char* name, f32 value) {
    game3d::SharedData::world().set_number_var(game3d::World::VarOwner, name, value);
}

} // namespace

bool Game::load_level(const char* path) {
    Log::note(Channel, "loading \"%s\"\n", path ? path : "");
    _death_logged = 0;
    if (!load(path))
        return false;
    if (!find_marker("start"))
        Log::error(Channel, "missing \"start\" marker\n");
    Log::note(Channel, "loaded \"%s\"\n", path);
    return true;
}

bool Game::unload_level() {
    Log::note(Channel, "unloading current level\n");
    ScriptThread::stop(_mission_script);
    _mission_script = -1;
    _path = nullptr;
    unload();
    Log::note(Channel, "unloaded\n");
    return true;
}

// ---- the set-up, in its order ----

void Game::_on__after_load(const DataTree::Node* node) {
    take_tag_masks();
    set_billboard_lighting(node);
    read_level_type(node);
    load_scripts(node);
    collect_markers("*", &_level_markers);
    load_level_music(node);
    _tension_enemy_mask = game3d::Actor::tag_mask("Enemy");
    _tension_hostile_mask = game3d::Actor::tag_mask("Hostile");
    build_index("waypoint", MarkerRadius, _waypoint_tree, _waypoint_info);
    build_index("checkpoint", MarkerRadius, _checkpoint_tree, _checkpoint_info);
    build_index("fly", FlyPointRadius, _fly_tree, _fly_info);
    build_index("enemy", MarkerRadius, _enemy_spawn_tree, _enemy_spawn_info);
    count_enemies();
    collect_markers("start", &_start_markers);
    _camera_marker = find_marker("camera");
    _path = find_graph("path");
    _enemy_path = find_graph("enemy_path");
    game3d::World::Instance()->load_var_list(node ? node->find_child("var-list") : nullptr);
    count_gold();
    set_up_decals();
    game3d::ActorList::set_auto_kill_bounds(area());
    place_at_start();
    read_topdown_view(node);
    read_post_effect(node);
    start_mission_script(node);
    create_scene();
    _decals.set_priority(DecalPriority);
    spawn_env_particles(node);
    set_irradiance(node);
}

void Game::take_tag_masks() {
    _enemy_mask = game3d::Actor::tag_mask("Enemy");
    _human_mask = game3d::Actor::tag_mask("HumanControlled");
    _pickup_mask = game3d::Actor::tag_mask("Pickup");
    _stunned_mask = game3d::Actor::tag_mask("Stunned");
    _poisoned_mask = game3d::Actor::tag_mask("Poisoned");
    _falling_mask = game3d::Actor::tag_mask("Falling");
}

void Game::set_billboard_lighting(const DataTree::Node* node) {
    const DataTree::Node* viz = node ? node->find_child("viz2") : nullptr;
    const DataTree::Node* billboard = viz ? viz->find_child("billboard") : nullptr;
    const DataTree::Attribute* enabled = attribute(billboard, "pbs_enabled", DataTree::typeBool);
    if (!enabled)
        return;
    const DataTree::Attribute* roughness = attribute(billboard, "pbs_roughness", DataTree::typeNumber);
    const DataTree::Attribute* threshold = attribute(billboard, "pbs_a2r_threshold", DataTree::typeNumber);
    DynamicBillboard::set_pbs_enabled(enabled->get_bool());
    DynamicBillboard::set_pbs_params(roughness ? roughness->get_number() : 1.0f,
                                     threshold ? threshold->get_number() : 0.0f);
}

void Game::read_level_type(const DataTree::Node* node) {
    static constexpr const char* Names[] = {"adventure", "arena", "race"};
    const char* text = string_attribute(node, "level_type");
    if (!text)
        text = Names[0];
    for (u32 i = 0; i < 3; ++i)
        if (case_equal(text, Names[i])) {
            _level_type = levelAdventure + i;
            Log::write("level-type is '%s'\n", Names[i]);
            return;
        }
}

void Game::load_scripts(const DataTree::Node* node) {
    const char* pattern = string_attribute(node, "scripts");
    if (!pattern)
        return;
    Array<FileSystem::Name> files;
    FileSystem::Instance(3)->list_files(pattern, &files);
    for (const FileSystem::Name& file : files)
        if (file.count())
            ScriptEnv::Instance()->load_module(file.data(), true);
}

void Game::load_level_music(const DataTree::Node* node) {
    _music.remove_tracks();
    _music.load(node ? node->find_child("kt_MusicPlayerConfig") : nullptr);
    _music.play_immediately(ShortName("bgm"));
}

void Game::build_index(const char* name, f32 radius, game3d::KDTree& tree, Array<MarkerInfo>& info) {
    static Array<l3d::Marker*> found;
    collect_markers(name, &found);
    tree.reset(found.count());
    info.clear();
    if (!info.resize(found.count())) {
        Log::error(Channel, "no room for %u \"%s\" markers\n", found.count(), name);
        info.clear();
        return;
    }
    for (u32 k = 0; k < info.count(); ++k) {
        info[k] = {found[k], k};
        tree.insert(found[k]->position, radius, &info[k]);
    }
}

void Game::count_enemies() const {
    u32 enemies = 0;
    for (u32 i = 0; i < game3d::SpawnPoint::count(); ++i) {
        const game3d::SpawnPoint* sp = game3d::SpawnPoint::get(i);
        if (!ASSERT(sp))
            continue;
        if (game3d::Actor::prototype_tags(sp->class_name(), sp->actor_subclass_name()) & _enemy_mask)
            ++enemies;
    }
    set_world_number("TotalEnemyCount", f32(enemies));
}

void Game::count_gold() {
    i64 gold = 0;
    for (u32 i = 0; i < game3d::SpawnPoint::count(); ++i) {
        const game3d::SpawnPoint* sp = game3d::SpawnPoint::get(i);
        if (!ASSERT(sp))
            continue;
        i64 g = 0;
        if (game3d::Actor::prototype_has_number_var(sp->class_name(), sp->actor_subclass_name(), "gold"))
            g = truncated(game3d::Actor::prototype_number_var(sp->class_name(), sp->actor_subclass_name(), "gold"));
        if (game3d::SpawnPoint::has_number_var(sp, "gold"))
            g = truncated(game3d::SpawnPoint::number_var(sp, "gold"));
        gold += g;
    }
    set_world_number("MaxGold", f32(gold));
    set_world_number("RespawnCount", 0.0f);
}

void Game::set_up_decals() {
    _decals.configure(PhysWorld::Instance()->clipmesh(), DecalVerticesPerCluster);
    _decals.set_overlap_allowed(false);
    _decals.set_option(DecalLift);
}

void Game::place_at_start() {
    if (!_start_markers.count())
        return;
    const l3d::Marker& start = *_start_markers[0];
    game3d::SpawnPoint::set_focus_point(start.position);
    game3d::SpawnPoint::update_spawners(0.001f);
    Matrix4 placement;
    Quaternion::to_matrix4(start.orientation.x, start.orientation.y, start.orientation.z, start.orientation.w,
                           &placement);
    placement.set_column(3, start.position);
    AudioWorld3D::Instance()->set_listener_matrix(placement);
}

void Game::read_topdown_view(const DataTree::Node* node) {
    const DataTree::Node* view = node ? node->find_child("topdown_view") : nullptr;
    if (!view)
        return;
    const char* axes[3] = {"x", "y", "z"};
    const DataTree::Node* origin = view->find_child("aabb_origin");
    const DataTree::Node* extent = view->find_child("aabb_extent");
    for (u32 i = 0; i < 3; ++i) {
        if (origin)
            DataUtility::get_number_bits(origin, axes[i], reinterpret_cast<u32*>(&_topdown_origin.x + i));
        if (extent)
            DataUtility::get_number_bits(extent, axes[i], reinterpret_cast<u32*>(&_topdown_extent.x + i));
    }
    if (const char* texture = string_attribute(node, "minimap_texture"))
        _minimap_texture.assign(texture);
}

void Game::read_post_effect(const DataTree::Node* node) {
    _post_effect_params = pe_Default::Config();
    const AttributeTable& table = pe_Default::Config::attribute_table();
    if (const DataTree::Node* own = node ? node->find_child("pe_Default") : nullptr) {
        table.load(own, &_post_effect_params);
        return;
    }
    Serializable params(&_post_effect_params, &table);
    params.load_file(DefaultPostEffectFile);
}

void Game::start_mission_script(const DataTree::Node* node) {
    game3d::World::set_boolean_var("BossLevel", false);
    const char* script = string_attribute(node, "mission_script");
    if (!script)
        return;
    _mission_script =
        ScriptThread::create(_mission_script_override.length() ? _mission_script_override.text() : script);
}

void Game::create_scene() {
    if (!_scene)
        _scene = VisualWorld3D::Instance()->add_scene(nullptr);
    ASSERT(_scene);
}

void Game::spawn_env_particles(const DataTree::Node* node) {
    const char* name = string_attribute(node, "env_particle_system");
    if (!name)
        return;
    char buffer[ParticleNameBuffer];
    char* parts[ParticleNameParts] = {};
    u32 count = 0;
    // The name must fit the buffer with its terminator.
    if (std::strlen(name) >= ParticleNameBuffer) {
        Log::error(Channel, "env_particle_system \"%.32s...\" is too long, nothing spawned\n", name);
        return;
    }
    StringUtil::tokenize(name, ".", ParticleNameBuffer, buffer, ParticleNameParts, parts, &count);
    if (count != 2)
        return;
    // Developer traces: a retail build keeps its log to what a player's report needs.
    const bool traces = !(_services && _services->is_retail());
    if (traces) {
        Log::write("%s(%p) \"%s\"\n", "ps_cls[0] = ", static_cast<void*>(parts[0]), parts[0]);
        Log::write("%s(%p) \"%s\"\n", "ps_cls[1] = ", static_cast<void*>(parts[1]), parts[1]);
    }
    Matrix4 transform;
    transform.set_column(3, Vector3(0.0f, 10.0f, 0.0f));
    vfx::ParticleSystem* system = ps_Manager::Instance()->spawn(parts[0], parts[1], transform);
    if (!system)
        return;
    _env_particles = system;
    if (traces)
        Log::write("%s:%i %s\n", __FILE__, __LINE__, "Game::spawn_env_particles");
    system->clear_stopping_and_released();
    system->set_running(true, EnvParticleRunTime);
    if (_scene)
        _scene->insert(system);
}

void Game::set_irradiance(const DataTree::Node* node) {
    VisualWorld3D* world = VisualWorld3D::Instance();
    if (const char* cubemap = string_attribute(node, "irradiance_cubemap")) {
        world->set_irradiance(VideoSystem::Instance()->get_texture(cubemap));
        world->set_irradiance_scale(IrradianceScale);
        return;
    }
    world->reset_irradiance();
}

// ---- the take-down ----

void Game::_on__before_unload() {
    _music.stop();
    if (!_env_particles)
        return;
    if (_scene)
        _scene->remove(_env_particles);
    // It ran for the level's whole stay: out of the scene its particles show no more, so they end now and the
    // manager takes the system and its particle memory back on its next pass.
    _env_particles->set_running(false, 0);
    _env_particles->kill_particles();
    _env_particles->set_released(true);
    _env_particles = nullptr;
}

void Game::_on__after_unload() {
    _start_markers.clear();
    _camera_marker = nullptr;
    _path = nullptr;
    _enemy_path = nullptr;
    _enemy_spawn_info.clear();
    _enemy_spawn_tree.reset(0);
    _checkpoint_info.clear();
    _checkpoint_tree.reset(0);
    _waypoint_info.clear();
    _waypoint_tree.reset(0);
    _fly_info.clear();
    _fly_tree.reset(0);
    _level_markers.clear();
    _decals.clear();
}

} // namespace ktw1
