// The main menu's comics player: its names and their limits, loading with and without them, playing (rewinding,
// listeners registered once per device, stopping), and the rectangle it draws into, on the input system over the
// scripted DirectInput stand-in and the 2D rig's null backend.
#include "Game/Comics/kt_ComicsPlayer.h"

#include "Core/app/Core.h"
#include "Driver/input/input_System.h"
#include "Platform/dinput/DInputTestSupport.h"

#include "ComicsTestSupport.h"

namespace {

using namespace comics_test;
using ktw1::ComicsPlayer;

struct Player : test::DInputFixture {
    void SetUp() override {
        DInputFixture::SetUp();
        Core::Instance()->set_window(window, 0);
        Core::Instance()->set_window(window, 1);
        ASSERT_TRUE(input()->initialize(nullptr));
        ASSERT_NE(input()->keyboard(), nullptr);
        ASSERT_NE(input()->mouse(0), nullptr);
        rig = std::make_unique<Rig>(1280, 720);
        ASSERT_TRUE(rig->ready());
        write_file("intro.tc", composition(1280, 720,
                                           layer("image = \"square\" width = 100 height = 100",
                                                 channel("opacity", {{0, {0}}, {2, {1}}}))));
    }
    void TearDown() override {
        rig.reset();
        input()->uninitialize();
        Core::Instance()->set_window(nullptr, 0);
        Core::Instance()->set_window(nullptr, 1);
        DInputFixture::TearDown();
    }
    static InputSystem* input() { return InputSystem::Instance(); }
    std::vector<std::string> lines(const char* kind) { return hud_test::log_lines(log, kind, ComicsPlayer::Channel); }
    // How often the player stands in the keyboard's and the first mouse's listener lists: the entries that removing
    // it takes away, one a call (it is added back as often).
    template <class L> static u32 entries_of(ListenerList<L>& list, L* listener) {
        u32 n = 0;
        for (u32 before = list.count(); list.remove(listener), list.count() < before; before = list.count())
            ++n;
        for (u32 i = 0; i < n; ++i)
            list.add(listener);
        return n;
    }
    std::pair<u32, u32> registrations() {
        return {entries_of<KeyboardListener>(input()->keyboard()->listeners(), &player),
                entries_of<MouseListener>(input()->mouse(0)->listeners(), &player)};
    }

    test::LogSession log;
    std::unique_ptr<Rig> rig;
    ComicsPlayer player;
};

TEST_F(Player, InitKeepsTheNamesWithinTheirLimitsAndLogsThemAsGiven) {
    const std::string long_name(70, 'p');
    player.init(long_name.c_str(), "movie");
    EXPECT_EQ(std::string(player.package()), long_name.substr(0, 59));
    EXPECT_EQ(std::string(player.atlas_list()), "movie");
    player.init(nullptr, std::string(130, 'a').c_str());
    EXPECT_EQ(std::string(player.package()), long_name.substr(0, 59)); // kept
    EXPECT_EQ(std::string(player.atlas_list()).size(), 123u);
    const auto notes = lines("note");
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes[0], "inited (package = \"" + long_name + "\", atlas = \"movie\" )\n");
}

TEST_F(Player, LoadNeedsBothNames) {
    player.load("intro.tc");
    EXPECT_EQ(lines("error"), (std::vector<std::string>{"package not specified, aborting comics loading\n"}));
    EXPECT_EQ(player.composition().layer_count(), 0u);
    log.clear();
    player.init("KT-Comics", "");
    player.load("intro.tc");
    EXPECT_EQ(lines("error"), (std::vector<std::string>{"atlas-list is empty, aborting comics loading\n"}));
    EXPECT_EQ(player.composition().layer_count(), 0u);

    log.clear();
    player.init(ComicsPlayer::PackageName, ComicsPlayer::AtlasList);
    player.load("intro.tc");
    EXPECT_EQ(player.composition().layer_count(), 1u);
    EXPECT_TRUE(rig->base->cache->is_package_loaded("KT-Comics"));
    const auto notes = lines("note");
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[1], "loaded \"intro.tc\"\n");
    // A file that does not load: no note.
    log.clear();
    player.load("missing.tc");
    EXPECT_TRUE(lines("note").empty());
    player.unload();
    EXPECT_EQ(lines("note"), (std::vector<std::string>{"un-loaded comics\n"}));
}

TEST_F(Player, PlayRestartsFromZeroAndRegistersOncePerDevice) {
    player.init(ComicsPlayer::PackageName, ComicsPlayer::AtlasList);
    player.load("intro.tc");
    player.play(true, true);
    EXPECT_TRUE(player.is_playing());
    EXPECT_TRUE(player.composition().is_running());
    player.composition().update(700.0f);
    EXPECT_NEAR(player.composition().layer(0)->opacity(), 0.35f, 1e-5f);
    player.play(true, true);
    EXPECT_EQ(player.composition().time(), 0.0f);
    EXPECT_EQ(player.composition().layer(0)->opacity(), 0.0f);
    EXPECT_EQ(registrations(), std::make_pair(1u, 1u));
    EXPECT_EQ(lines("note"),
              (std::vector<std::string>{"inited (package = \"KT-Comics\", atlas = \"movie\" )\n",
                                        "loaded \"intro.tc\"\n", "play\n", "activated\n", "play\n", "activated\n"}));

    // Without rewind a playing composition goes on.
    player.composition().update(500.0f);
    player.play(true, false);
    EXPECT_NEAR(player.composition().time(), 0.5f, 1e-6f);

    log.clear();
    player.play(false, true);
    EXPECT_FALSE(player.is_playing());
    EXPECT_FALSE(player.composition().is_running());
    EXPECT_EQ(player.composition().time(), 0.0f);
    EXPECT_EQ(player.composition().layer(0)->opacity(), 0.0f);
    EXPECT_EQ(registrations(), std::make_pair(0u, 0u));
    EXPECT_EQ(lines("note"), (std::vector<std::string>{"de-activated\n"}));
}

TEST_F(Player, APlayerDestroyedWhilePlayingLeavesNoListenerBehind) {
    auto playing = std::make_unique<ComicsPlayer>();
    playing->play(true, true);
    ListenerList<KeyboardListener>& keys = input()->keyboard()->listeners();
    ListenerList<MouseListener>& mice = input()->mouse(0)->listeners();
    const u32 key_count = keys.count(), mouse_count = mice.count();
    playing.reset();
    EXPECT_EQ(keys.count(), key_count - 1);
    EXPECT_EQ(mice.count(), mouse_count - 1);
    keys.dispatch(&KeyboardListener::on__keyboard_key_pressed, 88);
    mice.dispatch(&MouseListener::on__mouse_button_pressed, 0);
}

TEST_F(Player, ItDrawsIntoTheWindowLessItsInsets) {
    const ComicsRect r = ComicsPlayer::draw_rect(1280, 720);
    EXPECT_EQ(std::vector<i32>({r.top, r.left, r.right, r.bottom}), std::vector<i32>({20, 20, 1260, 680}));

    player.init(ComicsPlayer::PackageName, ComicsPlayer::AtlasList);
    player.load("intro.tc");
    u32 width = 0, height = 0;
    Core::Instance()->window_size(1, width, height);
    RecordingRender recorder(rig->render());
    player.draw(&recorder);
    ASSERT_GE(recorder.calls.size(), 2u);
    const ComicsRect expected = ComicsPlayer::draw_rect(width, height);
    EXPECT_EQ(recorder.calls[1], "viewport 20 20 " + std::to_string(expected.right - 20) + " " +
                                     std::to_string(expected.bottom - 20) + " 0 1"); // filled
}

} // namespace
