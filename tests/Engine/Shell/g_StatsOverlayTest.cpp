// The statistics overlay over sources of the test's choosing (two modules, their timings, a render whose frame
// statistics and fill mode the test sees, the texture memory): what it samples and pushes to the graph, its box
// and bars as the vertices DbgDraw wrote on the null backend, and its two keys through the keyboard with the
// modifiers held as the platform reports them. The expected figures are worked out by hand from the overlay's rules.
#include "Engine/Shell/g_StatsOverlay.h"

#include "Core/app/Core.h"
#include "Core/da/da_Tree.h"
#include "Driver/input/input_System.h"
#include "Driver/video/video_RenderDX9.h"
#include "Engine/DebugDraw/dbg_Graph.h"
#include "Platform/dinput/DInputTestSupport.h"

#include "Engine/DebugDraw/DbgDrawReadback.h"
#include "Engine/DebugDraw/DbgDrawTestSupport.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace dd_readback;

namespace {

// A render without a device: its frame statistics are the test's, and its fill-mode changes are noted.
class CountingRender : public RenderDX9 {
public:
    const u32* frame_stats() const override { return stats; }
    bool set_fill_mode(u32 mode) override {
        fill_modes.push_back(mode);
        return true;
    }
    u32 stats[6] = {};
    std::vector<u32> fill_modes;
};

class TestSources : public AppStatsOverlay::Sources {
public:
    u32 module_count() override { return 2; }
    const char* module_name(u32 i) override { return i == 0 ? "Alpha" : i == 1 ? "Beta" : nullptr; }
    f32 module_time(u32 i) override { return i < 2 ? module_ms[i] : 0.0f; }
    f32 updatable_time() override { return updatable_ms; }
    f32 frame_time() override { return frame_ms; }
    f32 fps() override { return frames_per_second; }
    RenderDX9* render() override { return device; }
    u32 texture_memory() override { return texture_bytes; }

    f32 module_ms[2] = {2.0f, 5.0f};
    f32 updatable_ms = 4.0f;
    f32 frame_ms = 20.0f;
    f32 frames_per_second = 50.0f;
    RenderDX9* device = nullptr;
    u32 texture_bytes = 0;
};

// The last sample of the row's channel.
f32 last_sample(const DbgGraph& graph, i32 row) {
    const DbgGraph::Row* r = graph.row(u32(row));
    if (!r)
        return -1.0f;
    const DbgGraph::Channel* c = graph.channel(u32(r->channel));
    return c && !c->samples.empty() ? c->samples.last()->value : -1.0f;
}

class StatsOverlay : public ::testing::Test {
protected:
    void SetUp() override {
        sources.device = &render;
        overlay.set_sources(&sources);
    }
    // Counters in frame-statistics order: batches, DIP, DP, DPUP, PPF, STTX.
    void frame(u32 batches, u32 dip, u32 dp, u32 dpup, u32 ppf, u32 sttx) {
        const u32 values[6] = {batches, dip, dp, dpup, ppf, sttx};
        for (u32 i = 0; i < 6; ++i)
            render.stats[i] = values[i];
        overlay.sample_frame_stats();
    }

    CountingRender render;
    TestSources sources;
    AppStatsOverlay overlay;
};

TEST_F(StatsOverlay, NothingIsSampledBeforeThePagesOrWithoutARender) {
    frame(1, 2, 3, 4, 5, 6);
    EXPECT_EQ(overlay.graph(), nullptr);
    EXPECT_EQ(overlay.counter(AppStatsOverlay::counterPPF), 0u);
    EXPECT_EQ(overlay.bar(0).value, 0u);
    sources.texture_bytes = 4096;
    Updatable::update_all(16.0f);
    EXPECT_EQ(overlay.bar(1).value, 0u);

    overlay.add_dashboard_pages();
    sources.device = nullptr;
    frame(1, 2, 3, 4, 5, 6);
    EXPECT_EQ(overlay.counter(AppStatsOverlay::counterPPF), 0u);
    EXPECT_EQ(overlay.graph()->channel(1)->samples.count(), 1u);

    // Once the pages exist the per-frame update takes the texture memory into bar 1.
    Updatable::update_all(16.0f);
    EXPECT_EQ(overlay.bar(1).value, 4096u);
}

TEST_F(StatsOverlay, PagesMakeTheChannelsBarsAndMemoryPage) {
    overlay.add_dashboard_pages();
    const DbgGraph* graph = overlay.graph();
    ASSERT_NE(graph, nullptr);
    const struct {
        i32 row;
        const char* name;
    } channels[] = {{overlay.fps_row(), "FPS"},           {overlay.ppf_row(), "PPF"},
                    {overlay.dip_row(), "DIP"},           {overlay.dp_row(), "DP"},
                    {overlay.sttx_row(), "STTX"},         {overlay.updatable_row(), "Updatable (%%)"},
                    {overlay.module_row(0), "Alpha (%)"}, {overlay.module_row(1), "Beta (%)"}};
    for (u32 i = 0; i < 8; ++i) {
        EXPECT_EQ(channels[i].row, i32(i + 1)) << channels[i].name;
        const DbgGraph::Channel* c = graph->channel(u32(graph->row(u32(channels[i].row))->channel));
        EXPECT_STREQ(c->name, channels[i].name);
        ASSERT_EQ(c->samples.count(), 1u);
        EXPECT_EQ(c->samples[0].value, 0.0f);
    }
    EXPECT_EQ(graph->channel_count(), 9u);
    EXPECT_STREQ(overlay.bar(0).label.text(), "Tri.Count");
    EXPECT_EQ(overlay.bar(0).limit, 50000u);
    EXPECT_STREQ(overlay.bar(1).label.text(), "Tex.Memory");
    EXPECT_EQ(overlay.bar(1).limit, 134217728u);
    overlay.set_limit(1, 67108864);
    overlay.set_limit(2, 1);
    EXPECT_EQ(overlay.bar(1).limit, 67108864u);
    EXPECT_TRUE(overlay.memory_page().enabled());
    EXPECT_EQ(overlay.memory_page().countdown(), 1000);
}

TEST_F(StatsOverlay, EachSamplePushesTheFrameToTheGraph) {
    overlay.add_dashboard_pages();
    const DbgGraph& graph = *overlay.graph();
    frame(11, 22, 33, 44, 25000, 66);
    // Modules 2 and 5 ms, the Updatable pass 4 ms of a 20 ms frame: 10 %, 25 % and 20 %.
    const struct {
        i32 row;
        f32 value;
    } expected[] = {{overlay.fps_row(), 50.0f},     {overlay.dip_row(), 22.0f},      {overlay.dp_row(), 33.0f},
                    {overlay.ppf_row(), 25000.0f},  {overlay.sttx_row(), 66.0f},     {overlay.module_row(0), 10.0f},
                    {overlay.module_row(1), 25.0f}, {overlay.updatable_row(), 20.0f}};
    for (const auto& e : expected)
        EXPECT_FLOAT_EQ(last_sample(graph, e.row), e.value) << "row " << e.row;
    // Batches (11) and DPUP (44) have no channel: every channel holds its first value and this frame's only.
    for (u32 c = 1; c < graph.channel_count(); ++c)
        EXPECT_EQ(graph.channel(c)->samples.count(), 2u) << c;
    EXPECT_EQ(overlay.counter(AppStatsOverlay::counterBatches), 11u);
    EXPECT_EQ(overlay.counter(AppStatsOverlay::counterDPUP), 44u);
    EXPECT_EQ(overlay.bar(0).value, 25000u);

    // The sums start again after each push: the next frame's figures alone.
    sources.updatable_ms = 1.0f;
    sources.frame_ms = 10.0f;
    frame(0, 7, 0, 0, 100, 0);
    EXPECT_FLOAT_EQ(last_sample(graph, overlay.updatable_row()), 10.0f);
    EXPECT_FLOAT_EQ(last_sample(graph, overlay.module_row(1)), 50.0f);
    EXPECT_FLOAT_EQ(last_sample(graph, overlay.dip_row()), 7.0f);

    // Before Core measured a frame its time is 0: the shares are pushed as 0, not as a division by it.
    sources.frame_ms = 0.0f;
    frame(0, 7, 0, 0, 100, 0);
    EXPECT_EQ(last_sample(graph, overlay.updatable_row()), 0.0f);
    EXPECT_EQ(last_sample(graph, overlay.module_row(0)), 0.0f);

    // Without sampling the counters and bar 0 follow the frames, and the graph gets nothing.
    overlay.set_sampling(false);
    frame(0, 9, 0, 0, 123, 0);
    EXPECT_EQ(overlay.bar(0).value, 123u);
    EXPECT_EQ(overlay.counter(AppStatsOverlay::counterDIP), 9u);
    EXPECT_EQ(graph.channel(1)->samples.count(), 4u);
}

// The engine's sources: the texture bar takes the device memory the resource cache reports for "Texture" (here the
// debug drawing's two font pages), and the render is the video system's.
TEST(StatsOverlayEngineSources, TextureBarFollowsTheResourceCache) {
    dd_test::Rig rig(320, 200);
    ASSERT_NE(rig.null, nullptr) << rig.log.raw_text();
    DbgDraw::initialize(rig.render);
    const u32 expected = rig.cache->memory_usage(ShortName("Texture"), 1);
    EXPECT_GE(expected, 2u * 128u * 128u);
    AppStatsOverlay overlay;
    overlay.add_dashboard_pages();
    Updatable::update_all(16.0f);
    EXPECT_EQ(overlay.bar(1).value, expected);
    AppStatsOverlay::Sources engine;
    EXPECT_EQ(engine.render(), rig.render);
    EXPECT_EQ(engine.module_count(), Core::Instance()->module_count());
}

// The box, the memory page's empty table and the bars of a 1,280 x 720 window.
TEST_F(StatsOverlay, DrawsTheBoxAndTheBars) {
    dd_test::Rig rig(1280, 720);
    ASSERT_NE(rig.null, nullptr) << rig.log.raw_text();
    DbgDraw::initialize(rig.render);
    overlay.add_dashboard_pages();
    sources.frames_per_second = 59.94f;
    frame(1, 1234, 5, 6, 25000, 1234567);
    // Bar 1 at twice its limit.
    sources.texture_bytes = 268435456;
    Updatable::update_all(0.0f);
    overlay.draw();
    EXPECT_EQ(read_batch<DrawnPC>(DbgDraw::batchTri2D).size(), 0u);
    overlay.set_visible(true);
    settle(rig.render, [&] { overlay.draw(); });
    overlay.draw();
    const std::vector<Box> f = fills(read_batch<DrawnPC>(DbgDraw::batchTri2D));
    const std::vector<Box> s = segments(read_batch<DrawnPC>(DbgDraw::batchLine2D));
    const std::vector<Line> t = small_texts(read_batch<DrawnPTC>(DbgDraw::batchTextSmall));
    DbgDraw::render(rig.render, Matrix4(), Matrix4());

    // half = 640, q = 320; the bars' tops at 620 and 650; bar 0: 25,000 / 50,000 x 428 = 214; bar 1: 2 x 428.
    // Between the box and the bars the memory page's header and total (x0 = 400, y0 = 240).
    const std::vector<Box> expected_fills = {{1196, 0, 1280, 82, 0x59000000u},  {395, 251, 885, 266, 0x66000019u},
                                             {395, 266, 885, 281, 0x66000000u}, {320, 620, 960, 650, 0x99000000u},
                                             {428, 628, 642, 642, 0xB2FF7F00u}, {320, 650, 960, 680, 0x99000000u},
                                             {428, 658, 1284, 672, 0xB2FF7F00u}};
    EXPECT_EQ(f, expected_fills);
    // The frames end at q + half - 104 = 856: bar 1 runs past its frame.
    const u32 frame_colour = 0x7F7F7F99u;
    const std::vector<Box> expected_segments = {{428, 628, 856, 628, frame_colour}, {856, 628, 856, 642, frame_colour},
                                                {856, 642, 428, 642, frame_colour}, {428, 642, 428, 628, frame_colour},
                                                {428, 658, 856, 658, frame_colour}, {856, 658, 856, 672, frame_colour},
                                                {856, 672, 428, 672, frame_colour}, {428, 672, 428, 658, frame_colour}};
    EXPECT_EQ(s, expected_segments);

    const u32 box = 0xFF7F7FFFu, label = 0xB27F7F99u, value = 0x4C7F7F99u;
    const std::vector<std::pair<int, int>> at = {{1200, 4},  {1200, 17}, {1200, 30}, {1200, 43}, {1200, 56},
                                                 {1200, 69}, {324, 628}, {860, 628}, {324, 658}, {860, 658}};
    const std::vector<std::string> texts = {"FPS   : 59.9",    "DIP   : 1234",  "DP    : 5", "DPUP  : 6",
                                            "STTX  : 1234567", "PPF   : 25000", "Tri.Count", "25'000",
                                            "Tex.Memory",      "268'435'456"};
    const std::vector<u32> colours = {box, box, box, box, box, box, label, value, label, value};
    // The memory page's header and total lie between the box and the bars.
    ASSERT_EQ(t.size(), 12u);
    EXPECT_EQ(t[6].y, 253);
    EXPECT_EQ(t[7].text.substr(0, 5), "TOTAL");
    for (size_t i = 0; i < texts.size(); ++i) {
        const Line& l = t[i < 6 ? i : i + 2];
        EXPECT_EQ(l.x, at[i].first) << texts[i];
        EXPECT_EQ(l.y, at[i].second) << texts[i];
        EXPECT_EQ(l.text, texts[i]);
        EXPECT_EQ(l.colour, colours[i]) << texts[i];
    }

    // A limit of 0 draws the bar's frame but no bar; without the details only the box.
    overlay.set_limit(0, 0);
    overlay.draw();
    EXPECT_EQ(fills(read_batch<DrawnPC>(DbgDraw::batchTri2D)).size(), 6u);
    DbgDraw::render(rig.render, Matrix4(), Matrix4());
    overlay.set_details(false);
    overlay.draw();
    EXPECT_EQ(fills(read_batch<DrawnPC>(DbgDraw::batchTri2D)), std::vector<Box>{expected_fills[0]});
    EXPECT_EQ(small_texts(read_batch<DrawnPTC>(DbgDraw::batchTextSmall)).size(), 6u);
    DbgDraw::render(rig.render, Matrix4(), Matrix4());
    DbgDraw::select_normal_font();
}

// Shift+F11 and Ctrl+Alt+W through the keyboard's listeners, the modifiers held as the platform reports them.
class StatsOverlayKeys : public test::DInputFixture {
protected:
    void SetUp() override {
        DInputFixture::SetUp();
        Core::Instance()->set_window(window, 0);
        Core::Instance()->set_window(window, 1);
        DataTree tree;
        tree.create_root();
        ASSERT_TRUE(input()->initialize(tree.node(u32(tree.add_node(0, "InputSystem")))));
        ASSERT_NE(input()->keyboard(), nullptr);
        sources.device = &render;
        overlay.set_sources(&sources);
        overlay.add_dashboard_pages();
    }
    void TearDown() override {
        for (SDL_Scancode s : {SDL_SCANCODE_LSHIFT, SDL_SCANCODE_LCTRL, SDL_SCANCODE_LALT})
            hold(s, false);
        input()->keyboard()->listeners().remove(&overlay);
        input()->uninitialize();
        Core::Instance()->set_window(nullptr, 0);
        Core::Instance()->set_window(nullptr, 1);
        DInputFixture::TearDown();
    }
    static InputSystem* input() { return InputSystem::Instance(); }
    static void release(int vk) {
        input()->keyboard()->listeners().dispatch(&KeyboardListener::on__keyboard_key_released, vk);
    }
    void hold(SDL_Scancode scancode, bool down) { push_key(scancode, down); }

    CountingRender render;
    TestSources sources;
    AppStatsOverlay overlay;
};

TEST_F(StatsOverlayKeys, ShiftF11ShowsAndCtrlAltWTogglesWireframe) {
    const struct {
        const char* what;
        std::vector<SDL_Scancode> held;
        int key;
        bool visible;
        std::vector<u32> fill_modes;
    } cases[] = {
        {"F11 alone", {}, 0x7A, false, {}},
        {"Shift+F11 shows", {SDL_SCANCODE_LSHIFT}, 0x7A, true, {}},
        {"W under Ctrl alone", {SDL_SCANCODE_LCTRL}, 'W', true, {}},
        {"W under Alt alone", {SDL_SCANCODE_LALT}, 'W', true, {}},
        {"Ctrl+Alt+W selects wireframe", {SDL_SCANCODE_LCTRL, SDL_SCANCODE_LALT}, 'W', true, {2}},
        {"Shift+F11 hides", {SDL_SCANCODE_LSHIFT}, 0x7A, false, {2}},
        {"Ctrl+Alt+W again selects solid", {SDL_SCANCODE_LCTRL, SDL_SCANCODE_LALT}, 'W', false, {2, 3}},
        {"Shift+W", {SDL_SCANCODE_LSHIFT}, 'W', false, {2, 3}},
    };
    for (const auto& c : cases) {
        for (SDL_Scancode s : c.held)
            hold(s, true);
        release(c.key);
        for (SDL_Scancode s : c.held)
            hold(s, false);
        EXPECT_EQ(overlay.visible(), c.visible) << c.what;
        EXPECT_EQ(render.fill_modes, c.fill_modes) << c.what;
    }
    EXPECT_FALSE(overlay.wireframe());
}

} // namespace
