// The mission's HUD panel over the pictures and fonts of the KT-UI package the build writes: its values and caps, the
// geometry against skin_ref.py, the frame, box and health run on the null backend's 2D draw list, and a frame of
// Mesa's llvmpipe against the picture skin_ref.py composes from the same frame picture.
#include "Game/Common/kt_HudPanel.h"

#include "Engine/Render2D/Render2DGLSupport.h"
#include "Game/Hud/HudTestSupport.h"

#include "SkinTestSupport.h"

namespace {

using ktw1::HudPanel;

// The font packages KT-UI names ("|" between their paths), then KT-UI, read into the cache.
bool read_ui(ResourceCache* cache) {
    std::vector<std::string> paths;
    std::istringstream fonts(TARVOS_UI_FONT_PACKAGES);
    for (std::string path; std::getline(fonts, path, '|');)
        paths.push_back(path);
    paths.push_back(TARVOS_UI_PACKAGE);
    for (const std::string& path : paths) {
        const std::string bytes = test::read_file(path);
        InMemStream stream(bytes.data(), u32(bytes.size()));
        if (bytes.empty() || !cache->read_package(stream, path.c_str()))
            return false;
    }
    return true;
}

TEST(HudPanel, ValuesStartAtFullHealthAndAreCappedAndClampedAsDocumented) {
    HudPanel hud;
    EXPECT_EQ(hud.health(), 1.0f);
    EXPECT_EQ(hud.gold(), 0u);
    EXPECT_EQ(hud.shards(), 0u);
    EXPECT_FALSE(hud.poisoned());
    hud.set_gold(12000, 15000);
    EXPECT_EQ(hud.gold(), 10000u);
    EXPECT_EQ(hud.max_gold(), 10000u);
    hud.set_gold(10000, 9999);
    EXPECT_EQ(hud.gold(), 10000u);
    EXPECT_EQ(hud.max_gold(), 9999u);
    hud.set_shards(7);
    EXPECT_EQ(hud.shards(), 5u);
    hud.set_shards(4);
    EXPECT_EQ(hud.shards(), 4u);
    const std::pair<f32, f32> health[] = {
        {1.0005f, 1.0005f}, {1.001f, 1.0f}, {-0.5f, 0.0f}, {-0.0005f, -0.0005f}, {0.25f, 0.25f}};
    for (const auto& [given, kept] : health) {
        hud.set_health(given);
        EXPECT_EQ(hud.health(), kept) << given;
    }
    hud.set_poisoned(true);
    hud.reset();
    EXPECT_EQ(hud.health(), 1.0f);
    EXPECT_EQ(hud.gold() + hud.max_gold() + hud.shards(), 0u);
    EXPECT_FALSE(hud.poisoned());
}

TEST(HudPanel, MarginScaleAndBarBoxAreTheModels) {
    const auto rows = skin_test::ref_rows("hud");
    ASSERT_GE(rows.size(), 4u);
    for (const auto& row : rows) {
        ASSERT_EQ(row.size(), 8u);
        SCOPED_TRACE(row[0] + " " + row[1]);
        const u32 window_h = u32(std::stoul(row[0]));
        const i32 m = HudPanel::margin_of(window_h);
        const f32 k = HudPanel::scale_of(std::stof(row[1]), window_h);
        EXPECT_EQ(m, std::stoi(row[2]));
        EXPECT_FLOAT_EQ(k, std::stof(row[3]));
        const HudPanel::Box b = HudPanel::box_of(k, m);
        EXPECT_EQ(b.x, std::stoi(row[4]));
        EXPECT_EQ(b.y, std::stoi(row[5]));
        EXPECT_EQ(b.width, std::stoi(row[6]));
        EXPECT_EQ(b.height, std::stoi(row[7]));
    }
    // The case the mission meets at 1080 lines with the 256-pixel frame.
    EXPECT_EQ(HudPanel::margin_of(1080), 21);
    EXPECT_FLOAT_EQ(HudPanel::scale_of(256.0f, 1080), 0.590625f);
    const HudPanel::Box b = HudPanel::box_of(HudPanel::scale_of(256.0f, 1080), 21);
    EXPECT_EQ(std::vector<i32>({b.x, b.y, b.width, b.height}), std::vector<i32>({94, 31, 82, 17}));
    EXPECT_EQ(HudPanel::scale_of(0.0f, 1080), 0.0f) << "a frame without size";
}

// The panel at 1920 x 1080 over the built KT-UI.
struct HudPanelDraw : testing::Test {
    void SetUp() override {
        ASSERT_TRUE(rig.ready()) << rig.log.raw_text();
        ASSERT_TRUE(read_ui(rig.cache)) << rig.log.raw_text();
        white = rig.render->override_texture()->ref();
        rig.log.clear();
        hud.load_images();
        ASSERT_TRUE(hud_test::complaints(rig.log).empty()) << rig.log.raw_text();
    }
    // The quads of the frame, the box and the run after one frame.
    void draw() {
        rig.r2d->begin();
        hud.draw(*rig.r2d);
        frame = hud_test::quads(hud_test::queued(rig.r2d, HudPanel::FrameLayer, hud.hp_bar().frame(0).texture));
        weak = hud_test::quads(hud_test::queued(rig.r2d, HudPanel::FrameLayer, hud.hp_bar_weak().frame(0).texture));
        box = hud_test::queued(rig.r2d, HudPanel::BoxLayer, white);
        run = hud_test::queued(rig.r2d, HudPanel::HealthLayer, white);
        rig.r2d->end();
    }
    // The extremes of a rectangle's two triangles: left, top, right, bottom, and its colour.
    static std::vector<f32> extent(const std::vector<Vertex2D>& v) {
        std::vector<f32> e = {1e9f, 1e9f, -1e9f, -1e9f};
        for (const Vertex2D& p : v) {
            e[0] = std::min(e[0], p.x), e[1] = std::min(e[1], -p.y);
            e[2] = std::max(e[2], p.x), e[3] = std::max(e[3], -p.y);
        }
        return e;
    }

    r2d_test::Rig rig{1920, 1080};
    HudPanel hud;
    Texture_ref white;
    std::vector<hud_test::Quad> frame, weak;
    std::vector<Vertex2D> box, run;
};

TEST_F(HudPanelDraw, TheFrameIsDrawnFourteenHundredthsOfTheHeightTallAtTheMarginOverTheBoxAndTheRun) {
    EXPECT_EQ(hud.hp_bar().frame(0).pixel_size(), Vector2(512, 256));
    EXPECT_FALSE(hud.font().is_null()) << "font'hud";
    hud.set_health(0.5f);
    draw();
    ASSERT_EQ(frame.size(), 1u);
    EXPECT_TRUE(weak.empty());
    const f32 k = 0.14f / (256.0f / 1080.0f);
    EXPECT_FLOAT_EQ(frame[0].left, 21.0f);
    EXPECT_FLOAT_EQ(frame[0].top, 21.0f);
    EXPECT_NEAR(frame[0].right, 21.0f + 512.0f * k, 1e-3f);
    EXPECT_NEAR(frame[0].bottom, 21.0f + 256.0f * k, 1e-3f);
    EXPECT_EQ(frame[0].colour, 0xFFFFFFFFu);
    ASSERT_EQ(box.size(), 6u);
    EXPECT_EQ(extent(box), std::vector<f32>({94, 31, 176, 48}));
    EXPECT_EQ(box[0].colour, HudPanel::BoxColour);
    ASSERT_EQ(run.size(), 6u);
    EXPECT_EQ(extent(run), std::vector<f32>({94, 31, 135, 48}));
    EXPECT_EQ(run[0].colour, HudPanel::HealthColour);
}

TEST_F(HudPanelDraw, AHealthJustOverOneRunsPastTheBoxAndANegativeOneLeavesItEmpty) {
    hud.set_health(1.0005f);
    draw();
    ASSERT_EQ(run.size(), 6u);
    EXPECT_FLOAT_EQ(extent(run)[2], 94.0f + 82.0f * 1.0005f);
    hud.set_health(-0.5f);
    draw();
    EXPECT_TRUE(run.empty());
    EXPECT_EQ(box.size(), 6u) << "the box stays";
}

TEST_F(HudPanelDraw, APoisonedHeroIsDrawnWithTheWeakFrame) {
    hud.set_poisoned(true);
    draw();
    EXPECT_TRUE(frame.empty());
    ASSERT_EQ(weak.size(), 1u);
    EXPECT_FLOAT_EQ(weak[0].left, 21.0f);
}

TEST_F(HudPanelDraw, TheRunsClockIsCentredAcrossTheTopOnlyWhileShown) {
    const Font* font = Font::resolve(hud.font());
    ASSERT_NE(font, nullptr);
    const Texture_ref page = font->layout_cells()[u32('0')].texture;
    ASSERT_FALSE(page.handle.is_null());
    const auto glyphs = [&] {
        rig.r2d->begin();
        hud.draw(*rig.r2d);
        const auto q = hud_test::quads(hud_test::queued(rig.r2d, HudPanel::ClockLayer, page));
        rig.r2d->end();
        return q;
    };
    EXPECT_TRUE(glyphs().empty()) << "no clock before a race shows it";
    // "m:ss": one glyph a character, white, the line centred across the 1920 pixels, within one line of the font
    // below the margin (21).
    const struct {
        u32 minutes, seconds;
        size_t characters;
    } cases[] = {{0, 7, 4}, {1, 25, 4}, {12, 75, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.minutes) + " " + std::to_string(c.seconds));
        hud.set_clock(true, c.minutes, c.seconds);
        const auto q = glyphs();
        ASSERT_EQ(q.size(), c.characters);
        f32 left = 1e9f, right = -1e9f;
        for (const hud_test::Quad& g : q) {
            left = std::min(left, g.left), right = std::max(right, g.right);
            EXPECT_GE(g.top, 21.0f);
            EXPECT_LE(g.bottom, 21.0f + f32(font->line_height()));
            EXPECT_EQ(g.colour, HudPanel::ClockColour);
        }
        EXPECT_NEAR((left + right) / 2, 960.0f, 8.0f);
    }
    EXPECT_EQ(hud.clock_seconds(), 59u) << "seconds above 59 are kept as 59";
    hud.set_clock(false, 3, 4);
    EXPECT_TRUE(glyphs().empty());
    hud.set_clock(true, 3, 4);
    hud.reset();
    EXPECT_FALSE(hud.clock_shown());
    EXPECT_TRUE(glyphs().empty()) << "a level's start hides it";
}

TEST(HudPanel, WithoutItsPicturesTheFrameIsTheDummyWithAWarning) {
    r2d_test::Rig rig(640, 480);
    ASSERT_TRUE(rig.ready()) << rig.log.raw_text();
    HudPanel hud;
    rig.r2d->begin();
    hud.draw(*rig.r2d);
    rig.r2d->end();
    EXPECT_EQ(hud_test::log_lines(rig.log, "warning", "TextureImage"),
              std::vector<std::string>{"invalid frame requested (0/0),returning dummy\n"});
}

TEST(HudPanel, OnLlvmpipeTheHealthRunAndFrameAreTheComposedPicture) {
    constexpr u32 Size = 512;
    r2d_test::GLRig gl(Size);
    ASSERT_TRUE(gl.ready());
    ASSERT_TRUE(read_ui(gl.rig.cache)) << gl.rig.log.raw_text();
    HudPanel hud;
    hud.load_images();
    for (f32 health : {0.5f, 1.0f, 0.0f}) {
        SCOPED_TRACE(health);
        hud.set_health(health);
        RenderDX9* render = gl.rig.render;
        ASSERT_TRUE(render->begin());
        ASSERT_TRUE(render->clear(0xFF000000u, 1.0f));
        gl.rig.r2d->begin();
        hud.draw(*gl.rig.r2d);
        gl.rig.r2d->end();
        ASSERT_TRUE(render->end());
        const test::Image frame = d3d9_test::read_back_colour(render->d3d_device());
        const std::string name = "hud-" + std::to_string(int(health * 100));
        ASSERT_TRUE(test::run_command(std::string("/usr/bin/python3 '" TARVOS_SKIN_REF "' hud ") +
                                      std::to_string(Size) + " " + std::to_string(Size) + " " + std::to_string(health) +
                                      " '" TARVOS_UI_PICTURE_DIR "/hp_bar.dds' " + name + ".png"));
        EXPECT_TRUE(test::matches_png(frame, name + ".png", name)) << gl.rig.log.raw_text();
        // The run: at 512 lines k = 0.28, the box from (45, 14), 39 wide; half of it ends at 64.5, so the
        // orange pixels of the bar's middle row are 45 to 64.
        if (health == 0.5f) {
            const u8* inside = frame.at(60, 18);
            const u8* outside = frame.at(66, 18);
            EXPECT_EQ(std::vector<int>({inside[0], inside[1], inside[2]}), std::vector<int>({0xCC, 0x44, 0x00}));
            EXPECT_EQ(std::vector<int>({outside[0], outside[1], outside[2]}), std::vector<int>({0, 0, 0}));
        }
    }
}

} // namespace
