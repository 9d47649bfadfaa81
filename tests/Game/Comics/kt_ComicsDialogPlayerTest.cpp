// The dialog player on the world harness: a row's reveal against remark_ref.py (read back from the glyphs' alpha),
// input ignored during the reveal, the end posting "Nav_DialogFinished" once to the world's recording listener, the
// dialog without lines, a dialog replaced mid-way, the portraits' cross-fade (first from "default", later from the
// last portrait, across dialogs), the mirrored right side, an unknown speaker, the emotion sounds' pool, a reload of
// the dialogs mid-dialog, and the script table "Comics".
#include "ComicsWorldSupport.h"

namespace {

using comics_test::ComicsWorld;
using ktw1::ComicsDialogPlayer;

struct DialogTest : ComicsWorld {
    void SetUp() override {
        ComicsWorld::SetUp();
        ASSERT_NE(InputSystem::Instance()->keyboard(), nullptr);
        others = InputSystem::Instance()->keyboard()->listeners().count();
    }
    const ComicsDialogPlayer& player() const { return comics->player(); }
    // The keyboard's listeners besides those the harness has.
    u32 keyboard_listeners() const { return InputSystem::Instance()->keyboard()->listeners().count() - others; }
    u32 others = 0;
    // The alpha byte of this frame's first glyph of the row at the row pitch (108 pixels at 1080).
    int row_alpha(u32 row) {
        for (const hud_test::Quad& q : drawn(7, page()))
            if (std::abs(q.top - (518.4f + 38.4f + 108.0f * f32(row))) < 1.0f)
                return int(q.colour >> 24);
        return -1;
    }
    // Steps until the player waits for input (at most n frames); the frames taken.
    u32 reveal(u32 n = 200) {
        u32 frames = 0;
        while (player().state() != ComicsDialogPlayer::stateWaiting && frames < n) {
            step();
            ++frames;
        }
        return frames;
    }
};

TEST_F(DialogTest, ARowOf50CharactersRevealsInOneSecondIgnoringInputAndTheLastInputEndsTheDialogOnce) {
    freeze(true); // the mission freezes the time line while a dialog runs
    ASSERT_TRUE(comics->show_dialog("one-row"));
    EXPECT_TRUE(comics->is_active());
    EXPECT_EQ(player().row_time(0), 1.0f);
    EXPECT_EQ(keyboard_listeners(), 1u);
    const auto expected = reference("dialog-reveal-50");
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        step();
        ASSERT_EQ(u32(player().state()), u32(std::stoul(expected[i][0])));
        EXPECT_NEAR(row_alpha(0), int(std::stof(expected[i][2]) * 255.0f), 1);
        if (i == 10)
            press_key(); // ignored during the reveal
        EXPECT_EQ(player().line(), 0);
    }
    EXPECT_EQ(expected[18][2], "1") << "full opacity at 0.3 s";
    EXPECT_EQ(expected[61][0], "1");
    EXPECT_EQ(expected[62][0], "2") << "waiting after 63 frames of 16 ms";
    EXPECT_TRUE(finished_events().empty());

    press_key();
    EXPECT_FALSE(comics->is_active());
    EXPECT_EQ(keyboard_listeners(), 0u);
    freeze(false);
    step(3);
    EXPECT_EQ(finished_events().size(), 1u);
    press_key();
    step();
    EXPECT_EQ(finished_events().size(), 1u);
}

TEST_F(DialogTest, AnEmptyRowRevealsAtTheNextUpdateAndADialogWithoutLinesEndsAtOnce) {
    ASSERT_TRUE(comics->show_dialog("gap"));
    ASSERT_EQ(player().rows().count(), 3u);
    EXPECT_EQ(player().row_time(1), 0.0f);
    const auto expected = reference("dialog-empty-row");
    for (size_t i = 0; i < expected.size(); ++i) {
        step();
        EXPECT_EQ(u32(player().state()), u32(std::stoul(expected[i][0]))) << i;
        EXPECT_EQ(player().revealed_row(), u32(std::stoul(expected[i][1]))) << i;
    }
    InputSystem::Instance()->mouse(0)->listeners().dispatch(&MouseListener::on__mouse_button_released, 1);
    EXPECT_FALSE(comics->is_active());
    step();
    EXPECT_EQ(finished_events().size(), 1u);

    listener.lines.clear();
    EXPECT_TRUE(comics->show_dialog("empty"));
    EXPECT_FALSE(comics->is_active());
    step();
    EXPECT_EQ(finished_events().size(), 1u);

    log.clear();
    EXPECT_FALSE(comics->show_dialog("no-such-dialog"));
    EXPECT_EQ(hud_test::log_lines(log, "error", "kt.Comics"),
              std::vector<std::string>{"dialog \"no-such-dialog\" not found, ignoring\n"});
}

TEST_F(DialogTest, ANewDialogMidWayReplacesTheOldOneWithoutItsEvent) {
    ASSERT_TRUE(comics->show_dialog("two"));
    step(5);
    ASSERT_TRUE(comics->show_dialog("one-row"));
    EXPECT_EQ(keyboard_listeners(), 1u);
    EXPECT_EQ(player().line(), 0);
    EXPECT_EQ(player().rows().count(), 1u);
    step(3);
    EXPECT_TRUE(finished_events().empty());
    reveal();
    press_key();
    step();
    EXPECT_EQ(finished_events().size(), 1u);
}

TEST_F(DialogTest, PortraitsBlendFromDefaultThenFromTheLastPortraitAndTheRightSideIsMirrored) {
    ASSERT_TRUE(comics->show_dialog("two"));
    EXPECT_EQ(player().previous_portrait().frame(0).texture.handle, texture("cinder-default").handle);
    EXPECT_EQ(player().portrait().frame(0).texture.handle, texture("cinder-happy").handle);
    // Cinder's line on the left, its text in cinder's colour; 15 frames of 16 ms blend to g = 0.48.
    step(15);
    const std::vector<hud_test::Quad> previous = drawn(11, texture("cinder-default"));
    const std::vector<hud_test::Quad> current = drawn(10, texture("cinder-happy"));
    ASSERT_EQ(previous.size(), 1u);
    ASSERT_EQ(current.size(), 1u);
    EXPECT_NEAR(previous[0].left, 192.0f - 129.6f, 1e-3f);
    EXPECT_NEAR(previous[0].top, 97.2f, 1e-3f);
    EXPECT_NEAR(previous[0].right - previous[0].left, 345.6f, 1e-3f);
    EXPECT_EQ(previous[0].colour >> 24, u32(0.52f * 255.0f));
    EXPECT_EQ(current[0].colour >> 24, u32(0.48f * 255.0f));
    EXPECT_LT(current[0].ua, current[0].ub) << "not mirrored on the left";
    EXPECT_EQ(row_alpha(0) >= 0 ? drawn(7, page())[0].colour & 0xFFFFFF : 0u, 0xFF8000u);

    // Panda's first line, on the right: from panda's default, mirrored; after the blend the portrait alone.
    reveal();
    press_key();
    EXPECT_EQ(player().previous_portrait().frame(0).texture.handle, texture("panda-default").handle);
    step(40);
    EXPECT_TRUE(drawn(11, texture("panda-default")).empty());
    const std::vector<hud_test::Quad> right = drawn(10, texture("panda-angry"));
    ASSERT_EQ(right.size(), 1u);
    EXPECT_NEAR(right[0].left, 192.0f + 1536.0f - 345.6f + 129.6f, 1e-3f);
    EXPECT_GT(right[0].ua, right[0].ub) << "mirrored left to right";
    EXPECT_EQ(right[0].colour >> 24, 255u);
    EXPECT_EQ(player().rows().count(), 1u) << "'_' does not split a dialog row";
    reveal();
    press_key();
    EXPECT_FALSE(comics->is_active());

    // A later dialog: cinder blends from its last portrait, the happy one.
    ASSERT_TRUE(comics->show_dialog("one-row"));
    EXPECT_EQ(player().previous_portrait().frame(0).texture.handle, texture("cinder-happy").handle);
    EXPECT_EQ(player().speaker_count(), 2u);
    // Centre: horizontally centred; with a blend duration of 0 the new portrait shows alone from the start.
    load(comics_test::config_text("0"));
    ASSERT_TRUE(comics->show_dialog("centre"));
    const std::vector<hud_test::Quad> centre = drawn(10, texture("panda-default"));
    ASSERT_EQ(centre.size(), 1u);
    EXPECT_NEAR(centre[0].left, (1920.0f - 345.6f) * 0.5f, 1e-3f);
    EXPECT_EQ(centre[0].colour >> 24, 255u);
    EXPECT_TRUE(drawn(11, texture("panda-angry")).empty());
}

TEST_F(DialogTest, AnUnknownSpeakerIsLoggedAndKeepsTheColourAndPortrait) {
    ASSERT_TRUE(comics->show_dialog("stranger"));
    reveal();
    log.clear();
    press_key();
    const std::vector<std::string> errors = hud_test::log_lines(log, "error", "kt.Comics");
    EXPECT_GE(std::count(errors.begin(), errors.end(), "character \"nobody\" not found\n"), 3);
    EXPECT_GE(std::count(errors.begin(), errors.end(), "emotion \"sad\" for character \"nobody\" not found\n"), 1);
    EXPECT_EQ(player().color()[0], 1.0f);
    EXPECT_NEAR(player().color()[1], 128.0f / 255.0f, 1e-6f) << "cinder's colour stays";
    EXPECT_EQ(player().portrait().frame(0).texture.handle, texture("cinder-happy").handle);
}

TEST_F(DialogTest, TheSoundPoolGrowsOnlyWhenAllItsSoundsPlay) {
    ASSERT_TRUE(comics->show_dialog("one-row"));
    ASSERT_EQ(comics->sound_pool_count(), 1u);
    ASSERT_TRUE(comics->pooled_sound(0)->is_playing()) << log.raw_text();
    ASSERT_NE(comics->pooled_sound(0)->source(), nullptr);
    EXPECT_NEAR(comics->pooled_sound(0)->source()->gain(), 0.3f * Audio::sfx_volume(), 1e-6f);
    EXPECT_TRUE(comics->play_emotion_sound(ShortName("panda"), ShortName("angry")));
    EXPECT_EQ(comics->sound_pool_count(), 2u);
    const_cast<Sound*>(comics->pooled_sound(0))->stop();
    EXPECT_TRUE(comics->play_emotion_sound(ShortName("cinder"), ShortName("default")));
    EXPECT_EQ(comics->sound_pool_count(), 2u) << "the stopped sound is reused";
    EXPECT_FALSE(comics->play_emotion_sound(ShortName("cinder"), ShortName("sad")));
    EXPECT_EQ(comics->sound_pool_count(), 2u);
}

TEST_F(DialogTest, ReloadingTheDialogsMidDialogLeavesItRunningToItsEnd) {
    ASSERT_TRUE(comics->show_dialog("two"));
    file("dialogs/dialog-test.tc", "dialog { uid = \"other\" }\n");
    comics->load_dialogs(nullptr);
    ASSERT_EQ(comics->dialog_count(), 1u);
    comics->load_dialogs((root + "/none-*.tc").c_str());
    ASSERT_EQ(comics->dialog_count(), 0u);
    reveal();
    press_key();
    ASSERT_EQ(player().line(), 1);
    EXPECT_EQ(std::u16string(player().rows().row(0)), u"a_b");
    reveal();
    press_key();
    step();
    EXPECT_EQ(finished_events().size(), 1u);
}

TEST_F(DialogTest, ScriptsShowRemarksAndDialogsAndWrongTypesAreReported) {
    EXPECT_EQ(lua("return Comics.DialogIsActive()"), "false");
    EXPECT_EQ(lua("return Comics.ShowDialog('two')"), "true");
    EXPECT_EQ(lua("return Comics.DialogIsActive()"), "true");
    EXPECT_EQ(lua("Comics.ShowRemark({x = 0, y = 0, z = 5}, 'cinder', 'happy', 'remark', 2)"), "nil");
    EXPECT_TRUE(comics->remark().active);
    EXPECT_EQ(comics->remark().duration, 2.0f);
    log.clear();

    struct Case {
        const char* call;
        const char* result;
        std::vector<std::string> errors;
        bool remark;
    };
    const Case cases[] = {
        {"return Comics.ShowDialog({})", "false", {"expected string value (table)\n"}, false},
        {"Comics.ShowRemark({x = 0, y = 0, z = 5}, 'cinder', 'happy', {}, 2)",
         "nil",
         {"expected string value (table)\n"},
         false},
        {"Comics.ShowRemark({x = 0, y = 0, z = 5}, 'cinder', 'happy', 7, 2)",
         "nil",
         {"expected string value (number)\n"},
         true},
        {"Comics.ShowRemark({x = 0, y = 0, z = 5}, 'cinder', 'happy', 'k', 'long')",
         "nil",
         {"expected numeric value (string)\n"},
         true},
        {"Comics.ShowRemark(5, 'cinder', 'happy', 'k', 1)", "nil", {"expected numeric value (number)\n"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        comics->update(10.0f); // ends a remark that shows
        log.clear();
        EXPECT_EQ(lua(c.call), c.result);
        EXPECT_EQ(hud_test::log_lines(log, "error", "ScriptStack"), c.errors);
        EXPECT_EQ(comics->remark().active, c.remark);
    }
}

} // namespace
