// The notifications on the world harness (window 1920 x 1080) with a camera at the origin looking along +z and a
// font "nf" written field by field (letters and digits 20 pixels square on the page "nf/page"): which styles
// messages find, what the camera lets through, the placement against notification_ref.py's sequence, the opacity
// and rise timelines against its model, animated messages, the text limits and glyph warnings, the banner queue's
// order, fades and box, the script function from Lua with wrong counts and types, and the program's own
// ui-notification.tc with the baked fonts "font'notification".
#include "Game/Hud/kt_Notification.h"

#include "Engine/Animation/ani_GenericAnimation.h"
#include "Engine/Camera/cam_Camera.h"
#include "tools/font_list_writer.h"

#include "ConfigTestSupport.h"
#include "HudWorldSupport.h"
#include "NotificationTestSupport.h"

#include <cmath>
#include <cstdlib>
#include <unistd.h>

namespace {

namespace N = ktw1::Notification;
using notification_test::ref_lines;
using Strings = std::vector<std::string>;

std::u16string wide(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

// The tab-separated fields of a reference line.
Strings fields(const std::string& line) {
    Strings out(1);
    for (char c : line) {
        if (c == '\t')
            out.emplace_back();
        else
            out.back() += c;
    }
    return out;
}

// This frame's quads of the notifications: the messages' glyphs, the banner's glyphs and its box's triangles.
struct Drawn {
    std::vector<hud_test::Quad> messages, banner_text;
    std::vector<Vertex2D> box;
};

class NotificationTest : public hud_test::HudWorld {
protected:
    void SetUp() override {
        HudWorld::SetUp();
        N::shutdown();
        tp25::FontListRecord list;
        list.names = {"nf.normal", "nf/page"};
        tp25::FontRecord font;
        const i32 metrics[7] = {20, 20, 0, 0, 15, 4, 1};
        std::copy(metrics, metrics + 7, font.metrics);
        std::u16string codes = u"0123456789";
        for (char16_t c = u'a'; c <= u'z'; ++c)
            codes += c, codes += char16_t(c - u'a' + u'A');
        for (char16_t code : codes)
            font.glyphs.push_back({u16(code), 1, 0, -15, 20, 0, 0, 0.625f, 0.625f});
        list.fonts.push_back(font);
        hud_test::PackageBuilder package;
        package.texture("nf/page", 32, 32, [](u32, u32) { return 0xFFFFFFFFu; });
        package.resource(FontList::ClassName, "nf", FontList::FormatVersion, tp25::font_list_payload(list));
        ASSERT_TRUE(package.read(ResourceCache::Instance(), "nf-package"));
        page = VideoSystem::Instance()->get_texture("nf/page");
        ASSERT_FALSE(page.handle.is_null());

        file("bounce.tc", R"(channel_set {
    channel { name = "x"  data_type = "float1"  interp_type = "linear"
              key { type = "linear"  time = 0  val_0 = 0 }
              key { type = "linear"  time = 1  val_0 = -40 } }
})");
        std::string styles = R"(kt_NotificationConfig {
    style { name = "Retry" font = "nf" color = #FFD700FF }
    style { name = "retry" font = "nf" color = #00FF00FF }
    style { name = "jitter" font = "nf" pos_deviation = 20 }
    style { name = "bounce" font = "nf" animation = "ROOT/bounce.tc" speed = 99 pos_deviation = 50 }
    style { name = "nofont" font = "missing" }
    style { name = "no_fade" font = "nf" opaque_time = 0.5 fadeout_time = 0 }
    style { name = "lost_anim" font = "nf" animation = "ROOT/none.tc" }
    style { name = "npc_damage" font = "nf" pos_deviation = 20 speed = 40 }
}
)";
        for (size_t at; (at = styles.find("ROOT")) != std::string::npos;)
            styles.replace(at, 4, root);
        N::load_config(file("notification.tc", styles).c_str());
        ASSERT_EQ(N::config().style.count(), 8u);
        N::set_camera(camera.handle().value());
        N::set_font("nf");
        log.clear();
    }
    void TearDown() override {
        N::shutdown();
        HudWorld::TearDown();
    }

    Drawn drawn() {
        render->begin();
        Render2D* r2d = Render2D::Instance();
        r2d->begin();
        N::draw(r2d);
        Drawn d{hud_test::quads(hud_test::queued(r2d, N::MessageLayer, page)),
                hud_test::quads(hud_test::queued(r2d, N::BannerTextLayer, page)),
                hud_test::queued(r2d, N::BannerBoxLayer, white)};
        r2d->end();
        render->end();
        return d;
    }
    Vector2 screen_of(f32 x, f32 y, f32 z) {
        Vector2 out;
        EXPECT_TRUE(camera.world_to_screen(x, y, z, out));
        return out;
    }
    void add(const char* style, const std::string& text, f32 x = 0, f32 y = 0, f32 z = 10) {
        N::add_message(x, y, z, style, wide(text).c_str());
    }
    std::string text_of(const ktw1::Notification::Text& t) { return std::string(t.text(), t.text() + t.length()); }

    cam::Camera camera;
    Texture_ref page;
};

TEST_F(NotificationTest, StylesMatchWithoutRegardToCaseTheFirstOfTwoWinsAndAnUnknownOneAddsNothing) {
    add("RETRY", "12");
    ASSERT_EQ(N::message_count(), 1u);
    EXPECT_EQ(N::message(0)->style, &N::config().style[0]);
    const Drawn d = drawn();
    ASSERT_EQ(d.messages.size(), 2u);
    EXPECT_EQ(d.messages[0].colour, 0xFFFFD700u) << "opaque, the first style's gold";

    add("nope", "12");
    EXPECT_EQ(N::message_count(), 1u);
    EXPECT_EQ(lines("error", N::Channel), Strings{"style named \"nope\" not found, ignoring message\n"});
}

TEST_F(NotificationTest, WithoutACameraOrBehindItNothingIsAddedSilentlyAndAPointFarAsideIsAdded) {
    N::set_camera(0);
    add("nope", "1");
    add("Retry", "1");
    {
        cam::Camera gone;
        N::set_camera(gone.handle().value());
    }
    add("Retry", "1");
    N::set_camera(camera.handle().value());
    add("Retry", "1", 0, 0, -10);  // behind
    add("Retry", "1", 0, 0, 0.5f); // nearer than the near distance
    add("nope", "1", 0, 0, -10);
    EXPECT_EQ(N::message_count(), 0u);
    EXPECT_TRUE(log.lines().empty()) << log.raw_text();

    add("Retry", "1", 1000, 0, 10);
    ASSERT_EQ(N::message_count(), 1u);
    EXPECT_GT(N::message(0)->anchor_x, 1920.0f) << "off the screen, but in front";
    EXPECT_EQ(N::message(0)->anchor_x, screen_of(1000, 0, 10).x);
}

TEST_F(NotificationTest, MessagesStartAtTheirPointOrScatterAlongTheDocumentedSequence) {
    add("Retry", "0", 0.5f, 1, 10);
    const Vector2 p = screen_of(0.5f, 1, 10);
    ASSERT_EQ(N::message_count(), 1u);
    EXPECT_EQ(N::message(0)->anchor_x, p.x);
    EXPECT_EQ(N::message(0)->anchor_y, p.y);
    EXPECT_EQ(N::message(0)->x, p.x) << "pos_deviation 0 still draws from the sequence, and adds nothing";
    EXPECT_EQ(N::message(0)->y, p.y);

    // The first draw went to the message above; the next ten to these.
    const Strings expected = ref_lines("placement 20");
    ASSERT_GE(expected.size(), 11u);
    for (u32 i = 1; i <= 10; ++i) {
        SCOPED_TRACE(i);
        add("jitter", "7", -1, 2, 12);
        const N::Message* m = N::message(i);
        ASSERT_NE(m, nullptr);
        const f32 offset = m->x - m->anchor_x;
        EXPECT_NEAR(offset, std::stod(expected[i]), 1e-3);
        EXPECT_GE(offset, -20.0f);
        EXPECT_LT(offset, 20.0f);
        EXPECT_EQ(m->y, m->anchor_y);
    }
}

TEST_F(NotificationTest, AMessageFadesAndRisesAsTheModelSaysAndGoesAtTheFirstUpdateAfterItsTime) {
    struct Case {
        const char* section;
        const char* style;
        f32 dt;
        f64 tolerance;
    };
    for (const Case& c : {Case{"message 0.125", "Retry", 0.125f, 0.0}, Case{"message 0.016", "Retry", 0.016f, 0.01},
                          Case{"message no-fade", "no_fade", 0.1f, 0.01}}) {
        SCOPED_TRACE(c.section);
        add(c.style, "42");
        ASSERT_EQ(N::message_count(), 1u);
        const f32 anchor_y = N::message(0)->anchor_y;
        const Strings expected = ref_lines(c.section);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(expected.back(), "removed");
        for (size_t u = 0; u < expected.size(); ++u) {
            SCOPED_TRACE(u);
            N::update(c.dt);
            if (expected[u] == "removed") {
                EXPECT_EQ(N::message_count(), 0u);
                break;
            }
            ASSERT_EQ(N::message_count(), 1u);
            const Strings f = fields(expected[u]);
            const Drawn d = drawn();
            ASSERT_EQ(d.messages.size(), 2u);
            EXPECT_EQ(d.messages[0].colour >> 24, u32(std::stoul(f[0])));
            EXPECT_EQ(d.messages[0].colour & 0xFFFFFFu, c.style[0] == 'R' ? 0xFFD700u : 0xFFFFFFu);
            EXPECT_NEAR(anchor_y - N::message(0)->y, std::stod(f[1]), c.tolerance);
        }
    }
    // The documented case: opaque 1 s, fade 1 s, 10 pixels a second: risen 20 pixels after 2 s, gone after.
    const Strings exact = ref_lines("message 0.125");
    ASSERT_EQ(exact.size(), 17u);
    EXPECT_EQ(fields(exact[15])[1], "20.0");
}

TEST_F(NotificationTest, TheTextBoxIsCentredOnTheMessageAndAsHighAsItsShareOfTheScreen) {
    add("Retry", "123");
    const N::Message* m = N::message(0);
    const Drawn d = drawn();
    ASSERT_EQ(d.messages.size(), 3u);
    // 60 pixels of text centred in the 300-pixel box at x; 20 pixels of line centred in the 21.6 of the box at y.
    EXPECT_NEAR(d.messages[0].left, m->x - 30.0f, 1e-3);
    EXPECT_NEAR(d.messages[2].right, m->x + 30.0f, 1e-3);
    EXPECT_NEAR(d.messages[0].top, m->y - 10.0f, 1e-3);
    EXPECT_NEAR(d.messages[0].bottom, m->y + 10.0f, 1e-3);
    EXPECT_FLOAT_EQ(d.messages[0].z, Render2D::layer_depth(N::MessageLayer));
}

TEST_F(NotificationTest, AnAnimatedMessageFollowsItsChannelAndIgnoresSpeedAndScatter) {
    add("bounce", "9", 0, 1, 10);
    const Vector2 p = screen_of(0, 1, 10);
    ASSERT_EQ(N::message_count(), 1u);
    const N::Message* m = N::message(0);
    ASSERT_NE(m->animation, nullptr);
    EXPECT_EQ(m->x, p.x);
    EXPECT_EQ(m->y, p.y) << "placed at its point from the start";
    // The channel runs linearly from 0 to -40 over one second and holds its last key.
    for (const f32 value : {-10.0f, -20.0f, -30.0f, -40.0f, -40.0f}) {
        N::update(0.25f);
        ASSERT_EQ(N::message_count(), 1u);
        EXPECT_EQ(N::message(0)->x, p.x);
        EXPECT_NEAR(N::message(0)->y, p.y + value, 1e-4);
    }
    N::update(0.75f + 0.001f);
    EXPECT_EQ(N::message_count(), 0u) << "gone after its 2 s, the animation with it";

    // Animation data that does not load: the message stays at its point.
    add("lost_anim", "9", 0, 1, 10);
    for (int i = 0; i < 3; ++i) {
        N::update(0.25f);
        EXPECT_EQ(N::message(0)->x, p.x);
        EXPECT_EQ(N::message(0)->y, p.y);
    }
    EXPECT_TRUE(asserts.failures().empty());
    EXPECT_EQ(
        lines("note", ani2::GenericAnimation::LogChannel),
        (Strings{"loaded \"" + root + "/bounce.tc\" animation\n", "animation \"" + root + "/none.tc\" not found\n"}));
}

// An animated message added once one like it has gone (a damage number after the first) takes its animation and the
// animation's channels from the one that went: nothing from an engine allocator, and it plays as the first did.
TEST_F(NotificationTest, AnAnimatedMessageAfterOneThatWentAllocatesNothingAndPlaysTheSame) {
    const Vector2 p = screen_of(0, 1, 10);
    const auto play = [&] {
        add("bounce", "9", 0, 1, 10);
        ASSERT_EQ(N::message_count(), 1u);
        N::update(0.5f);
        EXPECT_NEAR(N::message(0)->y, p.y - 20.0f, 1e-4) << "half-way through the channel";
        N::update(1.5f + 0.001f);
        EXPECT_EQ(N::message_count(), 0u);
    };
    play();
    const i64 before = hud_test::allocation_calls();
    for (int i = 0; i < 3; ++i)
        play();
    EXPECT_EQ(hud_test::allocation_calls(), before) << "engine allocations of three animated messages";
    EXPECT_TRUE(asserts.failures().empty());
}

TEST_F(NotificationTest, TextsAreCutTo123CharactersAndEachMissingGlyphIsWarnedAboutOnce) {
    const std::string long_text(200, 'a');
    add("Retry", long_text);
    N::add_message_utf8(0, 0, 10, "Retry", long_text.c_str());
    N::add_text(wide(long_text).c_str());
    ASSERT_EQ(N::message_count(), 2u);
    for (u32 i = 0; i < 2; ++i)
        EXPECT_EQ(text_of(N::message(i)->text), std::string(123, 'a')) << i;
    ASSERT_EQ(N::banner_count(), 1u);
    EXPECT_EQ(text_of(N::banner(0)->text), std::string(123, 'a'));
    EXPECT_TRUE(log.lines().empty()) << log.raw_text();

    N::add_message(0, 0, 10, "Retry", u"a~b c#d \u00e9");
    EXPECT_EQ(lines("warning", N::Channel), (Strings{"font \"nf\" has no glyph for character ~ (007E)\n",
                                                     "font \"nf\" has no glyph for character # (0023)\n",
                                                     "font \"nf\" has no glyph for character ? (00E9)\n"}));
    // The check reads the text as given, not the kept copy: 200 characters, or 127 of an 8-bit text.
    for (const bool utf8 : {false, true}) {
        log.clear();
        const std::string tildes(200, '~');
        if (utf8)
            N::add_message_utf8(0, 0, 10, "Retry", tildes.c_str());
        else
            add("Retry", tildes);
        EXPECT_EQ(lines("warning", N::Channel).size(), utf8 ? 127u : 200u);
    }
    EXPECT_EQ(N::message_count(), 5u) << "the messages stay";
}

TEST_F(NotificationTest, AMissingFontWarnsOnceLooksNoGlyphUpAndDrawsNoText) {
    add("nofont", "a~#");
    add("nofont", "b~#");
    ASSERT_EQ(N::message_count(), 2u);
    EXPECT_TRUE(N::message(0)->font.is_null());
    EXPECT_EQ(lines("warning", "Font2D"), (Strings{"font-list \"missing\" not found\n"})) << "not again per message";
    EXPECT_TRUE(lines("warning", N::Channel).empty());
    log.clear();
    EXPECT_TRUE(drawn().messages.empty()) << "nothing to draw them with";
    N::add_text(u"banner");
    N::set_font("missing");
    N::update(1.0f);
    const Drawn d = drawn();
    EXPECT_EQ(d.box.size(), 6u);
    EXPECT_TRUE(d.banner_text.empty());
    EXPECT_TRUE(asserts.failures().empty()) << log.raw_text();
}

TEST_F(NotificationTest, FiveHundredMessagesInOneFrameAllStay) {
    for (u32 i = 0; i < 500; ++i)
        add("npc_damage", std::to_string(i), f32(i % 7), 0, 10);
    EXPECT_EQ(N::message_count(), 500u);
    N::update(0.5f);
    EXPECT_EQ(N::message_count(), 500u);
    EXPECT_EQ(drawn().messages.size(), 10u + 90u * 2 + 400u * 3) << "every message's digits";
    N::update(1.6f);
    EXPECT_EQ(N::message_count(), 0u);
}

TEST_F(NotificationTest, BannerTextsShowOneAfterAnotherWithTheModelsFadesInTheirBox) {
    const char16_t* texts[] = {u"first", u"second", u"third"};
    for (const char16_t* t : texts)
        N::add_text(t);
    const Strings expected = ref_lines("banner 0.1");
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(expected.back(), "empty");
    // The documented points: at 0.3 s box 82 and text 127, during the hold 165 and 255.
    EXPECT_EQ(expected[2], "0\t82\t127");
    EXPECT_EQ(expected[10], "0\t165\t255");
    std::vector<size_t> heads_at;
    for (size_t u = 0; u < expected.size(); ++u) {
        SCOPED_TRACE(u);
        N::update(0.1f);
        const Drawn d = drawn();
        if (expected[u] == "empty") {
            EXPECT_EQ(N::banner_count(), 0u);
            EXPECT_TRUE(d.box.empty());
            break;
        }
        const Strings f = fields(expected[u]);
        const u32 head = u32(std::stoul(f[0]));
        if (heads_at.size() == head)
            heads_at.push_back(u);
        ASSERT_EQ(N::banner_count(), 3u - head);
        EXPECT_EQ(N::banner(0)->text.text(), std::u16string(texts[head]));
        ASSERT_EQ(d.box.size(), 6u);
        EXPECT_EQ(d.box[0].colour, u32(std::stoul(f[1])) << 24) << "black";
        ASSERT_EQ(d.banner_text.size(), std::u16string(texts[head]).size());
        EXPECT_EQ(d.banner_text[0].colour, u32(std::stoul(f[2])) << 24 | 0x999999u);
    }
    // Equal spans, the first head there before the first update: the first update after 4.6 s, the 47th, since 46
    // single-precision steps of 0.1 sum to just below 4.6.
    ASSERT_EQ(heads_at.size(), 3u);
    EXPECT_EQ(heads_at[1] + 1, 47u);
    EXPECT_EQ(heads_at[2] - heads_at[1], 47u);
}

TEST_F(NotificationTest, TheBannerBoxSpansTheRightOfTheScreenAndTheTextSitsInsideIt) {
    N::add_text(u"Unlocked");
    N::update(1.0f);
    const Drawn d = drawn();
    ASSERT_EQ(d.box.size(), 6u);
    for (const Vertex2D& v : d.box) {
        EXPECT_TRUE(std::fabs(v.x - 0.58f * 1920) < 1e-3f || v.x == 1920.0f) << v.x;
        EXPECT_TRUE(std::fabs(-v.y - 0.76f * 1080) < 1e-3f || std::fabs(-v.y - 0.88f * 1080) < 1e-3f) << -v.y;
        EXPECT_FLOAT_EQ(v.z, Render2D::layer_depth(N::BannerBoxLayer));
    }
    ASSERT_EQ(d.banner_text.size(), 8u);
    // Left-aligned 0.02 H in from the box's left edge, centred in the 0.1 H below its top inset.
    EXPECT_NEAR(d.banner_text[0].left, 0.58f * 1920 + 21.6f, 1e-3);
    EXPECT_NEAR(d.banner_text[0].top, 0.76f * 1080 + 21.6f + (108.0f - 20.0f) / 2, 1e-3);
    EXPECT_FLOAT_EQ(d.banner_text[0].z, Render2D::layer_depth(N::BannerTextLayer));
}

TEST_F(NotificationTest, AChangedFileReloadsTheStylesInPlaceAndAMissingOneLeavesNone) {
    test::FakePackage package;
    const char* name = ktw1::kt_NotificationConfig::FileName;
    package.put(name, "kt_NotificationConfig { style { name = \"hit\" font = \"nf\" color = #FF0000FF } }", 10);
    N::load_config(name);
    ASSERT_EQ(N::config().style.count(), 1u);
    add("hit", "1");
    ASSERT_EQ(drawn().messages.size(), 1u);
    EXPECT_EQ(drawn().messages[0].colour, 0xFFFF0000u);

    // The live message refers to its style's slot: it shows the new colour and timing at once.
    Serializable::set_auto_reload(true);
    Serializable::reload_bound_files(Serializable::reload_countdown());
    package.put(
        name, "kt_NotificationConfig { style { name = \"hit\" font = \"nf\" color = #0000FFFF opaque_time = 5 } }", 20);
    Serializable::reload_bound_files(0.5f);
    Serializable::set_auto_reload(false);
    EXPECT_EQ(drawn().messages[0].colour, 0xFF0000FFu);
    N::update(2.5f);
    EXPECT_EQ(N::message_count(), 1u) << "opaque for 5 s now";

    log.clear();
    N::load_config("config/none.tc");
    EXPECT_EQ(N::config().style.count(), 0u);
    EXPECT_EQ(lines("warning", "Serializable"),
              Strings{"file named \"config/none.tc\" doesn't exist, ignoring bind\n"});
    add("hit", "1");
    EXPECT_EQ(N::message_count(), 1u) << "the old one stays; the new one finds no style";
    N::add_text(u"still shown");
    EXPECT_EQ(drawn().box.size(), 6u);
}

// The program's configuration and fonts, read where the game reads them (the content folder).
class NotificationProgramTest : public NotificationTest {
protected:
    void SetUp() override {
        NotificationTest::SetUp();
        load_program_package("font-notification.tp25");
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
        here = cwd;
        ASSERT_EQ(chdir(TARVOS_PROGRAM_DATA_DIR), 0);
        N::shutdown();
        N::load_config(ktw1::kt_NotificationConfig::FileName);
        N::set_camera(camera.handle().value());
        log.clear();
    }
    void TearDown() override {
        EXPECT_EQ(chdir(here.c_str()), 0);
        NotificationTest::TearDown();
    }
    std::string here;
};

TEST_F(NotificationProgramTest, TheGamesStylesAndFontsAreThereAndTheDamageBounceRisesAndSettles) {
    ASSERT_EQ(N::config().style.count(), 3u);
    N::set_font("font'notification.outlined");
    EXPECT_NE(Font::resolve(N::banner_font()), nullptr);
    for (const char* style : {"retry", "pc_damage", "npc_damage"})
        N::add_message_utf8(0, 0, 10, style, "Attempts left: 3, damage 1234567890");
    ASSERT_EQ(N::message_count(), 3u);
    for (u32 i = 0; i < 3; ++i)
        EXPECT_NE(Font::resolve(N::message(i)->font), nullptr) << i;
    EXPECT_TRUE(hud_test::complaints(log).empty()) << log.raw_text();

    // pc_damage: up 40 pixels at 0.25 s, back down 10 at 0.5 s, and settled there at 1 s.
    const N::Message* pc = N::message(1);
    ASSERT_NE(pc->animation, nullptr);
    const f32 anchor_y = pc->anchor_y;
    const f32 at[] = {-40.0f, -30.0f, -32.0f, -30.0f};
    for (const f32 offset : at) {
        N::update(0.25f);
        const N::Message* m = N::message(1);
        ASSERT_NE(m, nullptr);
        EXPECT_NEAR(m->y, anchor_y + offset, 1e-3);
    }
}

TEST_F(NotificationProgramTest, ScriptsAddMessagesAndWrongArgumentsAreReportedWithoutACrash) {
    EXPECT_EQ(lua("Notification.AddMessage({x=1,y=2,z=3}, \"npc_damage\", \"12\")"), "nil");
    ASSERT_EQ(N::message_count(), 1u);
    EXPECT_EQ(N::message(0)->style, &N::config().style[2]);
    EXPECT_EQ(text_of(N::message(0)->text), "12");
    EXPECT_EQ(N::message(0)->anchor_x, screen_of(1, 2, 3).x);
    EXPECT_TRUE(hud_test::complaints(log).empty()) << log.raw_text();

    // A number as the text is reported and used in its text form.
    EXPECT_EQ(lua("Notification.AddMessage({x=1,y=2,z=3}, \"npc_damage\", 25)"), "nil");
    ASSERT_EQ(N::message_count(), 2u);
    EXPECT_EQ(text_of(N::message(1)->text), "25");
    EXPECT_EQ(lines("error", "ScriptStack"), Strings{"expected string value (number)\n"});

    struct Case {
        const char* call;
        Strings errors;
        const char* assertion;
    };
    const Case cases[] = {
        {"Notification.AddMessage({x=1,y=2,z=3}, \"npc_damage\")", {"expected string value (nil)\n"}, nullptr},
        {"Notification.AddMessage({x=1,y=2,z=3}, {}, \"12\")", {"expected string value (table)\n"}, nullptr},
        {"Notification.AddMessage({x=1,y=2,z=3}, nil, {})",
         {"expected string value (table)\n", "expected string value (nil)\n"},
         nullptr},
        {"Notification.AddMessage()",
         {"expected string value (nil)\n", "expected string value (nil)\n", "expected numeric value (nil)\n"},
         nullptr},
        {"Notification__AddMessage({x=1,y=2,z=3}, \"npc_damage\")", {}, "stack.size() == 3"},
        {"Notification__AddMessage({x=1,y=2,z=3}, \"npc_damage\", \"1\", 4)", {}, "stack.size() == 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        log.clear();
        asserts.clear();
        EXPECT_EQ(lua(c.call), "nil");
        EXPECT_EQ(lines("error", "ScriptStack"), c.errors);
        if (c.assertion)
            EXPECT_TRUE(asserts.fired(c.assertion));
        else
            EXPECT_TRUE(asserts.failures().empty());
        EXPECT_EQ(N::message_count(), 2u) << "nothing added";
    }
}

} // namespace
