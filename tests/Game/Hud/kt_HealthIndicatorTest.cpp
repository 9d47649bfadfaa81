// The health bars on the world harness (window 1920 x 1080: a width unit of 76.8 pixels, bars 4 pixels high) over
// probe actors tagged "ShowHealth" in front of a camera at the origin looking along +z: which actors get a bar, their
// widths, fills and fades, where they lie, what is queued, a missing camera, and a steady scene's allocations.
#include "Game/Hud/kt_HealthIndicator.h"

#include "Engine/Camera/cam_Camera.h"
#include "Engine/Game3D/ProbeClass.h"
#include "HudWorldSupport.h"

#include <cmath>

namespace {

using game3d::Actor;
using game3d::SharedData;
using ktw1::HealthIndicator;

// A filled rectangle of the draw list: the extremes of its six vertices (in pixels, rows back to y down).
struct Filled {
    f32 left, top, right, bottom;
    u32 colour;
};

class HealthIndicatorTest : public hud_test::HudWorld {
protected:
    void SetUp() override {
        HudWorld::SetUp();
        world->process_config(
            file("tags.tc", "game { actor { tag-list { tag { name = \"enemy\" } tag { name = \"ShowHealth\" } } } }")
                .c_str());
        show_health = Actor::tag_mask("ShowHealth");
        ASSERT_NE(show_health, 0u);
        Actor::register_class(&probes);
        indicator.set_camera(&camera);
        indicator.set_enabled(true);
        log.clear();
    }
    void TearDown() override {
        restart();
        Actor::unregister_class(&probes);
        HudWorld::TearDown();
    }
    void restart() {
        Actor::kill_all();
        game3d::ActorList::update_list();
    }
    // A probe at the position with its health, tagged unless told; y_offset is its "ui.healthbar_y" unless NAN.
    Actor* spawn(const Vector3& at, f32 cur, f32 max, f32 y_offset = 2.2f, bool tagged = true, bool life_flags = true) {
        Actor* actor = Actor::spawn_at("Probe", "plain", at.x, at.y, at.z, nullptr);
        EXPECT_NE(actor, nullptr);
        if (!actor)
            return nullptr;
        if (tagged)
            actor->set_tag(show_health);
        SharedData& vars = SharedData::actors();
        vars.set_number_var(actor->uid(), "cur_hp", cur);
        vars.set_number_var(actor->uid(), "max_hp", max);
        if (!std::isnan(y_offset))
            vars.set_number_var(actor->uid(), "ui.healthbar_y", y_offset);
        if (life_flags) {
            vars.set_boolean_var(actor->uid(), "is_dying", false);
            vars.set_boolean_var(actor->uid(), "is_dead", false);
        }
        return actor;
    }
    // The bars queued in a pass of the test's: the filled rectangles of the nearest layer's white batch, frame then
    // fill for each bar.
    std::vector<Filled> drawn() {
        render->begin();
        Render2D* r2d = Render2D::Instance();
        r2d->begin();
        indicator.queue(r2d);
        std::vector<Filled> out;
        const std::vector<Vertex2D> v = hud_test::queued(r2d, Node2D::layerNearest, white);
        for (size_t i = 0; i + 6 <= v.size(); i += 6) {
            Filled f{1e30f, 1e30f, -1e30f, -1e30f, v[i].colour};
            for (size_t k = i; k < i + 6; ++k) {
                f.left = std::min(f.left, v[k].x), f.right = std::max(f.right, v[k].x);
                f.top = std::min(f.top, -v[k].y), f.bottom = std::max(f.bottom, -v[k].y);
            }
            out.push_back(f);
        }
        EXPECT_FALSE(r2d->_pixel_snapping) << "snapping is switched off again";
        r2d->end();
        render->end();
        return out;
    }
    Vector2 screen_of(const Vector3& p) {
        Vector2 out;
        camera.world_to_screen(p.x, p.y, p.z, out);
        return out;
    }

    world_test::ProbeClass probes;
    cam::Camera camera;
    HealthIndicator indicator;
    u32 show_health = 0;
};

i32 alpha_of(u32 colour) {
    return i32(colour >> 24);
}

TEST_F(HealthIndicatorTest, BarsFadeOverTheLastQuarterOfTheDistanceAndNoneBeyondIt) {
    struct Case {
        f32 distance;
        bool listed;
        f32 fade;
        i32 frame_alpha, fill_alpha;
    };
    // Alphas: the integer part of 255 x 0.25 x fade and of 255 x 0.5 x fade.
    const Case cases[] = {
        {10.0f, true, 1.0f, 63, 127}, {150.0f, true, 1.0f, 63, 127}, {175.0f, true, 0.5f, 31, 63},
        {190.0f, true, 0.2f, 12, 25}, {200.0f, true, 0.0f, 0, 0},    {200.5f, false, 0.0f, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        restart();
        spawn(Vector3(0, 0, c.distance), 50, 100);
        indicator.update(16);
        ASSERT_EQ(indicator.bars().count(), c.listed ? 1u : 0u);
        const std::vector<Filled> rects = drawn();
        if (!c.listed) {
            EXPECT_TRUE(rects.empty());
            continue;
        }
        EXPECT_NEAR(indicator.bars()[0].fade, c.fade, 1e-5f);
        ASSERT_EQ(rects.size(), 2u);
        EXPECT_EQ(alpha_of(rects[0].colour), c.frame_alpha);
        EXPECT_EQ(alpha_of(rects[1].colour), c.fill_alpha);
        EXPECT_EQ(rects[0].colour & 0xFFFFFFu, 0x000000u) << "a black frame";
        EXPECT_EQ(rects[1].colour & 0xFFFFFFu, 0xFF0000u) << "a red fill";
    }
    EXPECT_TRUE(hud_test::complaints(log).empty()) << log.raw_text();
}

TEST_F(HealthIndicatorTest, WidthsFollowTheMaximumAndFillsTheRatio) {
    struct Case {
        f32 cur, max;
        i32 width; // the integer part of clamp(max, 50, 150) x 76.8 / 100
        f32 ratio;
        i32 fill; // the integer part of width x ratio, 2 for a sliver
    };
    const Case cases[] = {
        {50, 100, 76, 0.5f, 38},
        {0, 100, 76, 0.0f, 0},
        {0.5f, 1000, 115, 0.0005f, 2},
        {150, 100, 76, 1.0f, 76},
        {30, 30, 38, 1.0f, 38},
        {400, 400, 115, 1.0f, 115},
        {-20, 100, 76, 0.0f, 0},
        {100.05f, 100, 76, 1.0005f, 76},      // within the tolerance the ratio passes
        {10, 49.9995f, 38, 10 / 49.9995f, 7}, // and so does the maximum
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cur) + " of " + std::to_string(c.max));
        restart();
        spawn(Vector3(10, 0, 100), c.cur, c.max);
        indicator.update(16);
        ASSERT_EQ(indicator.bars().count(), 1u);
        const HealthIndicator::Bar& bar = indicator.bars()[0];
        EXPECT_EQ(bar.width, c.width);
        EXPECT_NEAR(bar.ratio, c.ratio, 1e-6f);
        const std::vector<Filled> rects = drawn();
        // The frame from (X - W/2 - 1, Y - 3) to (X + W/2 + 1, Y + 3), the fill from (X - W/2, Y - 2), F wide; a fill
        // of no width is not queued.
        const f32 x = std::floor(bar.x), y = std::floor(bar.y);
        const f32 half = f32(c.width / 2);
        ASSERT_EQ(rects.size(), c.fill ? 2u : 1u);
        EXPECT_EQ(rects[0].left, x - half - 1);
        EXPECT_EQ(rects[0].right, x + half + 1);
        EXPECT_EQ(rects[0].top, y - 3);
        EXPECT_EQ(rects[0].bottom, y + 3);
        if (c.fill) {
            EXPECT_EQ(rects[1].left, x - half);
            EXPECT_EQ(rects[1].right - rects[1].left, f32(c.fill));
            EXPECT_EQ(rects[1].top, y - 2);
            EXPECT_EQ(rects[1].bottom, y + 2);
        }
    }
    EXPECT_FLOAT_EQ(indicator.width_unit(), 76.8f);
    EXPECT_FLOAT_EQ(indicator.bar_height(), 4.32f);
}

TEST_F(HealthIndicatorTest, BarsSitAboveTheActorAndOneBehindTheCameraStaysListedUndrawn) {
    const Vector3 a(-20, 0, 60), b(30, 5, 120), behind(0, 0, -50);
    spawn(a, 50, 100, 0.0f); // 0 stands for 1.0
    spawn(b, 50, 100, 2.2f);
    spawn(behind, 50, 100, NAN); // unset: 1.0, with the store's message
    indicator.update(16);
    ASSERT_EQ(indicator.bars().count(), 3u);
    const Vector2 sa = screen_of(Vector3(a.x, a.y + 1.0f, a.z)), sb = screen_of(Vector3(b.x, b.y + 2.2f, b.z));
    EXPECT_EQ(indicator.bars()[0].visible, 1);
    EXPECT_FLOAT_EQ(indicator.bars()[0].x, sa.x);
    EXPECT_FLOAT_EQ(indicator.bars()[0].y, sa.y);
    EXPECT_EQ(indicator.bars()[1].visible, 1);
    EXPECT_FLOAT_EQ(indicator.bars()[1].x, sb.x);
    EXPECT_FLOAT_EQ(indicator.bars()[1].y, sb.y);
    EXPECT_EQ(indicator.bars()[2].visible, 0);
    EXPECT_EQ(lines("error", "game3d::Actor").size(), 1u) << log.raw_text();
    // Two bars drawn, frame and fill each; the one behind the camera not.
    EXPECT_EQ(drawn().size(), 4u);
}

TEST_F(HealthIndicatorTest, UntaggedDyingDeadAndHealthlessActorsGetNoBar) {
    spawn(Vector3(0, 0, 10), 50, 100, 2.2f, false);
    SharedData::actors().set_boolean_var(spawn(Vector3(0, 0, 20), 50, 100)->uid(), "is_dying", true);
    SharedData::actors().set_boolean_var(spawn(Vector3(0, 0, 30), 50, 100)->uid(), "is_dead", true);
    spawn(Vector3(0, 0, 40), 50, 0);
    Actor* kept = spawn(Vector3(0, 0, 50), 50, 100);
    indicator.update(16);
    ASSERT_EQ(indicator.bars().count(), 1u);
    EXPECT_FLOAT_EQ(indicator.bars()[0].y, screen_of(Vector3(0, 2.2f, 50)).y);
    // An actor that goes leaves its bar with the next update.
    Actor::kill(kept);
    indicator.update(16);
    EXPECT_EQ(indicator.bars().count(), 0u);
}

TEST_F(HealthIndicatorTest, AnActorWithoutLifeFlagsGetsItsBarAndNoComplaint) {
    spawn(Vector3(0, 0, 10), 50, 100, 2.2f, true, false);
    log.clear();
    indicator.update(16);
    EXPECT_EQ(indicator.bars().count(), 1u);
    EXPECT_TRUE(hud_test::complaints(log).empty()) << log.raw_text();
}

TEST_F(HealthIndicatorTest, HiddenItKeepsItsBarsAndWithoutACameraItReportsOnceAndBuildsNone) {
    spawn(Vector3(0, 0, 10), 50, 100);
    step(); // the update pass reaches it while shown
    ASSERT_EQ(indicator.bars().count(), 1u);
    indicator.set_enabled(false);
    EXPECT_FALSE(indicator.enabled());
    restart();
    indicator.update(16);
    EXPECT_EQ(indicator.bars().count(), 1u) << "a hidden indicator keeps its last bars";
    EXPECT_TRUE(drawn().empty()) << "and draws none";

    HealthIndicator lost;
    lost.set_enabled(true);
    spawn(Vector3(0, 0, 10), 50, 100);
    asserts.clear();
    lost.update(16);
    lost.update(16);
    EXPECT_EQ(asserts.count(), 1u);
    EXPECT_TRUE(asserts.fired("_cam"));
    EXPECT_EQ(lost.bars().count(), 0u);
    // A camera that goes away counts as none.
    {
        cam::Camera passing;
        lost.set_camera(&passing);
        lost.update(16);
        EXPECT_EQ(lost.bars().count(), 1u);
    }
    lost.update(16);
    EXPECT_EQ(lost.bars().count(), 0u);
    EXPECT_EQ(asserts.count(), 1u);
}

TEST_F(HealthIndicatorTest, ASteadySceneAllocatesNothingPerFrame) {
    for (u32 i = 0; i < 20; ++i)
        spawn(Vector3(f32(i) * 4 - 40, 0, 30 + f32(i) * 5), 40 + f32(i), 100);
    Render2D* r2d = Render2D::Instance();
    log_backend_calls(false);
    auto frame = [&] {
        indicator.update(16);
        render->begin();
        indicator.draw(r2d);
        render->end();
    };
    frame();
    const i64 before = hud_test::allocation_calls();
    for (u32 i = 0; i < 3; ++i)
        frame();
    EXPECT_EQ(hud_test::allocation_calls(), before);
    EXPECT_EQ(indicator.bars().count(), 20u);
    EXPECT_TRUE(hud_test::complaints(log).empty()) << log.raw_text();
}

} // namespace
