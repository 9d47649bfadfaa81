// Game: the game's own engine module "kt.Game", registered with Core last, and the location every stage loads its
// level into. While a level is loaded it holds the level's gameplay layout: the indexes of its markers (start
// points, waypoints, checkpoints, fly points, enemy spawn points, each a k-d tree over an info array), its graphs
// "path" and "enemy_path", its "camera" marker, its type, its music, its post-effect parameters, its top-down box
// and its environment particles. It also owns the game's 3D scene (created once, kept for the process), the ground
// decals, the scripts' popup and the music player.
//
// Starting, it processes the game's world configuration "Kitewing01-Game.tcb" (working directory), installs itself
// as the actors' processor, sets the collision groups of the triggers ("trigger" against "player,grabbable,enemy")
// and of the area damage ("aoe"), loads the package "KT-UI" and configures the popup (font "font'hud", colour
// (1, 0.7, 0, 1), background "ui.text_plate2", margin 60) with its closed handler.
//
// A level file's node "/location" is read by the location (g_Location.h) and then by the game, which takes these
// of its keys, all optional: "level_type" ("adventure" 1, "arena" 2, "race" 3, any case; absent: 1; other texts
// keep the previous type), "scripts" (a file pattern of the package file system, each file loaded as a script
// module), "mission_script" (a global function started as a script thread, or the override's), "topdown_view"
// { aabb_origin { x y z } aabb_extent { x y z } } with "minimap_texture", "pe_Default" (the post-effect record;
// absent: "config/def-post-effect.tc"), "env_particle_system" ("class.variant"), "irradiance_cubemap",
// "kt_MusicPlayerConfig", "var-list" and "viz2" { billboard { pbs_enabled pbs_roughness pbs_a2r_threshold } }.
// "TotalEnemyCount", "MaxGold" and "RespawnCount" become world variables.
//
// What the game needs of the application (respawning a player, switching a controller, the retry count, the
// controls' lock) it asks through GameServices, which the application installs; without it those answer
// nothing. Each frame the module advances the dying list (death actions, ghost fades), the players' poison and the
// stunned actors; the damage rule runs whenever a hit is reported (kt_Game_rules.cpp). Scripts reach the module
// through the table "KTW1" (kt_Game_script.cpp). Actor state lives in the actors' variables ("cur_hp", "max_hp",
// "damage", "energy", "poison_speed", "poison_ttw", "stun_ttw", "is_dying", "is_dead", "is_invincible") and tags.
// Messages go to the channel "ktw1::Game". Main thread only.
#pragma once

#include "Core/app/Updatable.h"
#include "Core/ct/Array.h"
#include "Core/ct/Event.h"
#include "Core/ct/Handle.h"
#include "Core/script/script_ScriptableBase.h"
#include "Core/math/KDTree.h"
#include "Core/math/Quaternion.h"
#include "Core/math/Vector3.h"
#include "Core/str/FixedString.h"
#include "Driver/video/video_TextureImage.h"
#include "Engine/Game3D/Actor/g_ActorClass.h"
#include "Engine/Game3D/Rep/g_DynamicDecalSet.h"
#include "Engine/Game3D/World/g_Location.h"
#include "Engine/Visual/pe_Default.h"
#include "Engine/Visual/v_World3D.h"
#include "Game/Hud/kt_Popup.h"
#include "Game/Music/kt_MusicPlayer.h"

class Render2D;
namespace cam {
class Camera;
}
namespace vfx {
class ParticleSystem;
}

namespace ktw1 {

class MiniMap;
class MusicStreams;

// What the game module asks of the application; the application installs its own (Game::set_services).
class GameServices {
public:
    virtual ~GameServices() = default;
    // Spawns the player's hero at the place; false when it cannot.
    virtual bool respawn_player(u32 player, const Vector3& position, const Quaternion& orientation) = 0;
    virtual void activate_player_controller(u32 player, bool active) = 0;
    // The retries the current level allows.
    virtual u32 max_retry_count() = 0;
    // Locks or unlocks every player controller's controls.
    virtual void lock_player_controls(bool locked) = 0;
    // Whether a menu that keeps the game paused (the mission's pause menu) is open; false unless told.
    virtual bool game_paused() { return false; }
    // Whether the program runs as a retail build (no developer file), which prints no developer traces; false
    // unless told.
    virtual bool is_retail() { return false; }
};

class Game : public Module, public game3d::ActorProcessor, public EventHandler, public game3d::Location {
public:
    static constexpr const char* Channel = "ktw1::Game";
    static constexpr const char* ConfigFile = "Kitewing01-Game.tcb";
    static constexpr const char* DefaultPostEffectFile = "config/def-post-effect.tc";
    enum LevelType : u32 { levelAdventure = 1, levelArena = 2, levelRace = 3 };
    // The index nearest_checkpoint writes when it finds none.
    static constexpr u32 NoIndex = 0xFFFFFFFFu;
    static constexpr f32 TensionPeriod = 0.6f;  // seconds between two tension checks
    static constexpr f32 TensionRadius = 25.0f; // around each player
    static constexpr f32 CalmDelay = 1.5f;      // seconds from calm to the level's tune
    static constexpr f32 EnvParticleDistance = 15.0f;
    static constexpr u32 EnvParticleRunTime = 86400000; // milliseconds
    static constexpr u32 NearestCheckpointCount = 16;

    // An entry of the waypoint, checkpoint, fly-point and enemy-spawn indexes: the marker and its place in its
    // info array.
    struct MarkerInfo {
        l3d::Marker* marker;
        u32 index;
    };
    // A human-controlled character of the level.
    struct PlayerEntry {
        u32 uid = 0;
        f32 poison_acc = 0.0f;
        u8 poison_shown = 0;
    };
    // A character on its way out: its death action still to start, then its ghost fade.
    struct DyingEntry {
        u32 uid = 0;
        f32 fade_time = 0.0f; // seconds of the whole fade
        f32 fade_left = 0.0f; // seconds left of it
        u8 death_pending = 0;
        u8 fading = 0;
    };
    // What handle_melee_damage answers when the script has no "KTW1_HandleMeleeDamage".
    static constexpr i32 NoScript = -1;
    // Hit points and timers below this have run out; damage above it is shown.
    static constexpr f32 LiveEpsilon = 1e-6f;

    // The process's game module: the first one constructed and still alive, created on the first call when
    // there is none. The script table works on it.
    static Game* Instance();

    // Music from streams (the audio device's when null, which must outlive the game). Nothing loaded, no
    // mission script, no camera, no override, no scene. The first game becomes the instance.
    explicit Game(MusicStreams* streams = nullptr);
    // Unloads a loaded level, takes the environment particles and the game's scene out of the visual world.
    ~Game() override;
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    const char* name() const override { return "kt.Game"; }

    void set_services(GameServices* services) { _services = services; }
    GameServices* services() const { return _services; }

    // ---- levels ----
    // Loads the level file (see above); the location's answer. A level without a "start" marker loads, with
    // the error "missing \"start\" marker\n".
    bool load_level(const char* path);
    // Stops the mission script and unloads the location: every index, the paths and markers emptied, the decals
    // cleared, the music stopped and the environment particles handed back; true.
    bool unload_level();
    void select_first_scene() { select_scene(0); }
    // The minimap's level image and the top-down box (an inverted box is an assertion and is not given).
    void setup_minimap(MiniMap& minimap) const;
    l3d::Marker* camera_marker() const { return _camera_marker; }
    // The checkpoint nearest to centre among at most 16 within radius; null and NoIndex when none is.
    l3d::Marker* nearest_checkpoint(const Vector3& centre, f32 radius, u32& index) const;
    void apply_post_effect_params(pe_Default& effect) const { effect.apply_params(_post_effect_params); }

    // ---- camera, music, popup, decals, flags ----
    void set_camera(Handle camera) { _camera = camera; }
    // The camera of the handle, or null.
    cam::Camera* camera() const;
    // The node "/kt_MusicPlayerConfig" of the file (package file system) replaces the tracks, and "bgm" starts;
    // a file that does not parse or lacks the node changes nothing.
    void load_music_config(const char* file_name);
    void stop_music() { _music.stop(); }
    // Once per frame, s in seconds: every 0.6 s the first player with enemies within 25 decides between "tense"
    // (a living "Hostile" one among them) and calm; calm returns to "bgm" 1.5 s later.
    void update_music_tension(f32 s);
    void draw_popup(Render2D* render) const;
    bool popup_is_active() const { return _popup.is_active(); }
    // Unlocks the controls and hides the popup without firing its closed event.
    void deactivate_popup();
    bool add_decal(const TextureImage& image, const game3d::DecalRequest& request);
    // A temporary mark of the image (a texture name or "atlas.image") size wide at (x, y + 0.1, z): fades in
    // over fade time, holds for hold time, fades out over fade time. An image without frames adds nothing.
    void add_temp_ground_decal(const char* image, f32 size, f32 x, f32 y, f32 z, f32 fade_time, f32 hold_time);
    void set_mega_damage(bool on) { _mega_damage = on ? 1 : 0; }
    // Replaces every later level's mission script (at most 59 characters kept); null changes nothing.
    void set_mission_script_override(const char* text);
    // Mode 2 only: the checkpoints' boxes and labels "CP %u", the enemy spawn points' labels "e %u" and the two
    // paths, through the debug drawing.
    void debug_draw_markers(cam::Camera* camera, u32 mode) const;

    // ---- damage, death and status (kt_Game_rules.cpp) ----
    // One hit of attacker on target (both required) with extra added to the attacker's "energy"-weighted
    // "damage": ignored for a target without "cur_hp" or one dying, dead, "Respawning" or "NonAttackable"; an
    // NPC brought below 1e-6 starts dying ("ActorStartDying"), the hero keeps 1 point, becomes "NonAttackable",
    // falls ("fall-down") and fires "PlayerDeathAndRetry". Damage above 1e-6 shows a number ("pc_damage" or
    // "npc_damage"). The hero's hits and death are written to the gameplay log with the attacker's name; a character
    // that starts dying takes no more part hits.
    void apply_damage(game3d::Actor* attacker, game3d::Actor* target, f32 extra);
    // The actor of the uid hits itself with the amount as extra, on behalf of the live actor of source_uid when
    // there is one (0: none): that one is the attacker the log names and the mega damage asks about. A missing
    // target is the warning (channel "KTW1") "actor with uid %u not found, ignoring InflictDamage\n".
    void inflict_damage(u32 uid, f32 amount, u32 source_uid = 0);
    // Whether the hero's last death is in the gameplay log already (the retry writes a fall's); reading clears it.
    bool take_logged_death() {
        const bool logged = _death_logged != 0;
        _death_logged = 0;
        return logged;
    }
    // Queues the death action of a live character; anything else is ignored.
    void start_death(u32 uid);
    // Fades the actor out as a ghost over the seconds (opaque for the first half), then kills it; an
    // "Immovable" actor only lets go of its target and waypoints.
    void start_ghost_fade(u32 uid, f32 seconds);
    // Clears a listed player's poison (and its effect part), "Falling" and "Stunned".
    void cure_player(u32 uid);
    // Calls the script's KTW1_HandleMeleeDamage(action, position, direction normalised, target uid, source uid)
    // on the current script thread: 1 when it ran, 0 when it failed, NoScript while the function is missing.
    i32 handle_melee_damage(const char* action, const Vector3& position, const Vector3& direction, u32 target_uid,
                            u32 source_uid);
    // Calls the script's Cinder_ProcessParams(uid, strength, vitality, agility); nothing while it is missing.
    void process_hero_params(u32 uid, f32 strength, f32 vitality, f32 agility);
    const Array<DyingEntry>& dying() const { return _dying; }

    // ---- the script table "KTW1" (kt_Game_script.cpp) ----
    // The 31 functions; registered with the script environment when the program starts. make_script_table
    // makes the global table in the script environment's state (again after a new state).
    static const ScriptableBase::TypeInfo& type_info();
    static void make_script_table();

    // ---- the popup's closed event ----
    // Unfreezes the time line and unlocks the controls.
    void on__event() override;

    // ---- the actor processor ----
    // Characters, pawns and decorations get "cur_hp" from "max_hp" and clear dying, dead and (unless set)
    // invincible; a character with "weapon_cls", "weapon_subcls" and "weapon_socket" gets one of the weapons
    // attached at the socket; a "Trash" pawn a slightly different colour; a "HumanControlled" character joins
    // the players.
    void on_created(game3d::Actor* actor) override;
    // The actor leaves the players whatever its tags; a scripted behaviour hears "die" (characters) and is
    // removed; a character lets go of its target and waypoints.
    void on_killed(game3d::Actor* actor) override;

    // ---- state, read by the stages ----
    u32 level_type() const { return _level_type; }
    const Array<l3d::Marker*>& start_markers() const { return _start_markers; }
    const Array<MarkerInfo>& checkpoint_info() const { return _checkpoint_info; }
    const Array<MarkerInfo>& waypoint_info() const { return _waypoint_info; }
    const Array<MarkerInfo>& fly_info() const { return _fly_info; }
    const Array<MarkerInfo>& enemy_spawn_info() const { return _enemy_spawn_info; }
    const game3d::KDTree& checkpoint_tree() const { return _checkpoint_tree; }
    const game3d::KDTree& waypoint_tree() const { return _waypoint_tree; }
    const game3d::KDTree& fly_tree() const { return _fly_tree; }
    const game3d::KDTree& enemy_spawn_tree() const { return _enemy_spawn_tree; }
    const Array<l3d::Marker*>& level_markers() const { return _level_markers; }
    l3d::Graph* path() const { return _path; }
    l3d::Graph* enemy_path() const { return _enemy_path; }
    i32 mission_script() const { return _mission_script; }
    const char* mission_script_override() const { return _mission_script_override.text(); }
    const Vector3& topdown_origin() const { return _topdown_origin; }
    const Vector3& topdown_extent() const { return _topdown_extent; }
    const char* minimap_texture() const { return _minimap_texture.text(); }
    const pe_Default::Config& post_effect_params() const { return _post_effect_params; }
    vfx::ParticleSystem* env_particles() const { return _env_particles; }
    VisualWorld3D::Scene* scene() const { return _scene; }
    const game3d::DynDecalSet& decals() const { return _decals; }
    const Popup& popup() const { return _popup; }
    Popup& popup() { return _popup; }
    const Array<PlayerEntry>& players() const { return _players; }
    bool mega_damage() const { return _mega_damage != 0; }

protected:
    bool do_initialize(DataTree::Node* node) override;
    bool do_uninitialize() override;
    // dt in milliseconds: the dying list, the players' poison and the stunned actors, the environment particles
    // ahead of the camera, the decals.
    void do_update(f32 dt) override;

    void _on__after_load(const DataTree::Node* node) override;
    void _on__before_unload() override;
    void _on__after_unload() override;

private:
    // apply_damage with the "energy" and "damage" of the striker and the attacker named apart.
    void apply_hit(game3d::Actor* striker, game3d::Actor* target, f32 extra, const game3d::Actor* attacker);
    // The level set-up's steps (kt_Game_level.cpp), in their order.
    void take_tag_masks();
    static void set_billboard_lighting(const DataTree::Node* node);
    void read_level_type(const DataTree::Node* node);
    static void load_scripts(const DataTree::Node* node);
    void load_level_music(const DataTree::Node* node);
    void build_index(const char* name, f32 radius, game3d::KDTree& tree, Array<MarkerInfo>& info);
    void count_enemies() const;
    static void count_gold();
    void set_up_decals();
    void place_at_start();
    void read_topdown_view(const DataTree::Node* node);
    void read_post_effect(const DataTree::Node* node);
    void start_mission_script(const DataTree::Node* node);
    void create_scene();
    void spawn_env_particles(const DataTree::Node* node);
    static void set_irradiance(const DataTree::Node* node);
    // The environment particles 15 units ahead of the camera on its horizontal heading.
    void place_env_particles();
    void label_marker(cam::Camera* camera, const l3d::Marker* marker, const char* format, u32 index, u32 colour) const;
    void lock_player_controls(bool locked) const;
    // The status passes (kt_Game_rules.cpp), s in seconds.
    void update_dying(f32 s);
    void update_poison(f32 s);
    void update_stun(f32 s);
    void give_weapon(game3d::Actor* actor);
    static void recolour_trash(game3d::Actor* actor);
    void show_damage(game3d::Actor* target, f32 damage) const;

    friend struct GameScript;

    GameServices* _services = nullptr;
    u32 _level_type = levelAdventure;
    Array<l3d::Marker*> _start_markers;
    i32 _mission_script = -1;
    Array<l3d::Marker*> _level_markers;
    game3d::KDTree _waypoint_tree;
    Array<MarkerInfo> _waypoint_info;
    game3d::KDTree _enemy_spawn_tree;
    Array<MarkerInfo> _enemy_spawn_info;
    game3d::KDTree _checkpoint_tree;
    Array<MarkerInfo> _checkpoint_info;
    game3d::KDTree _fly_tree;
    Array<MarkerInfo> _fly_info;
    l3d::Graph* _path = nullptr;
    l3d::Graph* _enemy_path = nullptr;
    l3d::Marker* _camera_marker = nullptr;
    game3d::DynDecalSet _decals;
    // The picture of the last temporary ground mark, its frames' storage kept for the next.
    TextureImage _ground_picture;
    u8 _mega_damage = 0;
    u8 _death_logged = 0;
    Popup _popup;
    Array<DyingEntry> _dying;
    Array<PlayerEntry> _players;
    Handle _camera;
    FixedString<64> _mission_script_override;
    MusicPlayer _music;
    f32 _tension_period = TensionPeriod;
    f32 _tension_timer = 0.0f;
    u32 _tension_enemy_mask = 0;
    u32 _tension_hostile_mask = 0;
    u8 _calm_pending = 0;
    f32 _calm_timer = 0.0f;
    u32 _enemy_mask = 0;
    u32 _human_mask = 0;
    u32 _pickup_mask = 0;
    u32 _stunned_mask = 0;
    u32 _poisoned_mask = 0;
    u32 _falling_mask = 0;
    Vector3 _topdown_origin{0.0f, 0.0f, 0.0f};
    Vector3 _topdown_extent{0.0f, 0.0f, 0.0f};
    FixedString<64> _minimap_texture;
    vfx::ParticleSystem* _env_particles = nullptr;
    pe_Default::Config _post_effect_params;
    VisualWorld3D::Scene* _scene = nullptr;
};

} // namespace ktw1
