// The menu skin over the pictures, fonts and sounds the build writes (KT-UI and the font packages it names): its
// items as the null backend's 2D draw list holds them (the gauge's segments against skin_ref.py, the buttons' insets,
// the checkbox and the arrows, the labels' fonts and colours, the pointer at two display heights), the pointer mode
// the application's latest input decides, and the interface sounds on OpenAL Soft's loopback device.
#include "Game/App/kt_MenuSkin.h"

#include "Core/io/io_MemStream.h"
#include "Engine/Sound3D/a_Sound.h"
#include "Game/App/kt_App.h"
#include "Game/Config/kt_Param.h"
#include "Game/Hud/HudTestSupport.h"

#include "Game/App/AppUiSupport.h"

#include "Engine/Sound3D/SoundTestSupport.h"
#include "ReferenceScript.h"

#include <map>

namespace {

using ktw1::MenuSkin;

using app_test::read_ui;
using app_test::use_program_styles;

GameUI::DrawItem item(i32 left, i32 top, i32 right, i32 bottom, i32 level, u32 style, u8 flags = 0, i32 align = 0) {
    return {top, left, right, bottom, level, style, align, flags};
}

// The skin at a display of width x height over the built content.
struct SkinDraw : testing::Test {
    explicit SkinDraw(u32 width = 1280, u32 height = 720) : rig(width, height) {}
    void SetUp() override {
        ASSERT_TRUE(rig.ready()) << rig.log.raw_text();
        ASSERT_TRUE(read_ui(rig.cache)) << rig.log.raw_text();
        use_program_styles();
        rig.log.clear();
        skin.load_assets();
        ASSERT_TRUE(hud_test::complaints(rig.log).empty()) << rig.log.raw_text();
        rig.r2d->begin();
    }
    // The quads of the picture's frame on the layer.
    std::vector<hud_test::Quad> quads_of(const TextureImage& image, u32 layer) {
        return hud_test::quads(hud_test::queued(rig.r2d, layer, image.frame(0).texture));
    }
    std::vector<hud_test::Quad> quads_of(MenuSkin::Image image, u32 layer) {
        return quads_of(skin.image(image), layer);
    }
    // Every queued vertex on the pages of a font list ("<list>/page<n>"), on any layer.
    std::vector<Vertex2D> glyph_vertices(const std::string& list) {
        std::vector<Vertex2D> out;
        for (u32 page = 0; page < 8; ++page) {
            const Texture_ref t = rig.video->get_texture((list + "/page" + std::to_string(page)).c_str());
            if (t.handle.is_null())
                continue;
            for (u32 i = 0; i < rig.r2d->draw_list_count(); ++i) {
                const Drawable2D* d = rig.r2d->draw_list_entry(i);
                if (d->texture().handle == t.handle && d->primitive_count()) {
                    const auto* v = static_cast<const Vertex2D*>(d->vertices());
                    out.insert(out.end(), v, v + d->primitive_count() * 3);
                }
            }
        }
        return out;
    }

    r2d_test::Rig rig;
    ktw1::Kitewing01App app;
    MenuSkin skin{&app};
};

TEST(MenuSkinLayers, ALevelLiesOnLayer220LessTwiceItAndLevel100IsAsserted) {
    EXPECT_EQ(MenuSkin::layer_of(0), 220u);
    EXPECT_EQ(MenuSkin::layer_of(1), 218u);
    EXPECT_EQ(MenuSkin::layer_of(10), 200u);
    EXPECT_EQ(MenuSkin::layer_of(99), 22u);
    test::AssertRecorder asserts;
    EXPECT_EQ(MenuSkin::layer_of(100), 22u);
    EXPECT_TRUE(asserts.fired("level<100"));
    EXPECT_EQ(MenuSkin::layer_of(-3), 220u);
}

TEST_F(SkinDraw, TheGaugeLightsTheSegmentsWhoseTenthTheValueExceeds) {
    std::map<std::string, std::vector<std::vector<std::string>>> lit;
    std::istringstream rows(test::script_sections(TARVOS_SKIN_REF)["bars"]);
    for (std::string line; std::getline(rows, line);)
        lit[test::split_tabs(line)[0]].push_back(test::split_tabs(line));
    const u32 layer = MenuSkin::layer_of(2);
    for (const char* value : {"0.05", "0.1", "0.15", "0.5", "0.95", "1.0"}) {
        SCOPED_TRACE(value);
        rig.r2d->end();
        rig.r2d->begin();
        skin.draw_bar(item(100, 200, 600, 260, 2, 0), std::stof(value));
        const auto& expected = lit[value];
        u32 count = 0;
        for (u32 i = 0; i < MenuSkin::GaugeCount; ++i) {
            const std::vector<hud_test::Quad> q = quads_of(skin.gauge(i), layer);
            const auto row = std::find_if(expected.begin(), expected.end(),
                                          [&](const auto& r) { return std::stoul(r[1]) == i + 1; });
            ASSERT_EQ(q.size(), row == expected.end() ? 0u : 1u) << "segment " << i + 1;
            if (q.empty())
                continue;
            ++count;
            EXPECT_NEAR(q[0].left, std::stof((*row)[2]), 1e-3f);
            EXPECT_NEAR(q[0].top, std::stof((*row)[3]), 1e-3f);
            EXPECT_NEAR(q[0].right - q[0].left, std::stof((*row)[4]), 1e-3f);
            EXPECT_NEAR(q[0].bottom - q[0].top, std::stof((*row)[5]), 1e-3f);
        }
        EXPECT_EQ(count, expected.size());
    }
    // The documented counts: 0.95 lights nine, 0.1 none, 0.15 one.
    EXPECT_EQ(lit["0.95"].size(), 9u);
    EXPECT_EQ(lit["0.1"].size(), 0u);
    EXPECT_EQ(lit["0.15"].size(), 1u);
}

TEST_F(SkinDraw, AFocusedButtonIsInsetByHalfTheMarginAndDrawnWithItsOverPictureAndOrangeText) {
    // m = 0.02 x 720 = 14 pixels.
    const u32 layer = MenuSkin::layer_of(1);
    skin.draw_button(item(100, 200, 600, 260, 1, 0), "Play", false);
    skin.draw_button(item(100, 300, 600, 360, 1, 0), "Quit", true);
    const auto plain = quads_of(MenuSkin::imgMenuButton, layer + 1);
    const auto over = quads_of(MenuSkin::imgMenuButtonOver, layer + 1);
    ASSERT_EQ(plain.size(), 1u);
    ASSERT_EQ(over.size(), 1u);
    EXPECT_EQ(std::vector<f32>({plain[0].left, plain[0].top, plain[0].right, plain[0].bottom}),
              std::vector<f32>({114, 214, 586, 246}));
    EXPECT_EQ(std::vector<f32>({over[0].left, over[0].top, over[0].right, over[0].bottom}),
              std::vector<f32>({107, 307, 593, 353}));
    const std::vector<Vertex2D> text = glyph_vertices("font'menu-item");
    ASSERT_FALSE(text.empty());
    u32 white = 0, orange = 0;
    for (const Vertex2D& v : text) {
        EXPECT_FLOAT_EQ(v.z, Render2D::layer_depth(layer));
        white += v.colour == 0xFFFFFFFFu;
        orange += v.colour == 0xFFFF9900u;
    }
    EXPECT_EQ(white + orange, text.size());
    EXPECT_EQ(white, 4u * 6u) << "\"Play\"";
    EXPECT_EQ(orange, 4u * 6u) << "\"Quit\"";
}

TEST_F(SkinDraw, ACheckedBoxDrawsItsTickOnTheItemsLayerAndTheBoxBehindIt) {
    const u32 layer = MenuSkin::layer_of(3);
    skin.opacity = 0.5f;
    skin.draw_button(item(0, 0, 100, 100, 3, MenuSkin::style_checkbox_checked()), "ignored", false);
    skin.draw_button(item(200, 0, 300, 100, 3, MenuSkin::style_checkbox_unchecked()), "ignored", true);
    const auto tick = quads_of(MenuSkin::imgCheckboxCheck, layer);
    const auto box = quads_of(MenuSkin::imgCheckbox, layer + 1);
    const auto box_over = quads_of(MenuSkin::imgCheckboxOver, layer + 1);
    ASSERT_EQ(tick.size(), 1u);
    ASSERT_EQ(box.size(), 1u);
    ASSERT_EQ(box_over.size(), 1u) << "the unticked focused box";
    EXPECT_EQ(tick[0].left, box[0].left);
    EXPECT_EQ(tick[0].colour, 0x7FFFFFFFu) << "alpha = opacity";
    EXPECT_EQ(box[0].colour, 0x7FFFFFFFu);
    EXPECT_EQ(glyph_vertices("font'menu-item").size(), 0u) << "no text";
}

TEST_F(SkinDraw, TheRightArrowIsTheLeftOneMirrored) {
    const u32 layer = MenuSkin::layer_of(0);
    skin.draw_button(item(0, 0, 100, 100, 0, MenuSkin::styleArrowLeft), "<", false);
    const auto left = quads_of(MenuSkin::imgArrow, layer + 1);
    rig.r2d->end();
    rig.r2d->begin();
    skin.draw_button(item(0, 0, 100, 100, 0, MenuSkin::styleArrowRight), ">", false);
    const auto right = quads_of(MenuSkin::imgArrow, layer + 1);
    ASSERT_EQ(left.size(), 1u);
    ASSERT_EQ(right.size(), 1u);
    EXPECT_EQ(right[0].left, left[0].left);
    EXPECT_EQ(right[0].right, left[0].right);
    EXPECT_EQ(right[0].ua, left[0].ub) << "u exchanged";
    EXPECT_EQ(right[0].ub, left[0].ua);
    EXPECT_EQ(right[0].va, left[0].va) << "v kept";
    EXPECT_EQ(glyph_vertices("font'menu-item").size(), 0u);
}

TEST_F(SkinDraw, LabelsTakeTheirStylesFontAndColourAndAnUnknownStyleIsTheDefaultInWhite) {
    struct Case {
        u32 style;
        const char* list;
        u32 colour;
    };
    const Case cases[] = {
        {0x12345678u, "font'menu-item", 0xFFFFFFFFu},
        {MenuSkin::styleCreditsHeading, "font'menu-item", Render2D::pack_colour(0.5f, 0.5f, 0.5f, 1.0f)},
        {MenuSkin::styleCreditsName, "font'menu-item", Render2D::pack_colour(1.0f, 0.6f, 0.0f, 1.0f)},
        {MenuSkin::styleInfo, "font'info",
         Render2D::pack_colour(208.0f / 255.0f, 188.0f / 255.0f, 163.0f / 255.0f, 0.85f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        rig.r2d->end();
        rig.r2d->begin();
        skin.draw_label(item(100, 100, 700, 160, 4, c.style, 0, 1), "Abc");
        const std::vector<Vertex2D> v = glyph_vertices(c.list);
        ASSERT_EQ(v.size(), 3u * 6u);
        for (const Vertex2D& p : v)
            EXPECT_EQ(p.colour, c.colour);
        EXPECT_FLOAT_EQ(v[0].z, Render2D::layer_depth(MenuSkin::layer_of(4)));
    }
    EXPECT_EQ(cases[3].colour >> 24, 216u) << "0.85 x 255, truncated";
}

TEST_F(SkinDraw, TheMenuRowAndTheSelectedLineTakeTheirBackgrounds) {
    // Two layers behind the items of the sizer's level.
    const u32 layer = MenuSkin::layer_of(1) + 2;
    skin.draw_sizer(item(10, 10, 210, 60, 1, MenuSkin::styleMenuRow), false);
    skin.draw_sizer(item(10, 100, 210, 150, 1, MenuSkin::styleSelectableLine), true);
    const auto row = quads_of(MenuSkin::imgBgBlack1, layer);
    const auto plain = quads_of(MenuSkin::imgBgBlack2, layer);
    const auto line = quads_of(MenuSkin::imgLineSelection, layer - 1);
    ASSERT_EQ(row.size(), 1u);
    EXPECT_EQ(row[0].colour, Render2D::pack_colour(1, 1, 1, 0.7f));
    ASSERT_EQ(plain.size(), 1u);
    // i = 0.002 x 720 = 1 pixel.
    EXPECT_EQ(std::vector<f32>({plain[0].left, plain[0].top, plain[0].right, plain[0].bottom}),
              std::vector<f32>({11, 101, 209, 149}));
    EXPECT_EQ(plain[0].colour, 0xFFFFFFFFu);
    ASSERT_EQ(line.size(), 1u);
    EXPECT_EQ(line[0].left, plain[0].left);
    // A selected settings row wears the selection line over its background as well.
    skin.draw_sizer(item(10, 200, 210, 250, 1, MenuSkin::styleMenuRow), true);
    const auto marked = quads_of(MenuSkin::imgLineSelection, layer - 1);
    ASSERT_EQ(marked.size(), 2u);
    EXPECT_EQ(std::vector<f32>({marked[1].left, marked[1].top, marked[1].right, marked[1].bottom}),
              std::vector<f32>({10, 200, 210, 250}));
}

// A selected settings row: its background at full opacity, its label and its arrows all on one level. The row's
// background draws first, so that what it holds shows over it.
TEST_F(SkinDraw, ARowsBackgroundDrawsBehindItsLabelAndArrows) {
    for (u32 style : {u32(MenuSkin::styleMenuRow), 0u}) {
        rig.r2d->end();
        rig.r2d->begin();
        skin.draw_sizer(item(10, 100, 700, 160, 0, style), true);
        skin.draw_label(item(40, 100, 400, 160, 0, 0), "Music");
        skin.draw_button(item(420, 100, 480, 160, 0, MenuSkin::styleArrowLeft), "<", true);
        const Texture_ref back = skin.image(style ? MenuSkin::imgBgBlack1 : MenuSkin::imgBgBlack2).frame(0).texture;
        const Texture_ref arrow = skin.image(MenuSkin::imgArrowOver).frame(0).texture;
        i32 back_at = -1, arrow_at = -1, glyphs_at = -1;
        for (u32 i = 0; i < rig.r2d->draw_list_count(); ++i) {
            const Drawable2D* d = rig.r2d->draw_list_entry(i);
            if (!d->primitive_count())
                continue;
            const auto h = d->texture().handle;
            if (h == back.handle)
                back_at = i32(i);
            else if (h == arrow.handle)
                arrow_at = i32(i);
            else
                for (u32 page = 0; page < 8 && glyphs_at < 0; ++page)
                    if (h == rig.video->get_texture(("font'menu-item/page" + std::to_string(page)).c_str()).handle)
                        glyphs_at = i32(i);
        }
        ASSERT_GE(back_at, 0);
        ASSERT_GE(arrow_at, 0);
        ASSERT_GE(glyphs_at, 0);
        EXPECT_LT(back_at, arrow_at) << "style " << style;
        EXPECT_LT(back_at, glyphs_at) << "style " << style;
    }
}

// The pointer's picture is 64 x 64 with its hot spot at (23, 22).
TEST_F(SkinDraw, AtSevenHundredTwentyLinesThePointerIsTwoThirdsOfItsSizeAroundTheHotSpot) {
    skin.draw_pointer(400, 300);
    const auto q = quads_of(MenuSkin::imgCursorMove, MenuSkin::PointerLayer);
    ASSERT_EQ(q.size(), 1u);
    const f32 s = 720.0f / 1080.0f;
    EXPECT_NEAR(q[0].right - q[0].left, 64.0f * s, 1e-3f);
    EXPECT_NEAR(q[0].bottom - q[0].top, 64.0f * s, 1e-3f);
    // The picture's pixel (23, 22) has its centre on the pointer.
    EXPECT_NEAR(q[0].left - 0.5f + 23.5f * s, 400.0f, 1e-3f);
    EXPECT_NEAR(q[0].top - 0.5f + 22.5f * s, 300.0f, 1e-3f);
    rig.r2d->end();
    rig.r2d->begin();
    skin.pointer_mode = false;
    skin.draw_pointer(400, 300);
    EXPECT_TRUE(quads_of(MenuSkin::imgCursorMove, MenuSkin::PointerLayer).empty());
}

struct SkinDraw1080 : SkinDraw {
    SkinDraw1080() : SkinDraw(1920, 1080) {}
};

TEST_F(SkinDraw1080, AtTenEightyLinesThePointerIsDrawnAtItsNativeSize) {
    skin.draw_pointer(400, 300);
    const auto q = quads_of(MenuSkin::imgCursorMove, MenuSkin::PointerLayer);
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(std::vector<f32>({q[0].left, q[0].top, q[0].right, q[0].bottom}), std::vector<f32>({377, 278, 441, 342}));
}

TEST(MenuSkin, ThePointerModeFollowsTheApplicationsLatestInput) {
    r2d_test::Rig rig(1280, 720);
    ASSERT_TRUE(rig.ready()) << rig.log.raw_text();
    ktw1::Kitewing01App app;
    EXPECT_EQ(MenuSkin::instance(), nullptr);
    MenuSkin::draw_ui(&app, 0.75f);
    ASSERT_NE(MenuSkin::instance(), nullptr);
    EXPECT_TRUE(MenuSkin::instance()->pointer_mode) << "no input yet: the keyboard";
    EXPECT_EQ(MenuSkin::instance()->opacity, 0.75f);
    app.update(10);
    app.on__gamepad_button_pressed(0, 0);
    MenuSkin::draw_ui(&app, 1.0f);
    EXPECT_FALSE(MenuSkin::instance()->pointer_mode) << "after a gamepad press";
    app.update(10);
    app.on__mouse_moved(1.0f, 0.0f, 0);
    MenuSkin::draw_ui(&app, 1.0f);
    EXPECT_TRUE(MenuSkin::instance()->pointer_mode) << "after the mouse";
    app.update(10);
    app.on__gamepad_button_pressed(1, 0);
    app.update(10);
    app.on__keyboard_key_pressed(13);
    MenuSkin::draw_ui(&app, 1.0f);
    EXPECT_TRUE(MenuSkin::instance()->pointer_mode) << "after a key";
}

// The interface sounds on the loopback device, their buffers compiled from the WAV files the build makes.
struct SkinSounds : sound_test::AudioRig {
    SkinSounds() : sound_test::AudioRig(8) {}
    void SetUp() override {
        sound_test::AudioRig::SetUp();
        for (const char* name : {"ui--activate", "ui--click"}) {
            std::ifstream in(std::string(TARVOS_UI_SOUND_DIR "/") + name + ".wav", std::ios::binary);
            ASSERT_TRUE(add_buffer(
                name, std::vector<u8>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>())));
        }
    }
    // The skin queues its pictures in the process's Render2D, which no frame of these cases draws: they go with the
    // case, not into the next case's first frame.
    void TearDown() override {
        Render2D::Instance()->clear();
        sound_test::AudioRig::TearDown();
    }
    // The gain a sound's voice plays at.
    static f32 gain_of(const Sound* s) { return s && s->source() ? al_float(s->source(), AL_GAIN) : -1.0f; }
};

TEST_F(SkinSounds, FocusArrivingOnAnArrowPlaysActivateAtFifteenHundredthsAndOnATextButtonAtThreeTenths) {
    ktw1::Kitewing01App app;
    MenuSkin skin(&app);
    skin.draw_button(item(0, 0, 100, 100, 0, MenuSkin::styleArrowLeft, GameUI::DrawItem::flagFocusArrived), "", true);
    ASSERT_EQ(app._ui_sounds.count(), 1u);
    EXPECT_TRUE(app._ui_sounds.sound(0)->is_playing());
    EXPECT_NEAR(gain_of(app._ui_sounds.sound(0)), 0.15f, 1e-6f);
    skin.draw_button(item(0, 0, 100, 100, 0, 0, GameUI::DrawItem::flagFocusArrived), "Play", true);
    ASSERT_EQ(app._ui_sounds.count(), 2u);
    EXPECT_NEAR(gain_of(app._ui_sounds.sound(1)), 0.3f, 1e-6f);
    skin.draw_button(item(0, 0, 100, 100, 0, 0, 0), "Play", true);
    EXPECT_EQ(app._ui_sounds.count(), 2u) << "no sound while the focus stays";
}

TEST_F(SkinSounds, ThreeOverlappingSoundsTakeThreeVoicesAndTheNextReusesAFinishedOne) {
    ktw1::Kitewing01App app;
    for (u32 i = 0; i < 3; ++i)
        app.play_ui_sound("ui--click", 0.5f);
    ASSERT_EQ(app._ui_sounds.count(), 3u);
    for (u32 i = 0; i < 3; ++i)
        EXPECT_TRUE(app._ui_sounds.sound(i)->is_playing()) << i;
    EXPECT_NE(app._ui_sounds.sound(0)->source(), app._ui_sounds.sound(1)->source());
    // The click lasts 40 ms: a tenth of a second of rendering ends all three.
    render(4410);
    for (u32 i = 0; i < 4 && app._ui_sounds.sound(0)->is_playing(); ++i)
        Sound::update_all(sound_test::Origin, Vector3(0, 0, 1));
    EXPECT_FALSE(app._ui_sounds.sound(0)->is_playing());
    for (u32 i = 0; i < 4; ++i)
        Sound::update_all(sound_test::Origin, Vector3(0, 0, 1));
    app.play_ui_sound("ui--activate", 0.3f);
    EXPECT_EQ(app._ui_sounds.count(), 3u) << "a finished sound is reused";
    EXPECT_TRUE(app._ui_sounds.sound(0)->is_playing());
    EXPECT_NEAR(gain_of(app._ui_sounds.sound(0)), 0.3f, 1e-6f);
}

} // namespace
