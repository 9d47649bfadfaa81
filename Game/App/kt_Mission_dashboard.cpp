// The mission's debug dashboard: its entries, the commands, toggles and choices it reports, and the stage
// operations they use (opening a dialog, the checkpoint re-spawn, the test spawns, enemy behaviours and the mass
// spawn).
#include "Game/App/kt_Mission.h"

#include "Core/app/Updatable.h"
#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/da/da_Enum.h"
#include "Core/math/BoundingSphere.h"
#include "Core/script/script_ScriptEnv.h"
#include "Core/str/StringUtil.h"
#include "Engine/Game3D/Actor/g_Actor.h"
#include "Engine/Game3D/Actor/g_ActorClass.h"
#include "Engine/Game3D/Actor/g_ActorList.h"
#include "Engine/Game3D/Kinds/g_Character.h"
#include "Engine/Game3D/World/g_ScriptedBehaviour.h"
#include "Engine/Game3D/World/g_SharedData.h"
#include "Engine/Game3D/World/g_World.h"
#include "Engine/Logic3D/l3d_Marker.h"
#include "Engine/Physics20/phys_ClipMesh.h"
#include "Engine/Physics20/phys_World.h"
#include "Game/Control/kt_CharPlayerController.h"
#include "Game/Control/kt_PlayerController.h"
#include "Game/Hud/kt_Notification.h"
#include "Game/Rules/kt_Game.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace ktw1 {

namespace {

constexpr const char* Channel = "KTW1";
// The distance between neighbours on a ring, squared.
constexpr f32 RingSpacingSq = 4.55f;
constexpr f32 MassSpawnRayHeight = 100.0f;
constexpr f32 MassSpawnBand = 1.0f;

// The notices of "show-notice" are numbered for the whole process.
u32 s_notice_counter = 0;

u32 h(const char* text) {
    return StringUtil::hash(text);
}

// Whether the entry carries the event: its payload keeps as much of the name as it holds.
bool carries(const DbgDashboard::Entry& entry, const char* event) {
    const decltype(entry.user) kept(event);
    return entry.kind == DbgDashboard::kindCommand && strcmp(entry.user.text(), kept.text()) == 0;
}

bool same_text(const char* a, const char* b) {
    return a && b && strcasecmp(a, b) == 0;
}

struct CommandRow {
    const char* key;
    const char* caption;
    int shortcut;
};

struct SpawnRow {
    const char* key;
    const char* subclass;
};

constexpr SpawnRow CharacterSpawns[] = {
    {"spawn-smallrabbit", "SmallRabbit"},
    {"spawn-smallrabbit-armed", "SmallRabbit-Armed"},
    {"spawn-smallrabbit-gunner", "SmallRabbit-Gunner"},
    {"spawn-bigrabbit", "BigRabbit"},
    {"spawn-bigrabbitfat", "BigRabbit-Fat"},
    {"spawn-smallrat", "SmallRat"},
    {"spawn-skeleton", "Skeleton"},
    {"spawn-skeletonshooter", "Skeleton-Shooter"},
    {"spawn-bat", "Bat"},
    {"spawn-scarytree", "ScaryTree"},
    {"spawn-wizard", "Wizard"},
};

struct FrontRow {
    const char* key;
    const char* class_name;
    const char* subclass;
};

constexpr FrontRow FrontSpawns[] = {
    {"spawn-magicmirror", "Pawn", "MagicMirror1"},
    {"spawn-totem", "Pawn", "Totem1"},
    {"spawn-panda", "Character", "Panda"},
};

// The dialogs of a dialog sub-group: "prefix.d1" to "prefix.dN", separated by blanks.
void dialog_list(const char* prefix, u32 n, char* out, u32 size) {
    u32 used = 0;
    out[0] = 0;
    for (u32 i = 1; i <= n && used < size; ++i) {
        const int w = snprintf(out + used, size - used, "%s%s.d%u", i > 1 ? " " : "", prefix, i);
        if (w < 0)
            break;
        used += u32(w);
    }
}

Vector3 normalized(const Vector3& v) {
    const f32 length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return length > 1e-6f ? Vector3(v.x / length, v.y / length, v.z / length) : v;
}

// The place looking from `at` towards `towards`.
Matrix4 facing(const Vector3& at, const Vector3& towards) {
    const Vector3 look = normalized(Vector3(towards.x - at.x, towards.y - at.y, towards.z - at.z));
    return Matrix4::from_direction_position(look, at.x, at.y, at.z);
}

game3d::Actor* create_actor(const char* class_name, const char* subclass, const Matrix4& world, const char* behaviour,
                            bool snap) {
    game3d::ActorCreateDesc desc = game3d::ActorCreateDesc::make(class_name, subclass, world, nullptr);
    desc.behaviour = behaviour;
    if (snap)
        desc.flags |= game3d::ActorCreateDesc::flagSnapToGround;
    return game3d::Actor::create(&desc);
}

// The live actors with the tag, collected before any of them is changed.
void live_tagged(const char* tag, Array<game3d::Actor*>& out) {
    out.clear();
    const u32 mask = game3d::Actor::tag_mask(tag);
    for (game3d::Actor* actor : game3d::ActorList::live())
        if (actor && actor->has_tag(mask))
            out.push_back(actor);
}

// The nearest clip-mesh triangle straight below the point (actors in the way are not seen): its distance.
bool ground_below(ClipMesh& clip, const Vector3& from, f32& distance) {
    static Array<ClipMesh::RayCastHit> hits;
    if (!clip.data() || !clip.collision_object() || !clip.ray_cast(from, Vector3(0.0f, -1.0f, 0.0f), hits))
        return false;
    distance = hits[0].distance;
    for (const ClipMesh::RayCastHit& hit : hits)
        if (hit.distance < distance)
            distance = hit.distance;
    return true;
}

void set_health(u32 uid, f32 value) {
    game3d::SharedData::actors().set_number_var(uid, "max_hp", value);
    game3d::SharedData::actors().set_number_var(uid, "cur_hp", value);
}

} // namespace

// ---- the figures of a mass spawn ----

void Kitewing01App::Mission::mass_spawn_arc(const char* formation, f32& a0, f32& a1) {
    if (same_text(formation, "circle")) {
        a0 = -4.712388f;
        a1 = 4.712388f;
    } else if (same_text(formation, "half-circle")) {
        a0 = -1.570796f;
        a1 = 1.570796f;
    } else if (same_text(formation, "quarter-circle")) {
        a0 = -0.785398f;
        a1 = 0.785398f;
    } else {
        a0 = 0.0f;
        a1 = 3.141592f;
    }
}

f32 Kitewing01App::Mission::mass_spawn_step(f32 r) {
    const f32 r2 = 2.0f * r * r;
    const f32 c = (r2 - RingSpacingSq) / r2;
    if (c <= -1.0f)
        return 3.141592f;
    if (c >= 1.0f)
        return 0.0f;
    return std::acos(c);
}

// ---- the entries ----

void Kitewing01App::Mission::add_dialog_group(const char* name, const char* group, const char* list, int key) {
    if (DbgDashboard::Entry* entry = _dashboard.add_group_page_link(group, name)) {
        entry->set_text(name);
        if (key)
            entry->shortcut_key = key;
    }
    Array<FixedString<64>> parts;
    list_parts(list, ",; ", DialogListBuffer, parts);
    for (const FixedString<64>& part : parts)
        if (DbgDashboard::Entry* entry = _dashboard.add_group_command(name, part.text())) {
            entry->set_text(part.text());
            entry->user.assign(EventShowDialog);
        }
}

void Kitewing01App::Mission::build_dashboard() {
    _massspawn_count = 10;
    _spawn_default_bhv = _spawn_passive = _lookat_test = _massspawn_default_bhv = 0;
    _massspawn_formation.assign("circle");
    _massspawn_distance = 3.0f;

    DbgDashboard& d = _dashboard;
    d.clear();
    const auto group = [&d](const char* key, const char* caption, int shortcut) {
        if (DbgDashboard::Entry* entry = d.add_page_link(key)) {
            entry->set_text(caption);
            entry->shortcut_key = shortcut;
        }
    };
    const auto command = [&d](const char* g, const char* key, const char* caption, int shortcut) {
        if (DbgDashboard::Entry* entry = d.add_group_command(g, key)) {
            entry->set_text(caption);
            entry->shortcut_key = shortcut;
        }
    };
    const auto toggle = [&d](const char* g, const char* key, const char* caption, int shortcut, bool on) {
        if (DbgDashboard::Entry* entry = d.add_toggle(g, key)) {
            entry->set_text(caption);
            entry->shortcut_key = shortcut;
            entry->set_toggle(on);
        }
    };
    const auto choice = [&d](const char* g, const char* key, const char* caption, int shortcut,
                             std::initializer_list<const char*> items) {
        if (DbgDashboard::Entry* entry = d.add_choice(g, key)) {
            entry->set_text(caption);
            entry->shortcut_key = shortcut;
            for (const char* item : items)
                entry->add_item(item);
        }
    };

    group("gameplay", "GamePlay", 'G');
    command("gameplay", "mega-life", "Mega Life", 'L');
    toggle("gameplay", "mega-damage", "Mega Damage", 'D', _mega_damage != 0);
    command("gameplay", "all-shards", "All Shards", 'S');
    d.add_separator("gameplay");
    command("gameplay", "player0-finish", "Player0 Finish", 'F');
    command("gameplay", "player0-win", "Player0 Win", 'W');
    command("gameplay", "player0-resp-cp", "Player0 Resp @ nearest CP", 'R');
    command("gameplay", "player0-take-damage", "Player0 Take 10 Damage", 'H');
    command("gameplay", "player0-die", "Player0 Die", 'I');
    d.add_separator("gameplay");
    command("gameplay", "set-easy-diff", "Set 'Easy' Difficulty", '0');
    command("gameplay", "set-normal-diff", "Set 'Normal' Difficulty", '1');
    command("gameplay", "set-hard-diff", "Set 'Hard' Difficulty", '2');

    group("training", "Training", 'T');
    choice("training", "spawn-bhv", "Behaviour", 'B', {"none", "default", "passive"});
    command("training", "spawn-smallrabbit", "Spawn SmallRabbit", '1');
    command("training", "spawn-smallrabbit-armed", "Spawn SmallRabbit-Armed", 0);
    command("training", "spawn-smallrabbit-gunner", "Spawn SmallRabbit-Gunner", 0);
    command("training", "spawn-bigrabbit", "Spawn BigRabbit", '2');
    command("training", "spawn-bigrabbitfat", "Spawn BigRabbit(fat)", 0);
    command("training", "spawn-smallrat", "Spawn SmallRat", '3');
    command("training", "spawn-skeleton", "Spawn Skeleton", '4');
    command("training", "spawn-skeletonshooter", "Spawn Skeleton-Shooter", '5');
    command("training", "spawn-bat", "Spawn Bat", '6');
    command("training", "spawn-scarytree", "Spawn ScaryTree", '7');
    command("training", "spawn-wizard", "Spawn Wizard", '8');
    command("training", "spawn-magicmirror", "Spawn MagicMirror", 0);
    command("training", "spawn-totem", "Spawn Totem", 0);
    command("training", "spawn-panda", "Spawn Panda", 'P');
    d.add_separator("training");
    command("training", "bhv-passive", "Set Passive", 0);
    command("training", "bhv-attackinplace", "Set AttackInPlace", 0);
    choice("training", "attack-action", "Attack Action", 0,
           {"melee-attack1", "melee-attack2", "melee-attack3", "ranged-attack1"});
    command("training", "training-megahealth", "Mega Health (For All)", 'H');
    d.add_separator("training");
    command("training", "spawn-coin", "Spawn Coin", 'C');
    d.add_separator("training");
    command("training", "show-message", "Show Message", 0);
    command("training", "show-remark", "Show Remark", 0);
    command("training", "show-notice", "Show Notice", 0);
    command("training", "show-dialog", "Show Dialog", 0);

    group("look-at", "Look-At Test", 'L');
    command("look-at", "lookat-clear", "Remove All LookAts", 0);
    command("look-at", "lookat-add", "Add LookAt", 0);
    choice("look-at", "lookat-axis", "LookAt Axis", 0, {"X", "Y", "Z", "none"});

    group("stress-test", "StressTest", 'S');
    command("stress-test", "massspawn-smallrabbit", "Mass-Spawn SmallRabbit", '1');
    command("stress-test", "massspawn-bigrabbit", "Mass-Spawn BigRabbit", '2');
    d.add_separator("stress-test");
    toggle("stress-test", "massspawn-def-bhv", "Use Default Behaviour", 'B', false);
    choice("stress-test", "massspawn-count", "Enemy Count", 0, {"10", "25", "50", "100"});
    choice("stress-test", "massspawn-formation", "Formation", 0, {"circle", "half-circle", "quarter-circle"});
    choice("stress-test", "massspawn-distance", "Distance", 0, {"3", "5", "10", "20"});

    group(StartGroup, "Go to Start-Marker", 'M');

    group("spawn", "Spawn", 'W');
    add_spawn_group("Forest", 'F',
                    "Pawn.Forest'GrabbableLog1;Pawn.Forest'GrabbableStone1;Pawn.Forest'DestructibleStump1;"
                    "Pawn.Forest'DestructibleStump2");
    add_spawn_group("Ruins", 'R',
                    "Pawn.Ruins'GrabbableStone1;Pawn.Ruins'GrabbableLog1;Pawn.Ruins'Brick1;Pawn.Ruins'Vase1");
    add_spawn_group("Treasures", 'T', "Decoration.CoinSilver,Decoration.CoinGold,Decoration.Treasure-CrownBronze");
    add_spawn_group("Decor", 'D', "Pawn.ButterflyA");

    group("dialog", "Test Dialog", 'D');
    add_dialog_group("Test", "dialog", "Test-a, Test-b, Test-c", 'T');
    // The episode's dialogs: "Ep01-<level>.d1" to ".dN" per level of the forest and the ruins.
    struct DialogLevels {
        const char* key;
        const char* caption;
        int shortcut;
        const char* level;
        u32 counts[6];
    };
    static constexpr DialogLevels Episodes[2] = {{"dlg-forest", "Forest", 'F', "Forest", {5, 6, 5, 6, 4, 6}},
                                                 {"dlg-ruins", "Ruins", 'R', "Ruins", {6, 4, 5, 4, 5, 6}}};
    char list[256];
    char name[32];
    char prefix[32];
    for (const DialogLevels& episode : Episodes) {
        if (DbgDashboard::Entry* entry = d.add_group_page_link("dialog", episode.key)) {
            entry->set_text(episode.caption);
            entry->shortcut_key = episode.shortcut;
        }
        for (u32 i = 0; i < 6; ++i) {
            snprintf(name, sizeof(name), "%s%02u", episode.level, i + 1);
            snprintf(prefix, sizeof(prefix), "Ep01-%s%02u", episode.level, i + 1);
            dialog_list(prefix, episode.counts[i], list, sizeof(list));
            add_dialog_group(name, episode.key, list, 0);
        }
    }

    group("render", "Render", 'R');
    toggle("render", "draw-collision", "Draw Colision", 'C', false);
    toggle("render", "draw-debug", "Draw Debug", 'D', false);
    toggle("render", "enable-perftest", "Enable PerfTestinh", 'T', true);

    group("scripting", "Scripting", 0);
    command("scripting", "mem-checkpoint", "Memory Checkpoint", 'C');
    command("scripting", "dump-state", "Dump State", 'D');

    group("item", "Items", 0);
    choice("item", "item-shirt", "Shirt", 0, {"<none>", "base", "cinder--shirt1-2"});
    choice("item", "item-shorts", "Shorts", 0, {"<none>", "base", "cinder--shorts1-2"});

    d.set_key_scheme(2);
    d.set_handler(this);
}

// ---- the receiver ----

void Kitewing01App::Mission::on__debug_command(u32 dashboard, u32 key) {
    if (dashboard != _dashboard.id())
        return;
    DbgDashboard::Entry* entry = _dashboard.entry(key);
    Kitewing01App* application = app();
    Game* game = Game::Instance();
    game3d::Actor* hero = player_actor(0);

    if (carries(*entry, EventStartMarker)) {
        const char* caption = entry->text();
        char digits[3] = {caption[0], caption[0] ? caption[1] : char(0), 0};
        const int n = atoi(digits);
        const Array<l3d::Marker*>& markers = game->start_markers();
        if (hero && n >= 1 && u32(n) <= markers.count() && markers[u32(n) - 1]) {
            const Vector3& at = markers[u32(n) - 1]->position;
            Matrix4 world;
            world.m[3] = at.x;
            world.m[7] = at.y;
            world.m[11] = at.z;
            hero->set_world_matrix(world, true);
            hero->snap_to_ground();
            _dashboard.set_active(false);
            if (_cam_ctrl)
                for (u32 i = 0; i < 100; ++i)
                    _cam_ctrl->update(100.0f);
        }
        return;
    }
    if (carries(*entry, EventSpawnActor)) {
        char buffer[64];
        char* parts[4];
        u32 count = 0;
        StringUtil::tokenize(entry->text(), ".", sizeof(buffer), buffer, 4, parts, &count);
        if (count == 2 && hero) {
            const Vector3 at = target_point();
            create_actor(parts[0], parts[1], facing(at, hero->world_position()), test_spawn_behaviour(), true);
        }
        return;
    }
    if (carries(*entry, EventShowDialog)) {
        if (application) {
            application->_comics.load_config();
            application->_comics.load_dialogs();
        }
        activate_dialog(entry->text());
        return;
    }

    if (key == h("mem-checkpoint")) {
        ScriptEnv::Instance()->print_memory_usage();
    } else if (key == h("all-shards")) {
        game3d::SharedData::world().set_number_var(game3d::World::VarOwner, "BlueShardCount",
                                                   game3d::World::number_var("NeededBlueShardCount"));
    } else if (key == h("mega-life")) {
        if (hero)
            set_health(hero->uid(), 10000.0f);
    } else if (key == h("dump-state")) {
        ScriptEnv::Instance()->dump_globals();
    } else if (key == h("player0-die")) {
        if (hero)
            game->apply_damage(hero, hero, 10000.0f);
    } else if (key == h("player0-take-damage")) {
        if (hero)
            game->apply_damage(hero, hero, 10.0f);
    } else if (key == h("player0-win") || key == h("player0-finish")) {
        game3d::World::set_boolean_var("MissionComplete", true);
    } else if (key == h("player0-resp-cp")) {
        respawn_at_nearest_checkpoint();
    } else if (key == h("set-easy-diff") || key == h("set-normal-diff") || key == h("set-hard-diff")) {
        const i32 level = key == h("set-easy-diff") ? 0 : key == h("set-normal-diff") ? 1 : 2;
        static constexpr const char* Names[3] = {"easy", "normal", "hard"};
        if (application)
            application->set_difficulty(level);
        Log::write("dbg: '%s' difficulty set\n", Names[level]);
    } else if (key == h("spawn-coin")) {
        spawn_at_target("Decoration", "CoinSilver");
    } else if (key == h("bhv-passive")) {
        set_enemy_behaviour(PassiveBehaviour);
    } else if (key == h("bhv-attackinplace")) {
        set_enemy_behaviour(AttackInPlaceBehaviour);
    } else if (key == h("training-megahealth")) {
        for (game3d::Actor* actor : game3d::ActorList::live())
            if (actor)
                set_health(actor->uid(), 10000.0f);
    } else if (key == h("lookat-add")) {
        Array<game3d::Actor*> enemies;
        live_tagged("Enemy", enemies);
        Enum axis(h("Axis"));
        axis.assign(_dashboard.entry(h("lookat-axis"))->choice_text());
        for (game3d::Actor* actor : enemies) {
            game3d::Character* character = game3d::Character::find_live(actor->uid());
            if (!character)
                continue;
            const i32 slot = character->add_tracker("spine", i32(axis.value()));
            if (slot < 0)
                continue;
            character->limit_tracker_angle(u32(slot), 45.0f * 3.14159265f / 180.0f);
            character->set_tracker_blend_time(u32(slot), 0.1f);
            character->set_tracker_weight(u32(slot), 0.1f);
            character->enable_tracker(u32(slot));
            Log::write("{%u} look-at added\n", actor->uid());
        }
        _lookat_test = 1;
    } else if (key == h("lookat-clear")) {
        Array<game3d::Actor*> enemies;
        live_tagged("Enemy", enemies);
        for (game3d::Actor* actor : enemies)
            if (game3d::Character* character = game3d::Character::find_live(actor->uid()))
                character->remove_first_tracker();
        _lookat_test = 0;
    } else if (key == h("show-dialog")) {
        activate_dialog("Ep01'Forest01.test");
    } else if (key == h("show-message")) {
        if (hero) {
            const Vector3 at = hero->world_position();
            Notification::add_message_utf8(at.x + 0.4f, at.y + 1.8f, at.z, "npc_damage", "100");
        }
    } else if (key == h("show-remark")) {
        if (hero && application) {
            const Vector3 at = hero->world_position();
            application->_comics.show_remark(at.x + 0.4f, at.y + 1.8f, at.z, "cinder", "default", "Yo, Monstas!", 5.0f);
        }
    } else if (key == h("show-notice")) {
        char text[61];
        snprintf(text, sizeof(text), "notice %u\nsecond line", s_notice_counter++);
        char16_t wide[61];
        u32 n = 0;
        for (; text[n] && n < 60; ++n)
            wide[n] = char16_t(u8(text[n]));
        wide[n] = 0;
        Notification::add_text(wide);
    } else if (key == h("massspawn-smallrabbit")) {
        mass_spawn("SmallRabbit");
    } else if (key == h("massspawn-bigrabbit")) {
        mass_spawn("BigRabbit");
    } else {
        for (const SpawnRow& row : CharacterSpawns)
            if (key == h(row.key)) {
                spawn_character_at_target(row.subclass);
                return;
            }
        for (const FrontRow& row : FrontSpawns)
            if (key == h(row.key)) {
                spawn_in_front(row.class_name, row.subclass);
                return;
            }
    }
}

void Kitewing01App::Mission::on__debug_toggle(u32 dashboard, u32 key, bool state) {
    if (dashboard != _dashboard.id())
        return;
    if (key == h("mega-damage")) {
        _mega_damage = state ? 1 : 0;
        Game::Instance()->set_mega_damage(state);
    } else if (key == h("draw-collision")) {
        if (Kitewing01App* application = app())
            application->_settings.draw_clipping = state ? 1 : 0;
    } else if (key == h("draw-debug")) {
        if (Kitewing01App* application = app())
            application->_settings.draw_debug = state ? 1 : 0;
    } else if (key == h("massspawn-def-bhv")) {
        _massspawn_default_bhv = state ? 1 : 0;
    } else if (key == h("enable-perftest")) {
        if (state)
            for (PerfSample& sample : _perftest_samples)
                sample.sum[0] = sample.sum[1] = sample.sum[2] = sample.sum[3] = 0.0f;
        _perftest = state ? 1 : 0;
    }
}

void Kitewing01App::Mission::on__debug_choice(u32 dashboard, u32 key) {
    if (dashboard != _dashboard.id())
        return;
    const char* t = _dashboard.entry(key)->choice_text();
    if (key == h("attack-action")) {
        ScriptEnv::Instance()->set_global_string("Training_AttackAction", t);
    } else if (key == h("massspawn-count")) {
        const long count = strtol(t, nullptr, 10);
        _massspawn_count = count > 0 ? u32(count) : 0u;
    } else if (key == h("massspawn-distance")) {
        _massspawn_distance = f32(StringUtil::parse_float(t));
    } else if (key == h("spawn-bhv")) {
        if (same_text(t, "none")) {
            _spawn_default_bhv = 0;
            _spawn_passive = 0;
        } else if (same_text(t, "default")) {
            _spawn_default_bhv = 1;
            _spawn_passive = 0;
        } else if (same_text(t, "passive")) {
            _spawn_default_bhv = 0;
            _spawn_passive = 1;
        }
    } else if (key == h("massspawn-formation")) {
        char cut[FormationLength + 1];
        snprintf(cut, sizeof(cut), "%s", t);
        _massspawn_formation.assign(cut);
    } else if (key == h("item-shirt") || key == h("item-shorts")) {
        const bool shirt = key == h("item-shirt");
        if (Kitewing01App* application = app()) {
            if (same_text(t, "<none>"))
                application->give_player_item(shirt ? "shirt" : "shorts", "", "");
            else
                application->give_player_item(shirt ? "shirt" : "shorts",
                                              shirt ? "CinderBoy-Shirt01" : "CinderBoy-Shorts01", t);
        }
    }
}

// ---- the stage operations ----

void Kitewing01App::Mission::activate_dialog(const char* name) {
    Kitewing01App* application = app();
    if (!application)
        return;
    if (application->_settings.dont_show_dialogs) {
        Log::write("activate_dialog supressed\n");
        return;
    }
    if (!application->_comics.show_dialog(name ? name : ""))
        return;
    _dashboard_was_active = _dashboard.is_active() ? 1 : 0;
    _dashboard.set_active(false);
    CharPlayerController::lock_controls_all(true);
    for (PlayerController* controller : _char_ctrl)
        if (controller)
            controller->lock_controls(true);
    if (game3d::Actor* hero = player_actor(0)) {
        hero->lock_on_target(false);
        if (game3d::Character* character = game3d::Character::find_live(hero->uid())) {
            character->reset_velocities();
            character->force_primary_action("idle", 1.0f);
        }
        for (u32 i = 0; i < 100; ++i)
            hero->update(33.0f);
    }
    TimeLine::Instance()->freeze(true);
}

void Kitewing01App::Mission::respawn_at_nearest_checkpoint() {
    game3d::Actor* hero = player_actor(0);
    if (!hero)
        return;
    const Vector3 p = hero->world_position();
    u32 index = 0;
    const l3d::Marker* checkpoint = Game::Instance()->nearest_checkpoint(p, 1000.0f, index);
    _fade.start(0.0f, 1.0f, 0.5f);
    _fading_out = 1;
    _respawning = 1;
    if (checkpoint) {
        _respawn_xform = Matrix4();
        _respawn_xform.m[3] = checkpoint->position.x;
        _respawn_xform.m[7] = checkpoint->position.y;
        _respawn_xform.m[11] = checkpoint->position.z;
    } else {
        _respawn_xform = hero->world_xform();
    }
    if (game3d::Character* character = game3d::Character::find_live(hero->uid())) {
        character->reset_velocities();
        if (character->primary_action_active("walk"))
            character->set_primary_action_value("walk", 1.0f);
    }
    hero->clear_waypoints();
    hero->set_tag(game3d::Actor::tag_mask("NonAttackable"));
    CharPlayerController::lock_controls_all(true);
    if (ClipMesh* clip = PhysWorld::Instance()->clipmesh()) {
        const Vector3 from(_respawn_xform.m[3], _respawn_xform.m[7] + 2.0f, _respawn_xform.m[11]);
        f32 distance = 0.0f;
        if (ground_below(*clip, from, distance)) {
            BoundingSphere sphere;
            hero->center(sphere);
            _respawn_xform.m[7] = from.y - distance + 0.04f + sphere.radius;
        }
    }
}

void Kitewing01App::Mission::update_lookat_test() {
    if (!_lookat_test)
        return;
    const Vector3 target = target_point();
    const u32 mask = game3d::Actor::tag_mask("Enemy");
    for (game3d::Actor* actor : game3d::ActorList::live())
        if (actor && actor->has_tag(mask))
            if (game3d::Character* character = game3d::Character::find_live(actor->uid()))
                character->update_tracker(0, target);
}

Vector3 Kitewing01App::Mission::target_point() const {
    if (const CharPlayerController* controller = dynamic_cast<const CharPlayerController*>(_char_ctrl[0]))
        return controller->aim_point();
    // Without a character controller (none installed yet) the point five units ahead of the hero.
    game3d::Actor* hero = player_actor(0);
    if (!hero)
        return Vector3(0.0f, 0.0f, 0.0f);
    const Matrix4& xf = hero->world_xform();
    const Vector3 forward = normalized(Vector3(xf.m[2], xf.m[6], xf.m[10]));
    return Vector3(xf.m[3] + 5.0f * forward.x, xf.m[7] + 5.0f * forward.y, xf.m[11] + 5.0f * forward.z);
}

const char* Kitewing01App::Mission::test_spawn_behaviour() const {
    if (_spawn_passive)
        return PassiveBehaviour;
    if (_spawn_default_bhv)
        return nullptr;
    return game3d::Actor::NoBehaviour;
}

game3d::Actor* Kitewing01App::Mission::spawn_character_at_target(const char* subclass) {
    game3d::Actor* hero = player_actor(0);
    if (!hero)
        return nullptr;
    return create_actor(HeroClass, subclass, facing(target_point(), hero->world_position()), test_spawn_behaviour(),
                        false);
}

game3d::Actor* Kitewing01App::Mission::spawn_in_front(const char* class_name, const char* subclass) {
    game3d::Actor* hero = player_actor(0);
    if (!hero)
        return nullptr;
    const Matrix4& xf = hero->world_xform();
    const Vector3 forward = normalized(Vector3(xf.m[2], xf.m[6], xf.m[10]));
    const Vector3 at(xf.m[3] + 5.0f * forward.x, xf.m[7] + 5.0f * forward.y, xf.m[11] + 5.0f * forward.z);
    return create_actor(class_name, subclass, facing(at, hero->world_position()), test_spawn_behaviour(), false);
}

game3d::Actor* Kitewing01App::Mission::spawn_at_target(const char* class_name, const char* subclass) {
    game3d::Actor* hero = player_actor(0);
    if (!hero)
        return nullptr;
    return create_actor(class_name, subclass, facing(target_point(), hero->world_position()), nullptr, false);
}

void Kitewing01App::Mission::set_enemy_behaviour(const char* name) {
    Array<game3d::Actor*> enemies;
    live_tagged("Enemy", enemies);
    if (!enemies.count()) {
        Log::write("no actors tagged \"Enemy\" found, ignoring attack-in=-place behaviour seting\n");
        return;
    }
    for (game3d::Actor* actor : enemies) {
        game3d::ScriptedBehaviour::remove_if_any(actor->uid());
        game3d::ScriptedBehaviour::create_by_desc(actor->uid(), name);
    }
}

u32 Kitewing01App::Mission::mass_spawn(const char* subclass) {
    game3d::Actor* hero = player_actor(0);
    ClipMesh* clip = PhysWorld::Instance()->clipmesh();
    if (!hero || !clip)
        return 0;
    const char* behaviour = _massspawn_default_bhv ? nullptr : game3d::Actor::NoBehaviour;
    f32 a0 = 0.0f, a1 = 0.0f;
    mass_spawn_arc(_massspawn_formation.text(), a0, a1);
    RandomAdditive random;
    const Matrix4& xf = hero->world_xform();
    const Vector3 at = hero->world_position();
    u32 spawned = 0;
    u32 empty_rings = 0;
    for (f32 r = _massspawn_distance; spawned < _massspawn_count; r += MassSpawnRingStep) {
        // A ring too small to hold two (a step of 0) tries its first direction only.
        const f32 step = mass_spawn_step(r) > 0.0f ? mass_spawn_step(r) : a1 - a0 + 1.0f;
        u32 placed = 0;
        for (f32 theta = a0; theta < a1 && spawned < _massspawn_count; theta += step) {
            const Vector3 local(std::sin(theta), 0.0f, std::cos(theta));
            const Vector3 d = normalized(Vector3(xf.m[0] * local.x + xf.m[1] * local.y + xf.m[2] * local.z,
                                                 xf.m[4] * local.x + xf.m[5] * local.y + xf.m[6] * local.z,
                                                 xf.m[8] * local.x + xf.m[9] * local.y + xf.m[10] * local.z));
            const Vector3 s = normalized(Vector3(d.z, 0.0f, -d.x));
            const f32 j1 = f32(random.next() % 10000u) / 10000.0f * 1.4f - 0.7f;
            const f32 j2 = f32(random.next() % 10000u) / 10000.0f * 1.4f - 0.7f;
            const Vector3 from(at.x + r * d.x + j2 * d.x + j1 * s.x, MassSpawnRayHeight + r * d.y + j2 * d.y + j1 * s.y,
                               at.z + r * d.z + j2 * d.z + j1 * s.z);
            f32 distance = 0.0f;
            if (!ground_below(*clip, from, distance))
                continue;
            const f32 ground = from.y - distance;
            if (!(std::fabs(ground - at.y) < MassSpawnBand))
                continue;
            const Vector3 place(from.x, ground, from.z);
            if (create_actor(HeroClass, subclass, facing(place, at), behaviour, false)) {
                ++spawned;
                ++placed;
            }
        }
        empty_rings = placed ? 0 : empty_rings + 1;
        if (empty_rings >= MassSpawnEmptyRings) {
            Log::warning(Channel, "mass spawn: no place in %u rings, %u of %u \"%s\" spawned\n", empty_rings, spawned,
                         _massspawn_count, subclass ? subclass : "");
            break;
        }
    }
    return spawned;
}

} // namespace ktw1
