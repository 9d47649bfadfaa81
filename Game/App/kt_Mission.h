// Kitewing01App::Mission: the mission stage, in which a level is played; the start-up registers it under the stage
// id 2.
//
// Each visit loads the application's level (the adventure or arena level of the current game mode, else the
// default level) through the game module, puts the first player's hero at the level's first start marker with a
// following camera (the scenic camera, or the vehicle camera on race levels) and the Panda companion five units in
// front of it, and fades in from black over 0.5 s, during which the frame rules do not run. A second mouse's left
// button release adds a second player two units to the +x side of the first hero, in skin 1.
//
// Every frame runs the level rules: the HUD values, the level clock's world variables, the fades, the end of the
// level (the world boolean "MissionComplete" or a hero without health fades to black over 2 s and leads to stage
// 8, or to stage 1 with the game completed after a boss level), the 3D-sound listener, delayed dialogs, health
// regeneration by the difficulty's period (a poisoned hero does not regenerate), actor activation around the hero
// and the segment clock. Its segment is "mission", numbered by the level's uid.
//
// Race levels use the race controllers and the vehicle camera; the other levels use the stage's character
// controllers (or ones installed in their place), whose per-frame control walks each player's hero. World events are
// answered in kt_Mission_events.cpp (with the footstep sets, created by initialize); the frame (kt_Mission_draw.cpp)
// draws the world with the debug views, the interaction prompts (kt_Mission_prompts.cpp), the cursor, the HUD, the
// treasure panel, the menus, the fade and the developer overlays (the watch list, the statistics overlay, the
// dashboard, the debug HUD and the on-screen script log). Messages go to the channel "KTW1". Main thread only.
#pragma once

#include "Core/ct/Array.h"
#include "Core/app/Updatable.h"
#include "Core/math/Curve.h"
#include "Core/math/Matrix4.h"
#include "Core/math/Random.h"
#include "Core/math/Quaternion.h"
#include "Core/math/Vector3.h"
#include "Core/str/FixedString.h"
#include "Driver/input/input_Listeners.h"
#include "Driver/video/video_TextureImage.h"
#include "Engine/Camera/Control/cam_FreeLook.h"
#include "Engine/Camera/Control/cam_Scenic.h"
#include "Engine/Camera/Control/cam_Vehicle.h"
#include "Engine/Camera/cam_Camera.h"
#include "Engine/DebugDraw/dbg_Dashboard.h"
#include "Engine/Game3D/World/g_DebugHUD.h"
#include "Engine/Render2D/Font.h"
#include "Game/App/kt_App.h"
#include "Game/App/kt_Stage.h"
#include "Game/Common/kt_FadeTransition.h"
#include "Game/Common/kt_HudPanel.h"
#include "Game/Common/kt_RandomAdditive.h"
#include "Core/ct/HashTab.h"
#include "Game/Control/kt_RacePlayerController.h"
#include "Game/Hud/kt_Cursor.h"
#include "Game/Hud/kt_HealthIndicator.h"
#include "Game/Hud/kt_MiniMap.h"

#include <memory>

namespace vfx {
class ParticleSystem;
}
class RenderDX9;
class Sound3D;

namespace ktw1 {

class CharPlayerController;
class PlayerController;

class Kitewing01App::Mission : public GameStage {
public:
    static constexpr u32 MaxPlayerCount = 2;
    static constexpr i32 InvalidIndex = -1;
    static constexpr const char* HeroClass = "Character";
    static constexpr const char* CompanionSubclass = "Panda";
    static constexpr const char* SegmentName = "mission";
    static constexpr const char* StartGroup = "start";
    static constexpr f32 StartFadeTime = 0.5f;
    static constexpr f32 EndFadeTime = 2.0f;
    static constexpr f32 CompanionDistance = 5.0f;
    static constexpr f32 JoinOffsetX = 2.0f;
    static constexpr f32 ActivationInView = 30.0f;
    static constexpr f32 ActivationOutOfView = 50.0f;
    static constexpr u32 PickupIconCount = 23;
    static constexpr u32 MaxListParts = 64;
    static constexpr u32 SpawnListBuffer = 764;
    // The events the dashboard's commands carry, as their entries store them (at most 11 characters).
    static constexpr const char* EventSpawnActor = "spawn-actor";
    static constexpr const char* EventStartMarker = "start-marker";

    // The mouse listener through which a second player joins with a left button release.
    class MouseJoinListener : public MouseListener {
    public:
        MouseJoinListener(Mission* stage = nullptr, u32 mouse = 0) : _stage(stage), _mouse(mouse) {}
        void on__mouse_button_released(int button) override;
        u32 mouse() const { return _mouse; }

    private:
        Mission* _stage;
        u32 _mouse;
    };

    struct PickupIcon {
        ShortName subclass;
        TextureImage icon;
    };
    // One spawn point of the level that carries gold.
    struct TreasureRecord {
        enum Flags : u32 { flagUiRectValid = 1, flagCollected = 2, flagPulsing = 4 };
        u32 kind = 0;
        i32 gold = 0;
        u32 index = 0;
        i32 icon_i = InvalidIndex;
        f32 top = 0.0f, left = 0.0f, right = 0.0f, bottom = 0.0f;
        i32 flight_slot = -1;
        u32 flags = 0;
        f32 pulse_time = 0.0f, pulse_length = 0.0f;
        Vector3 position;
    };
    // A start marker's dashboard command: its name "start-NN", its caption and its shortcut key.
    struct StartCommand {
        FixedString<16> name;
        FixedString<32> caption; // at most 27 characters
        int key = 0;
    };

    // ---- the level rules as plain functions (tested against their models) ----
    // The treasure kind of a gold value: 0 below 3, 1 from 3 to 15, 2 from 16 on.
    static u32 treasure_kind(i32 gold);
    // The hero's health after s seconds of regeneration over the period: min(max, cur + s / period x max); a
    // period that is not above 0 regenerates nothing.
    static f32 regenerated_health(f32 cur_hp, f32 max_hp, f32 s, f32 period);
    // The parts of a dashboard list: split at ',' and ';' (at most 64; blanks before a part skipped), each cut to 59
    // characters, sorted ascending byte-wise (a part goes before the first kept part greater than it). A list of 764
    // characters or more is refused after the assertion and gives no parts.
    static u32 spawn_group_parts(const char* list, Array<FixedString<64>>& out);
    // Adds the value entry "name" with the key to the dashboard group "spawn" and one command per part of the list,
    // in sorted order, to the group "name", each captioned with the part and carrying the event "spawn-actor".
    void add_spawn_group(const char* name, int key, const char* list);
    // The dashboard command of start marker i: "start-%02u", "%02u " with i + 1 and the marker's name (at most 27
    // characters), key '1' + i for the first nine and '0' for every later one.
    static StartCommand start_command(u32 i, const char* marker_name);
    // The push of a projectile or area damage on a trash pawn at the offset from its position: the impulse at the
    // centre falling smoothly to a quarter of it at the bounding sphere's radius and beyond.
    static f32 trash_impulse(f32 impulse, f32 offset, f32 radius);
    // The share of an area damage's impulse that pushes a character at the damage's energy (0 to 1).
    static f32 area_push_scale(f32 energy);

    Mission();
    ~Mission() override;

    void initialize() override;
    void uninitialize() override;
    void enter() override;
    void leave() override;
    void update(u32 dt_ms) override;
    void draw() override;
    void on__mouse_button_pressed(int button) override;
    void on__mouse_moved(f32 dx, f32 dy, int ms) override;

    // Loads the application's level and starts it (see above).
    void start_level();
    // Releases the level without leaving the stage.
    void unload_level();
    // Creates the hero of the slot at the place (the old one removed first); false with an error when the slot is
    // out of range, has no input index, or the hero cannot be created.
    bool spawn_player(u32 player_i, const Vector3& position, const Quaternion& rotation, const char* subclass,
                      bool keep_camera);
    // Replaces the slot's companion: a "Panda" five units along the hero's forward axis, facing it; true.
    // Kept out of line: the compiler's partial inlining misreads the checked slot's bounds.
    [[gnu::noinline]] bool spawn_companion(u32 player_i);
    // A left button release of mouse m: a second player joins (see above).
    void join(u32 mouse);
    void set_player_controller_active(u32 index, bool active);
    // Installs a player slot's character controller in place of the stage's own; null clears it (the slot's hero
    // then stands where it spawned). Adventure and arena levels use them.
    void set_character_controller(u32 index, PlayerController* controller);
    PlayerController* player_controller(u32 index) const {
        return index < MaxPlayerCount ? _player_ctrl[index] : nullptr;
    }
    RacePlayerController& race_controller(u32 index) { return _race_ctrl[index < MaxPlayerCount ? index : 0]; }
    void set_camera_controller_active(cam::CameraController* controller, bool active);
    void update_hud_values();
    // The treasures of the level's spawn points.
    void build_treasure_list();
    // The hero of the slot, or null.
    game3d::Actor* player_actor(u32 slot) const;
    game3d::Actor* companion_actor(u32 slot) const;

    // ---- state, read by tests and later Parts ----
    cam::Camera& camera() { return _camera; }
    cam::CameraController* camera_controller() const { return _cam_ctrl; }
    u32 player_count() const { return _player_count; }
    i32 player_controller_index(u32 slot) const { return slot < MaxPlayerCount ? _player_controller_i[slot] : -1; }
    const Array<TreasureRecord>& treasures() const { return _treasures; }
    const u32* treasure_kind_count() const { return _treasure_kind_count; }
    const PickupIcon& pickup_icon(u32 i) const { return _pickup_icons[i < PickupIconCount ? i : 0]; }
    const Array<StartCommand>& start_commands() const { return _start_commands; }
    DbgDashboard& dashboard() { return _dashboard; }
    bool fading_in() const { return _fading_in != 0; }
    bool fading_out() const { return _fading_out != 0; }
    bool level_ending() const { return _level_ending != 0; }
    const FadeTransition& fade() const { return _fade; }
    const HudPanel& hud() const { return _hud; }
    u32 level_timer() const { return _level_timer; }

    // ---- the frame's 2D figures: the treasure panel, the pulse, the menus' opacity (kt_Mission_draw.cpp) ----
    // The treasure panel of a W x H window for the kind counts: cell sizes s = 0.03 H, 1.5 s and 2 s, a panel
    // width of 8 s with 8, 5 and 4 cells a row, whole-pixel margin and gap, the groups' tops, the background box
    // and the gold text's box (one large row below the large group's top).
    struct TreasurePanelLayout {
        f32 cell[3] = {0.0f, 0.0f, 0.0f};
        u32 per_row[3] = {8, 1, 1};
        u32 rows[3] = {0, 0, 0};
        f32 margin = 0.0f, gap = 0.0f, width = 0.0f;
        f32 left = 0.0f, top = 0.0f;
        f32 group_top[3] = {0.0f, 0.0f, 0.0f};
        f32 bg_x = 0.0f, bg_y = 0.0f, bg_w = 0.0f, bg_h = 0.0f;
        f32 gold_x = 0.0f, gold_y = 0.0f, gold_w = 0.0f, gold_h = 0.0f;
    };
    static TreasurePanelLayout treasure_panel_layout(u32 w, u32 h, const u32 (&kind_count)[3]);
    // The icon rectangle of the index-th treasure of the kind: 0.82 of its cell, inset 0.06 of it at the top left.
    // A kind above 2 is placed in the small cells.
    static void treasure_cell(const TreasurePanelLayout& layout, u32 kind, u32 index, TreasureRecord& out);
    // The growth of a lit icon at the share q of its pulse: up over 0.3, held to 0.6, eased back to 0 at 1.
    static f32 treasure_pulse(f32 q);
    // Clamping to [0, 1] with values within 0.001 of a bound kept as they are.
    static f32 clamp_unit(f32 v);
    // The menus' opacity: 1 without the death menu, else easing in over two seconds of it.
    static f32 menu_opacity(bool death_menu, f32 death_menu_seconds);
    // Whether the cursor shows: after keyboard or mouse input (classes 0 and 2), only after mouse input while player
    // 0 holds a grabbed actor, never with the death menu or keyboard aiming.
    static bool cursor_shown(u32 input_class, bool holding, bool death_menu, bool keyboard_aim);
    // The frame's first six render counters, taken after the frame's scene ended: before the application's render
    // statistics are drawn and after them.
    static constexpr u32 RenderStatCount = 6;
    const u32 (&render_stats() const)[RenderStatCount] { return _render_stats; }
    const u32 (&render_stats_after() const)[RenderStatCount] { return _render_stats_after; }
    // ---- the treasure flights (kt_Mission_draw.cpp) ----
    static constexpr u32 TreasureFlightCount = 8;
    static constexpr f32 TreasureFlightTime = 1.2f;
    static constexpr f32 TreasurePulseTime = 0.3f;
    // A collected treasure's icon and effect on their way from the screen centre to its cell.
    struct TreasureFlight {
        enum Flags : u32 { flagFlying = 1 };
        Curve curve; // screen pixels
        vfx::ParticleSystem* system = nullptr;
        f32 elapsed = 0.0f;
        f32 duration = TreasureFlightTime;
        u32 flags = 0;
    };
    // The flight path of a W x H window to the cell centre (cx, cy): one Bezier part through (0.5 W, 0.4 H),
    // (0.5 W, 0), (cx - 0.1 H, cy) and (cx, cy).
    static void treasure_flight_curve(Curve& curve, u32 w, u32 h, f32 cx, f32 cy);
    // The point at the share t of a flight: arc length t squared of the curve's length.
    static Vector3 treasure_flight_point(const Curve& curve, f32 t);
    // The flight of a just-collected treasure (nothing while the HUD is off or all eight slots are busy).
    void start_treasure_flight(u32 treasure_i);
    // Advances the flights; an ended one lets its treasure pulse and its effect die out, a drained slot is freed.
    void update_treasure_flights(f32 s);
    // The level's treasures for their collection (the world events) and the panel's tests.
    Array<TreasureRecord>& treasure_list() { return _treasures; }
    const TreasureFlight& treasure_flight(u32 i) const { return _treasure_flights[i < TreasureFlightCount ? i : 0]; }
    // ---- the interaction prompts (kt_Mission_prompts.cpp) ----
    enum PromptState : u32 { promptAppearing = 1, promptShown = 2, promptDisappearing = 3 };
    static constexpr f32 PromptInTime = 0.2f;
    static constexpr f32 PromptOutTime = 0.4f;
    static constexpr u32 PromptTextLength = 58;
    // A label over an actor the hero can use or grab: "command label", its anchor's screen point, its box.
    struct InteractionPrompt {
        u32 actor = 0;
        FixedString<64> text;
        f32 time = 0.0f; // seconds in the state
        f32 x = 0.0f, y = 0.0f;
        f32 width = 0.0f, height = 0.0f;
        u32 state = promptAppearing;
    };
    // A prompt's opacity: eased in over 0.2 s while appearing, eased out over 0.4 s while disappearing, else 1.
    static f32 prompt_fade(u32 state, f32 time);
    // A prompt's box width for its height and label: 0.5 x height x (the label's bytes + 3).
    static f32 prompt_width(f32 height, const char* label);
    // The command word and label of an actor's prompt: "$CTRL--INTERACT" and "Interact"; a "Grabbable" actor
    // "$CTRL--GRAB" and "$IDS_GRAB"; an actor's string variable "message" replaces the label.
    static void prompt_words(const game3d::Actor& actor, const char*& command, const char*& label);
    // The first player slot with a hero and an active controller chooses the prompts: its interaction target
    // (unless its boolean "in_progress" is true or it is tagged "Pickup") and its grab target (unless something
    // is held); other prompts fade out, and a slot before it that does not qualify fades out all of them. Then
    // the prompts advance by s seconds, take their text and screen place, and finished ones and those of vanished
    // actors go.
    void update_prompts(f32 s);
    // Draws the prompts (backgrounds on layer 11, texts on layer 10); a prompt whose actor vanished goes.
    void draw_prompts(Render2D& r);
    // One prompt: the background image centred on its point at 0.7 of its opacity, the text in the font over it.
    static void draw_prompt(Render2D& r, const InteractionPrompt& p, const TextureImage& background, Font2D font);
    const Array<InteractionPrompt>& prompts() const { return _prompts; }
    // The mission's pointer, drawn in the frame when cursor_shown allows.
    const Cursor& cursor() const { return _cursor; }
    // The menus at their place in the frame: the GUI in the game's skin while the pause or the death menu shows,
    // at menu_opacity; nothing otherwise.
    void draw_menus();
    static void copy_render_stats(RenderDX9& render, u32 (&out)[RenderStatCount]);
    // Draws the treasure panel (nothing on a level whose world boolean "BossLevel" is true); places the cells.
    void draw_treasure_panel(Render2D& r);
    // The panel's gold box text: the gold collected and the level's gold as whole counts, "<gold>/<max>".
    static void treasure_gold_text(f32 gold, f32 max_gold, char (&out)[24]);
    // Draws the "click to start" box while no player has joined.
    void draw_click_to_start(Render2D& r, u32 w);
    // ---- world events (kt_Mission_events.cpp) ----
    // A member handler of the event table: the event's property set.
    using EventHandler = void (Mission::*)(const game3d::PropSet& props);
    // The stage's own events first (melee hits, footsteps, weapon triggers, pickups, the boss, dialogs, menu
    // navigation, developer events; "ActorLanded" is consumed), then the handler table; an event it does not
    // hold is ignored, with the warning "ignoring unknown event \"%s\" [%08X]\n" (channel "EventHandlerImpl")
    // while the report flag is set.
    void on_event(const game3d::Event& event) override;
    // Fills the handler table with its ten names (kept once filled).
    void build_event_handlers();
    void set_report_unknown_events(bool on) { _event_flags = on ? u8(_event_flags | 1u) : u8(_event_flags & ~1u); }
    // Opens or closes the pause menu: the time line frozen and every control locked while it is open.
    void set_pause_menu(bool open);
    void on_dialog_finished();
    bool pause_menu_active() const { return _pause_menu_active != 0; }
    bool death_menu() const { return _death_menu != 0; }
    const char* pending_dialog() const { return _pending_dialog.text(); }
    f32 pending_delay() const { return _pending_delay; }
    const Array<u32>& shown_dialogs() const { return _shown_dialogs; }
    cam::Scenic& scenic_camera() { return _scenic_cam; }
    f32 shake_cooldown() const { return _shake_cooldown; }
    void set_shake_cooldown(f32 seconds) { _shake_cooldown = seconds; }

    // Hands the weapon action to every attachment of the actor at the slot (ignoring case); each must be a weapon.
    static void send_weapon_action(game3d::Actor* actor, const char* slot, const ShortName& action);

    // ---- footsteps (kt_Mission_events.cpp) ----
    static constexpr u32 FootstepNodeCount = 8;
    static constexpr u32 FootstepSoundCount = 5;
    // The sound set of one kind of ground: eight owned 3D sound nodes, the generator of its variants, the last
    // variant played (-1 after creation), the "FootStep" tag value that selects it, the effect and sounds.
    struct FootstepSet {
        u32 node_count = 0;
        Sound3D* nodes[FootstepNodeCount] = {};
        RandomTinyMT rng;
        i32 last_variant = -1;
        u32 surface = 0;
        u32 enabled = 0;
        FixedString<32> effect;
        FixedString<32> sounds[FootstepSoundCount];
        f32 gain = 1.0f;
    };
    // The default set and the four surface sets (grass, dark grass, wood, stone for the tag values 1 to 4).
    void create_footstep_sets();
    void release_footstep_sets();
    const FootstepSet& footstep_default() const { return _footstep_default; }
    const Array<FootstepSet>& footstep_sets() const { return _footstep_sets; }
    // The ground below the point: the first clip-mesh hit of a ray 1000 units straight down, its object's
    // "FootStep" value in surface; the point itself, surface untouched, without a clip mesh or a hit.
    static Vector3 probe_footstep_surface(f32 x, f32 y, f32 z, u32& surface);
    // One step of the character's foot bone: the set of the ground's surface (else the default set) raises its
    // effect and plays on a free node variant 0 after any other, else a random one of 1 to 3 different from 0.
    void play_footstep(game3d::Actor* character, const char* bone);

    void on__character_hit_wall(const game3d::PropSet& props);
    void on__character_landed(const game3d::PropSet& props);
    void on__projectile_hit_object(const game3d::PropSet& props);
    void on__projectile_hit_world(const game3d::PropSet& props);
    void on__missile_hit(const game3d::PropSet& props);
    void on__area_damage(const game3d::PropSet& props);
    void on__player_death_and_retry(const game3d::PropSet& props);
    void on__actor_start_dying(const game3d::PropSet& props);
    void on__actor_died(const game3d::PropSet& props);

private:
    // Takes the stage's camera from the particles when they face it.
    void forget_particle_camera();
    void on__treasure_collected(const Vector3& position);
    void on__show_dialog(u32 trigger);
    void on__level_map_taken(game3d::Actor* decor);
    void on__shock_wave(game3d::Actor* actor, const char* subclass, bool effect);
    void on__wizard_summon(game3d::Actor* wizard);
    void on__wizard_hurl(game3d::Actor* wizard);
    void on__evil_missile_hit(game3d::Actor* missile, game3d::Actor* actor);
    // The slot's character controller when it is one of the character controllers, else null.
    CharPlayerController* char_controller(u32 slot) const;
    FootstepSet _footstep_default;
    Array<FootstepSet> _footstep_sets;
    // The hit reactions and trash pushes of the projectile and area-damage handlers, each its own.
    RandomAdditive _projectile_random;
    RandomAdditive _area_random;
    // The event a table handler answers, while it runs.
    u32 _handling_event = 0;
    HashTab<EventHandler> _event_handlers;
    u8 _event_flags = 0;
    u8 _pause_menu_active = 0;
    u8 _dashboard_was_active = 0;
    f32 _death_menu_time = 0.0f;
    // Where the hero was when the death menu opened on his fall.
    f32 _death_fall_from = 0.0f;

public:
    // ---- the pause and death menus, the retry and the re-spawn (kt_Mission_menus.cpp) ----
    // Runs the menus in the per-frame pass, also while the time line is frozen: the pause menu while it is shown,
    // otherwise the death menu while it is shown; dt in milliseconds.
    class MenuUpdater : public Updatable {
    public:
        explicit MenuUpdater(Mission* stage);
        void update(f32 dt) override;

    private:
        Mission* _stage;
    };
    static constexpr f32 RespawnFadeTime = 1.5f;
    static constexpr f32 RespawnRayLift = 2.0f;
    static constexpr f32 RespawnGroundGap = 0.04f;
    static constexpr u32 RespawnCameraSteps = 50;
    static constexpr u32 AttemptsTextSize = 60;
    // How far below the place of his fall the hero falls out of sight behind the death menu, and how close to a side
    // of the level's area he comes at the most, so that the area never loses him.
    static constexpr f32 DeathFallDepth = 10.0f;
    static constexpr f32 DeathFallAreaGap = 10.0f;
    // The retries left: max_retry minus the world's respawn count taken as a whole number, 0 once the count has
    // reached max_retry (a negative or not-a-number count counts as 0).
    static u32 attempts_left(u32 max_retry, f32 respawn_count);
    // The hero's health after a retry: max_hp on a boss level, else cur_hp - 0.1 max_hp, or 0.1 max_hp when that
    // is below 1e-6.
    static f32 respawn_health(f32 cur_hp, f32 max_hp, bool boss);
    // The height the hero re-spawns at over a ground hit d below the point raised by 2: (y + 2 - d) + 0.04 + radius.
    static f32 respawn_height(f32 y, f32 hit_distance, f32 radius);
    // The re-spawn notification's UTF-16 text: "$IDS_LAST_ATTEMPT" when no retry is left, else
    // "$IDS_ATTEMPTS_LEFT : %u" with the retries left plus one.
    static void respawn_notification_text(u32 max_retry, f32 respawn_count, char16_t (&out)[AttemptsTextSize]);
    // The game speed one step of 0.1 up or down from scale, kept within [0.1, 10].
    static f32 stepped_time_scale(f32 scale, bool up);
    // One frame of each menu (s in seconds), run by the menu updater.
    void pause_menu(f32 s);
    void death_menu(f32 s);
    // Behind the death menu: a falling hero that has fallen out of sight stops there, out of collision and out of
    // the physics world, until the re-spawn brings him back.
    void hold_fallen_hero();
    // The death menu's retry: the segment lines, the new health and the fade to black towards the last checkpoint.
    void retry_at_checkpoint();
    // The re-spawn the update runs when the retry's fade to black has ended.
    void respawn();
    bool respawning() const { return _respawning != 0; }
    f32 death_menu_time() const { return _death_menu_time; }
    const Matrix4& respawn_xform() const { return _respawn_xform; }
    // ---- the keys (kt_Mission_keys.cpp) ----
    // The pause button (logical button 11 of the pad's map) opens or closes the pause menu while escape_menu is set.
    void on__gamepad_button_pressed(int pad, int button) override;
    // I, J and K aim with the keyboard; outside retail mode the developer keys (see kt_Mission_keys.cpp).
    void on__keyboard_key_pressed(int key) override;
    // The dashboard, Escape and outside retail mode the developer keys released.
    void on__keyboard_key_released(int key) override;
    // Tab: between the following camera and the free-look camera (the controls stay usable with Shift held).
    void toggle_free_look();
    f32 time_scale() const { return _time_scale; }
    bool keyboard_aim() const { return _keyboard_aim != 0; }
    bool hud_visible() const { return _hud_visible != 0; }
    bool screen_log_visible() const { return _screen_log_visible != 0; }
    game3d::DebugHUD& debug_hud() { return _debug_hud; }
    cam::FreeLook& free_look() { return _free_look; }
    MiniMap& minimap() { return _minimap; }

private:
    MenuUpdater _menu_updater{this};
    Matrix4 _respawn_xform;
    f32 _respawn_fade_time = RespawnFadeTime;
    game3d::DebugHUD _debug_hud;
    // Whether the modifier keys (Shift, Ctrl, Alt) are down, from the key events the stage receives.
    bool _modifier_down[3] = {false, false, false};
    bool key_held(int vk) const;

public:
    // ---- the debug dashboard (kt_Mission_dashboard.cpp) ----
    static constexpr const char* EventShowDialog = "show-dialog";
    static constexpr u32 DialogListBuffer = 1788;
    // The parts of a list as spawn_group_parts makes them, split at the delimiters, for a work buffer of that size
    // (at most DialogListBuffer).
    static u32 list_parts(const char* list, const char* delims, u32 buffer_size, Array<FixedString<64>>& out);
    static constexpr const char* PassiveBehaviour = "Training'Passive";
    static constexpr const char* AttackInPlaceBehaviour = "Training'AttackInPlace";
    static constexpr u32 FormationLength = 27;
    // Rings in a row without a place after which a mass spawn gives up.
    static constexpr u32 MassSpawnEmptyRings = 10;
    static constexpr f32 MassSpawnRingStep = 3.5f;
    // The arc [a0, a1] of a formation (ignoring case): "circle" a turn and a half, "half-circle", "quarter-circle",
    // anything else [0, pi] (radians).
    static void mass_spawn_arc(const char* formation, f32& a0, f32& a1);
    // The angle under which two points on a circle of radius r lie sqrt(4.55) apart: acos((2r^2 - 4.55) / 2r^2),
    // pi when the cosine is at most -1 and 0 when it is at least 1.
    static f32 mass_spawn_step(f32 r);
    // One sample record of the performance test: what it measured and its four accumulators.
    struct PerfSample {
        u32 id = 0;
        f32 sum[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    };
    // Fills the dashboard with its static groups (the group "start" is the level start's), sets key scheme 2 and
    // makes this stage its handler.
    void build_dashboard();
    // Adds the value entry "name" (shortcut key when not 0) to the group and one command per dialog of the list
    // (split at ',', ';' and blanks, sorted byte-wise), each captioned with the name and carrying "show-dialog".
    void add_dialog_group(const char* name, const char* group, const char* list, int key);
    void on__debug_command(u32 dashboard, u32 key) override;
    void on__debug_toggle(u32 dashboard, u32 key, bool state) override;
    void on__debug_choice(u32 dashboard, u32 key) override;
    // Opens the comics dialog: the dashboard closed, every control locked, the hero settled into "idle" and the
    // time line frozen. With the game setting dont_show_dialogs it logs "activate_dialog supressed\n" and does
    // nothing; a dialog the comics do not know changes nothing.
    void activate_dialog(const char* name);
    // Fades to black and puts the hero back at the nearest checkpoint within 1000 (or where it stands).
    void respawn_at_nearest_checkpoint();
    // Test spawns towards the hero: a character at the target point, an actor 5 units in front of the hero, an
    // actor at the target point with its class's default behaviour. Null without a hero or when the class refuses.
    game3d::Actor* spawn_character_at_target(const char* subclass);
    game3d::Actor* spawn_in_front(const char* class_name, const char* subclass);
    game3d::Actor* spawn_at_target(const char* class_name, const char* subclass);
    // Replaces the scripted behaviour of every live enemy by the named one.
    void set_enemy_behaviour(const char* name);
    // Creates _massspawn_count enemies of the subclass in rings around the hero on ground within 1 of its height;
    // the number created (it gives up after ten rings in a row without a place).
    u32 mass_spawn(const char* subclass);
    // While the look-at test runs, every enemy aims its tracker 0 at the target point.
    void update_lookat_test();
    // Where the test spawns go: the first character controller's aim point, else 5 units in front of the hero.
    Vector3 target_point() const;
    const char* test_spawn_behaviour() const;
    bool mega_damage() const { return _mega_damage != 0; }
    bool lookat_test() const { return _lookat_test != 0; }
    bool spawn_default_bhv() const { return _spawn_default_bhv != 0; }
    bool spawn_passive() const { return _spawn_passive != 0; }
    bool massspawn_default_bhv() const { return _massspawn_default_bhv != 0; }
    u32 massspawn_count() const { return _massspawn_count; }
    const char* massspawn_formation() const { return _massspawn_formation.text(); }
    f32 massspawn_distance() const { return _massspawn_distance; }
    bool perftest() const { return _perftest != 0; }
    Array<PerfSample>& perftest_samples() { return _perftest_samples; }

private:
    u8 _mega_damage = 0;
    u8 _spawn_default_bhv = 0;
    u8 _spawn_passive = 0;
    u8 _lookat_test = 0;
    u8 _massspawn_default_bhv = 0;
    u32 _massspawn_count = 10;
    FixedString<32> _massspawn_formation;
    f32 _massspawn_distance = 3.0f;
    u8 _perftest = 0;
    Array<PerfSample> _perftest_samples;

public:
private:
    Kitewing01App* app() const;
    void link_cameras_behind(game3d::Actor* hero);
    // The first start marker's place, or (0, 10, 0) with no rotation.
    void first_start(Vector3& position, Quaternion& rotation) const;
    void end_fade_in(game3d::Actor* hero);
    void begin_level_end(game3d::Actor* hero);
    // A world variable that the frame reads: one that is missing is reported the first time it is read after the
    // level's start, then reads as zero (false) without a word.
    f32 frame_number_var(const char* name);
    bool frame_boolean_var(const char* name);
    // Applies regeneration and hides the trail.
    void regenerate(game3d::Actor* hero, f32 s);

    cam::Camera _camera;
    cam::FreeLook _free_look;
    cam::Vehicle _vehicle_cam;
    cam::Scenic _scenic_cam;
    f32 _shake_cooldown = 0.0f;
    u32 _player_uid[MaxPlayerCount] = {0, 0};
    u32 _companion_uid[MaxPlayerCount] = {0, 0};
    cam::CameraController* _cam_ctrl = &_scenic_cam;
    HudPanel _hud;
    HealthIndicator _health_indicator;
    MiniMap _minimap;
    PlayerController* _char_ctrl[MaxPlayerCount] = {nullptr, nullptr};
    RacePlayerController _race_ctrl[MaxPlayerCount];
    PlayerController* _player_ctrl[MaxPlayerCount] = {nullptr, nullptr};
    f32 _time_scale = 1.0f;
    u32 _level_timer = 0;
    Array<MouseJoinListener> _join_listeners;
    i32 _player_controller_i[MaxPlayerCount] = {InvalidIndex, InvalidIndex};
    u32 _player_count = 0;
    Font2D _font_menu_item;
    Font2D _font_hud;
    Font2D _font_menu_item_outlined;
    TextureImage _bg_black;
    // The explosion's hit mark, made anew for each blast in storage kept from the last.
    TextureImage _hitmark;
    FadeTransition _fade;
    u8 _fading_in = 0;
    u8 _fading_out = 0;
    u8 _level_start_fade = 0;
    u8 _level_ending = 0;
    u8 _respawning = 0;
    u8 _hud_visible = 1;
    u8 _screen_log_visible = 1;
    u8 _keyboard_aim = 0;
    u8 _death_menu = 0;
    // The hero has died since the last update: a completion in the same step does not count.
    u8 _died_since_update = 0;
    ShortName _pending_dialog;
    f32 _pending_delay = 0.0f;
    u8 _pending_flags = 0;
    Array<u32> _shown_dialogs;
    // The missing world variables already reported since the level's start: number and boolean names' hashes.
    Array<u32> _reported_numbers;
    Array<u32> _reported_booleans;
    Vector3 _player_pos{0.0f, 0.0f, 0.0f};
    PickupIcon _pickup_icons[PickupIconCount];
    Array<TreasureRecord> _treasures;
    u32 _treasure_kind_count[3] = {0, 0, 0};
    Array<StartCommand> _start_commands;
    DbgDashboard _dashboard;
    u32 _render_stats[RenderStatCount] = {};
    u32 _render_stats_after[RenderStatCount] = {};
    bool _level_loaded = false;
    TreasureFlight _treasure_flights[TreasureFlightCount];
    Array<InteractionPrompt> _prompts;
    Cursor _cursor;
    // The stage's own character controllers, one per player, made at initialisation for the slots that have none.
    std::unique_ptr<CharPlayerController> _own_char_ctrl[MaxPlayerCount];
};

} // namespace ktw1
