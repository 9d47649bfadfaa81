#include "Core/io/io_MemStream.h"
#include "Core/io/io_Stream.h"

#include "VideoTestSupport.h"

namespace state_block_test {

using video_test::RenderRig;
using Calls = std::vector<std::string>;

constexpr const char* FailText = "An undetermined error occurred inside the Direct3D subsystem";

// A compiled state-block record laid out field by field from its format: the 20-byte header (its
// contents are not looked at), the render class, the render states and the stage groups.
struct Group {
    u16 stage;
    std::vector<std::pair<u32, u32>> states;
};
struct Record {
    std::string render_class = "DX9 ";
    std::vector<std::pair<u32, u32>> states;
    std::vector<Group> groups;
    bool big_endian = false;
    // Counts put in place of the real ones, for records that lie about their size.
    i64 claimed_states = -1, claimed_groups = -1;

    std::vector<u8> bytes() const {
        std::vector<u8> out(20, 0xAB);
        auto put = [&](u32 v, u32 width) {
            for (u32 i = 0; i < width; ++i)
                out.push_back(u8(v >> (big_endian ? 8 * (width - 1 - i) : 8 * i)));
        };
        out.insert(out.end(), render_class.begin(), render_class.end());
        put(claimed_states >= 0 ? u32(claimed_states) : u32(states.size()), 4);
        for (auto [state, value] : states)
            put(state, 4), put(value, 4);
        put(claimed_groups >= 0 ? u32(claimed_groups) : u32(groups.size()), 4);
        for (const Group& g : groups) {
            put(g.stage, 2), put(u32(g.states.size()), 2);
            for (auto [state, value] : g.states)
                put(state, 4), put(value, 4);
        }
        return out;
    }
};

bool load_record(StateBlockDX9& block, const Record& record) {
    const std::vector<u8> bytes = record.bytes();
    InMemStream stream(bytes.data(), u32(bytes.size()));
    stream._byte_order = record.big_endian ? byteOrderBigEndian : byteOrderLittleEndian;
    return block.load(stream);
}

struct LoadCase {
    const char* title;
    Record record;
    // The device calls of the load, the serial numbers left out; empty: none at all.
    Calls calls;
    bool loads;
    Calls errors;
};

// The device calls of states sent straight to the device.
std::string set_rs(u32 state, u32 value, const char* result = "D3D_OK") {
    return video_test::rs(state, value, result);
}
std::string set_ss(u32 sampler, u32 type, u32 value) {
    return video_test::ss(sampler, type, value);
}
const std::string Begin = "BeginStateBlock() = D3D_OK";
const std::string End = "EndStateBlock(#) = D3D_OK";

TEST(StateBlockDX9, LoadsRecordTheirStatesThroughTheDevice) {
    const std::vector<LoadCase> cases = {
        {"other render class",
         {"GL  ", {{22, 1}}, {}},
         {},
         false,
         {"unexpected render-class \"GL  \", must be \"DX9 \"\n"}},
        {"no states at all", {}, {Begin, End}, true, {}},
        {"render and sampler states",
         {"DX9 ", {{22, 1}, {27, 1}}, {{0, {{5, 2}, {6, 2}}}, {3, {{1, 3}}}}},
         {Begin, set_rs(22, 1), set_rs(27, 1), set_ss(0, 5, 2), set_ss(0, 6, 2), set_ss(3, 1, 3), End},
         true,
         {}},
        {"a stage group without states sends nothing for its stage",
         {"DX9 ", {}, {{1, {}}, {2, {{7, 0}}}}},
         {Begin, set_ss(2, 7, 0), End},
         true,
         {}},
        {"big-endian record",
         {"DX9 ", {{137, 0}}, {{1, {{2, 3}}}}, true},
         {Begin, set_rs(137, 0), set_ss(1, 2, 3), End},
         true,
         {}},
        {"render-state count past the end",
         {"DX9 ", {{22, 1}}, {}, false, 0x20000000},
         {},
         false,
         {"states of \"block\" run past the 16 bytes that remain\n"}},
        {"stage-group count past the end",
         {"DX9 ", {}, {{0, {{5, 2}}}}, false, -1, 3},
         {},
         false,
         {"states of \"block\" run past the 20 bytes that remain\n"}},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.title);
        test::LogSession log;
        RenderRig rig;
        ASSERT_TRUE(rig.ready());
        rig.settle();
        StateBlockDX9 block("block", rig.device());
        EXPECT_EQ(load_record(block, c.record), c.loads);
        EXPECT_EQ(video_test::unnumbered_calls(*rig.null), c.calls);
        EXPECT_EQ(video_test::errors(log, "StateBlockDX9"), c.errors);
        EXPECT_EQ(block.d3d_block() != nullptr, c.loads);
        // The load went past the state cache: the next draw sends nothing.
        EXPECT_EQ(rig.draw_calls(), Calls());
    }
}

TEST(StateBlockDX9, ARecordCutShortInsideAStageGroupIsRefusedBeforeTheDeviceRecords) {
    test::LogSession log;
    RenderRig rig;
    ASSERT_TRUE(rig.ready());
    Record record{"DX9 ", {{22, 1}}, {{0, {{5, 2}, {6, 2}}}}};
    std::vector<u8> bytes = record.bytes();
    rig.null->clear_calls();
    for (size_t cut : {size_t(8), size_t(1), bytes.size() - 24}) {
        const std::vector<u8> part(bytes.begin(), bytes.end() - std::ptrdiff_t(cut));
        InMemStream stream(part.data(), u32(part.size()));
        StateBlockDX9 block("cut", rig.device());
        EXPECT_FALSE(block.load(stream)) << cut;
        EXPECT_EQ(video_test::unnumbered_calls(*rig.null), Calls()) << cut;
    }
    EXPECT_EQ(video_test::errors(log, "StateBlockDX9").size(), 3u);
}

TEST(StateBlockDX9, ARefusedRenderStateIsLoggedAndTheOthersAreStillRecorded) {
    test::LogSession log;
    RenderRig rig;
    ASSERT_TRUE(rig.ready());
    rig.null->clear_calls();
    ASSERT_TRUE(d3d9::inject_failure(d3d9::methodSetRenderState, 1, E_FAIL, 1));
    StateBlockDX9 block("block", rig.device());
    ASSERT_TRUE(load_record(block, {"DX9 ", {{22, 1}, {27, 1}, {137, 0}}, {{0, {{5, 1}}}}}));
    EXPECT_EQ(video_test::unnumbered_calls(*rig.null),
              (Calls{Begin, set_rs(22, 1), set_rs(27, 1, "E_FAIL"), set_rs(137, 0), set_ss(0, 5, 1), End}));
    EXPECT_EQ(video_test::errors(log, "StateBlockDX9"),
              Calls{std::string("SetRenderState failed:\n") + FailText + "\n"});

    // Applied, the block sets what it recorded and nothing it did not.
    const DWORD blend = rig.null->render_state(27);
    EXPECT_TRUE(block.apply());
    EXPECT_EQ(rig.null->render_state(22), 1u);
    EXPECT_EQ(rig.null->render_state(137), 0u);
    EXPECT_EQ(rig.null->render_state(27), blend);
    EXPECT_EQ(rig.null->sampler_state(0, 5), 1u);
}

TEST(StateBlockDX9, ALoadFailsWhenTheDeviceWillNotRecordAndAReloadReplacesTheBlock) {
    test::LogSession log;
    RenderRig rig;
    ASSERT_TRUE(rig.ready());
    StateBlockDX9 block("block", rig.device());
    ASSERT_TRUE(d3d9::inject_failure(d3d9::methodBeginStateBlock, 1, E_FAIL));
    EXPECT_FALSE(load_record(block, {}));
    ASSERT_TRUE(d3d9::inject_failure(d3d9::methodEndStateBlock, 1, E_FAIL));
    EXPECT_FALSE(load_record(block, {}));
    EXPECT_EQ(video_test::errors(log, "StateBlockDX9"),
              (Calls{std::string("BeginStateBlock failed:\n") + FailText + "\n",
                     std::string("EndStateBlock failed:\n") + FailText + "\n"}));
    // The device still records from the refused end; it ends here.
    IDirect3DStateBlock9* left = nullptr;
    ASSERT_EQ(rig.device()->EndStateBlock(&left), D3D_OK);
    left->Release();

    ASSERT_TRUE(load_record(block, {"DX9 ", {{22, 1}}, {}}));
    IDirect3DStateBlock9* first = block.d3d_block();
    ASSERT_TRUE(load_record(block, {"DX9 ", {{22, 3}}, {}}));
    EXPECT_NE(block.d3d_block(), first);
    EXPECT_TRUE(block.apply());
    EXPECT_EQ(rig.null->render_state(22), 3u);
    EXPECT_TRUE(block.unload());
    EXPECT_EQ(block.d3d_block(), nullptr);
    EXPECT_FALSE(block.release_device_objects());
    EXPECT_FALSE(block.restore_device_objects());
}

TEST(StateBlockDX9, EveryBlockHoldsAHandleToItself) {
    RenderRig rig;
    ASSERT_TRUE(rig.ready());
    Handle handle;
    {
        StateBlockDX9 block("block", rig.device());
        handle = block.handle();
        EXPECT_EQ(Handle::get(handle), &block);
        EXPECT_STREQ(block.name().text(), "block");
    }
    EXPECT_EQ(Handle::get(handle), nullptr);
}

// ---- recording at run time ----

TEST(StateBlockRecording, TheSettersRecordBetweenBeginAndEnd) {
    test::LogSession log;
    RenderRig rig;
    ASSERT_TRUE(rig.ready());
    rig.settle();
    RenderDX9& r = *rig.render;
    ASSERT_TRUE(r.begin_state_block("culled"));
    ASSERT_NE(r.recording_block(), nullptr);
    EXPECT_STREQ(r.recording_block()->name().text(), "culled");
    EXPECT_TRUE(r.set_cull_mode(1));
    EXPECT_TRUE(r.set_filter(2, 1, 1));
    std::unique_ptr<StateBlockDX9> block(r.end_state_block());
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(r.recording_block(), nullptr);
    EXPECT_EQ(video_test::unnumbered_calls(*rig.null),
              (Calls{Begin, set_rs(22, 1), set_ss(2, 6, 1), set_ss(2, 5, 1), End}));
    // Recorded, not set; the cache was left alone.
    EXPECT_EQ(rig.null->render_state(22), 3u);
    EXPECT_EQ(rig.draw_calls(), Calls());

    r.set_state_block(block.get());
    r.flush_states();
    EXPECT_EQ(rig.null->render_state(22), 1u);
    EXPECT_EQ(rig.null->sampler_state(2, 6), 1u);
    r.set_state_block(nullptr);
    EXPECT_TRUE(video_test::errors(log, "RenderDX9").empty());
}

TEST(StateBlockRecording, EndWithoutBeginAndRefusedCallsKeepTheRecordingBlock) {
    test::LogSession log;
    RenderRig rig;
    ASSERT_TRUE(rig.ready());
    RenderDX9& r = *rig.render;
    const std::string without = "end_state_block without begin_state_block\n";
    EXPECT_EQ(r.end_state_block(), nullptr);
    EXPECT_EQ(video_test::errors(log, "RenderDX9"), Calls{without});
    log.clear();

    ASSERT_TRUE(d3d9::inject_failure(d3d9::methodBeginStateBlock, 1, E_FAIL));
    EXPECT_FALSE(r.begin_state_block("refused"));
    EXPECT_EQ(r.recording_block(), nullptr);
    EXPECT_EQ(video_test::errors(log, "RenderDX9"), Calls{std::string("BeginStateBlock failed:\n") + FailText + "\n"});
    log.clear();

    ASSERT_TRUE(r.begin_state_block("first"));
    StateBlockDX9* first = r.recording_block();
    // The device records one block at a time: the second begin is refused, the first stays.
    EXPECT_FALSE(r.begin_state_block("second"));
    EXPECT_EQ(r.recording_block(), first);
    ASSERT_TRUE(d3d9::inject_failure(d3d9::methodEndStateBlock, 1, E_FAIL));
    EXPECT_EQ(r.end_state_block(), nullptr);
    EXPECT_EQ(r.recording_block(), first);
    EXPECT_EQ(video_test::errors(log, "StateBlockDX9"),
              Calls{std::string("EndStateBlock failed:\n") + FailText + "\n"});
    EXPECT_EQ(video_test::errors(log, "RenderDX9").back(), without);
    std::unique_ptr<StateBlockDX9> block(r.end_state_block());
    EXPECT_EQ(block.get(), first);
    EXPECT_NE(block->d3d_block(), nullptr);
}

TEST(StateBlockRecording, ABlockStillRecordingGoesWithTheDevice) {
    RenderRig rig;
    ASSERT_TRUE(rig.ready());
    ASSERT_TRUE(rig.render->begin_state_block("left"));
    const Handle handle = rig.render->recording_block()->handle();
    rig.render->attach_device(nullptr, nullptr);
    EXPECT_EQ(rig.render->recording_block(), nullptr);
    EXPECT_EQ(Handle::get(handle), nullptr);
}

TEST(StateBlockRecording, CreateStateBlockMakesAnEmptyBlockWithoutRecording) {
    RenderRig rig;
    ASSERT_TRUE(rig.ready());
    rig.null->clear_calls();
    std::unique_ptr<StateBlockDX9> block(rig.render->create_state_block("made"));
    ASSERT_NE(block, nullptr);
    EXPECT_STREQ(block->name().text(), "made");
    EXPECT_EQ(block->d3d_device(), rig.device());
    EXPECT_EQ(block->d3d_block(), nullptr);
    EXPECT_EQ(rig.null->call_count(), 0u);
}

} // namespace state_block_test
