// The comics' text rows (a table of separators and limits) and the remark on the world harness: its fade against
// remark_ref.py for a remark longer and one shorter than the fade-in, its balloon's layout against the same script,
// the localized text or the key itself, and the calls that show nothing.
#include "ComicsWorldSupport.h"

#include "Core/app/Localization.h"

namespace {

using comics_test::ComicsWorld;
using ktw1::ComicsRows;

std::vector<std::u16string> rows_of(const ComicsRows& rows) {
    std::vector<std::u16string> out;
    for (u32 i = 0; i < rows.count(); ++i)
        out.push_back(rows.row(i));
    return out;
}

TEST(ComicsRows, TextsSplitAtTheirSeparatorsIntoAtMostEightRowsOf123Characters) {
    const std::u16string long_row(130, u'x');
    struct Case {
        const char16_t* text;
        bool at_underscore;
        std::vector<std::u16string> rows;
    };
    const Case cases[] = {
        {u"a|b|c", true, {u"a", u"b", u"c"}},
        {u"a|b|c", false, {u"a", u"b", u"c"}},
        {u"a_b", true, {u"a", u"b"}},
        {u"a_b", false, {u"a_b"}},
        {u"0|1|2|3|4|5|6|7|8|9|10", false, {u"0", u"1", u"2", u"3", u"4", u"5", u"6", u"7"}},
        {u"a||b", false, {u"a", u"", u"b"}},
        {u"end|", false, {u"end", u""}},
        {u"", false, {u""}},
        {nullptr, true, {u""}},
        {long_row.c_str(), false, {std::u16string(123, u'x')}},
    };
    ComicsRows rows;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)) : "(null)");
        rows.split(c.text, c.at_underscore);
        EXPECT_EQ(rows_of(rows), c.rows);
    }
}

using RemarkTest = ComicsWorld;

TEST_F(RemarkTest, ItsAlphaFollowsTheFadesAndItEndsAtTheFirstUpdateAfterItsTime) {
    for (const char* duration : {"3", "0.5"}) {
        SCOPED_TRACE(duration);
        comics->show_remark(0, 0, 5, "cinder", "happy", "a", f32(std::atof(duration)));
        ASSERT_TRUE(comics->remark().active);
        EXPECT_EQ(comics->remark().alpha, 0.0f);
        const auto expected = reference(std::string("remark-") + duration);
        for (size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(i);
            comics->update(0.016f);
            EXPECT_NEAR(comics->remark().alpha, std::stof(expected[i][0]), 1e-6f);
            ASSERT_EQ(comics->remark().active, expected[i][1] == "1");
        }
        EXPECT_FALSE(comics->remark().active);
    }
    // The 3 s remark: opaque from 0.7 s to 2.5 s, and its last update comes after 3 s.
    const auto three = reference("remark-3");
    EXPECT_EQ(three.size(), 188u) << "3.008 s";
    EXPECT_EQ(three[44][0], "1");
    // The 0.5 s remark never reaches full opacity.
    for (const auto& line : reference("remark-0.5"))
        EXPECT_LT(std::stof(line[0]), 1.0f);
}

TEST_F(RemarkTest, TheBalloonStretchesToItsLocalizedRowsWithItsTailOnTheProjectedPoint) {
    Localization* strings = Localization::Instance();
    ASSERT_TRUE(strings->load_strings(
        "EN", file("EN-test.inf", "[Strings]\nIDI_STRINGCOUNT = 1\nrmk.test = \"Hey|there_you\"\n").c_str()));
    strings->select_locale("EN", nullptr);
    // A point on the camera's axis projects to the window's middle.
    comics->show_remark(0, 0, 5, "cinder", "happy", "rmk.test", 3);
    const ktw1::ComicsRemark& r = comics->remark();
    ASSERT_TRUE(r.active);
    ASSERT_EQ(r.rows.count(), 3u);
    EXPECT_EQ(r.text_width, 100.0f);
    EXPECT_EQ(r.row_height, 20.0f);
    const auto g = reference("remark-geometry")[0];
    const f32 got[6] = {r.scale_x, r.scale_y, r.x, r.y, r.text_x, r.text_y};
    for (u32 i = 0; i < 6; ++i)
        EXPECT_NEAR(got[i], std::stof(g[i]), 1e-4f) << i;
    EXPECT_EQ(r.portrait.frame(0).texture.handle, texture("cinder-happy").handle);

    // Opaque at 1 s: the balloon's one quad and the rows' glyphs, in the configuration's colour at the fade's alpha.
    for (u32 i = 0; i < 63; ++i)
        comics->update(0.016f);
    ASSERT_EQ(r.alpha, 1.0f);
    const std::vector<hud_test::Quad> balloon = drawn(ktw1::ComicsRemark::BalloonLayer, texture("balloon"));
    ASSERT_EQ(balloon.size(), 1u);
    EXPECT_EQ(balloon[0].colour, 0xFFFFFFFFu);
    EXPECT_NEAR(balloon[0].right - balloon[0].left, 256.0f * r.scale_x, 1e-3f);
    EXPECT_NEAR(balloon[0].bottom - balloon[0].top, 128.0f * r.scale_y, 1e-3f);
    const std::vector<hud_test::Quad> glyphs = drawn(ktw1::ComicsRemark::TextLayer, page());
    ASSERT_EQ(glyphs.size(), 11u) << "Hey, there, you";
    EXPECT_EQ(glyphs[0].colour, 0xFF102030u);
    EXPECT_NEAR(glyphs[0].left, r.text_x, 1.0f);
    EXPECT_NEAR(glyphs[3].top - glyphs[0].top, 20.0f, 1e-3f) << "one row height down";

    // A key without a string is its own text.
    comics->show_remark(0, 0, 5, "cinder", "happy", "no.such.key", 3);
    ASSERT_EQ(r.rows.count(), 1u);
    EXPECT_EQ(std::u16string(r.rows.row(0)), u"no.such.key");
    const std::vector<std::string> complaints = hud_test::complaints(log);
    EXPECT_TRUE(complaints.empty()) << complaints.front();
}

TEST_F(RemarkTest, WithoutACameraOrAUsableBalloonItShowsNothing) {
    struct Case {
        const char* name;
        std::string config;
        bool camera;
        std::vector<std::string> errors;
    };
    const Case cases[] = {
        {"no camera", comics_test::config_text(), false, {}},
        {"no balloon", "kt_ComicsConfig { font = \"comics\" }\n", true, {"no balloon configured, showing no remark\n"}},
        {"no width",
         comics_test::config_text("0.5", "0 y = 84"),
         true,
         {"the text area of the balloon \"tex-balloon\" is 0 x 84, showing no remark\n"}},
        {"no height",
         comics_test::config_text("0.5", "216 y = 0"),
         true,
         {"the text area of the balloon \"tex-balloon\" is 216 x 0, showing no remark\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load(c.config);
        comics->set_camera(c.camera ? camera.handle() : Handle());
        log.clear();
        comics->show_remark(0, 0, 5, "cinder", "happy", "a", 3);
        EXPECT_FALSE(comics->remark().active);
        EXPECT_EQ(hud_test::log_lines(log, "error", "kt.Comics"), c.errors);
        EXPECT_TRUE(drawn(ktw1::ComicsRemark::BalloonLayer, texture("balloon")).empty());
    }
    // A camera that is gone resolves to nothing.
    load(comics_test::config_text());
    {
        cam::Camera passing;
        comics->set_camera(passing.handle());
    }
    comics->show_remark(0, 0, 5, "cinder", "happy", "a", 3);
    EXPECT_FALSE(comics->remark().active);
}

} // namespace
