// The placeholder scene: its file, its content and its frame (see _MainPCScene.h).
#include "Engine/Shell/_MainPCScene.h"

#include "Core/base/Log.h"
#include "Core/da/da_ConfigValues.h"
#include "Core/da/da_Parser.h"
#include "Core/da/da_Tree.h"
#include "Core/math/Matrix4.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Core/str/HString.h"
#include "Core/str/StringUtil.h"
#include "Driver/input/input_System.h"
#include "Platform/win32/win32_Input.h"
#include "Driver/video/video_RenderDX9.h"
#include "Driver/video/video_StateBlockDX9.h"
#include "Driver/video/video_SystemDX9.h"
#include "Driver/video/video_TextureAtlas.h"
#include "Driver/video/video_TextureDX9.h"
#include "Engine/DebugDraw/dbg_Draw.h"
#include "Core/app/Core.h"
#include "Engine/Game3D/Actor/g_Actor.h"
#include "Engine/Game3D/Actor/g_ActorList.h"
#include "Engine/Game3D/Effect/g_Effect.h"
#include "Engine/Game3D/Kinds/g_Character.h"
#include "Engine/Game3D/World/g_World.h"
#include "Engine/Game3D/Kinds/g_Weapon.h"
#include "Engine/Game3D/World/g_SharedData.h"
#include "Engine/Logic3D/l3d_Marker.h"
#include "Engine/Particles/ps_Classes.h"
#include "Engine/Particles/ps_Manager.h"
#include "Engine/Shell/g_StatsOverlay.h"
#include "Engine/Shell/g_WinMain.h"
#include "Engine/Visual/v_StaticScene.h"
#include "Engine/Visual/v_World3D.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

constexpr const char* Channel = "Scene";
constexpr const char* SceneFile = "smoke-scene.json";
constexpr const char* Package = "smoke-scene";
constexpr const char* QuadName = "quad";
constexpr const char* PostPackage = "post-effect";
constexpr const char* PostConfig = "config/def-post-effect.tc";
constexpr const char* LevelFile = "level/level-Demo.tc";
// The demo hero: his package beside the executable and the level marker he stands on.
constexpr const char* HeroPackage = "hero";
constexpr const char* HeroMarker = "start";
// The package of the blaster's mesh.
constexpr const char* ItemsPackage = "KT-Items";
// The demo effect classes and the ember sparks' particle subclass they show.
constexpr const char* DemoEffects = "config/effects/*.tc";
constexpr const char* EmberSparks = "config/particles/ember-sparks.tc";
// The bolts' fireball preset and the package of its atlas "fx".
constexpr const char* FireBallClass = "ktw1'FireBall";
constexpr const char* FireBallDefault = "config/particles/FireBall--default.tc";
// The flash of the hero's melee swing ("Hit.Melee" of config/effects/hits.tc), the game's melee-hit preset.
constexpr const char* MeleeHitClass = "ktw1'MeleeHit";
constexpr const char* MeleeHitEnemy = "config/particles/MeleeHit--enemy-hit.tc";
constexpr const char* EffectsPackage = "KT-FX";

// The demo effects "sparks" and "dust", which a console script line spawns in front of the demo camera:
//     >Effect.SpawnAt("sparks", {x = 0, y = 0.6, z = 0})
void load_demo_effects() {
    ps_Manager* manager = ps_Manager::Instance();
    manager->register_class([]() -> vfx::ParticleSystem* { return new ps::OmniColor3(); }, "Embers");
    if (!manager->find_subclass(StringUtil::hash("Embers"), StringUtil::hash("sparks")))
        manager->register_subclass("Embers", "sparks", EmberSparks);
    // The blaster's bolts trail the game's fireball; the engine's class of the same emitter and effectors stands
    // in for it here, over the effects atlas of KT-FX.
    manager->register_class([]() -> vfx::ParticleSystem* { return new ps::OmniColor3Scale2Rotation2Attraction(); },
                            FireBallClass);
    if (!manager->find_subclass(StringUtil::hash(FireBallClass), StringUtil::hash("default")))
        manager->register_subclass(FireBallClass, "default", FireBallDefault);
    // The hero's swing flashes the game's melee hit, whose class is the engine's omni class with the three-point
    // colour envelope.
    manager->register_class([]() -> vfx::ParticleSystem* { return new ps::OmniColor3(); }, MeleeHitClass);
    if (!manager->find_subclass(StringUtil::hash(MeleeHitClass), StringUtil::hash("enemy-hit")))
        manager->register_subclass(MeleeHitClass, "enemy-hit", MeleeHitEnemy);
    game3d::Effect::load_desc_files(DemoEffects);
}

// "0xAARRGGBB" (or without the prefix), eight hexadecimal digits.
bool parse_colour(const char* text, u32& out) {
    if (!text)
        return false;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text += 2;
    if (std::strlen(text) != 8)
        return false;
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 16);
    if (!end || *end != '\0')
        return false;
    out = u32(value);
    return true;
}

bool read_colour(const DataTree::Node* node, const char* key, u32& out) {
    const char* text = nullptr;
    if (!ConfigValues::logging(Channel).read_string(node, key, text))
        return false;
    if (parse_colour(text, out))
        return true;
    Log::error(Channel, "\"%s\" must be a colour 0xAARRGGBB, not \"%s\"\n", key, text);
    return false;
}

bool read_whole(const DataTree::Node* node, const char* key, u32 limit, u32& out) {
    f32 value = -1;
    if (!ConfigValues::logging(Channel).read_number(node, key, value))
        return false;
    if (!(value >= 0 && value <= f32(limit)) || value != f32(u32(value))) {
        Log::error(Channel, "\"%s\" must be a whole number from 0 to %u\n", key, limit);
        return false;
    }
    out = u32(value);
    return true;
}

bool read_name(const DataTree::Node* node, const char* key, char* out, u32 size) {
    const char* text = nullptr;
    if (!ConfigValues::logging(Channel).read_string(node, key, text))
        return false;
    if (std::strlen(text) >= size) {
        Log::error(Channel, "\"%s\" is longer than %u characters\n", key, size - 1);
        return false;
    }
    StringUtil::format(out, size, "%s", text);
    return true;
}

const DataTree::Node* child(const DataTree::Node* node, const char* name) {
    const DataTree::Node* found = node ? node->find_child(name) : nullptr;
    if (!found)
        Log::error(Channel, "no \"%s\" in %s\n", name, SceneFile);
    return found;
}

struct QuadVertex {
    f32 x, y, z;
    f32 u, v;
};

struct ColourVertex {
    f32 x, y, z;
    u32 colour;
};

} // namespace

DemoLocation::~DemoLocation() {
    if (holds_load())
        unload();
}

void DemoLocation::_on__after_load(const DataTree::Node*) {
    load_demo_effects();
}

bool read_scene(const char* file, SceneNumbers& out) {
    DataTree tree;
    DataParser parser;
    if (!parser.parse_file(file, &tree, DataParser::formatJSON)) {
        Log::error(Channel, "%s is not readable: %s\n", file, parser.error_text());
        return false;
    }
    if (scene_numbers(tree, out))
        return true;
    Log::error(Channel, "%s: the scene is incomplete\n", file);
    return false;
}

bool scene_numbers(const DataTree& tree, SceneNumbers& out) {
    const DataTree::Node* root = tree.root() >= 0 ? tree.node(u32(tree.root())) : nullptr;
    const DataTree::Node* frame = child(root, "frame");
    const DataTree::Node* triangle = child(root, "triangle");
    const DataTree::Node* quad = child(root, "quad");
    if (!frame || !triangle || !quad)
        return false;
    bool ok = read_whole(frame, "width", 16384, out.width) && read_whole(frame, "height", 16384, out.height) &&
              read_colour(root, "clear", out.clear);
    for (u32 i = 0; ok && i < 3; ++i) {
        char index[4];
        StringUtil::format(index, sizeof(index), "%u", i);
        const DataTree::Node* vertex = child(triangle, index);
        const ConfigValues values = ConfigValues::logging(Channel);
        ok = vertex && values.read_number(vertex, "x", out.triangle[i].x) &&
             values.read_number(vertex, "y", out.triangle[i].y) &&
             read_colour(vertex, "colour", out.triangle[i].colour);
    }
    ok = ok && ConfigValues::logging(Channel).read_number(quad, "left", out.quad_left) &&
         ConfigValues::logging(Channel).read_number(quad, "top", out.quad_top) &&
         read_whole(quad, "width", 16384, out.quad_width) && read_whole(quad, "height", 16384, out.quad_height) &&
         read_name(quad, "atlas", out.atlas, sizeof(out.atlas)) &&
         read_name(quad, "frame", out.frame, sizeof(out.frame));
    return ok;
}

void SceneStage::initialize() {
    RenderDX9* render = VideoSystem::Instance()->render();
    if (!render || !render->d3d_device()) {
        Log::error(Channel, "no render device, the scene stays dark\n");
        return;
    }
    ResourceCache* cache = ResourceCache::Instance();
    cache->search_paths().add(shell::executable_dir());
    // The debug drawing takes primitives from the first frame's debug pass on, which draws before the frame's
    // DbgDraw::render would set it up.
    DbgDraw::initialize(render);
    TextureDX9* target = render->render_target();
    initialize_level(target && target->height() ? f32(target->width()) / f32(target->height()) : 16.0f / 9.0f);
    if (!read_scene(SceneFile, _scene) || !cache->load_package(Package))
        return;
    _loaded = true;
    VideoSystem* video = VideoSystem::Instance();
    _decl = video->get_vertex_decl(QuadName);
    _vprog = video->get_vertex_prog(QuadName);
    _fshader = video->get_fragment_shader(QuadName);
    _state = static_cast<StateBlockDX9*>(cache->find(ShortName(StateBlockDX9::ClassName), HString(QuadName)));
    const auto* atlas = static_cast<const TextureAtlas*>(Handle::get(TextureAtlas::find(_scene.atlas)));
    Array<TextureImage::Frame> frames;
    if (atlas && atlas->get_frames(_scene.frame, &frames) == 1)
        _frame = frames[0];
    else
        Log::error(Channel, "no frame \"%s\" in the atlas \"%s\"\n", _scene.frame, _scene.atlas);
    _content = !_decl.handle.is_null() && !_vprog.handle.is_null() && !_fshader.handle.is_null() &&
               !_frame.texture.handle.is_null() && _state;
    if (!_content)
        Log::error(Channel, "the package \"%s\" lacks the scene's content\n", Package);

    _post_loaded = cache->load_package(PostPackage);
    _post.blur_size = 512;
    _post.create_resources(*render);
    _post.load_config(PostConfig);
    if (!_post.enabled())
        Log::error(Channel, "no post effect, the frame is drawn straight\n");
}

void SceneStage::initialize_level(f32 aspect) {
    VisualWorld3D* world = VisualWorld3D::Instance();
    _world = world->is_initialized() || world->initialize(nullptr);
    if (!_world) {
        Log::error(Channel, "no visual world, the level is not shown\n");
        return;
    }
    _level_loaded = _level.load(LevelFile);
    _level_built = _level_loaded && _level.visual_scene(0) && _level.visual_scene(0)->scene();
    if (!_level_built) {
        Log::error(Channel, "the location \"%s\" shows no scene, the level is not shown\n", LevelFile);
        return;
    }
    place_camera();
    spawn_hero();
    _free_look.set_camera(&_camera);
    _free_look.sync_with_camera();
    _camera.set_horz_fov(60.0f, aspect);
    _camera.set_clip_distances(0.5f, 200.0f);
    world->set_camera(&_camera);
    // The particle systems (the muzzle sparks, the bolts' fireballs) face the same camera.
    ps_Manager::Instance()->set_camera(&_camera);
}

void SceneStage::place_camera() {
    _camera.set_position(Vector3(DemoEye[0], DemoEye[1], DemoEye[2]));
    _camera.look_at(Vector3(DemoTarget[0], DemoTarget[1], DemoTarget[2]));
}

void SceneStage::set_free_look(bool on) {
    if (on == _free_looking)
        return;
    _free_looking = on;
    if (on) {
        InputSystem* input = InputSystem::Instance();
        if (input->keyboard() && input->mouse(0))
            _free_look.attach_keyboard_mouse(input->keyboard(), input->mouse(0));
        else if (Gamepad* pad = input->gamepad(0))
            _free_look.attach_gamepad(pad);
        _free_look.activate(true);
        _free_look.set_active(true);
        _free_look.set_enabled(true);
        Log::note(Channel, "free look\n");
        return;
    }
    _free_look.activate(false);
    _free_look.set_active(false);
    _free_look.set_enabled(false);
    _free_look.detach_input();
    place_camera();
    Log::note(Channel, "fixed camera\n");
}

void SceneStage::on__keyboard_key_pressed(int key) {
    if (key == VK_F1 + 1 && _level_built) // F2
        set_free_look(!_free_looking);
}

void SceneStage::spawn_hero() {
    // The smoke test's reference frame shows the level without him.
    if (Core::Instance()->is_smoke_test())
        return;
    _hero_package = ResourceCache::Instance()->load_package(HeroPackage);
    if (!_hero_package)
        Log::error(Channel, "no package \"%s\", the hero is not shown\n", HeroPackage);
    const l3d::Marker* start = _level.find_marker(HeroMarker);
    if (!start) {
        Log::error(Channel, "no marker \"%s\" in the level, the hero stays out\n", HeroMarker);
        return;
    }
    game3d::Actor* hero =
        game3d::Actor::spawn_at("Character", "hero", start->position.x, start->position.y, start->position.z, "hero");
    _hero = hero ? hero->uid() : 0;
    if (hero)
        arm_hero();
}

// The first live training dummy (the level's spawn points bring it), or null.
game3d::Actor* SceneStage::find_dummy() {
    static const u32 dummy = StringUtil::hash("dummy");
    for (const auto& entry : game3d::Character::live_table())
        if (entry.value && entry.value->subclass_id() == dummy)
            return entry.value;
    return nullptr;
}

void SceneStage::arm_hero() {
    _items_package = ResourceCache::Instance()->load_package(ItemsPackage);
    if (!_items_package)
        Log::error(Channel, "no package \"%s\", the blaster is not shown\n", ItemsPackage);
    _effects_package = ResourceCache::Instance()->load_package(EffectsPackage);
    if (!_effects_package)
        Log::error(Channel, "no package \"%s\", the bolts' fireballs are not shown\n", EffectsPackage);
    game3d::Actor* hero = game3d::Actor::find_by_uid ? game3d::Actor::find_by_uid(_hero) : nullptr;
    game3d::Actor* blaster = game3d::Actor::spawn("Weapon", "blaster", nullptr, "blaster");
    if (!hero || !blaster) {
        Log::error(Channel, "no blaster, the hero does not shoot\n");
        return;
    }
    game3d::Actor::attach_to_locator(hero, blaster, "weapon1");
    static_cast<game3d::Weapon*>(blaster)->command(ShortName("SetBurstMode"));
    _blaster = blaster->uid();
    _burst_clock = 0;
}

void SceneStage::fire_at_dummy(u32 dt_ms) {
    game3d::Actor* blaster = _blaster && game3d::Actor::find_by_uid ? game3d::Actor::find_by_uid(_blaster) : nullptr;
    game3d::Actor* dummy = find_dummy();
    if (!blaster || !dummy || blaster->class_id() != game3d::Weapon::ClassName.hash())
        return;
    _burst_clock += dt_ms;
    if (_burst_clock < DemoBurstPeriod)
        return;
    _burst_clock = 0;
    const Vector3 chest = dummy->world_position() + Vector3(0.0f, 1.1f, 0.0f);
    game3d::SharedData& vars = game3d::SharedData::actors();
    vars.set_number_var(_blaster, "target.x", chest.x);
    vars.set_number_var(_blaster, "target.y", chest.y);
    vars.set_number_var(_blaster, "target.z", chest.z);
    auto* weapon = static_cast<game3d::Weapon*>(blaster);
    weapon->command(ShortName("PullTriggerPrimary"));
    weapon->command(ShortName("ReleaseTriggerPrimary"));
}

void SceneStage::remove_hero() {
    for (u32* uid : {&_blaster}) {
        if (game3d::Actor* actor = *uid && game3d::Actor::find_by_uid ? game3d::Actor::find_by_uid(*uid) : nullptr)
            game3d::Actor::kill(actor);
        *uid = 0;
    }
    if (game3d::Actor* hero = _hero && game3d::Actor::find_by_uid ? game3d::Actor::find_by_uid(_hero) : nullptr) {
        game3d::Actor::kill(hero);
        game3d::ActorList::update_list();
    }
    _hero = 0;
    if (_hero_package)
        ResourceCache::Instance()->unload_package(HeroPackage);
    _hero_package = false;
    // The blaster's mesh goes once the actor list has deleted the blaster.
    if (_items_package)
        ResourceCache::Instance()->unload_package(ItemsPackage);
    _items_package = false;
    if (_effects_package)
        ResourceCache::Instance()->unload_package(EffectsPackage);
    _effects_package = false;
}

void SceneStage::uninitialize_level() {
    set_free_look(false);
    remove_hero();
    VisualWorld3D* world = VisualWorld3D::Instance();
    if (_level_loaded)
        _level.unload();
    _level_loaded = false;
    _level_built = false;
    if (_world) {
        world->set_camera(nullptr);
        ps_Manager::Instance()->set_camera(nullptr);
    }
    if (_world && world->is_initialized())
        world->uninitialize();
    _world = false;
}

void SceneStage::update(u32 dt_ms) {
    // An application that registers the visual world as a module has it advanced by the frame's update pass.
    VisualWorld3D* world = VisualWorld3D::Instance();
    if (_level_built && !world->enabled())
        world->update(f32(dt_ms));
    fire_at_dummy(dt_ms);
}

void SceneStage::uninitialize() {
    uninitialize_level();
    _post.release_resources();
    if (_post_loaded)
        ResourceCache::Instance()->unload_package(PostPackage);
    _post_loaded = false;
    _content = false;
    _state = nullptr;
    _frame = TextureImage::Frame();
    if (VideoSystem::Instance()->render())
        VideoSystem::Instance()->render()->set_state_block(nullptr);
    if (_loaded)
        ResourceCache::Instance()->unload_package(Package);
    _loaded = false;
    // The debug drawing's buffers belong to the device, which goes after the stages.
    DbgDraw::uninitialize();
}

void SceneStage::draw() {
    RenderDX9* render = VideoSystem::Instance()->render();
    if (!render || !render->d3d_device())
        return;
    // The scene's numbers are pixels of the back buffer: the projection takes them to clip space with
    // D3D's pixel centres at integer coordinates.
    TextureDX9* target = render->render_target();
    const f32 w = f32(target ? target->width() : _scene.width), h = f32(target ? target->height() : _scene.height);
    const Matrix4 pixels_to_clip(2.0f / w, 0, 0, -1, 0, -2.0f / h, 0, 1, 0, 0, 1, 0, 0, 0, 0, 1);
    _post.begin(*render);
    render->begin();
    render->clear(_scene.clear, 1.0f);
    if (_level_built) {
        VisualWorld3D* world = VisualWorld3D::Instance();
        world->render(VisualWorld3D::passOpaque);
        world->render(VisualWorld3D::passTransparent);
        // The actors' debug drawing (the characters' collision parts), drawn with the debug lines at the end of the
        // frame; the smoke test's reference frame has none.
        if (!Core::Instance()->is_smoke_test())
            world->render(VisualWorld3D::passDebug);
        // The placeholder's triangle and quad draw over the level with the device's first settings.
        render->clear_z(1.0f);
        render->set_alpha_blend(false);
        render->set_depth_bias(0.0f);
        render->set_cull_mode(D3DCULL_CCW);
    }
    if (_content) {
        render->set_world_matrix(Matrix4());
        render->set_view_matrix(Matrix4());
        render->set_proj_matrix(pixels_to_clip);
        render->set_state_block(nullptr);
        render->set_vertex_decl(render->default_vertex_decl());
        render->set_vertex_prog(render->default_vertex_prog());
        render->set_fragment_shader(render->default_fragment_shader());
        ColourVertex triangle[3];
        for (u32 i = 0; i < 3; ++i)
            triangle[i] = {_scene.triangle[i].x, _scene.triangle[i].y, 0.5f, _scene.triangle[i].colour};
        render->primitive_up(D3DPT_TRIANGLELIST, 1, triangle, sizeof(ColourVertex));

        // The quad's corners half a pixel up and left of its first and past its last pixel centres, so
        // that texel centres land on pixel centres.
        const f32 left = _scene.quad_left - 0.5f, top = _scene.quad_top - 0.5f;
        const f32 right = left + f32(_scene.quad_width), bottom = top + f32(_scene.quad_height);
        const TextureImage::Frame& f = _frame;
        const QuadVertex quad[4] = {{left, top, 0.5f, f.ua, f.va},
                                    {right, top, 0.5f, f.ub, f.va},
                                    {left, bottom, 0.5f, f.ua, f.vb},
                                    {right, bottom, 0.5f, f.ub, f.vb}};
        // The quad's texture stays bound from frame to frame, so the block's sampler states, applied after
        // the texture's own, hold.
        render->set_vertex_decl(_decl);
        render->set_vertex_prog(_vprog);
        render->set_vs_const_f(0, pixels_to_clip.m, 4);
        render->set_fragment_shader(_fshader);
        render->set_texture(0, f.texture);
        render->set_state_block(_state);
        render->primitive_up(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(QuadVertex));
        // The block changed the device's states behind the state cache: the device takes the cache's states
        // again, so that the post effect's samplers reach it.
        render->set_state_block(nullptr);
        render->reapply_states();
    }
    if (_overlay) {
        _overlay->sample_frame_stats();
        _overlay->draw();
    }
    // The world-space lines through the level's camera.
    if (_level_built)
        DbgDraw::render(render, _camera.view_matrix(), _camera.projection_matrix());
    else
        DbgDraw::render(render, Matrix4(), Matrix4());
    render->end();
    _post.end(*render);
    _post.render(*render);
    render->present();
}
