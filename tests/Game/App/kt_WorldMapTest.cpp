// The world map stage over the test level groups of worldmap/ (six levels each, levels 1 to 3 unlocked) against
// worldmap_ref.py (the button rectangles, the selection rule, the flame's wrap and the probed colours in float32):
// the buttons at two window shapes, the keys and the gamepad's logical buttons, clicks, the switch rules with their
// sounds on OpenAL Soft's loopback device, the music and the segment, the developer keys, and frames of the built
// KT-UI on Mesa's llvmpipe; and the program's own forest group at the window shapes a display offers, each level's
// selection clear of the other levels' buttons in the reference's rectangles and in the frames drawn.
#include "Game/App/kt_WorldMap.h"

#include "Core/app/Core.h"
#include "Core/io/io_MemStream.h"
#include "Core/str/StringUtil.h"
#include "Driver/input/input_GamepadDX7.h"
#include "Driver/input/input_System.h"
#include "Engine/Game3D/World/g_World.h"
#include "Engine/Render2D/GameUI.h"
#include "Engine/Sound3D/a_Sound.h"
#include "Game/Common/kt_SegmentTimer.h"
#include "Game/Hud/HudTestSupport.h"
#include "Game/Music/MusicTestSupport.h"

#include "Engine/Render2D/GuiTestSupport.h"
#include "Engine/Render2D/Render2DGLSupport.h"
#include "Engine/Sound3D/SoundTestSupport.h"
#include "Platform/dinput/DInputTestSupport.h"
#include "Game/App/AppUiSupport.h"
#include "ReferenceScript.h"

#include <filesystem>
#include <fstream>
#include <map>

namespace {

using ktw1::Kitewing01App;
using WorldMap = ktw1::Kitewing01App::WorldMap;

// worldmap_ref.py's sections, over the pictures the build writes.
const std::map<std::string, std::string>& world_map_ref() {
    static const std::map<std::string, std::string> sections = test::script_sections(
        TARVOS_WORLDMAP_REF "' '" TARVOS_WORLDMAP_PICTURES "' '" TARVOS_PROGRAM_DATA_DIR "/levelgroup-1000.tc");
    return sections;
}
std::vector<std::vector<std::string>> ref_rows(const std::string& section) {
    std::vector<std::vector<std::string>> out;
    const auto it = world_map_ref().find(section);
    EXPECT_NE(it, world_map_ref().end()) << section;
    if (it == world_map_ref().end())
        return out;
    std::istringstream in(it->second);
    for (std::string line; std::getline(in, line);)
        out.push_back(test::split_tabs(line));
    return out;
}

// A window size that Core reports for window 1.
u32 g_window_size[2] = {1280, 720};
int g_window = 0;
bool fixed_size(void*, u32& width, u32& height) {
    width = g_window_size[0];
    height = g_window_size[1];
    return true;
}
void use_window_size(u32 width, u32 height, void* window = &g_window) {
    g_window_size[0] = width;
    g_window_size[1] = height;
    WindowServices services;
    services.client_size = fixed_size;
    Core::Instance()->set_window_services(services);
    Core::Instance()->set_window(window, 1);
}

// A stage that counts its visits.
struct CountingStage : Stage {
    void enter() override { ++entered; }
    int entered = 0;
};

// A working folder of the test's own with the test groups, the map's music configuration and a stand-in of its
// file; the application over the groups with one profile whose levels 1 to 3 of each group are unlocked; the stages
// 1 (menu), 2 (mission) and 5 (the map) in its table; the map's music on recording streams.
class WorldMapFixture {
public:
    WorldMapFixture() {
        char pattern[] = "/tmp/kt-worldmap-XXXXXX";
        EXPECT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        // POSIX's calls: after std::filesystem's current_path the sanitizer's leak check fails at exit once llvmpipe
        // has drawn.
        char here[4096] = {};
        EXPECT_NE(getcwd(here, sizeof(here)), nullptr);
        previous = here;
        EXPECT_EQ(chdir(root.c_str()), 0);
        std::filesystem::create_directories("config");
        std::filesystem::create_directories("music");
        std::filesystem::copy_file(TARVOS_PROGRAM_DATA_DIR "/config/map-music.tc", "config/map-music.tc");
        std::ofstream("music/worldmap.ogg") << "music";
        for (const char* uid : {"9001", "9002"})
            std::filesystem::copy_file(std::string(TARVOS_WORLDMAP_GROUPS "/levelgroup-") + uid + ".tc",
                                       std::string("levelgroup-") + uid + ".tc");
        app._level_groups.load("levelgroup-*.tc");
        EXPECT_EQ(app._level_groups.count(), 2u);
        app.create_default_profile();
        for (i32 group : {9001, 9002})
            for (i32 level = 1; level <= 3; ++level)
                app.unlock_level(group * 10 + level);
        app._adventure_level_group = 9001;
        app.set_retail(true);
        map.set_music_player(&music);
        app.add_stage(&menu, Kitewing01App::StageMainMenu);
        app.add_stage(&mission, Kitewing01App::StageMission);
        app.add_stage(&map, Kitewing01App::StageWorldMap);
    }
    ~WorldMapFixture() {
        EXPECT_EQ(chdir(previous.c_str()), 0);
        std::filesystem::remove_all(root);
    }

    // Enters the map as the main menu's switch does before the main loop runs.
    void enter() {
        app.switch_to(Kitewing01App::StageWorldMap);
        EXPECT_EQ(app.current_stage(), &map);
    }
    // The log's lines of a kind and channel, texts only.
    std::vector<std::string> lines(const std::string& kind, const std::string& channel) {
        return hud_test::log_lines(WorldMapFixture::log, kind, channel);
    }
    // Puts the program's own forest group in place of the test groups, every level unlocked, as the adventure's
    // group; its level count.
    u32 use_program_forest() {
        std::filesystem::remove("levelgroup-9001.tc");
        std::filesystem::remove("levelgroup-9002.tc");
        std::filesystem::copy_file(TARVOS_PROGRAM_DATA_DIR "/levelgroup-1000.tc", "levelgroup-1000.tc");
        app._level_groups.load("levelgroup-*.tc");
        EXPECT_EQ(app._level_groups.count(), 1u);
        const ktw1::ktw1_LevelGroup* group = app._level_groups.group_at(0);
        EXPECT_NE(group, nullptr);
        if (!group)
            return 0;
        for (u32 i = 0; i < group->level.count(); ++i)
            app.unlock_level(group->level[i].uid);
        app._adventure_level_group = 1000;
        return group->level.count();
    }
    // The record of button i's level in the current profile.
    ktw1::ktw1_SaveData::LevelInfo* record_of(i32 uid) {
        for (ktw1::ktw1_SaveData::LevelInfo& info : app.current_profile()->level_info)
            if (info.uid == uid)
                return &info;
        return nullptr;
    }

    std::string root;
    std::string previous;
    test::LogSession log;
    Kitewing01App app;
    CountingStage menu, mission;
    music_test::RecordingStreams streams{{"bgm"}};
    ktw1::MusicPlayer music{&streams};
    WorldMap map;
};

struct WorldMapTest : testing::Test, WorldMapFixture {
    WorldMapTest() { use_window_size(1280, 720); }
    ~WorldMapTest() override {
        Core::Instance()->set_window_services(WindowServices());
        Core::Instance()->set_window(nullptr, 1);
    }
};

// The rectangles of a group at a window size, as the reference gives them.
std::vector<std::vector<f32>> expected_buttons(u32 group, u32 width, u32 height) {
    std::vector<std::vector<f32>> out;
    for (const auto& row : ref_rows("buttons"))
        if (std::stoul(row[0]) == group && std::stoul(row[1]) == width && std::stoul(row[2]) == height)
            out.push_back({std::stof(row[4]), std::stof(row[5]), std::stof(row[6]), std::stof(row[7])});
    return out;
}

TEST_F(WorldMapTest, ButtonRectanglesFollowTheMapPositionsAndA43WindowShiftsTheMapToItsMiddle) {
    map.build_buttons();
    EXPECT_EQ(map.buttons().count(), 0u) << "group 0 has no levels";
    EXPECT_STREQ(app._adventure_level.text(), "") << "and no current level";
    for (const auto& size : {std::pair<u32, u32>{1280, 720}, {1024, 768}, {640, 360}}) {
        SCOPED_TRACE(std::to_string(size.first) + "x" + std::to_string(size.second));
        use_window_size(size.first, size.second);
        enter();
        std::vector<std::vector<f32>> got;
        for (const WorldMap::LevelButton& b : map.buttons())
            got.push_back({b.x, b.y, b.width, b.height});
        EXPECT_EQ(got, expected_buttons(9001, size.first, size.second));
        app.switch_to(Kitewing01App::StageMainMenu);
    }
    // The 4:3 window moves every button left by (16/9 - 4/3) / 2 of its height against the 16:9 layout.
    const auto wide = expected_buttons(9001, 1280, 720), square = expected_buttons(9001, 1024, 768);
    ASSERT_EQ(wide.size(), 6u);
    EXPECT_NEAR(wide[0][0] / 720.0f - square[0][0] / 768.0f, (16.0f / 9.0f - 4.0f / 3.0f) / 2.0f, 2.0f / 720.0f);
}

TEST_F(WorldMapTest, EnterSelectsTheLastUnlockedLevelAndNoKeyReachesALockedOne) {
    enter();
    ASSERT_EQ(map.buttons().count(), 6u);
    EXPECT_EQ(map.selected(), 2u);
    for (u32 i = 0; i < 6; ++i)
        EXPECT_EQ(map.buttons()[i].unlocked(), i < 3) << i;
    EXPECT_STREQ(app._adventure_level.text(), "level-9001-3.tc");
    EXPECT_EQ(lines("note", "KTW1").front(), "cur.level = \"level-9001-3.tc\"\n");
    EXPECT_EQ(std::u16string(map.buttons()[2].name), u"Level 3");
}

TEST_F(WorldMapTest, KeysAndTheGamepadsLogicalButtonsMoveAsTheReferenceSelects) {
    const std::map<char, int> keys = {{'L', 37}, {'R', 39}, {'U', 38}, {'D', 40}};
    for (const auto& row : ref_rows("select")) {
        SCOPED_TRACE(row[0] + " " + row[1]);
        app._adventure_level_group = u32(std::stoul(row[0]));
        enter();
        ASSERT_EQ(map.selected(), 2u);
        std::string after;
        for (char k : row[1]) {
            if (keys.count(k)) {
                map.on__keyboard_key_pressed(keys.at(k));
            } else {
                // The direction of the gamepad's logical button 6 (left), 7 (right), 8 (up) or 9 (down).
                map.select_towards(k == '6'   ? -1.0f
                                   : k == '7' ? 1.0f
                                              : 0.0f,
                                   k == '8'   ? -1.0f
                                   : k == '9' ? 1.0f
                                              : 0.0f);
            }
            after += (after.empty() ? "" : ",") + std::to_string(map.selected());
        }
        EXPECT_EQ(after, row[2]);
        EXPECT_STREQ(app._adventure_level.text(),
                     ("level-" + row[0] + "-" + std::to_string(map.selected() + 1) + ".tc").c_str());
        app.switch_to(Kitewing01App::StageMainMenu);
    }
}

// A scripted DirectInput pad (X, Y, Z, Rz, one hat) whose D-pad buttons the input system's map puts on the hat's
// codes: its sticks, through the application's stick navigation, press the logical buttons 6 to 9 on the map.
struct WorldMapSticks : test::DInputFixture, WorldMapFixture {
    static constexpr int HatUp = 100, HatRight = 101, HatDown = 102, HatLeft = 103;
    void SetUp() override {
        DInputFixture::SetUp();
        // The pad works for the real window, whose size Core reports as 1280 x 720.
        use_window_size(1280, 720, window);
        Core::Instance()->set_window(window, 0);
        dinput::script::Pad pad;
        pad.axes = dinput::axis_bit(dinput::axisX) | dinput::axis_bit(dinput::axisY) | dinput::axis_bit(dinput::axisZ) |
                   dinput::axis_bit(dinput::axisRz);
        pad.hats = 1;
        pad.buttons = 12;
        id = dinput::script::attach(pad);
        DataTree tree;
        tree.create_root();
        const i32 node = tree.add_node(0, "InputSystem");
        const i32 map_node = tree.add_node(u32(node), "gamepad_button_map");
        const std::pair<const char*, int> entries[] = {
            {"vb_PS_Up", HatUp}, {"vb_PS_Down", HatDown}, {"vb_PS_Left", HatLeft}, {"vb_PS_Right", HatRight}};
        for (const auto& [vb, code] : entries) {
            const i32 child = tree.add_node(u32(map_node), "button");
            tree.add_attribute(u32(child), "vb")->set_string(&tree, vb);
            tree.add_attribute(u32(child), "id")->set_number(f32(code));
        }
        ASSERT_TRUE(InputSystem::Instance()->initialize(tree.node(u32(node))));
        enter();
    }
    void TearDown() override {
        if (InputSystem::Instance()->is_initialized())
            InputSystem::Instance()->uninitialize();
        GamepadDX7::clear_button_map();
        Core::Instance()->set_window_services(WindowServices());
        Core::Instance()->set_window(nullptr, 0);
        Core::Instance()->set_window(nullptr, 1);
        DInputFixture::TearDown();
    }
    // The left stick at (x, y), read by the pad's next update, then the pad's stick event to the application.
    void stick(f32 x, f32 y) {
        DIJOYSTATE state{};
        for (DWORD& pov : state.rgdwPOV)
            pov = dinput::HatCentred;
        state.lX = LONG(std::lround(x * 10000));
        state.lY = LONG(std::lround(y * 10000));
        ASSERT_TRUE(dinput::script::queue_state(id, state));
        Gamepad* pad = InputSystem::Instance()->gamepad(0);
        ASSERT_NE(pad, nullptr);
        pad->update(0.016f);
        app.on__gamepad_stick_moved(0, x, y, 16, 0);
    }
    u32 id = 0;
};

TEST_F(WorldMapSticks, TheSticksPressTheLogicalButtonsSixToNineWhichMoveLikeTheArrows) {
    const auto rows = ref_rows("select");
    const auto row =
        std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r[0] == "9001" && r[1] == "6678"; });
    ASSERT_NE(row, rows.end());
    ASSERT_NE(InputSystem::Instance()->gamepad(0), nullptr) << WorldMapFixture::log.raw_text();
    ASSERT_EQ(InputSystem::Instance()->gamepad(0)->button_of(Gamepad::vb_PS_Left), HatLeft);
    std::string after;
    for (char k : (*row)[1]) {
        stick(k == '6' ? -1.0f : k == '7' ? 1.0f : 0.0f, k == '8' ? -1.0f : k == '9' ? 1.0f : 0.0f);
        stick(0.0f, 0.0f);
        after += (after.empty() ? "" : ",") + std::to_string(map.selected());
    }
    EXPECT_EQ(after, (*row)[2]);
    // Another button of the pad is no direction.
    map.on__gamepad_button_pressed(0, 3);
    EXPECT_EQ(map.selected(), 1u);
}

// The program's own forest group, every level open: the arrows walk the map in the order the levels open in, one
// level a step, from the last back to the first and forth again, with either arrow of each direction pair.
TEST_F(WorldMapTest, TheProgramsForestLevelsAreWalkedByEveryArrowInTheOrderTheyOpen) {
    const u32 n = use_program_forest();
    ASSERT_GE(n, 3u);
    const std::pair<int, int> pairs[] = {{37, 39}, {40, 38}}; // (back, forth): Left and Right, Down and Up
    for (const auto& [back, forth] : pairs) {
        SCOPED_TRACE(std::to_string(back) + "/" + std::to_string(forth));
        enter();
        ASSERT_EQ(map.buttons().count(), n);
        ASSERT_EQ(map.selected(), n - 1) << "the last level opened";
        for (u32 i = n - 1; i > 0; --i) {
            map.on__keyboard_key_pressed(back);
            EXPECT_EQ(map.selected(), i - 1);
        }
        map.on__keyboard_key_pressed(back);
        EXPECT_EQ(map.selected(), 0u) << "nothing before the first";
        for (u32 i = 0; i + 1 < n; ++i) {
            map.on__keyboard_key_pressed(forth);
            EXPECT_EQ(map.selected(), i + 1);
        }
        app.switch_to(Kitewing01App::StageMainMenu);
    }
}

// A rectangle in window pixels.
struct Box {
    f32 x, y, w, h;
};
bool overlap(const Box& a, const Box& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}
bool inside(const Box& a, const Box& outer) {
    return a.x >= outer.x && a.y >= outer.y && a.x + a.w <= outer.x + outer.w && a.y + a.h <= outer.y + outer.h;
}

// The Back and Play buttons at the UI parameters' default height, which the program's config/param.tc keeps, while
// it lives.
struct ProgramButtonHeight {
    f32& height = ktw1::ktw1_Param::instance().ui.button_height;
    const f32 previous = height;
    ProgramButtonHeight() { height = 0.1f; }
    ~ProgramButtonHeight() { height = previous; }
};

// The reference's forest section: by window size, the parts of each level, its button first.
using LevelParts = std::vector<std::pair<std::string, Box>>;
std::map<std::pair<u32, u32>, std::vector<LevelParts>> forest_layouts() {
    std::map<std::pair<u32, u32>, std::vector<LevelParts>> out;
    for (const auto& row : ref_rows("forest")) {
        std::vector<LevelParts>& levels = out[{u32(std::stoul(row[0])), u32(std::stoul(row[1]))}];
        const u32 i = u32(std::stoul(row[2]));
        if (levels.size() <= i)
            levels.resize(i + 1);
        levels[i].push_back({row[3], {std::stof(row[4]), std::stof(row[5]), std::stof(row[6]), std::stof(row[7])}});
    }
    return out;
}

// The program's forest at every window shape a display offers: the buttons where the reference puts them, and
// each level's button and selection (flame, name, stars) inside the window, clear of the Back and Play buttons
// and of every other level's button.
TEST_F(WorldMapTest, TheForestsSelectionOfEveryLevelCoversNoOtherButtonAtEveryWindowShape) {
    const u32 n = use_program_forest();
    const auto layouts = forest_layouts();
    ASSERT_FALSE(layouts.empty());
    const ProgramButtonHeight program_height;
    const test::GuiDevices devices{{}};
    for (const auto& [size, levels] : layouts) {
        const std::string shape = std::to_string(size.first) + "x" + std::to_string(size.second);
        SCOPED_TRACE(shape);
        use_window_size(size.first, size.second);
        enter();
        ASSERT_EQ(map.buttons().count(), n);
        ASSERT_EQ(levels.size(), n);
        map.update(16);
        std::vector<std::pair<std::string, Box>> menu;
        const GameUI::Frame* f = GameUI::previous_frame();
        ASSERT_NE(f, nullptr);
        for (const char* id : {"wmap.back", "wmap.play"})
            for (const GameUI::Item& item : f->items)
                if (item.id == StringUtil::hash(id)) {
                    const GameUI::Rect r = GameUI::item_rect(item);
                    menu.push_back({id, {f32(r.left), f32(r.top), f32(r.right - r.left), f32(r.bottom - r.top)}});
                }
        ASSERT_EQ(menu.size(), 2u);
        const Box window{0.0f, 0.0f, f32(size.first), f32(size.second)};
        std::vector<std::string> faults;
        for (u32 i = 0; i < n; ++i) {
            const WorldMap::LevelButton& b = map.buttons()[i];
            ASSERT_EQ(levels[i].front().first, "button");
            const Box& button = levels[i].front().second;
            EXPECT_EQ(std::vector<f32>({b.x, b.y, b.width, b.height}),
                      std::vector<f32>({button.x, button.y, button.w, button.h}))
                << "level " << i;
            for (const auto& [what, box] : levels[i]) {
                const std::string part = "level " + std::to_string(i) + "'s " + what;
                if (!inside(box, window))
                    faults.push_back(part + " leaves the window");
                for (const auto& [id, rect] : menu)
                    if (overlap(box, rect))
                        faults.push_back(part + " lies on " + id);
                for (u32 j = 0; j < n; ++j)
                    if (j != i && overlap(box, levels[j].front().second))
                        faults.push_back(part + " lies on level " + std::to_string(j) + "'s button");
            }
        }
        std::string text;
        for (const std::string& fault : faults)
            text += "\n  " + fault;
        EXPECT_TRUE(faults.empty()) << shape << ":" << text;
        app.switch_to(Kitewing01App::StageMainMenu);
    }
}

TEST_F(WorldMapTest, EnterStartsTheFadeTheMusicAndTheSegmentAndLeaveStopsThem) {
    enter();
    EXPECT_TRUE(map.fading());
    EXPECT_EQ(map.fade().from(), 1.0f);
    EXPECT_EQ(map.fade().to(), 0.0f);
    EXPECT_EQ(map.fade().duration(), 1.5f);
    EXPECT_EQ(game3d::World::Instance()->listener(0), static_cast<game3d::EventListener*>(&map));
    EXPECT_TRUE(app.state_flags() & Application::stateStickNavigation);
    EXPECT_EQ(ktw1::segment_id(), 222u);
    EXPECT_EQ(music.track_count(), 1u);
    const std::vector<std::string> commands = streams.log.take();
    EXPECT_NE(std::find(commands.begin(), commands.end(), "bgm play"), commands.end()) << "the map's bgm starts";
    EXPECT_NE(std::find(log.lines().begin(), log.lines().end(), "note|KTW1|world-map\n"), log.lines().end());

    log.clear();
    app.switch_to(Kitewing01App::StageMainMenu);
    EXPECT_EQ(streams.log.take(), std::vector<std::string>({"bgm stop", "bgm detach"}));
    EXPECT_EQ(game3d::World::Instance()->listener(0), nullptr);
    EXPECT_FALSE(app.state_flags() & Application::stateStickNavigation);
    EXPECT_EQ(ktw1::segment_id(), ktw1::NoSegment);
    bool stop_line = false;
    for (const std::string& line : log.lines())
        stop_line |= line.rfind("raw|{222} ", 0) == 0 && line.find("stop segment \"world-map\"") != std::string::npos;
    EXPECT_TRUE(stop_line) << log.raw_text();
}

// A map that goes while it listens to the world (its application ended with the map current) leaves the listeners.
TEST_F(WorldMapTest, AMapDestroyedWhileListeningLeavesTheWorldsListeners) {
    auto* other = new Kitewing01App::WorldMap();
    game3d::World::Instance()->add_listener(other);
    ASSERT_EQ(game3d::World::Instance()->listener(0), static_cast<game3d::EventListener*>(other));
    delete other;
    EXPECT_EQ(game3d::World::Instance()->listener(0), nullptr);
}

TEST_F(WorldMapTest, QAndRDoNothingInRetailModeAndQuitAndResetOtherwise) {
    enter();
    map.on__keyboard_key_pressed('Q');
    map.on__keyboard_key_pressed('R');
    EXPECT_FALSE(app.is_quit());
    EXPECT_EQ(app.current_profile()->level_info.count(), 6u) << "the profile stays";
    app.set_retail(false);
    map.on__keyboard_key_pressed('R');
    EXPECT_EQ(app.current_profile()->level_info.count(), 1u) << "reset: the adventure group's first level only";
    EXPECT_FALSE(app.is_quit());
    map.on__keyboard_key_pressed('Q');
    EXPECT_TRUE(app.is_quit());
}

TEST(WorldMapFlame, AnEightFrameFlameAtSixtyFramesASecondFollowsTheReferenceAndNoFramesNeverHang) {
    const auto rows = ref_rows("flame");
    ASSERT_EQ(rows.size(), 1u);
    std::string frames;
    f32 t = 0.0f;
    for (u32 i = 0; i < 120; ++i) {
        const u32 dt = (1000 * (i + 1)) / 60 - (1000 * i) / 60;
        t = WorldMap::advance_flame(t, f32(dt) * 0.001f, 8);
        frames += (i ? "," : "") + std::to_string(u32(t));
    }
    EXPECT_EQ(frames, rows[0][0]);
    EXPECT_EQ(WorldMap::advance_flame(0.0f, 0.016f, 0), 0.0f);
    EXPECT_EQ(WorldMap::advance_flame(3.0f, 1e30f, 0), 0.0f);
    const f32 huge = WorldMap::advance_flame(0.0f, 4294967.0f, 8);
    EXPECT_GE(huge, 0.0f);
    EXPECT_LT(huge, 8.0f);
}

// The switch rules on the loopback device, whose buffers "ui--click" and "ui--back" come from the build's WAV files.
struct WorldMapSwitch : sound_test::AudioRig, WorldMapFixture {
    WorldMapSwitch() : sound_test::AudioRig(8) { use_window_size(1280, 720); }
    ~WorldMapSwitch() override {
        Core::Instance()->set_window_services(WindowServices());
        Core::Instance()->set_window(nullptr, 1);
    }
    void SetUp() override {
        sound_test::AudioRig::SetUp();
        for (const char* name : {"ui--click", "ui--back", "ui--select"}) {
            std::ifstream in(std::string(TARVOS_UI_SOUND_DIR "/") + name + ".wav", std::ios::binary);
            ASSERT_TRUE(add_buffer(
                name, std::vector<u8>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>())));
        }
        enter();
    }
    // The interface sounds give their voices back while the device is there.
    void TearDown() override {
        for (u32 i = 0; i < app._ui_sounds.count(); ++i)
            const_cast<Sound*>(app._ui_sounds.sound(i))->stop();
        sound_test::AudioRig::TearDown();
    }
    // The buffer of the newest interface sound, by name ("" for none).
    std::string last_sound() {
        const u32 n = app._ui_sounds.count();
        const Sound* s = n ? app._ui_sounds.sound(n - 1) : nullptr;
        for (const char* name : {"ui--click", "ui--back", "ui--select"})
            if (s && s->buffer() == AudioSystem::Instance()->find_buffer(name))
                return name;
        return "";
    }
    // The centre of a GUI button of the last completed frame, in pixels.
    std::pair<f32, f32> centre_of(const char* id) {
        const GameUI::Frame* f = GameUI::previous_frame();
        EXPECT_NE(f, nullptr);
        for (u32 i = 0; f && i < f->items.count(); ++i)
            if (const GameUI::Item& item = f->items[i]; item.id == StringUtil::hash(id)) {
                const GameUI::Rect r = GameUI::item_rect(item);
                return {0.5f * f32(r.left + r.right), 0.5f * f32(r.top + r.bottom)};
            }
        ADD_FAILURE() << id;
        return {0, 0};
    }

    test::GuiDevices devices{{}};
};

TEST_F(WorldMapSwitch, APlayClickStartsTheMissionWithTheSelectedLevelAndTheClick) {
    map.update(16);
    const auto play = centre_of("wmap.play");
    devices.mouse->move_to(play.first, play.second);
    map.update(16);
    devices.mouse->press(0);
    for (u32 i = 0; i < 2; ++i)
        map.update(16);
    EXPECT_EQ(app.current_stage(), &map);
    devices.mouse->release(0);
    for (u32 i = 0; i < 3 && app.current_stage() == &map; ++i)
        map.update(16);
    EXPECT_EQ(app.current_stage(), &mission);
    EXPECT_EQ(last_sound(), "ui--click");
    EXPECT_STREQ(app._adventure_level.text(), "level-9001-3.tc");
}

TEST_F(WorldMapSwitch, EscapeInTheFrameOfAPlayClickReturnsToTheMenuAndEnterWithEscapeStartsTheMission) {
    map.update(16);
    const auto play = centre_of("wmap.play");
    devices.mouse->move_to(play.first, play.second);
    map.update(16);
    devices.mouse->press(0);
    for (u32 i = 0; i < 2; ++i)
        map.update(16);
    // A button's release shows one update after it happens (the GUI compares the two snapshots before the frame),
    // a key's in the update after it: Escape pressed after the update that took the release lands with the click.
    devices.mouse->release(0);
    map.update(16);
    ASSERT_EQ(app.current_stage(), &map);
    devices.keyboard->press(27);
    WorldMapFixture::log.clear();
    map.update(16);
    EXPECT_EQ(app.current_stage(), &menu);
    EXPECT_EQ(lines("note", "KTW1"), std::vector<std::string>({"cur.level = \"level-9001-3.tc\"\n"}))
        << "Play was activated in the switching update too";
    EXPECT_EQ(menu.entered, 1);
    EXPECT_EQ(last_sound(), "ui--back");

    devices.keyboard->release(27);
    enter();
    map.update(16);
    devices.keyboard->press(13);
    devices.keyboard->press(27);
    map.update(16);
    EXPECT_EQ(app.current_stage(), &mission) << "Enter comes after Escape";
    EXPECT_EQ(last_sound(), "ui--click");
}

TEST_F(WorldMapSwitch, ABackClickReturnsToTheMenuAndTheSelectionIsKept) {
    map.on__keyboard_key_pressed(37);
    EXPECT_EQ(last_sound(), "ui--select");
    map.update(16);
    const auto back = centre_of("wmap.back");
    devices.mouse->move_to(back.first, back.second);
    map.update(16);
    devices.mouse->press(0);
    map.update(16);
    map.update(16);
    devices.mouse->release(0);
    for (u32 i = 0; i < 3 && app.current_stage() == &map; ++i)
        map.update(16);
    EXPECT_EQ(app.current_stage(), &menu);
    EXPECT_EQ(last_sound(), "ui--back");
    EXPECT_STREQ(app._adventure_level.text(), "level-9001-2.tc");
}

// Frames of the built KT-UI on llvmpipe in a window of its own size; the map enters once the test has chosen its
// group.
struct WorldMapGLRig : WorldMapFixture {
    WorldMapGLRig(u32 width, u32 height)
        : window(d3d9_test::make_gl_window(int(width), int(height))),
          owned(std::make_unique<r2d_test::Rig>(width, height, d3d9::backendOpenGL, window, &win32::client_size)),
          rig(*owned) {}
    // The rig goes before the windows.
    ~WorldMapGLRig() {
        owned.reset();
        win32::shutdown();
    }
    void load_ui() {
        ASSERT_TRUE(window && rig.ready()) << rig.log.raw_text();
        ASSERT_TRUE(app_test::read_ui(rig.cache)) << rig.log.raw_text();
        const std::string render = test::read_file(TARVOS_KT_RENDER_PACKAGE);
        InMemStream stream(render.data(), u32(render.size()));
        ASSERT_TRUE(!render.empty() && rig.cache->read_package(stream, TARVOS_KT_RENDER_PACKAGE));
        app_test::use_program_styles();
    }
    test::Image frame() {
        map.draw();
        return d3d9_test::read_back_colour(rig.render->d3d_device());
    }
    // A colour of the reference's colours section.
    static std::vector<int> ref_colour(const std::string& name) {
        for (const auto& row : ref_rows("colours"))
            if (row[0] == name)
                return {std::stoi(row[1]), std::stoi(row[2]), std::stoi(row[3])};
        ADD_FAILURE() << name;
        return {0, 0, 0};
    }

    HWND window;
    std::unique_ptr<r2d_test::Rig> owned;
    r2d_test::Rig& rig;
    test::GuiDevices devices{{}};
};

// At 640 x 360: group 9001 with level 3 selected and its best rank 3.
struct WorldMapGL : testing::Test, WorldMapGLRig {
    static constexpr u32 Width = 640, Height = 360;
    WorldMapGL() : WorldMapGLRig(Width, Height) {}
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(load_ui());
        record_of(90013)->best_rank = 3;
        enter();
        ASSERT_EQ(map.fire_image().frame_count(), 8u);
    }
    // The probe point's colour is the reference's within 2 per channel.
    void expect_colour(const test::Image& image, const std::string& probe, const std::string& colour) {
        std::map<std::string, std::vector<std::string>> probes, colours;
        for (const auto& row : ref_rows("probes"))
            probes[row[0]] = row;
        for (const auto& row : ref_rows("colours"))
            colours[row[0]] = row;
        ASSERT_TRUE(probes.count(probe) && colours.count(colour)) << probe << " " << colour;
        const u32 x = u32(std::stoul(probes[probe][1])), y = u32(std::stoul(probes[probe][2]));
        const u8* got = image.at(x, y);
        for (u32 c = 0; c < 3; ++c)
            EXPECT_NEAR(got[c], std::stoi(colours[colour][1 + c]), 2) << probe << " as " << colour << ", channel " << c;
    }
};

TEST_F(WorldMapGL, TheFirstFrameIsBlackAndAfterTheFadeTheButtonsFlameAndStarsShow) {
    const test::Image first = frame();
    for (const char* probe : {"unlocked", "locked", "flame", "star1", "map"}) {
        std::map<std::string, std::vector<std::string>> probes;
        for (const auto& row : ref_rows("probes"))
            probes[row[0]] = row;
        const u8* p = first.at(u32(std::stoul(probes[probe][1])), u32(std::stoul(probes[probe][2])));
        EXPECT_EQ(p[0] + p[1] + p[2], 0) << probe;
    }
    map.update(1500);
    const test::Image shown = frame();
    if (HasFailure())
        test::write_png("worldmap-shown.png", shown);
    expect_colour(shown, "map", "field");
    expect_colour(shown, "unlocked", "unlocked");
    expect_colour(shown, "locked", "locked");
    // 1.5 s of flame at 16 frames a second: 24 frames, wrapped to frame 0 of 8.
    expect_colour(shown, "flame", "fire01");
    for (const char* star : {"star1", "star2", "star3"})
        expect_colour(shown, star, "star");
    for (const char* star : {"star4", "star5"})
        expect_colour(shown, star, "star_dark");
    map.update(1500);
    EXPECT_FALSE(map.fading());
    // A quarter second later the flame shows its fifth frame.
    map.update(250);
    expect_colour(frame(), "flame", "fire05");
}

TEST_F(WorldMapGL, AClickOnALockedButtonDoesNothingAndOnAnUnlockedOneSelectsIt) {
    std::map<std::string, std::vector<std::string>> probes;
    for (const auto& row : ref_rows("probes"))
        probes[row[0]] = row;
    map.update(16);
    devices.mouse->move_to(std::stof(probes["locked"][1]), std::stof(probes["locked"][2]));
    map.update(16);
    map.on__mouse_button_pressed(0);
    frame();
    EXPECT_EQ(map.selected(), 2u) << "the locked level is never hovered";
    devices.mouse->move_to(std::stof(probes["unlocked"][1]), std::stof(probes["unlocked"][2]));
    map.update(16);
    map.update(16);
    map.on__mouse_button_pressed(0);
    frame();
    EXPECT_EQ(map.selected(), 0u);
    EXPECT_STREQ(app._adventure_level.text(), "level-9001-1.tc");
}

// The program's forest drawn at the small, a 16:10 and the full-HD window, every level unlocked: with each level
// selected in turn (from the last, by the left arrow), every other level's button shows its own picture in every
// pixel inside its edge, so neither the flame nor the name nor the stars lie on it.
struct WorldMapForestGL : testing::TestWithParam<std::pair<u32, u32>>, WorldMapGLRig {
    WorldMapForestGL() : WorldMapGLRig(GetParam().first, GetParam().second) {}
};

TEST_P(WorldMapForestGL, EachSelectedLevelLeavesEveryOtherButtonShowingItsPicture) {
    ASSERT_NO_FATAL_FAILURE(load_ui());
    const ProgramButtonHeight program_height;
    const u32 n = use_program_forest();
    ASSERT_GE(n, 2u);
    enter();
    map.update(1500);
    map.update(1500);
    ASSERT_FALSE(map.fading());
    const std::vector<int> button = ref_colour("unlocked");
    const std::string shape = std::to_string(GetParam().first) + "x" + std::to_string(GetParam().second);
    for (u32 k = 0; k < n; ++k) {
        if (k)
            map.on__keyboard_key_pressed(37); // the left arrow
        const u32 selected = n - 1 - k;
        ASSERT_EQ(map.selected(), selected);
        map.update(16);
        const test::Image image = frame();
        for (u32 j = 0; j < n; ++j) {
            if (j == selected)
                continue;
            const WorldMap::LevelButton& b = map.buttons()[j];
            u32 off = 0;
            for (u32 y = u32(b.y) + 1; y + 1 < u32(b.y + b.height); ++y)
                for (u32 x = u32(b.x) + 1; x + 1 < u32(b.x + b.width); ++x) {
                    const u8* p = image.at(x, y);
                    for (u32 c = 0; c < 3; ++c)
                        if (std::abs(int(p[c]) - button[c]) > 2) {
                            ++off;
                            break;
                        }
                }
            EXPECT_EQ(off, 0u) << "level " << selected << " selected: pixels of level " << j << "'s button";
        }
        if (HasFailure())
            test::write_png(previous + "/worldmap-forest-" + shape + "-" + std::to_string(selected) + ".png", image);
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, WorldMapForestGL,
                         testing::Values(std::pair<u32, u32>{800, 600}, std::pair<u32, u32>{1280, 800},
                                         std::pair<u32, u32>{1920, 1080}),
                         [](const testing::TestParamInfo<std::pair<u32, u32>>& info) {
                             return std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
                         });

} // namespace
