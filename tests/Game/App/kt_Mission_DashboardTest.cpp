// The mission's debug dashboard over its fixture level and the program's own content: its entries, commands,
// spawns, dialogs and choices against dashboard_ref.py.
#include "MissionTestSupport.h"
#include "Core/math/BoundingSphere.h"
#include "Core/script/script_ScriptEnv.h"
#include "Driver/video/video_BuffersDX9.h"
#include "Engine/DebugDraw/dbg_Draw.h"
#include "Engine/Game3D/World/g_ScriptedBehaviour.h"
#include "Engine/Logic3D/l3d_Graph.h"
#include "Engine/Logic3D/l3d_Marker.h"
#include "Engine/Visual/v_World3D.h"
#include "Game/App/kt_MainMenu.h"
#include "Game/Comics/kt_ComicsDialogPlayer.h"
#include "Game/Hud/kt_Notification.h"
#include "tools/clipmesh2_writer.h"
#include "tools/level_logic_writer.h"
#include "tools/package_builder.h"

namespace {

std::map<std::string, std::string> script_sections_with(const char* script, const std::string& args) {
    std::map<std::string, std::string> out;
    FILE* pipe = popen((std::string("/usr/bin/python3 '") + script + "' " + args).c_str(), "r");
    EXPECT_NE(pipe, nullptr) << script;
    if (!pipe)
        return out;
    std::string text;
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof(buffer), pipe))
        text.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0) << script;
    std::istringstream in(text);
    std::string line, name;
    while (std::getline(in, line)) {
        if (line.rfind("@@ ", 0) == 0)
            name = line.substr(3);
        else
            out[name] += line + "\n";
    }
    return out;
}

std::vector<std::string> section_lines(const std::map<std::string, std::string>& sections, const std::string& name) {
    std::vector<std::string> out;
    std::istringstream in(sections.count(name) ? sections.at(name) : "");
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

const std::map<std::string, std::string>& dashboard_reference() {
    static const std::map<std::string, std::string> sections = test::script_sections(TARVOS_DASHBOARD_REF);
    return sections;
}

// The mission on the dashboard fixture's level (dashboard/: twelve start markers and a checkpoint on a ground square
// inside a plateau), its commands sent as the dashboard sends them.
class MissionDashboardTest : public MissionTest {
protected:
    void TearDown() override {
        // The comics' pooled sounds go before the harness's audio device.
        if (app.current_stage() == mission)
            app.switch_to(Kitewing01App::StageMissionFinished);
        std::destroy_at(&app._comics);
        std::construct_at(&app._comics);
        TimeLine::Instance()->freeze(false);
        MissionTest::TearDown();
    }
    void load_fixture_level() {
        const auto read_text = [](const std::string& path) {
            std::ifstream in(path, std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            return text.str();
        };
        const std::string dir = std::string(TARVOS_DASHBOARD_LEVEL_DIR) + "/";
        std::vector<u8> markers, ground;
        std::string error;
        const std::string marker_text = read_text(dir + "markers.tc");
        ASSERT_TRUE(tp25::marker_set_payload(std::vector<u8>(marker_text.begin(), marker_text.end()), markers, error))
            << error;
        ASSERT_TRUE(tp25::clipmesh2_payload("ClipMesh2 { mesh = \"ground.obj\" material { name = \"ground\" } }",
                                            read_text(dir + "ground.obj"), ground, error))
            << error;
        tp25::Package package;
        package.add(l3d::MarkerSet::ClassName, "dashboard/markers", tp25::MarkerSetVersion, markers);
        package.add("ClipMesh2", "dashboard/ground", 1, ground);
        ASSERT_TRUE(load_package("dashboard-level", package));
        app._adventure_level.assign(file("level-Dashboard.tc", read_text(dir + "level-Dashboard.tc")).c_str());
    }
    void command(const char* key) { mission->on__debug_command(mission->dashboard().id(), StringUtil::hash(key)); }
    void toggle(const char* key, bool on) {
        mission->dashboard().entry(StringUtil::hash(key))->set_toggle(on);
        mission->on__debug_toggle(mission->dashboard().id(), StringUtil::hash(key), on);
    }
    // Picks the item of the choice entry as the dashboard does, then reports it.
    void choose(const char* key, const char* item) {
        DbgDashboard::Entry* entry = mission->dashboard().entry(StringUtil::hash(key));
        ASSERT_EQ(entry->kind, i32(DbgDashboard::kindChoice)) << key;
        i32 index = -1;
        for (u32 i = 0; i < entry->items.count(); ++i)
            if (strcmp(entry->items[i].text(), item) == 0)
                index = i32(i);
        ASSERT_GE(index, 0) << key << " " << item;
        entry->value = index;
        mission->on__debug_choice(mission->dashboard().id(), StringUtil::hash(key));
    }
    // The same with the item of that text, written over the first item when the choice has none (the formations the
    // choices do not offer).
    void choose_text(const char* key, const char* text) {
        DbgDashboard::Entry* entry = mission->dashboard().entry(StringUtil::hash(key));
        bool offered = false;
        for (const FixedString<64>& item : entry->items)
            offered = offered || strcmp(item.text(), text) == 0;
        if (!offered && entry->items.count())
            entry->items[0].assign(text);
        choose(key, text);
    }
    // The task names of the actor's behaviour on the script side, sorted and joined by ",", or "none".
    std::string behaviour_tasks(u32 uid) {
        lua_State* L = ScriptEnv::Instance()->context();
        std::vector<std::string> names;
        lua_getglobal(L, "ScriptedBehaviour");
        lua_getfield(L, -1, "_ActorBhv");
        lua_rawgeti(L, -1, lua_Integer(uid));
        if (!lua_istable(L, -1)) {
            lua_pop(L, 3);
            return "none";
        }
        lua_getfield(L, -1, "_task");
        lua_pushnil(L);
        while (lua_next(L, -2)) {
            lua_pop(L, 1);
            names.push_back(lua_tostring(L, -1));
        }
        lua_pop(L, 4);
        std::sort(names.begin(), names.end());
        std::string out;
        for (const std::string& name : names)
            out += (out.empty() ? "" : ",") + name;
        return out;
    }
    f32 var(Actor* actor, const char* name) { return SharedData::actors().number_var(actor->uid(), name); }
    std::vector<Actor*> live(const char* subclass) {
        std::vector<Actor*> out;
        for (Actor* actor : game3d::ActorList::live())
            if (actor && strcmp(actor->subclass_name().text(), subclass) == 0)
                out.push_back(actor);
        return out;
    }
    // The actor's forward axis points at the place (in the horizontal plane, within a degree).
    void expect_facing(Actor* actor, const Vector3& place) {
        const Matrix4& xf = actor->world_xform();
        const Vector3 at = actor->world_position();
        const f32 fx = xf.m[2], fz = xf.m[10], tx = place.x - at.x, tz = place.z - at.z;
        const f32 cosine = (fx * tx + fz * tz) / std::sqrt((fx * fx + fz * fz) * (tx * tx + tz * tz));
        EXPECT_GT(cosine, 0.9998f) << actor->subclass_name().text();
    }
};

TEST_F(MissionDashboardTest, EntriesAfterInitializeAreTheModelsListGroupByGroup) {
    const DbgDashboard& d = mission->dashboard();
    const std::vector<std::string> lines = section_lines(dashboard_reference(), "entries");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(d.entry_count(), lines.size());
    for (u32 i = 0; i < lines.size() && i < d.entry_count(); ++i) {
        const std::vector<std::string> f = test::split_tabs(lines[i]);
        ASSERT_EQ(f.size(), 8u) << lines[i];
        const DbgDashboard::Entry& e = d.entry_at(i);
        std::string items;
        for (const FixedString<64>& item : e.items)
            items += (items.empty() ? "" : "|") + std::string(item.text());
        EXPECT_EQ(std::string(e.group.text()), f[0]) << lines[i];
        EXPECT_EQ(e.kind, std::stoi(f[1])) << lines[i];
        EXPECT_EQ(e.label.hash(), StringUtil::hash(f[2].c_str())) << lines[i];
        if (e.kind != DbgDashboard::kindSeparator) {
            EXPECT_EQ(std::string(e.text()), f[3]) << lines[i];
        }
        EXPECT_EQ(e.shortcut_key, std::stoi(f[4])) << lines[i];
        EXPECT_EQ(e.value, std::stoi(f[5])) << lines[i];
        EXPECT_EQ(items, f[6]) << lines[i];
        EXPECT_EQ(std::string(e.user.text()), f[7]) << lines[i];
    }
    // Arrow keys and Enter.
    EXPECT_EQ(d.key(DbgDashboard::keyUp1), 38);
    EXPECT_EQ(d.key(DbgDashboard::keyDown1), 40);
    EXPECT_EQ(d.key(DbgDashboard::keyActivate1), 13);
}

TEST_F(MissionDashboardTest, TheCommandTableActsOnTheHeroTheWorldAndTheProfile) {
    load_fixture_level();
    play();
    Actor* hero = mission->player_actor(0);
    ASSERT_NE(hero, nullptr);
    const u32 other = mission->dashboard().id() + 1;

    command("mega-life");
    EXPECT_FLOAT_EQ(var(hero, "max_hp"), 10000.0f);
    EXPECT_FLOAT_EQ(var(hero, "cur_hp"), 10000.0f);
    // Another dashboard's reports are ignored.
    SharedData::actors().set_number_var(hero->uid(), "cur_hp", 50.0f);
    mission->on__debug_command(other, StringUtil::hash("mega-life"));
    mission->on__debug_toggle(other, StringUtil::hash("mega-damage"), true);
    EXPECT_FLOAT_EQ(var(hero, "cur_hp"), 50.0f);
    EXPECT_FALSE(mission->mega_damage());
    toggle("mega-damage", true);
    EXPECT_TRUE(mission->mega_damage());
    toggle("mega-damage", false);

    command("player0-take-damage");
    EXPECT_FLOAT_EQ(var(hero, "cur_hp"), 40.0f);

    SharedData::world().set_number_var(game3d::World::VarOwner, "NeededBlueShardCount", 7.0f);
    command("all-shards");
    EXPECT_FLOAT_EQ(game3d::World::number_var("BlueShardCount"), 7.0f);

    const char* const levels[3][2] = {{"set-easy-diff", "dbg: 'easy' difficulty set\n"},
                                      {"set-normal-diff", "dbg: 'normal' difficulty set\n"},
                                      {"set-hard-diff", "dbg: 'hard' difficulty set\n"}};
    for (u32 i : {2u, 0u, 1u}) {
        log.clear();
        command(levels[i][0]);
        EXPECT_TRUE(logged_raw(levels[i][1])) << levels[i][0];
        EXPECT_EQ(app.current_profile()->cur_difficulty, i32(i));
    }

    // No enemy yet: the behaviour command only says so.
    log.clear();
    command("bhv-passive");
    EXPECT_TRUE(logged_raw("no actors tagged \"Enemy\" found, ignoring attack-in=-place behaviour seting\n"));

    // Test spawns at the target point (five units ahead of the hero without a character controller), facing it.
    mission->set_character_controller(0, nullptr);
    const Vector3 at = hero->world_position();
    choose("spawn-bhv", "passive");
    command("spawn-skeleton");
    std::vector<Actor*> skeletons = live("Skeleton");
    ASSERT_EQ(skeletons.size(), 1u);
    const Vector3 target = mission->target_point();
    EXPECT_NEAR(skeletons[0]->world_position().x, target.x, 1e-3f);
    EXPECT_NEAR(skeletons[0]->world_position().z, target.z, 1e-3f);
    EXPECT_NEAR(std::hypot(target.x - at.x, target.z - at.z), 5.0f, 1e-3f);
    expect_facing(skeletons[0], at);
    EXPECT_EQ(behaviour_tasks(skeletons[0]->uid()), "stand") << "the passive training behaviour";
    choose("spawn-bhv", "default");
    EXPECT_TRUE(mission->spawn_default_bhv());
    EXPECT_FALSE(mission->spawn_passive());
    EXPECT_EQ(mission->test_spawn_behaviour(), nullptr) << "the class's default";
    choose("spawn-bhv", "none");
    EXPECT_EQ(mission->test_spawn_behaviour(), Actor::NoBehaviour);

    command("spawn-coin");
    std::vector<Actor*> coins = live("CoinSilver");
    EXPECT_EQ(coins.size(), 1u);

    // Every character row of the training group spawns the kind it names.
    for (const auto& [key, subclass] :
         std::vector<std::pair<const char*, const char*>>{{"spawn-smallrabbit", "SmallRabbit"},
                                                          {"spawn-smallrabbit-armed", "SmallRabbit-Armed"},
                                                          {"spawn-smallrabbit-gunner", "SmallRabbit-Gunner"},
                                                          {"spawn-bigrabbit", "BigRabbit"},
                                                          {"spawn-bigrabbitfat", "BigRabbit-Fat"},
                                                          {"spawn-smallrat", "SmallRat"},
                                                          {"spawn-skeletonshooter", "Skeleton-Shooter"},
                                                          {"spawn-bat", "Bat"},
                                                          {"spawn-scarytree", "ScaryTree"},
                                                          {"spawn-wizard", "Wizard"}}) {
        command(key);
        EXPECT_EQ(live(subclass).size(), 1u) << key;
    }

    // With an enemy the training behaviours replace its behaviour.
    log.clear();
    command("bhv-attackinplace");
    EXPECT_FALSE(logged_raw("no actors tagged"));
    EXPECT_EQ(behaviour_tasks(skeletons[0]->uid()), "attack");

    // The look-at test: a tracker on the enemy's spine with the chosen axis, limited to 45 degrees; then removed.
    game3d::Character* enemy = game3d::Character::find_live(skeletons[0]->uid());
    ASSERT_NE(enemy, nullptr);
    choose("lookat-axis", "Y");
    log.clear();
    command("lookat-add");
    EXPECT_TRUE(logged_raw("{" + std::to_string(skeletons[0]->uid()) + "} look-at added\n"));
    EXPECT_TRUE(mission->lookat_test());
    ASSERT_GE(enemy->tracker(0).index, 0);
    EXPECT_NE(enemy->tracker(0).flags & game3d::Character::TrackerSlot::flagLimited, 0u);
    frames(2);
    command("lookat-clear");
    EXPECT_FALSE(mission->lookat_test());
    EXPECT_EQ(enemy->tracker(0).index, -1);

    // Three notices, numbered from where the process's count stands, each with its second line.
    const u32 banners = ktw1::Notification::banner_count();
    for (u32 i = 0; i < 3; ++i)
        command("show-notice");
    ASSERT_EQ(ktw1::Notification::banner_count(), banners + 3);
    const auto narrow = [](const char16_t* text) {
        std::string out;
        for (; text && *text; ++text)
            out += char(*text);
        return out;
    };
    unsigned first = 0;
    ASSERT_EQ(sscanf(narrow(ktw1::Notification::banner(banners)->text.text()).c_str(), "notice %u", &first), 1);
    for (u32 i = 0; i < 3; ++i)
        EXPECT_EQ(narrow(ktw1::Notification::banner(banners + i)->text.text()),
                  "notice " + std::to_string(first + i) + "\nsecond line");

    // The hero wins: the level ends by its own rule into the finished stage.
    command("player0-win");
    EXPECT_TRUE(game3d::World::boolean_var("MissionComplete"));
    frames(140);
    EXPECT_EQ(app.current_stage(), &finished);
}

// Each kind of spawning row places what it names by its rule: a pawn or character 5 units ahead of the hero and a
// sub-group's "class.subclass" at the target point, each facing the hero. The content has a prototype of every name
// the rows give (the mirror, the totem, the panda; the coins, the bronze crown, the forest's and the ruins' pawns and
// the butterfly), so each appears; a name without one would be refused by the factory with a logged error.
TEST_F(MissionDashboardTest, EverySpawningRowKindPlacesWhatItNamesFacingTheHero) {
    load_fixture_level();
    play();
    Actor* hero = mission->player_actor(0);
    ASSERT_NE(hero, nullptr);
    mission->set_character_controller(0, nullptr);
    const Vector3 at = hero->world_position();
    const Matrix4& xf = hero->world_xform();
    const f32 fl = std::hypot(xf.m[2], xf.m[10]);
    const Vector3 ahead(at.x + 5.0f * xf.m[2] / fl, at.y, at.z + 5.0f * xf.m[10] / fl);
    const Vector3 target = mission->target_point();
    // The one new actor of the subclass, or null with the factory's error.
    const auto spawned = [&](const char* subclass, auto&& run) -> Actor* {
        const std::vector<Actor*> before = live(subclass);
        log.clear();
        run();
        std::vector<Actor*> after = live(subclass);
        for (Actor* a : before)
            after.erase(std::remove(after.begin(), after.end(), a), after.end());
        EXPECT_LE(after.size(), 1u) << subclass;
        if (after.empty()) {
            const std::string refusal = std::string("unknown sub-class \"") + subclass + "\"";
            bool said = false;
            for (const std::string& line : log.lines())
                said = said || (line.rfind("error|", 0) == 0 && line.find(refusal) != std::string::npos);
            EXPECT_TRUE(said) << subclass << ": refused without a word";
        }
        return after.empty() ? nullptr : after[0];
    };
    struct InFront {
        const char* key;
        const char* subclass;
    };
    for (const InFront& row : {InFront{"spawn-panda", "Panda"}, InFront{"spawn-magicmirror", "MagicMirror1"},
                               InFront{"spawn-totem", "Totem1"}}) {
        Actor* actor = spawned(row.subclass, [&] { command(row.key); });
        EXPECT_NE(actor, nullptr) << row.subclass;
        if (!actor)
            continue;
        EXPECT_NEAR(actor->world_position().x, ahead.x, 1e-3f) << row.key;
        EXPECT_NEAR(actor->world_position().z, ahead.z, 1e-3f) << row.key;
        expect_facing(actor, at);
    }
    const std::vector<std::string> existing = {"CoinSilver",
                                               "CoinGold",
                                               "Treasure-CrownBronze",
                                               "Forest'DestructibleStump1",
                                               "Forest'DestructibleStump2",
                                               "Forest'GrabbableLog1",
                                               "Forest'GrabbableStone1",
                                               "Ruins'GrabbableStone1",
                                               "Ruins'GrabbableLog1",
                                               "Ruins'Brick1",
                                               "Ruins'Vase1",
                                               "ButterflyA"};
    std::vector<std::string> seen;
    const DbgDashboard& d = mission->dashboard();
    for (u32 i = 0; i < d.entry_count(); ++i) {
        const DbgDashboard::Entry& e = d.entry_at(i);
        if (e.kind != DbgDashboard::kindCommand || std::string(e.user.text()) != Mission::EventSpawnActor)
            continue;
        const std::string caption = e.text();
        const size_t dot = caption.find('.');
        ASSERT_NE(dot, std::string::npos) << caption;
        const std::string subclass = caption.substr(dot + 1);
        const u32 key = e.label.hash();
        Actor* actor = spawned(subclass.c_str(), [&] { mission->on__debug_command(d.id(), key); });
        if (std::find(existing.begin(), existing.end(), subclass) != existing.end()) {
            EXPECT_NE(actor, nullptr) << caption;
            seen.push_back(subclass);
        }
        if (!actor)
            continue;
        EXPECT_EQ(std::string(actor->actor_class_name().text()), caption.substr(0, dot)) << caption;
        EXPECT_NEAR(actor->world_position().x, target.x, 1e-3f) << caption;
        EXPECT_NEAR(actor->world_position().z, target.z, 1e-3f) << caption;
        expect_facing(actor, at);
    }
    EXPECT_EQ(seen.size(), existing.size()) << "every sub-group row of the content's prototypes";
}

// The frame's debug views on the null device. With draw_debug the game's markers (mode 2) put the fixture's
// checkpoint at (4, 0, 4) into the world's line batch as a wire box of half size 1 in 7FFFFFFF, and the audio
// world's view the stage's idle 3D sounds as range spheres in FF00007F; without it neither is drawn, the markers'
// visual pass (mode 1) drawing nothing.
TEST_F(MissionDashboardTest, TheDebugViewDrawsTheCheckpointBoxAndTheSoundsOnlyWithDrawDebug) {
    load_fixture_level();
    play();
    RenderDX9* render = VideoSystem::Instance()->render();
    ASSERT_NE(render, nullptr);
    // Fresh buffers: nothing of an earlier frame is left in them.
    DbgDraw::uninitialize();
    DbgDraw::initialize(render);
    struct PC {
        f32 x, y, z;
        u32 colour;
    };
    // The world line vertices of the colour in the frame just drawn (the batch's other buffer after its render).
    const auto drawn = [&](u32 colour) {
        std::vector<Vector3> out;
        const DbgDraw::BatchView b = DbgDraw::batch_view(DbgDraw::batchLine3D);
        VertexBufferDX9* buffer = b.buffers[b.current ^ 1u];
        u32 size = 0;
        const u8* bytes = buffer ? d3d9::NullBackend::bytes_of(buffer->d3d_buffer(), &size) : nullptr;
        for (u32 at = 0; bytes && at + sizeof(PC) <= size; at += sizeof(PC)) {
            PC v;
            memcpy(&v, bytes + at, sizeof(PC));
            if (v.colour == colour)
                out.push_back(Vector3(v.x, v.y, v.z));
        }
        return out;
    };
    app._settings.draw_visual = 1;
    app._settings.draw_debug = 0;
    mission->draw();
    EXPECT_TRUE(drawn(0x7FFFFFFFu).empty()) << "no markers in the visual pass";
    EXPECT_TRUE(drawn(Sound3D::ColourRangeIdle).empty());

    // The physics world's view comes first and overflows the batch's first buffers: the frames after their growth
    // hold everything.
    app._settings.draw_debug = 1;
    for (u32 i = 0; i < 12 && (i < 2 || DbgDraw::batch_view(DbgDraw::batchLine3D).growth_pending); ++i)
        mission->draw();
    ASSERT_FALSE(DbgDraw::batch_view(DbgDraw::batchLine3D).growth_pending);
    mission->draw();
    const std::vector<Vector3> box = drawn(0x7FFFFFFFu);
    u32 corners = 0;
    bool seen[8] = {};
    for (const Vector3& v : box) {
        const int ix = std::fabs(v.x - 3.0f) < 1e-4f ? 0 : std::fabs(v.x - 5.0f) < 1e-4f ? 1 : -1;
        const int iy = std::fabs(v.y + 1.0f) < 1e-4f ? 0 : std::fabs(v.y - 1.0f) < 1e-4f ? 1 : -1;
        const int iz = std::fabs(v.z - 3.0f) < 1e-4f ? 0 : std::fabs(v.z - 5.0f) < 1e-4f ? 1 : -1;
        if (ix < 0 || iy < 0 || iz < 0)
            continue;
        ++corners;
        seen[ix * 4 + iy * 2 + iz] = true;
    }
    EXPECT_EQ(corners, 24u) << "twelve edges of the checkpoint's box";
    EXPECT_EQ(std::count(seen, seen + 8, true), 8);
    EXPECT_FALSE(drawn(Sound3D::ColourRangeIdle).empty()) << "the 3D sounds' ranges";
    app._settings.draw_debug = 0;
}

// The frame makes the level's first visual scene current: Forest Path's scene "level" gives the world its ambient
// (0.35, 0.35, 0.4) (data/level/level.tc) in place of the frame's own 0.25.
// The particles face the camera of the stage's last draw; a mission left or destroyed takes its camera from them, so
// that no later simulation reads a camera that has gone.
TEST_F(MissionTest, TheParticlesForgetTheCameraOfAMissionLeftOrDestroyed) {
    play();
    mission->draw();
    ASSERT_EQ(ps_Render::camera(), &mission->camera());
    app.switch_to(Kitewing01App::StageMainMenu);
    EXPECT_NE(ps_Render::camera(), &mission->camera());
    {
        Mission destroyed;
        ps_Render::set_camera(&destroyed.camera());
    }
    EXPECT_EQ(ps_Render::camera(), nullptr);
}

TEST_F(MissionTest, TheFrameSelectsTheLevelsFirstScene) {
    play();
    mission->draw();
    const f32* ambient = VisualWorld3D::Instance()->ambient();
    EXPECT_NEAR(ambient[0], 0.35f, 1e-5f);
    EXPECT_NEAR(ambient[1], 0.35f, 1e-5f);
    EXPECT_NEAR(ambient[2], 0.4f, 1e-5f);
}

// The frame turns and colours the sun of the world it draws, which need not be the process's first light: here the
// visual world has been made anew, as a later world of the process is, and no light that is gone is addressed.
TEST_F(MissionTest, TheFrameSetsTheSunOfItsOwnWorld) {
    VisualWorld3D* world = VisualWorld3D::Instance();
    const u32 first_sun = world->sun_light_id();
    ASSERT_TRUE(world->uninitialize());
    ASSERT_TRUE(world->initialize(nullptr));
    ASSERT_NE(world->sun_light_id(), first_sun);
    play();
    log.clear();
    mission->draw();
    for (const std::string& line : log.lines())
        EXPECT_EQ(line.find("invalid light ID"), std::string::npos) << line;
    EXPECT_NE(world->sun_light(), nullptr);
}

TEST_F(MissionDashboardTest, TheHeroDiesFromTheDieCommandAndRespawnsAtTheNearestCheckpoint) {
    load_fixture_level();
    play();
    Actor* hero = mission->player_actor(0);
    ASSERT_NE(hero, nullptr);
    SharedData::actors().set_number_var(hero->uid(), "max_hp", 100.0f);
    SharedData::actors().set_number_var(hero->uid(), "cur_hp", 100.0f);
    command("player0-resp-cp");
    EXPECT_TRUE(mission->fading_out());
    EXPECT_TRUE(mission->respawning());
    EXPECT_TRUE(hero->has_tag(Actor::tag_mask("NonAttackable")));
    // The checkpoint at (4, 0, 4), lifted onto the ground by the hero's radius and 0.04.
    BoundingSphere sphere;
    hero->center(sphere);
    EXPECT_NEAR(mission->respawn_xform().m[3], 4.0f, 1e-4f);
    EXPECT_NEAR(mission->respawn_xform().m[7], 0.04f + sphere.radius, 1e-3f);
    EXPECT_NEAR(mission->respawn_xform().m[11], 4.0f, 1e-4f);
    hero->clear_tag(Actor::tag_mask("NonAttackable"));

    // The damage rule's death of a hero: it falls down, kept at one hit point and out of reach.
    log.clear();
    command("player0-die");
    EXPECT_FLOAT_EQ(var(hero, "cur_hp"), 1.0f);
    EXPECT_TRUE(hero->has_tag(Actor::tag_mask("NonAttackable")));
    EXPECT_TRUE(logged_raw("player death by"));
}

TEST_F(MissionDashboardTest, TheTwelfthStartMarkersEntryTeleportsThereAndTheLastThreeShareTheKeyZero) {
    load_fixture_level();
    play();
    const std::vector<std::string> lines = section_lines(dashboard_reference(), "start");
    ASSERT_EQ(lines.size(), 12u);
    ASSERT_EQ(game->start_markers().count(), 12u);
    for (u32 i = 0; i < lines.size(); ++i) {
        const std::vector<std::string> f = test::split_tabs(lines[i]);
        const DbgDashboard::Entry* entry =
            mission->dashboard().find_entry(("start-" + std::string(i < 10 ? "0" : "") + std::to_string(i)).c_str());
        ASSERT_EQ(entry->kind, i32(DbgDashboard::kindCommand)) << lines[i];
        EXPECT_EQ(std::string(entry->text()), f[1]);
        EXPECT_EQ(entry->shortcut_key, std::stoi(f[2]));
        EXPECT_STREQ(entry->group.text(), "start");
    }
    mission->dashboard().set_active(true);
    command("start-11");
    Actor* hero = mission->player_actor(0);
    ASSERT_NE(hero, nullptr);
    const Vector3& twelfth = game->start_markers()[11]->position;
    EXPECT_NEAR(hero->world_position().x, twelfth.x, 1e-4f);
    EXPECT_NEAR(hero->world_position().z, twelfth.z, 1e-4f);
    EXPECT_FALSE(mission->dashboard().is_active());
    // A number beyond the markers does nothing.
    DbgDashboard::Entry* first = mission->dashboard().find_entry("start-00");
    first->set_text("13 beyond");
    command("start-00");
    EXPECT_NEAR(hero->world_position().x, twelfth.x, 1e-4f);
}

TEST_F(MissionDashboardTest, MassSpawnRingsFollowTheModelAndGiveUpAfterTenEmptyRings) {
    for (const std::string& line : section_lines(dashboard_reference(), "steps")) {
        const std::vector<std::string> f = test::split_tabs(line);
        ASSERT_EQ(f.size(), 4u) << line;
        f32 a0 = 0.0f, a1 = 0.0f;
        Mission::mass_spawn_arc(f[0].c_str(), a0, a1);
        const f32 step = Mission::mass_spawn_step(3.0f);
        u32 n = 0;
        for (f32 theta = a0; theta < a1; theta += step)
            ++n;
        EXPECT_EQ(n, u32(std::stoul(f[1]))) << line;
        EXPECT_NEAR(step, std::stof(f[2]), 1e-5f);
        EXPECT_NEAR(Mission::mass_spawn_step(6.5f), std::stof(f[3]), 1e-5f);
    }
    EXPECT_FLOAT_EQ(Mission::mass_spawn_step(1.0f), 3.141592f) << "two points cannot be that far apart";
    EXPECT_FLOAT_EQ(Mission::mass_spawn_step(0.0f), 3.141592f);

    load_fixture_level();
    play();
    Actor* hero = mission->player_actor(0);
    ASSERT_NE(hero, nullptr);
    ASSERT_LT(std::fabs(hero->world_position().y), 1.0f) << "the ground square is in the hero's band";
    char y[32];
    snprintf(y, sizeof(y), "massspawn %.6f", hero->world_position().y);
    const std::map<std::string, std::string> cases = script_sections_with(TARVOS_DASHBOARD_REF, y);
    ASSERT_EQ(cases.size(), 5u);
    for (const auto& [name, text] : cases) {
        char formation[32] = {};
        f32 distance = 0.0f;
        u32 count = 0;
        ASSERT_EQ(sscanf(name.c_str(), "case %31s %f %u", formation, &distance, &count), 3) << name;
        char text_distance[16];
        snprintf(text_distance, sizeof(text_distance), "%g", distance);
        choose_text("massspawn-formation", formation);
        choose_text("massspawn-count", std::to_string(count).c_str());
        choose_text("massspawn-distance", text_distance);
        ASSERT_STREQ(mission->massspawn_formation(), formation);
        ASSERT_EQ(mission->massspawn_count(), count);
        ASSERT_FLOAT_EQ(mission->massspawn_distance(), distance);

        const u32 before = game3d::ActorList::live().count();
        const u32 made = mission->mass_spawn("Skeleton");
        std::vector<std::string> expected = section_lines(cases, name);
        ASSERT_FALSE(expected.empty()) << name;
        EXPECT_EQ("n " + std::to_string(made), expected[0]) << name;
        expected.erase(expected.begin());
        const Array<Actor*>& all = game3d::ActorList::live();
        ASSERT_EQ(all.count(), before + made) << name;
        for (u32 i = 0; i < made && i < expected.size(); ++i) {
            f32 x, y, z;
            ASSERT_EQ(sscanf(expected[i].c_str(), "%f %f %f", &x, &y, &z), 3);
            Actor* enemy = all[before + i];
            EXPECT_STREQ(enemy->subclass_name().text(), "Skeleton");
            EXPECT_NEAR(enemy->world_position().x, x, 1e-3f) << name << " #" << i;
            EXPECT_NEAR(enemy->world_position().y, y, 1e-3f) << name << " #" << i;
            EXPECT_NEAR(enemy->world_position().z, z, 1e-3f) << name << " #" << i;
            expect_facing(enemy, hero->world_position());
            EXPECT_FALSE(game3d::ScriptedBehaviour::exists(enemy->uid())) << "no behaviour without the toggle";
        }
        bool gave_up = false;
        for (const std::string& l : log.lines())
            gave_up =
                gave_up || l.find("mass spawn: no place in 10 rings, " + std::to_string(made)) != std::string::npos;
        EXPECT_EQ(gave_up, made < count) << name;
        log.clear();
        for (u32 i = 0; i < made; ++i)
            Actor::kill(all[before]);
        game3d::ActorList::update_list();
    }
}

TEST_F(MissionDashboardTest, ADialogFreezesTimeAndLocksControlsUnlessDialogsAreSuppressed) {
    load_fixture_level();
    play();
    app._comics.load_config();
    app._comics.load_dialogs();
    mission->dashboard().set_active(true);
    app._settings.dont_show_dialogs = 1;
    const bool locked = ktw1::CharPlayerController::controls_locked();
    log.clear();
    mission->activate_dialog("forest-intro");
    EXPECT_TRUE(logged_raw("activate_dialog supressed\n"));
    EXPECT_TRUE(mission->dashboard().is_active());
    EXPECT_FALSE(TimeLine::Instance()->is_frozen());
    EXPECT_EQ(ktw1::CharPlayerController::controls_locked(), locked);

    app._settings.dont_show_dialogs = 0;
    // A dialog the comics do not know changes nothing.
    mission->activate_dialog("no-such-dialog");
    EXPECT_TRUE(mission->dashboard().is_active());
    EXPECT_FALSE(TimeLine::Instance()->is_frozen());

    mission->activate_dialog("forest-intro");
    EXPECT_TRUE(app._comics.is_active());
    EXPECT_FALSE(mission->dashboard().is_active());
    EXPECT_TRUE(TimeLine::Instance()->is_frozen());
    EXPECT_TRUE(ktw1::CharPlayerController::controls_locked());
    // The dialog's end gives the time, the controls and the dashboard back.
    mission->on_dialog_finished();
    EXPECT_FALSE(TimeLine::Instance()->is_frozen());
    EXPECT_FALSE(ktw1::CharPlayerController::controls_locked());
    EXPECT_TRUE(mission->dashboard().is_active());

    // The dashboard's test dialogs are the program's own (config/dialog-test.tc): its group's commands and
    // "show-dialog" open them after loading the comics afresh.
    for (const char* key : {"Test-a", "Test-b", "Test-c", "show-dialog"}) {
        log.clear();
        command(key);
        EXPECT_FALSE(logged_raw("not found")) << key;
        EXPECT_TRUE(app._comics.is_active()) << key;
        EXPECT_TRUE(TimeLine::Instance()->is_frozen()) << key;
        mission->on_dialog_finished();
    }
    ASSERT_NE(app._comics.find_dialog("Ep01'Forest01.test"), nullptr);
    mission->dashboard().set_active(false);
}

// The dashboard's episode dialogs ("Ep01-<level>.dN"): those of the forest's levels that exist (the levels of
// levelgroup-1000.tc, Forest01 its first) open their dialog; those of the levels that do not, the forest's fifth and
// sixth and every one of the ruins, are refused by the comics with their logged reason, the dashboard staying open
// and the time running.
TEST_F(MissionDashboardTest, EpisodeDialogRowsOpenTheLevelsThatExistAndTheOthersAreRefused) {
    load_fixture_level();
    play();
    std::ifstream in("levelgroup-1000.tc");
    std::stringstream group;
    group << in.rdbuf();
    const std::string source = group.str();
    u32 levels = 0;
    for (size_t at = source.find("config = \"level-"); at != std::string::npos;
         at = source.find("config = \"level-", at + 1))
        ++levels;
    ASSERT_EQ(levels, 4u) << "the forest's level group";
    const DbgDashboard& d = mission->dashboard();
    u32 opened = 0, refused = 0;
    for (u32 i = 0; i < d.entry_count(); ++i) {
        const DbgDashboard::Entry& e = d.entry_at(i);
        const std::string caption = e.text();
        if (e.kind != DbgDashboard::kindCommand || std::string(e.user.text()) != Mission::EventShowDialog ||
            caption.rfind("Ep01-", 0) != 0)
            continue;
        unsigned number = 0;
        const bool forest = sscanf(caption.c_str(), "Ep01-Forest%02u.", &number) == 1;
        const bool exists = forest && number >= 1 && number <= levels;
        mission->dashboard().set_active(true);
        log.clear();
        mission->on__debug_command(d.id(), e.label.hash());
        bool said = false;
        for (const std::string& line : log.lines())
            said = said || line == "error|kt.Comics|dialog \"" + caption + "\" not found, ignoring\n";
        if (exists) {
            EXPECT_FALSE(said) << caption;
            EXPECT_TRUE(app._comics.is_active()) << caption;
            EXPECT_TRUE(TimeLine::Instance()->is_frozen()) << caption;
            mission->on_dialog_finished();
            ++opened;
        } else {
            EXPECT_TRUE(said) << caption << ": refused without its reason";
            EXPECT_TRUE(mission->dashboard().is_active()) << caption;
            EXPECT_FALSE(TimeLine::Instance()->is_frozen()) << caption;
            ++refused;
        }
    }
    // The Parts' counts: 5, 6, 5 and 6 dialogs for the four forest levels; 4 and 6 for the forest's missing two and
    // 6, 4, 5, 4, 5, 6 for the ruins.
    EXPECT_EQ(opened, 22u);
    EXPECT_EQ(refused, 40u);
    mission->dashboard().set_active(false);
}

// The main menu's backdrop: the profile's hero takes the placeholder's place and runs the behaviour "Cinder'Idle",
// whose one task keeps it in its idle.
TEST_F(MissionDashboardTest, TheMenusHeroTakesThePlaceholdersPlaceAndRunsCinderIdle) {
    ASSERT_GT(game3d::Character::load_actions("config/action/*.tc"), 0u);
    Actor* placeholder = Actor::spawn_at("Character", "menu-placeholder", 3.0f, 0.0f, 4.0f, nullptr);
    ASSERT_NE(placeholder, nullptr);
    ASSERT_TRUE(placeholder->has_tag(Actor::tag_mask("HumanControlled")));
    Kitewing01App::MainMenu menu;
    menu.spawn_avatar();
    game3d::ActorList::update_list();
    const std::vector<Actor*> heroes = live("CinderBoy");
    ASSERT_EQ(heroes.size(), 1u);
    EXPECT_NEAR(heroes[0]->world_position().x, 3.0f, 1e-4f);
    EXPECT_NEAR(heroes[0]->world_position().z, 4.0f, 1e-4f);
    EXPECT_EQ(behaviour_tasks(heroes[0]->uid()), "idle");
    frames(40);
    game3d::Character* hero = game3d::Character::find_live(heroes[0]->uid());
    ASSERT_NE(hero, nullptr);
    EXPECT_TRUE(hero->primary_action_active("idle"));
}

TEST_F(MissionDashboardTest, TheAttackActionIsAScriptGlobalAndTheItemChoicesDressTheHero) {
    load_fixture_level();
    play();
    choose("attack-action", "ranged-attack1");
    lua_State* L = ScriptEnv::Instance()->context();
    ASSERT_NE(L, nullptr);
    lua_getglobal(L, "Training_AttackAction");
    EXPECT_STREQ(lua_tostring(L, -1), "ranged-attack1");
    lua_pop(L, 1);

    Actor* hero = mission->player_actor(0);
    ASSERT_NE(hero, nullptr);
    const auto worn = [&](const char* subclass) {
        u32 n = 0;
        for (Actor* actor : live(subclass))
            if (actor->parent_actor() == hero)
                ++n;
        return n;
    };
    choose("item-shirt", "cinder--shirt1-2");
    EXPECT_EQ(worn("CinderBoy-Shirt01"), 1u);
    choose("item-shirt", "base");
    game3d::ActorList::update_list();
    EXPECT_EQ(worn("CinderBoy-Shirt01"), 1u) << "the slot holds one shirt";
    choose("item-shorts", "base");
    EXPECT_EQ(worn("CinderBoy-Shorts01"), 1u);
    choose("item-shirt", "<none>");
    game3d::ActorList::update_list();
    EXPECT_EQ(worn("CinderBoy-Shirt01"), 0u);
    EXPECT_EQ(worn("CinderBoy-Shorts01"), 1u);
}

} // namespace
