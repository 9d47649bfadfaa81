// The popup: the split of its text into lines, its display time counted in the update pass (also while the
// TimeLine is frozen) with one timeout event, and its box and lines queued on the null backend with a font
// written field by field, whose glyphs are 20 pixels square, so that every measure is known in advance.
#include "Core/app/Updatable.h"
#include "Game/Hud/kt_Popup.h"
#include "tools/font_list_writer.h"

#include "HudTestSupport.h"

#include <cmath>

namespace {

using ktw1::Popup;

struct Counter : EventHandler {
    void on__event() override { ++calls; }
    int calls = 0;
};

std::vector<std::string> lines_of(const Popup& p) {
    std::vector<std::string> out;
    for (u32 i = 0; i < p.line_count(); ++i)
        out.push_back(p.line(i));
    return out;
}

TEST(Popup, TheTextSplitsIntoAtMostFourLinesWithoutLeadingBlanksOrEmptyLines) {
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"Hello\n\n   World", {"Hello", "World"}},
        {"A\nB\nC\nD\nE", {"A", "B", "C", "D"}},
        {"", {}},
        {nullptr, {}},
        {"\n \n", {}},
        {"  two  words  \nend", {"two  words  ", "end"}},
    };
    Popup p;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        p.set_text("left over");
        p.set_text(c.text);
        EXPECT_EQ(lines_of(p), c.lines);
    }
    EXPECT_FALSE(p.is_active()) << "set_text does not show the popup";
    EXPECT_EQ(p.line(4), nullptr);
}

TEST(Popup, ATextOf236CharactersOrMoreIsCutTo235WithAWarning) {
    test::LogSession log;
    Popup p;
    for (u32 length : {235u, 236u, 400u}) {
        SCOPED_TRACE(length);
        log.clear();
        const std::string text(length, 'x');
        p.set_text(text.c_str());
        ASSERT_EQ(p.line_count(), 1u);
        EXPECT_EQ(std::string(p.line(0)), std::string(235, 'x'));
        const std::vector<std::string> warnings = hud_test::log_lines(log, "warning", "Popup");
        if (length == 235)
            EXPECT_TRUE(warnings.empty());
        else
            EXPECT_EQ(warnings,
                      std::vector<std::string>{"a text of " + std::to_string(length) + " characters is cut to 235\n"});
    }
}

// The update pass with the popup in it; the TimeLine's freeze undone after each test.
struct PopupTime : testing::Test {
    void SetUp() override {
        popup.add_handler(&handler);
        Updatable::update_all(0.0f); // the popup joins the list
    }
    void TearDown() override { TimeLine::Instance()->freeze(false); }
    // n passes of dt milliseconds.
    void pass(u32 n, f32 dt = 16.0f) {
        for (u32 i = 0; i < n; ++i)
            Updatable::update_all(dt);
    }

    Popup popup;
    Counter handler;
};

TEST_F(PopupTime, SixteenMillisecondUpdatesKeepItShownAfterThe187thAndHideItAtThe188thWithOneEvent) {
    EXPECT_TRUE(popup.set_active(true));
    EXPECT_EQ(popup.time_left(), 3.0f);
    pass(187); // 2992 ms
    EXPECT_TRUE(popup.is_active());
    EXPECT_TRUE(popup.enabled());
    EXPECT_EQ(handler.calls, 0);
    pass(1); // 3008 ms
    EXPECT_FALSE(popup.is_active());
    EXPECT_FALSE(popup.enabled());
    EXPECT_EQ(handler.calls, 1);
    pass(100);
    EXPECT_EQ(handler.calls, 1) << "hidden, the popup is not updated";
}

TEST_F(PopupTime, ShowingItAgainRestartsTheFullThreeSeconds) {
    popup.set_active(true);
    pass(100, 20.0f); // 2000 ms
    EXPECT_NEAR(popup.time_left(), 1.0f, 1e-4f);
    popup.set_active(true);
    EXPECT_EQ(popup.time_left(), 3.0f);
    pass(149, 20.0f); // 2980 ms
    EXPECT_TRUE(popup.is_active());
    pass(2, 20.0f);
    EXPECT_FALSE(popup.is_active());
    EXPECT_EQ(handler.calls, 1);
}

TEST_F(PopupTime, HidingItFiresNothingAndStopsTheCount) {
    popup.set_active(true);
    pass(10);
    EXPECT_FALSE(popup.set_active(false));
    EXPECT_FALSE(popup.is_active());
    EXPECT_FALSE(popup.enabled());
    const f32 left = popup.time_left();
    pass(300);
    EXPECT_EQ(popup.time_left(), left);
    EXPECT_EQ(handler.calls, 0);
}

TEST_F(PopupTime, ItCountsDownWhileTheTimeLineIsFrozen) {
    EXPECT_TRUE(popup.run_when_frozen());
    EXPECT_FALSE(popup.unscaled_time());
    TimeLine::Instance()->freeze(true);
    popup.set_active(true);
    pass(188);
    EXPECT_FALSE(popup.is_active());
    EXPECT_EQ(handler.calls, 1);
}

// The popup's font "popup" (font "popup.normal"): line height 20 (ascent 15, descent 4, gap 1); 'W', '%', 'A' and
// 'B' advance 20 and are 20 x 20 pixels of the page "popup/page" from the line's top. The window is 1280 x 720.
struct PopupDraw : testing::Test {
    void SetUp() override {
        ASSERT_TRUE(rig.ready()) << rig.log.raw_text();
        tp25::FontListRecord list;
        list.names = {"popup.normal", "popup/page"};
        tp25::FontRecord font;
        const i32 metrics[7] = {20, 20, 0, 0, 15, 4, 1};
        std::copy(metrics, metrics + 7, font.metrics);
        for (char16_t code : {u'W', u'%', u'A', u'B'})
            font.glyphs.push_back({u16(code), 1, 0, -15, 20, 0, 0, 0.625f, 0.625f});
        list.fonts.push_back(font);
        hud_test::PackageBuilder package;
        package.texture("popup/page", 32, 32, [](u32, u32) { return 0xFFFFFFFFu; });
        package.resource(FontList::ClassName, "popup", FontList::FormatVersion, tp25::font_list_payload(list));
        ASSERT_TRUE(package.read(rig.cache, "popup-package")) << rig.log.raw_text();
        page = rig.video->get_texture("popup/page");
        ASSERT_FALSE(page.handle.is_null());
        white = rig.render->override_texture()->ref();
        popup.set_margin(60);
        rig.log.clear();
    }
    // The quads of this frame's glyphs and box.
    std::vector<hud_test::Quad> glyphs() { return hud_test::quads(hud_test::queued(rig.r2d, Popup::TextLayer, page)); }
    std::vector<Vertex2D> box_triangles() { return hud_test::queued(rig.r2d, Popup::BoxLayer, white); }
    // The filled rectangle's two triangles cover exactly this rectangle, in the box's colour.
    static void expect_rectangle(const std::vector<Vertex2D>& v, f32 left, f32 top, f32 right, f32 bottom) {
        ASSERT_EQ(v.size(), 6u);
        for (const Vertex2D& p : v) {
            EXPECT_TRUE(p.x == left || p.x == right) << p.x;
            EXPECT_TRUE(-p.y == top || -p.y == bottom) << -p.y;
            EXPECT_EQ(p.colour, 0x3F000000u);
            EXPECT_FLOAT_EQ(p.z, Render2D::layer_depth(Popup::BoxLayer));
        }
        const std::vector<hud_test::Quad> q = hud_test::quads(v);
        EXPECT_EQ(q[0].left - 0.5f, left);
        EXPECT_EQ(q[0].right - 0.5f, right);
        EXPECT_EQ(q[0].top - 0.5f, top);
        EXPECT_EQ(q[0].bottom - 0.5f, bottom);
    }

    r2d_test::Rig rig{1280, 720};
    Popup popup;
    Texture_ref page, white;
};

TEST_F(PopupDraw, OneLineOf200By20WithMargin60IsCentredInA320By162Box) {
    popup.set_font("popup");
    popup.set_color(1.0f, 0.7f, 0.0f, 1.0f);
    popup.set_text("WWWWWWWWWW");
    popup.set_active(true);
    rig.r2d->begin();
    EXPECT_EQ(rig.r2d->text_size(popup.font(), "WWWWWWWWWW"), Vector2(200, 20));
    popup.draw(rig.r2d);
    // s = 20 + 22 = 42 = T, x = (1280 - 200) / 2 = 540, y = (720 - 42) / 2 = 339; the box from (480, 279) is
    // 320 x 162.
    expect_rectangle(box_triangles(), 480, 279, 800, 441);
    const std::vector<hud_test::Quad> q = glyphs();
    ASSERT_EQ(q.size(), 10u);
    for (u32 i = 0; i < q.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(q[i].left, 540.0f + 20.0f * f32(i));
        EXPECT_EQ(q[i].top, 339.0f);
        EXPECT_EQ(q[i].right - q[i].left, 20.0f);
        EXPECT_EQ(q[i].bottom - q[i].top, 20.0f);
        EXPECT_EQ(q[i].colour, 0xFFFFB200u) << "alpha 255, red 255, green 178, blue 0";
        EXPECT_FLOAT_EQ(q[i].z, Render2D::layer_depth(Popup::TextLayer));
    }
    rig.r2d->end();
    EXPECT_TRUE(hud_test::complaints(rig.log).empty()) << rig.log.raw_text();
}

TEST_F(PopupDraw, LinesStepByTheTallestHeightPlusItsTruncatedTenthMoreAndPrintAsLiteralText) {
    popup.set_font("popup");
    popup.set_text("AB\nW%%W\n  A");
    popup.set_active(true);
    rig.r2d->begin();
    popup.draw(rig.r2d);
    // w_max 80, h_max 20, s 42, T 126: x = 600, y = 297; each line centred in an 80 x 20 box.
    expect_rectangle(box_triangles(), 540, 237, 740, 483);
    const std::vector<hud_test::Quad> q = glyphs();
    ASSERT_EQ(q.size(), 7u) << "\"W%%W\" is four characters";
    const f32 expected[7][2] = {{620, 297}, {640, 297}, {600, 339}, {620, 339}, {640, 339}, {660, 339}, {630, 381}};
    for (u32 i = 0; i < 7; ++i) {
        EXPECT_EQ(q[i].left, expected[i][0]) << i;
        EXPECT_EQ(q[i].top, expected[i][1]) << i;
    }
    rig.r2d->end();
}

TEST_F(PopupDraw, AnEmptyTextDrawsOnlyTheBoxAndABackgroundReplacesTheRectangle) {
    popup.set_font("popup");
    popup.set_text("");
    popup.set_active(true);
    rig.r2d->begin();
    popup.draw(rig.r2d);
    // w_max 10, T 0: x = 635, y = 360.
    expect_rectangle(box_triangles(), 575, 300, 705, 420);
    EXPECT_TRUE(glyphs().empty());
    rig.r2d->end();

    hud_test::PackageBuilder package;
    package.texture("plate", 8, 8, [](u32, u32) { return 0xFF808080u; });
    ASSERT_TRUE(package.read(rig.cache, "plate-package"));
    popup.set_background("plate");
    popup.set_text("WWWWWWWWWW");
    const Texture_ref plate = rig.video->get_texture("plate");
    rig.r2d->begin();
    popup.draw(rig.r2d);
    EXPECT_TRUE(box_triangles().empty());
    const std::vector<hud_test::Quad> box = hud_test::quads(hud_test::queued(rig.r2d, Popup::BoxLayer, plate));
    ASSERT_EQ(box.size(), 1u);
    EXPECT_EQ(box[0].left, 480.0f);
    EXPECT_EQ(box[0].top, 279.0f);
    EXPECT_EQ(box[0].right, 800.0f);
    EXPECT_EQ(box[0].bottom, 441.0f);
    EXPECT_EQ(box[0].colour, 0xCCFFFFFFu) << "80 % opaque";
    EXPECT_EQ(glyphs().size(), 10u);
    rig.r2d->end();
}

TEST_F(PopupDraw, WithoutAFontOnlyTheBoxIsDrawnWithOneWarningADraw) {
    popup.set_text("WWWWWWWWWW\nW");
    popup.set_active(true);
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        rig.log.clear();
        rig.r2d->begin();
        popup.draw(rig.r2d);
        // Lines measured as 10 x 10: s 21, T 42, x 635, y 339.
        expect_rectangle(box_triangles(), 575, 279, 705, 441);
        EXPECT_TRUE(glyphs().empty());
        rig.r2d->end();
        EXPECT_EQ(hud_test::complaints(rig.log),
                  std::vector<std::string>{"warning|Popup|no font, drawing the box without its 2 line(s)\n"});
    }
}

TEST_F(PopupDraw, HiddenItQueuesNothing) {
    popup.set_font("popup");
    popup.set_text("WWWW");
    rig.r2d->begin();
    popup.draw(rig.r2d);
    EXPECT_TRUE(box_triangles().empty());
    EXPECT_TRUE(glyphs().empty());
    rig.r2d->end();
    EXPECT_TRUE(hud_test::complaints(rig.log).empty());
}

} // namespace
