// The render-state cache: what reaches the device at a draw, while a state block records, and after a
// device reset. State numbers and values are Direct3D 9's documented ones.
#include "VideoTestSupport.h"

#include <limits>

namespace {

using video_test::RenderRig;
using video_test::rs;
using video_test::ss;
using video_test::tss;
using Calls = std::vector<std::string>;

constexpr const char* FailText = "An undetermined error occurred inside the Direct3D subsystem";

// The render entries in their order, with their initial values.
const u32 s_render_table[][2] = {
    {27, 0}, {19, 5}, {20, 6},  {22, 3}, {7, 1},  {14, 1},  {23, 4}, {137, 1}, {9, 2},
    {15, 0}, {25, 8}, {24, 0},  {28, 0}, {34, 0}, {140, 0}, {36, 0}, {37, 0},  {38, 0x3F800000}, // fog density 1.0
    {48, 0}, {8, 3},  {195, 0},
};
// The entries of one stage: six sampler states, then four texture-stage states.
const u32 s_sampler_table[][2] = {{6, 2}, {5, 2}, {7, 2}, {1, 1}, {2, 1}, {8, 0}};
const u32 s_stage_state_table[] = {7, 8, 9, 10};

Calls render_table_calls() {
    Calls out;
    for (const auto& entry : s_render_table)
        out.push_back(rs(entry[0], entry[1]));
    return out;
}
Calls sampler_calls(u32 stage) {
    Calls out;
    for (const auto& entry : s_sampler_table)
        out.push_back(ss(stage, entry[0], entry[1]));
    return out;
}
Calls stage_state_calls(u32 stage) {
    Calls out;
    for (u32 type : s_stage_state_table)
        out.push_back(tss(stage, type, 0));
    return out;
}
void append(Calls& to, const Calls& more) {
    to.insert(to.end(), more.begin(), more.end());
}

TEST(RenderStates, TheFirstDrawSendsTheWholeTableAtItsInitialValues) {
    test::LogSession log;
    RenderRig rig;
    ASSERT_TRUE(rig.ready());
    Calls expected = render_table_calls();
    for (u32 stage = 0; stage < 8; ++stage) {
        append(expected, sampler_calls(stage));
        append(expected, stage_state_calls(stage));
    }
    EXPECT_EQ(rig.draw_calls(), expected);
    EXPECT_EQ(rig.draw_calls(), Calls());
    EXPECT_EQ(rig.null->render_state(140), 0u);
    EXPECT_EQ(rig.null->render_state(38), 0x3F800000u);
    EXPECT_EQ(rig.null->sampler_state(7, 8), 0u);
}

struct DrawCase {
    const char* name;
    void (*steps)(RenderDX9&);
    Calls expected;
    bool results_true = true;
};

TEST(RenderStates, ADrawSendsOnlyWhatDiffersFromTheValuesAlreadyWanted) {
    const DrawCase cases[] = {
        {"A, B, A sends A once",
         [](RenderDX9& r) {
             r.set_cull_mode(1);
             r.set_cull_mode(2);
             r.set_cull_mode(1);
         },
         {rs(22, 1)}},
        {"the wanted value again sends nothing", [](RenderDX9& r) { r.set_cull_mode(3); }, {}},
        {"every setter with the values already wanted sends nothing",
         [](RenderDX9& r) {
             r.set_fill_mode(3);
             r.set_z_enable(true);
             r.set_z_write(true);
             r.set_z_func(4);
             r.set_depth_bias(0.0f);
             r.set_alpha_blend(false);
             r.set_blend_func(5, 6);
             r.set_alpha_test(false);
             r.set_alpha_func(8, 0);
             r.set_lighting(true);
             r.set_shade_mode(2);
             r.set_fog_enable(false);
             r.set_fog_vertex_mode(0);
             r.set_range_fog(false);
             r.set_fog_range(0.0f, 0.0f);
             r.set_fog_color(Color4(0.0f, 0.0f, 0.0f, 0.0f));
             for (u32 stage = 0; stage < 8; ++stage) {
                 r.set_filter(stage, 2, 2);
                 r.set_mip_filter(stage, 2);
                 r.set_address(stage, 1, 1);
                 r.set_mip_lod_bias(stage, 0.0f);
                 r.set_bump_env_matrix(stage, 0.0f, 0.0f, 0.0f, 0.0f);
             }
         },
         {}},
        // The device still has 3, but the entry was dirtied on the way.
        {"A and back to the value sent sends it again",
         [](RenderDX9& r) {
             r.set_cull_mode(1);
             r.set_cull_mode(3);
         },
         {rs(22, 3)}},
        {"changed entries go in entry order",
         [](RenderDX9& r) {
             r.set_fill_mode(2);
             r.set_depth_bias(0.25f);
             r.set_lighting(false);
             r.set_alpha_blend(true);
         },
         {rs(27, 1), rs(137, 0), rs(8, 2), rs(195, 0x3E800000)}},
        {"two-state setters",
         [](RenderDX9& r) {
             r.set_blend_func(2, 2);
             r.set_alpha_func(7, 0x80);
         },
         {rs(19, 2), rs(20, 2), rs(25, 7), rs(24, 0x80)}},
        {"the second of two only when it differs", [](RenderDX9& r) { r.set_blend_func(2, 6); }, {rs(19, 2)}},
        {"fog range", [](RenderDX9& r) { r.set_fog_range(10.0f, 100.0f); }, {rs(36, 0x41200000), rs(37, 0x42C80000)}},
        {"fog colour (1, 0.5, 0, 1)",
         [](RenderDX9& r) { r.set_fog_color(Color4(1.0f, 0.5f, 0.0f, 1.0f)); },
         {rs(34, 0xFFFF7F00)}},
        {"fog colour without clamping",
         [](RenderDX9& r) {
             Color4 c;
             c.r = 2.0f;
             c.a = 1.0f;
             r.set_fog_color(c);
         },
         {rs(34, 0xFFFE0000)}},
        {"fog colour NaN counts as 0",
         [](RenderDX9& r) {
             Color4 c;
             c.r = std::numeric_limits<f32>::quiet_NaN();
             c.g = 1.0f;
             r.set_fog_color(c);
         },
         {rs(34, 0x0000FF00)}},
        {"stages go in stage order, entries in entry order",
         [](RenderDX9& r) {
             r.set_mip_lod_bias(7, 0.5f);
             r.set_address(0, 3, 3);
             r.set_filter(3, 1, 3);
             r.set_mip_filter(3, 0);
         },
         {ss(0, 1, 3), ss(0, 2, 3), ss(3, 6, 1), ss(3, 5, 3), ss(3, 7, 0), ss(7, 8, 0x3F000000)}},
        {"only the bump-matrix elements that changed",
         [](RenderDX9& r) { r.set_bump_env_matrix(2, 0.0f, 1.0f, -1.0f, 0.0f); },
         {tss(2, 8, 0x3F800000), tss(2, 9, 0xBF800000)}},
        {"render entries before stage entries",
         [](RenderDX9& r) {
             r.set_filter(0, 1, 1);
             r.set_shade_mode(1);
         },
         {rs(9, 1), ss(0, 6, 1), ss(0, 5, 1)}},
    };
    test::LogSession log;
    for (const DrawCase& c : cases) {
        SCOPED_TRACE(c.name);
        RenderRig rig;
        ASSERT_TRUE(rig.ready());
        rig.settle();
        c.steps(*rig.render);
        // The setters make no device call outside recording.
        EXPECT_EQ(rig.null->call_count(), 0u);
        EXPECT_EQ(rig.draw_calls(), c.expected);
        EXPECT_EQ(rig.draw_calls(), Calls()) << "sent once";
    }
    EXPECT_TRUE(video_test::errors(log, "RenderDX9").empty());
}

TEST(RenderStates, TheFogModeLockRefusesTheFogSettersAndKeepsItsModeAfterRelease) {
    test::LogSession log;
    RenderRig rig;
    ASSERT_TRUE(rig.ready());
    rig.settle();
    RenderDX9& r = *rig.render;
    EXPECT_TRUE(r.set_fog_mode(3));
    EXPECT_FALSE(r.set_fog_vertex_mode(1));
    EXPECT_FALSE(r.set_range_fog(true));
    EXPECT_EQ(rig.draw_calls(), Calls{rs(140, 3)});

    // Released: the locked mode stays wanted, and the setters work again.
    EXPECT_TRUE(r.set_fog_mode(0));
    EXPECT_EQ(rig.draw_calls(), Calls());
    EXPECT_TRUE(r.set_range_fog(true));
    EXPECT_TRUE(r.set_fog_vertex_mode(1));
    EXPECT_EQ(rig.draw_calls(), (Calls{rs(140, 1), rs(48, 1)}));

    // Locking to the wanted mode dirties nothing; while recording the lock is cached, never sent.
    EXPECT_TRUE(r.set_fog_mode(1));
    EXPECT_EQ(rig.draw_calls(), Calls());
    ASSERT_EQ(rig.device()->BeginStateBlock(), D3D_OK);
    StateBlockDX9 block("fog", rig.device());
    r.set_recording_block(&block);
    rig.null->clear_calls();
    EXPECT_TRUE(r.set_fog_mode(2));
    EXPECT_FALSE(r.set_fog_vertex_mode(3));
    EXPECT_FALSE(r.set_range_fog(false));
    EXPECT_EQ(rig.calls_since(0), Calls());
    r.set_recording_block(nullptr);
    ASSERT_TRUE(block.end_recording());
    EXPECT_EQ(rig.draw_calls(), Calls{rs(140, 2)});
}

// A block recorded on the device with one render state.
std::unique_ptr<StateBlockDX9> recorded_block(RenderRig& rig, u32 state, u32 value) {
    EXPECT_EQ(rig.device()->BeginStateBlock(), D3D_OK);
    EXPECT_EQ(rig.device()->SetRenderState(D3DRENDERSTATETYPE(state), value), D3D_OK);
    auto block = std::make_unique<StateBlockDX9>("recorded", rig.device());
    EXPECT_TRUE(block->end_recording());
    rig.null->clear_calls();
    return block;
}

std::string apply_call(const StateBlockDX9& block, const char* result = "D3D_OK") {
    char text[64];
    StringUtil::format(text, sizeof(text), "StateBlock9::Apply(#%u) = %s",
                       static_cast<const d3d9::Object*>(static_cast<d3d9::StateBlock*>(block.d3d_block()))->serial(),
                       result);
    return text;
}

TEST(RenderStates, ASelectedBlockIsAppliedOnceUntilAnotherWasApplied) {
    test::LogSession log;
    RenderRig rig;
    ASSERT_TRUE(rig.ready());
    rig.settle();
    RenderDX9& r = *rig.render;
    const auto a = recorded_block(rig, 22, 1); // culling off
    const auto b = recorded_block(rig, 137, 0);

    EXPECT_TRUE(r.set_state_block(a.get()));
    EXPECT_EQ(rig.draw_calls(), Calls{apply_call(*a)});
    EXPECT_TRUE(r.set_state_block(nullptr));
    EXPECT_EQ(rig.draw_calls(), Calls());
    EXPECT_TRUE(r.set_state_block(a.get()));
    EXPECT_EQ(rig.draw_calls(), Calls());
    // The block changed the device behind the cache: the cached value is still no change.
    EXPECT_EQ(rig.null->render_state(22), 1u);
    r.set_cull_mode(3);
    EXPECT_EQ(rig.draw_calls(), Calls());
    EXPECT_EQ(rig.null->render_state(22), 1u);

    EXPECT_TRUE(r.set_state_block(b.get()));
    EXPECT_EQ(rig.draw_calls(), Calls{apply_call(*b)});
    EXPECT_TRUE(r.set_state_block(a.get()));
    EXPECT_EQ(rig.draw_calls(), Calls{apply_call(*a)});

    // The block goes after the dirty entries of the same flush; the stage flush alone applies it too.
    r.set_lighting(false);
    r.set_state_block(b.get());
    EXPECT_EQ(rig.draw_calls(), (Calls{rs(137, 0), apply_call(*b)}));
    r.set_state_block(a.get());
    rig.render->flush_stage_states();
    EXPECT_EQ(rig.calls_since(0), Calls{apply_call(*a)});
    EXPECT_TRUE(video_test::errors(log, "StateBlockDX9").empty());
    r.set_state_block(nullptr);
}

TEST(RenderStates, ABlockWhoseApplyFailedCountsAsApplied) {
    test::LogSession log;
    RenderRig rig;
    ASSERT_TRUE(rig.ready());
    rig.settle();
    const auto block = recorded_block(rig, 22, 1);
    ASSERT_TRUE(d3d9::inject_failure(d3d9::methodStateBlockApply, 1, E_FAIL));
    rig.render->set_state_block(block.get());
    EXPECT_EQ(rig.draw_calls(), Calls{apply_call(*block, "E_FAIL")});
    EXPECT_EQ(video_test::errors(log, "StateBlockDX9"), Calls{std::string("Apply failed:\n") + FailText + "\n"});
    EXPECT_EQ(rig.draw_calls(), Calls());
    rig.render->set_state_block(nullptr);
}

// A rig recording into a block of its device.
class Recording : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(rig.ready());
        rig.settle();
        ASSERT_EQ(rig.device()->BeginStateBlock(), D3D_OK);
        block = std::make_unique<StateBlockDX9>("recorded", rig.device());
        rig.render->set_recording_block(block.get());
        rig.null->clear_calls();
        log.clear();
    }
    void TearDown() override {
        rig.render->set_recording_block(nullptr);
        EXPECT_TRUE(block->end_recording());
        block.reset();
    }

    test::LogSession log;
    RenderRig rig;
    std::unique_ptr<StateBlockDX9> block;
};

TEST_F(Recording, StatesGoOutAtOnceAndTheCacheIsLeftAlone) {
    RenderDX9& r = *rig.render;
    EXPECT_TRUE(r.set_cull_mode(3)); // the value already wanted goes out too
    EXPECT_TRUE(r.set_blend_func(2, 2));
    EXPECT_TRUE(r.set_fog_color(Color4(1.0f, 0.5f, 0.0f, 1.0f)));
    EXPECT_TRUE(r.set_address(5, 3, 2));
    EXPECT_TRUE(r.set_bump_env_matrix(1, 1.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(rig.calls_since(0), (Calls{rs(22, 3), rs(19, 2), rs(20, 2), rs(34, 0xFFFF7F00), ss(5, 1, 3), ss(5, 2, 2),
                                         tss(1, 7, 0x3F800000), tss(1, 8, 0), tss(1, 9, 0), tss(1, 10, 0x3F800000)}));
    // The device recorded them into the block, not into its state.
    EXPECT_EQ(rig.null->render_state(19), 5u);
    r.set_recording_block(nullptr);
    EXPECT_EQ(rig.draw_calls(), Calls());
}

TEST_F(Recording, ATwoStateSetterStopsAfterAFailedFirstCall) {
    struct Case {
        const char* name;
        d3d9::Method method;
        u32 after; // calls that succeed before the failure
        bool (*call)(RenderDX9&);
        Calls expected;
        const char* error;
    };
    const Case cases[] = {
        {"blend, first fails",
         d3d9::methodSetRenderState,
         0,
         [](RenderDX9& r) { return r.set_blend_func(2, 2); },
         {rs(19, 2, "E_FAIL")},
         "SetRenderState failed:\n"},
        {"blend, second fails",
         d3d9::methodSetRenderState,
         1,
         [](RenderDX9& r) { return r.set_blend_func(2, 2); },
         {rs(19, 2), rs(20, 2, "E_FAIL")},
         "SetRenderState failed:\n"},
        {"alpha function, first fails",
         d3d9::methodSetRenderState,
         0,
         [](RenderDX9& r) { return r.set_alpha_func(5, 1); },
         {rs(25, 5, "E_FAIL")},
         "SetRenderState failed:\n"},
        {"fog range, first fails",
         d3d9::methodSetRenderState,
         0,
         [](RenderDX9& r) { return r.set_fog_range(1.0f, 2.0f); },
         {rs(36, 0x3F800000, "E_FAIL")},
         "SetRenderState failed:\n"},
        {"filter, first fails",
         d3d9::methodSetSamplerState,
         0,
         [](RenderDX9& r) { return r.set_filter(0, 1, 1); },
         {ss(0, 6, 1, "E_FAIL")},
         "SetSamplerState failed:\n"},
        {"address, second fails",
         d3d9::methodSetSamplerState,
         1,
         [](RenderDX9& r) { return r.set_address(4, 3, 3); },
         {ss(4, 1, 3), ss(4, 2, 3, "E_FAIL")},
         "SetSamplerState failed:\n"},
        {"one state",
         d3d9::methodSetRenderState,
         0,
         [](RenderDX9& r) { return r.set_z_enable(false); },
         {rs(7, 0, "E_FAIL")},
         "SetRenderState failed:\n"},
        {"mip bias",
         d3d9::methodSetSamplerState,
         0,
         [](RenderDX9& r) { return r.set_mip_lod_bias(6, -1.0f); },
         {ss(6, 8, 0xBF800000, "E_FAIL")},
         "SetSamplerState failed:\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        ASSERT_TRUE(d3d9::inject_failure(c.method, 1, E_FAIL, c.after));
        EXPECT_FALSE(c.call(*rig.render));
        EXPECT_EQ(rig.calls_since(0), c.expected);
        EXPECT_EQ(video_test::errors(log, "RenderDX9"), Calls{std::string(c.error) + FailText + "\n"});
        d3d9::clear_failures();
    }
}

TEST_F(Recording, TheBumpMatrixSendsAllFourAndAnswersWithTheFourth) {
    const Calls all = {tss(3, 7, 0x3F800000), tss(3, 8, 0x3F000000), tss(3, 9, 0x3E800000), tss(3, 10, 0x40000000)};
    const struct {
        u32 after, count;
        bool result;
    } cases[] = {{0, 1, true}, {1, 1, true}, {2, 1, true}, {3, 1, false}, {0, 3, true}, {0, 4, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "failing calls " << c.after << " to " << c.after + c.count - 1);
        log.clear();
        ASSERT_TRUE(d3d9::inject_failure(d3d9::methodSetTextureStageState, c.count, E_FAIL, c.after));
        EXPECT_EQ(rig.render->set_bump_env_matrix(3, 1.0f, 0.5f, 0.25f, 2.0f), c.result);
        Calls expected = all;
        for (u32 i = c.after; i < c.after + c.count; ++i)
            expected[i].replace(expected[i].size() - 6, 6, "E_FAIL");
        EXPECT_EQ(rig.calls_since(0), expected);
        EXPECT_EQ(video_test::errors(log, "RenderDX9"),
                  Calls(c.count, std::string("SetTextureStageState failed:\n") + FailText + "\n"));
        d3d9::clear_failures();
    }
}

TEST(RenderStates, AnEntryWhoseSendFailedStaysDirty) {
    test::LogSession log;
    RenderRig rig;
    ASSERT_TRUE(rig.ready());
    rig.settle();
    RenderDX9& r = *rig.render;
    r.set_cull_mode(1);
    r.set_lighting(false);
    r.set_mip_filter(2, 1);
    ASSERT_TRUE(d3d9::inject_failure(d3d9::methodSetRenderState, 1, E_FAIL));
    ASSERT_TRUE(d3d9::inject_failure(d3d9::methodSetSamplerState, 1, E_FAIL));
    EXPECT_EQ(rig.draw_calls(), (Calls{rs(22, 1, "E_FAIL"), rs(137, 0), ss(2, 7, 1, "E_FAIL")}));
    // Every kind's failure is logged with the render-state message.
    const std::string error = std::string("SetRenderState failed:\n") + FailText + "\n";
    EXPECT_EQ(video_test::errors(log, "RenderDX9"), (Calls{error, error}));
    EXPECT_EQ(rig.draw_calls(), (Calls{rs(22, 1), ss(2, 7, 1)}));
    EXPECT_EQ(rig.draw_calls(), Calls());
}

TEST(RenderStates, AfterAResetEveryEntryIsSentOnceInResetOrder) {
    test::LogSession log;
    RenderRig rig;
    ASSERT_TRUE(rig.ready());
    rig.settle();
    RenderDX9& r = *rig.render;
    // Some entries dirty, some changed and sent, the depth states away from their defaults.
    r.set_lighting(false);
    r.set_filter(5, 1, 3);
    r.set_z_func(8);
    r.set_cull_mode(1);
    rig.draw_calls();
    r.set_shade_mode(1);
    r.set_bump_env_matrix(6, 1.0f, 0.0f, 0.0f, 0.0f);
    r.set_z_write(false);

    Calls expected;
    for (const auto& entry : s_render_table) {
        u32 value = entry[1];
        if (entry[0] == 137)
            value = 0;
        if (entry[0] == 9)
            value = 1;
        expected.push_back(rs(entry[0], value));
    }
    for (u32 stage = 0; stage < 8; ++stage) {
        Calls stage_states = stage_state_calls(stage);
        Calls samplers = sampler_calls(stage);
        if (stage == 6)
            stage_states[0] = tss(6, 7, 0x3F800000);
        if (stage == 5) {
            samplers[0] = ss(5, 6, 1);
            samplers[1] = ss(5, 5, 3);
        }
        append(expected, stage_states);
        append(expected, samplers);
    }
    ASSERT_EQ(expected.size(), 101u);
    r.reapply_states();
    EXPECT_EQ(rig.calls_since(0), expected);
    EXPECT_EQ(rig.draw_calls(), Calls());
    EXPECT_EQ(rig.null->render_state(14), 1u); // depth writes back on
    EXPECT_EQ(rig.null->render_state(23), 4u);
    EXPECT_EQ(rig.null->render_state(22), 3u);

    // An entry the device refused after the reset is sent again at the next draw, though it was clean.
    ASSERT_TRUE(d3d9::inject_failure(d3d9::methodSetSamplerState, 1, E_FAIL, 6));
    r.reapply_states();
    EXPECT_EQ(rig.calls_since(0).size(), 101u);
    EXPECT_EQ(rig.draw_calls(), Calls{ss(1, 6, 2)});
}

TEST(RenderStates, AStageOfEightOrMoreIsRefusedAndTouchesNothing) {
    const struct {
        const char* name;
        bool (*call)(RenderDX9&, u32 stage);
    } setters[] = {
        {"set_filter", [](RenderDX9& r, u32 stage) { return r.set_filter(stage, 1, 1); }},
        {"set_mip_filter", [](RenderDX9& r, u32 stage) { return r.set_mip_filter(stage, 1); }},
        {"set_address", [](RenderDX9& r, u32 stage) { return r.set_address(stage, 3, 3); }},
        {"set_mip_lod_bias", [](RenderDX9& r, u32 stage) { return r.set_mip_lod_bias(stage, 1.0f); }},
        {"set_bump_env_matrix",
         [](RenderDX9& r, u32 stage) { return r.set_bump_env_matrix(stage, 1.0f, 1.0f, 1.0f, 1.0f); }},
    };
    test::LogSession log;
    RenderRig rig;
    ASSERT_TRUE(rig.ready());
    rig.settle();
    for (const auto& setter : setters)
        for (u32 stage : {8u, 9u, 0xFFFFFFFFu})
            for (bool recording : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << setter.name << " stage " << stage << (recording ? " recording" : ""));
                test::AssertRecorder asserts;
                std::unique_ptr<StateBlockDX9> block;
                if (recording) {
                    ASSERT_EQ(rig.device()->BeginStateBlock(), D3D_OK);
                    block = std::make_unique<StateBlockDX9>("recorded", rig.device());
                    rig.render->set_recording_block(block.get());
                    rig.null->clear_calls();
                }
                EXPECT_FALSE(setter.call(*rig.render, stage));
                EXPECT_TRUE(asserts.fired("stage < MaxStages"));
                EXPECT_EQ(rig.calls_since(0), Calls());
                if (recording) {
                    rig.render->set_recording_block(nullptr);
                    EXPECT_TRUE(block->end_recording());
                    rig.null->clear_calls();
                }
                EXPECT_EQ(rig.draw_calls(), Calls());
            }
}

TEST(RenderStates, WithoutADeviceTheSettersOnlyRecordAndTheFlushesRefuse) {
    test::LogSession log;
    test::AssertRecorder asserts;
    RenderDX9 render;
    EXPECT_TRUE(render.set_cull_mode(1));
    EXPECT_TRUE(render.set_filter(0, 1, 1));
    render.flush_states();
    render.flush_stage_states();
    render.reapply_states();
    EXPECT_EQ(asserts.count(), 3u);
    EXPECT_TRUE(asserts.fired("_d3d_device"));
}

} // namespace
