// Index and vertex buffers: creation, the locked ranges, the saved copy, binding, failures, and the lists
// that carry them through a device reset.
#include "Core/io/io_MemStream.h"
#include "Driver/video/video_BuffersDX9.h"
#include "Driver/video/video_Direct3D9.h"
#include "Driver/video/video_Shaders.h"

#include "VideoTestSupport.h"

#include <regex>

namespace {

using video_test::RenderRig;

// Call-log texts with the objects' serial numbers left out ("#7" becomes "#").
std::vector<std::string> unnumbered(const std::vector<std::string>& texts) {
    std::vector<std::string> out;
    const std::regex serial("#[0-9]+");
    for (const std::string& text : texts)
        out.push_back(std::regex_replace(text, serial, "#"));
    return out;
}

std::vector<std::string> buffer_calls(RenderRig& rig) {
    return unnumbered(rig.calls_since(0));
}

// Bytes 0, 1, 2, ... with a seed, written independently of the buffers under test.
std::vector<u8> byte_pattern(u32 size, u8 seed) {
    std::vector<u8> out(size);
    for (u32 i = 0; i < size; ++i)
        out[i] = u8(seed + i * 7);
    return out;
}

std::vector<u8> buffer_bytes(IDirect3DIndexBuffer9* buffer) {
    u32 size = 0;
    const u8* bytes = d3d9::NullBackend::bytes_of(buffer, &size);
    return bytes ? std::vector<u8>(bytes, bytes + size) : std::vector<u8>();
}

std::vector<u8> buffer_bytes(IDirect3DVertexBuffer9* buffer) {
    u32 size = 0;
    const u8* bytes = d3d9::NullBackend::bytes_of(buffer, &size);
    return bytes ? std::vector<u8>(bytes, bytes + size) : std::vector<u8>();
}

template <class Buffer> std::vector<u8> saved_of(const Buffer& buffer) {
    return buffer.saved_copy() ? std::vector<u8>(buffer.saved_copy(), buffer.saved_copy() + buffer.saved_size())
                               : std::vector<u8>();
}

// Fills the whole index buffer with the bytes and unlocks it.
void fill_buffer(IndexBufferDX9& buffer, const std::vector<u8>& bytes) {
    void* data = buffer.lock(0, 0, false);
    ASSERT_NE(data, nullptr);
    memcpy(data, bytes.data(), bytes.size());
    buffer.unlock();
}

void fill_buffer(VertexBufferDX9& buffer, const std::vector<u8>& bytes) {
    void* data = buffer.lock(0, u32(bytes.size()));
    ASSERT_NE(data, nullptr);
    memcpy(data, bytes.data(), bytes.size());
    buffer.unlock();
}

D3DPRESENT_PARAMETERS rig_parameters() {
    // The parameters RenderRig made its device with.
    D3DPRESENT_PARAMETERS p = {};
    p.BackBufferWidth = 256;
    p.BackBufferHeight = 128;
    p.BackBufferCount = 1;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.Windowed = TRUE;
    p.EnableAutoDepthStencil = TRUE;
    p.AutoDepthStencilFormat = D3DFMT_D16;
    p.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    return p;
}

// The vtable entry of a virtual member under the Itanium C++ ABI: the member pointer holds 1 + the entry's
// byte offset. The destructor takes entries 0 and 1, so slot n (n >= 1) is entry n + 1.
template <class Member> u64 buffer_vtable_entry(Member member) {
    static_assert(sizeof(member) == 2 * sizeof(uintptr_t), "a member-function pointer of the Itanium ABI");
    uintptr_t words[2];
    memcpy(words, &member, sizeof(words));
    return (words[0] - 1) / sizeof(void*);
}

TEST(BuffersDX9Interface, CreateLockAndUnlockFollowTheResourceOperations) {
    // Slots 1 to 6 are the Resource's (dump, load, unload, release, restore, stream-in).
    EXPECT_EQ(buffer_vtable_entry(&IndexBufferDX9::dump), 1u + 1);
    EXPECT_EQ(buffer_vtable_entry(&IndexBufferDX9::create), 7u + 1);
    EXPECT_EQ(buffer_vtable_entry(&IndexBufferDX9::lock), 8u + 1);
    EXPECT_EQ(buffer_vtable_entry(&IndexBufferDX9::unlock), 9u + 1);
    EXPECT_EQ(buffer_vtable_entry(&VertexBufferDX9::dump), 1u + 1);
    EXPECT_EQ(buffer_vtable_entry(&VertexBufferDX9::create), 7u + 1);
    EXPECT_EQ(buffer_vtable_entry(&VertexBufferDX9::lock), 8u + 1);
    EXPECT_EQ(buffer_vtable_entry(&VertexBufferDX9::unlock), 9u + 1);
    // The one further operation of declarations and fragment shaders comes right after them.
    EXPECT_EQ(buffer_vtable_entry(&VertexDecl::reserved), 7u + 1);
    EXPECT_EQ(buffer_vtable_entry(&FragmentShader::reserved), 7u + 1);
}

TEST(BuffersDX9Create, TheUsageKindChoosesTheDirect3DUsageAndOtherKindsAreRefused) {
    // D3DUSAGE_WRITEONLY 0x8, D3DUSAGE_DYNAMIC 0x200, D3DFMT_INDEX16 101, D3DPOOL_DEFAULT 0.
    struct Case {
        u32 kind;
        bool made;
        const char* index_call;
        const char* vertex_call;
    };
    const Case cases[] = {
        {0, true, "CreateIndexBuffer(20, 0x00000008, 101, 0, #) = D3D_OK",
         "CreateVertexBuffer(20, 0x00000008, 0x00000000, 0, #) = D3D_OK"},
        {1, true, "CreateIndexBuffer(20, 0x00000200, 101, 0, #) = D3D_OK",
         "CreateVertexBuffer(20, 0x00000200, 0x00000000, 0, #) = D3D_OK"},
        {2, false, nullptr, nullptr},
        {8, false, nullptr, nullptr},
    };
    test::LogSession log;
    RenderRig rig;
    ASSERT_TRUE(rig.ready());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        rig.null->clear_calls();
        log.clear();
        IndexBufferDX9 ib("ib", rig.device());
        VertexBufferDX9 vb("vb", rig.device());
        EXPECT_EQ(ib.create(10, c.kind), c.made);
        EXPECT_EQ(vb.create(20, c.kind), c.made);
        if (c.made) {
            EXPECT_EQ(buffer_calls(rig), (std::vector<std::string>{c.index_call, c.vertex_call}));
            EXPECT_NE(ib.d3d_buffer(), nullptr);
            EXPECT_NE(vb.d3d_buffer(), nullptr);
            EXPECT_EQ(ib.device_memory(), 20u);
            EXPECT_EQ(vb.device_memory(), 20u);
            EXPECT_TRUE(video_test::errors(log, "IndexBufferDX9").empty());
        } else {
            EXPECT_TRUE(buffer_calls(rig).empty());
            const std::string text =
                "usage kind " + std::to_string(c.kind) + " is neither 0 (static) nor 1 (dynamic)\n";
            EXPECT_EQ(video_test::errors(log, "IndexBufferDX9"), std::vector<std::string>{text});
            EXPECT_EQ(video_test::errors(log, "VertexBufferDX9"), std::vector<std::string>{text});
            EXPECT_EQ(ib.d3d_buffer(), nullptr);
            EXPECT_EQ(ib.device_memory(), 0u);
        }
        EXPECT_EQ(ib.system_memory(), sizeof(IndexBufferDX9));
        EXPECT_EQ(vb.system_memory(), sizeof(VertexBufferDX9));
    }
}

TEST(BuffersDX9Create, ARefusedCreationIsLoggedWithTheResultText) {
    test::LogSession log;
    RenderRig rig;
    ASSERT_TRUE(rig.ready());
    IndexBufferDX9 ib("ib", rig.device());
    VertexBufferDX9 vb("vb", rig.device());
    ASSERT_TRUE(d3d9::inject_failure(d3d9::methodCreateIndexBuffer, 1, D3DERR_OUTOFVIDEOMEMORY));
    ASSERT_TRUE(d3d9::inject_failure(d3d9::methodCreateVertexBuffer, 1, E_OUTOFMEMORY));
    EXPECT_FALSE(ib.create(4, usageStatic));
    EXPECT_FALSE(vb.create(4, usageStatic));
    EXPECT_EQ(video_test::errors(log, "IndexBufferDX9"),
              std::vector<std::string>{std::string("CreateIndexBuffer failed:\n") +
                                       Direct3D9::error_text(D3DERR_OUTOFVIDEOMEMORY) + "\n"});
    EXPECT_EQ(video_test::errors(log, "VertexBufferDX9"),
              std::vector<std::string>{std::string("CreateVertexBuffer failed:\n") +
                                       Direct3D9::error_text(E_OUTOFMEMORY) + "\n"});
    EXPECT_EQ(ib.d3d_buffer(), nullptr);
    EXPECT_EQ(vb.d3d_buffer(), nullptr);
}

TEST(IndexBufferDX9Lock, TheLockedRangeIsTheCountInIndicesOrTheWholeBuffer) {
    // D3DLOCK_READONLY is 0x10. The unlock saves the locked bytes into the copy the first fill made, with no
    // further device call.
    struct Case {
        u32 offset, count;
        bool read_only;
        const char* lock_call;
    };
    const Case cases[] = {
        {0, 0, false, "IndexBuffer9::Lock(#, 0, 64, 0x00000000) = D3D_OK"},
        {0, 10, false, "IndexBuffer9::Lock(#, 0, 20, 0x00000000) = D3D_OK"},
        {8, 10, true, "IndexBuffer9::Lock(#, 8, 20, 0x00000010) = D3D_OK"},
        {62, 1, false, "IndexBuffer9::Lock(#, 62, 2, 0x00000000) = D3D_OK"},
    };
    test::LogSession log;
    RenderRig rig;
    ASSERT_TRUE(rig.ready());
    IndexBufferDX9 ib("ib", rig.device());
    ASSERT_TRUE(ib.create(32, usageDynamic));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lock_call);
        rig.null->clear_calls();
        EXPECT_NE(ib.lock(c.offset, c.count, c.read_only), nullptr);
        ib.unlock();
        const std::vector<std::string> expected = {c.lock_call, "IndexBuffer9::Unlock(#) = D3D_OK"};
        EXPECT_EQ(buffer_calls(rig), expected);
        EXPECT_EQ(ib.saved_size(), 64u);
    }
    EXPECT_EQ(rig.null->readonly_violations(), 0u);
}

TEST(IndexBufferDX9Lock, WrittenIndicesReachTheBufferAndTheSavedCopy) {
    test::LogSession log;
    RenderRig rig;
    ASSERT_TRUE(rig.ready());
    IndexBufferDX9 ib("ib", rig.device());
    ASSERT_TRUE(ib.create(16, usageStatic));
    EXPECT_EQ(ib.saved_copy(), nullptr);
    const std::vector<u8> first = byte_pattern(32, 3);
    fill_buffer(ib, first);
    EXPECT_EQ(saved_of(ib), first);
    // Ten indices at byte 4.
    std::vector<u8> expected = first;
    u16* data = static_cast<u16*>(ib.lock(4, 10, false));
    ASSERT_NE(data, nullptr);
    for (u16 i = 0; i < 10; ++i) {
        data[i] = u16(1000 + i);
        expected[4 + i * 2] = u8((1000 + i) & 0xFF);
        expected[5 + i * 2] = u8((1000 + i) >> 8);
    }
    ib.unlock();
    EXPECT_EQ(buffer_bytes(ib.d3d_buffer()), expected);
    EXPECT_EQ(saved_of(ib), expected);
}

TEST(VertexBufferDX9Lock, EightBytesWrittenAtSixteenLeaveTheWholeBufferInTheSavedCopy) {
    test::LogSession log;
    RenderRig rig;
    ASSERT_TRUE(rig.ready());
    VertexBufferDX9 vb("vb", rig.device());
    ASSERT_TRUE(vb.create(64, usageStatic));
    const std::vector<u8> first = byte_pattern(64, 11);
    fill_buffer(vb, first);

    rig.null->clear_calls();
    u8* data = static_cast<u8*>(vb.lock(16, 8));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(vb.locked_pointer(), data);
    const u8 written[8] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7};
    memcpy(data, written, sizeof(written));
    vb.unlock();
    EXPECT_EQ(vb.locked_pointer(), nullptr);

    std::vector<u8> expected = first;
    std::copy(written, written + 8, expected.begin() + 16);
    EXPECT_EQ(saved_of(vb), expected);
    EXPECT_EQ(buffer_bytes(vb.d3d_buffer()), expected);
    const std::vector<std::string> calls = {"VertexBuffer9::Lock(#, 16, 8, 0x00000000) = D3D_OK",
                                            "VertexBuffer9::Unlock(#) = D3D_OK"};
    EXPECT_EQ(buffer_calls(rig), calls);
    EXPECT_EQ(rig.null->readonly_violations(), 0u);
}

TEST(VertexBufferDX9Lock, APartWrittenBeforeAnyWholeFillIsSavedWithTheRestOfTheBufferReadBack) {
    // A new buffer of the null device holds zeros; only the written part differs.
    test::LogSession log;
    RenderRig rig;
    ASSERT_TRUE(rig.ready());
    VertexBufferDX9 vb("vb", rig.device());
    ASSERT_TRUE(vb.create(32, usageStatic));
    rig.null->clear_calls();
    u8* data = static_cast<u8*>(vb.lock(8, 4));
    ASSERT_NE(data, nullptr);
    const u8 written[4] = {0x51, 0x52, 0x53, 0x54};
    memcpy(data, written, sizeof(written));
    vb.unlock();
    std::vector<u8> expected(32, 0);
    std::copy(written, written + 4, expected.begin() + 8);
    EXPECT_EQ(saved_of(vb), expected);
    const std::vector<std::string> calls = {
        "VertexBuffer9::Lock(#, 8, 4, 0x00000000) = D3D_OK", "VertexBuffer9::Unlock(#) = D3D_OK",
        "VertexBuffer9::Lock(#, 0, 32, 0x00000010) = D3D_OK", "VertexBuffer9::Unlock(#) = D3D_OK"};
    EXPECT_EQ(buffer_calls(rig), calls);

    // A later part updates the copy in place, and a reset brings back both parts.
    data = static_cast<u8*>(vb.lock(28, 0));
    ASSERT_NE(data, nullptr);
    memcpy(data, written, sizeof(written));
    vb.unlock();
    std::copy(written, written + 4, expected.begin() + 28);
    EXPECT_EQ(saved_of(vb), expected);
    VertexBufferDX9::release_all_for_reset();
    D3DPRESENT_PARAMETERS p = rig_parameters();
    ASSERT_EQ(rig.device()->Reset(&p), D3D_OK);
    VertexBufferDX9::restore_all();
    EXPECT_EQ(buffer_bytes(vb.d3d_buffer()), expected);
}

TEST(BuffersDX9Set, TheBuffersBindAsIndicesAndAsAStream) {
    test::LogSession log;
    RenderRig rig;
    ASSERT_TRUE(rig.ready());
    IndexBufferDX9 ib("ib", rig.device());
    VertexBufferDX9 vb("vb", rig.device());
    ASSERT_TRUE(ib.create(6, usageStatic));
    ASSERT_TRUE(vb.create(96, usageStatic));
    rig.null->clear_calls();
    EXPECT_TRUE(ib.set());
    EXPECT_TRUE(vb.set(1, 24, 48));
    EXPECT_EQ(buffer_calls(rig),
              (std::vector<std::string>{"SetIndices(#) = D3D_OK", "SetStreamSource(1, #, 48, 24) = D3D_OK"}));
    EXPECT_EQ(static_cast<void*>(rig.null->indices()), static_cast<void*>(ib.d3d_buffer()));
    EXPECT_EQ(static_cast<void*>(rig.null->stream(1).buffer), static_cast<void*>(vb.d3d_buffer()));
    // The device lets go of them before they go.
    rig.device()->SetIndices(nullptr);
    rig.device()->SetStreamSource(1, nullptr, 0, 0);
}

TEST(BuffersDX9Failures, RefusedDeviceCallsAreLoggedOnTheClassChannel) {
    struct Case {
        const char* name;
        d3d9::Method method;
        const char* channel;
        const char* text; // before the result text
    };
    const Case cases[] = {
        {"index lock", d3d9::methodIndexBufferLock, "IndexBufferDX9", "lock failed:\n"},
        {"vertex lock", d3d9::methodVertexBufferLock, "VertexBufferDX9", "lock() failed:\n"},
        {"SetIndices", d3d9::methodSetIndices, "IndexBufferDX9", "SetIndices failed:\n"},
        {"SetStreamSource", d3d9::methodSetStreamSource, "VertexBufferDX9", "SetStreamSource failed:\n"},
        {"index unlock", d3d9::methodIndexBufferUnlock, "IndexBufferDX9", "unlock failed:\n"},
        {"vertex unlock", d3d9::methodVertexBufferUnlock, "VertexBufferDX9", "unlock failed:\n"},
    };
    test::LogSession log;
    RenderRig rig;
    ASSERT_TRUE(rig.ready());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IndexBufferDX9 ib("ib", rig.device());
        VertexBufferDX9 vb("vb", rig.device());
        ASSERT_TRUE(ib.create(8, usageStatic));
        ASSERT_TRUE(vb.create(32, usageStatic));
        log.clear();
        ASSERT_TRUE(d3d9::inject_failure(c.method, 1, E_FAIL));
        bool result = true;
        switch (c.method) {
        case d3d9::methodIndexBufferLock:
            result = ib.lock(0, 0, false) != nullptr;
            break;
        case d3d9::methodVertexBufferLock:
            result = vb.lock(0, 32) != nullptr;
            EXPECT_EQ(vb.locked_pointer(), nullptr);
            break;
        case d3d9::methodSetIndices:
            result = ib.set();
            break;
        case d3d9::methodSetStreamSource:
            result = vb.set(0, 16, 0);
            break;
        case d3d9::methodIndexBufferUnlock:
            // The refused unlock is logged and the steps go on; the buffer stays locked, and the saved copy
            // the unlock would have made is not kept.
            ASSERT_NE(ib.lock(0, 0, false), nullptr);
            ib.unlock();
            result = ib.saved_copy() != nullptr;
            break;
        default:
            ASSERT_NE(vb.lock(0, 0), nullptr);
            vb.unlock();
            EXPECT_EQ(vb.locked_pointer(), nullptr);
            result = vb.saved_copy() != nullptr;
            break;
        }
        EXPECT_FALSE(result);
        const std::vector<std::string> errors = video_test::errors(log, c.channel);
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors[0], std::string(c.text) + Direct3D9::error_text(E_FAIL) + "\n");
        d3d9::clear_failures();
        // Whatever the failure left locked is unlocked before the buffers go.
        ib.d3d_buffer()->Unlock();
        vb.d3d_buffer()->Unlock();
    }
}

TEST(BuffersDX9Failures, WithoutADirect3DBufferEveryOperationButCreateIsAnAssertionAndFails) {
    test::LogSession log;
    test::AssertRecorder asserts;
    RenderRig rig;
    ASSERT_TRUE(rig.ready());
    IndexBufferDX9 ib("ib", rig.device());
    VertexBufferDX9 vb("vb", rig.device());
    rig.null->clear_calls();
    EXPECT_EQ(ib.lock(0, 0, false), nullptr);
    ib.unlock();
    EXPECT_FALSE(ib.set());
    EXPECT_EQ(vb.lock(0, 4), nullptr);
    vb.unlock();
    EXPECT_FALSE(vb.set(0, 16, 0));
    EXPECT_EQ(asserts.count(), 6u);
    EXPECT_TRUE(asserts.fired("_ib9"));
    EXPECT_TRUE(asserts.fired("_vb9"));
    EXPECT_EQ(rig.null->call_count(), 0u);

    IndexBufferDX9 deviceless("no device", nullptr);
    asserts.clear();
    EXPECT_FALSE(deviceless.create(4, usageStatic));
    EXPECT_TRUE(asserts.fired("_d3d_device"));
}

TEST(VertexBufferDX9Dump, TheDumpNamesTheBuffer) {
    test::LogSession log;
    RenderRig rig;
    ASSERT_TRUE(rig.ready());
    VertexBufferDX9 vb("mesh/body:vb", rig.device());
    IndexBufferDX9 ib("mesh/body:ib", rig.device());
    log.clear();
    vb.dump(0);
    ib.dump(0);
    EXPECT_EQ(log.raw_text(), "  [VertexBuffer] \"mesh/body:vb\":\n");
}

TEST(BuffersDX9Lists, ABufferLeavesItsListAndTheOthersKeepTheirOrder) {
    test::LogSession log;
    RenderRig rig;
    ASSERT_TRUE(rig.ready());
    const u32 index_before = IndexBufferDX9::list_count();
    const u32 vertex_before = VertexBufferDX9::list_count();
    auto* a = new IndexBufferDX9("a", rig.device());
    auto* b = new IndexBufferDX9("b", rig.device());
    auto* c = new IndexBufferDX9("c", rig.device());
    auto* d = new IndexBufferDX9("d", rig.device());
    auto* v = new VertexBufferDX9("v", rig.device());
    auto* w = new VertexBufferDX9("w", rig.device());
    EXPECT_EQ(IndexBufferDX9::list_count(), index_before + 4);
    EXPECT_EQ(VertexBufferDX9::list_count(), vertex_before + 2);
    delete b;
    delete v;
    ASSERT_EQ(IndexBufferDX9::list_count(), index_before + 3);
    EXPECT_EQ(IndexBufferDX9::list_entry(index_before), a);
    EXPECT_EQ(IndexBufferDX9::list_entry(index_before + 1), c);
    EXPECT_EQ(IndexBufferDX9::list_entry(index_before + 2), d);
    ASSERT_EQ(VertexBufferDX9::list_count(), vertex_before + 1);
    EXPECT_EQ(VertexBufferDX9::list_entry(vertex_before), w);
    delete a;
    delete d;
    EXPECT_EQ(IndexBufferDX9::list_entry(index_before), c);
    delete c;
    delete w;
    EXPECT_EQ(IndexBufferDX9::list_count(), index_before);
    EXPECT_EQ(VertexBufferDX9::list_count(), vertex_before);
    EXPECT_EQ(IndexBufferDX9::list_entry(index_before), nullptr);
}

TEST(BuffersDX9Reset, EveryBufferIsReleasedAndMadeAgainInConstructionOrderWithItsLastUnlockedBytes) {
    test::LogSession log;
    RenderRig rig;
    ASSERT_TRUE(rig.ready());
    // Sizes tell the buffers apart in the call log.
    IndexBufferDX9 ib1("ib1", rig.device());
    VertexBufferDX9 vb1("vb1", rig.device());
    IndexBufferDX9 never("never unlocked", rig.device());
    VertexBufferDX9 vb2("vb2", rig.device());
    IndexBufferDX9 ib3("ib3", rig.device());
    VertexBufferDX9 vb3("vb3: never locked", rig.device());
    ASSERT_TRUE(ib1.create(10, usageStatic));
    ASSERT_TRUE(vb1.create(48, usageDynamic));
    ASSERT_TRUE(never.create(20, usageStatic));
    ASSERT_TRUE(vb2.create(96, usageStatic));
    ASSERT_TRUE(ib3.create(30, usageDynamic));
    ASSERT_TRUE(vb3.create(16, usageStatic));
    const std::vector<u8> ib1_bytes = byte_pattern(20, 1), ib3_bytes = byte_pattern(60, 2);
    const std::vector<u8> vb1_bytes = byte_pattern(48, 3), vb2_bytes = byte_pattern(96, 4);
    fill_buffer(ib1, byte_pattern(20, 9)); // replaced below: the last unlock counts
    fill_buffer(ib1, ib1_bytes);
    fill_buffer(vb1, vb1_bytes);
    fill_buffer(vb2, vb2_bytes);
    fill_buffer(ib3, ib3_bytes);
    // Written but never unlocked: its indices are not saved.
    ASSERT_NE(never.lock(0, 0, false), nullptr);
    never.d3d_buffer()->Unlock();

    IndexBufferDX9::release_all_for_reset();
    VertexBufferDX9::release_all_for_reset();
    for (IDirect3DResource9* gone :
         {static_cast<IDirect3DResource9*>(ib1.d3d_buffer()), static_cast<IDirect3DResource9*>(vb1.d3d_buffer())})
        EXPECT_EQ(gone, nullptr);
    EXPECT_EQ(never.d3d_buffer(), nullptr);
    EXPECT_EQ(vb3.d3d_buffer(), nullptr);
    // The device refuses a reset while a default-pool buffer lives.
    D3DPRESENT_PARAMETERS p = rig_parameters();
    ASSERT_EQ(rig.device()->Reset(&p), D3D_OK);
    rig.null->clear_calls();
    IndexBufferDX9::restore_all();
    VertexBufferDX9::restore_all();

    std::vector<std::string> creations;
    for (const std::string& call : buffer_calls(rig))
        if (call.rfind("Create", 0) == 0)
            creations.push_back(call);
    const std::vector<std::string> expected = {
        "CreateIndexBuffer(20, 0x00000008, 101, 0, #) = D3D_OK",
        "CreateIndexBuffer(60, 0x00000200, 101, 0, #) = D3D_OK",
        "CreateVertexBuffer(48, 0x00000200, 0x00000000, 0, #) = D3D_OK",
        "CreateVertexBuffer(96, 0x00000008, 0x00000000, 0, #) = D3D_OK",
        "CreateVertexBuffer(16, 0x00000008, 0x00000000, 0, #) = D3D_OK",
    };
    EXPECT_EQ(creations, expected);
    EXPECT_EQ(buffer_bytes(ib1.d3d_buffer()), ib1_bytes);
    EXPECT_EQ(buffer_bytes(ib3.d3d_buffer()), ib3_bytes);
    EXPECT_EQ(buffer_bytes(vb1.d3d_buffer()), vb1_bytes);
    EXPECT_EQ(buffer_bytes(vb2.d3d_buffer()), vb2_bytes);
    // A vertex buffer saves its contents at the release when it has no saved copy yet.
    EXPECT_EQ(buffer_bytes(vb3.d3d_buffer()), std::vector<u8>(16, 0));
    EXPECT_EQ(saved_of(ib3), ib3_bytes);
    EXPECT_EQ(saved_of(vb2), vb2_bytes);

    EXPECT_EQ(never.d3d_buffer(), nullptr);
    EXPECT_EQ(never.saved_copy(), nullptr);
    EXPECT_FALSE(never.restore_device_objects());
    // Restoring again replaces the buffer with one of the same bytes.
    EXPECT_TRUE(ib1.restore_device_objects());
    EXPECT_EQ(buffer_bytes(ib1.d3d_buffer()), ib1_bytes);
    EXPECT_EQ(rig.null->readonly_violations(), 0u);
}

TEST(BuffersDX9Reset, UnloadDropsTheBufferAndItsCopySoNothingIsRestored) {
    test::LogSession log;
    RenderRig rig;
    ASSERT_TRUE(rig.ready());
    IndexBufferDX9 ib("ib", rig.device());
    VertexBufferDX9 vb("vb", rig.device());
    ASSERT_TRUE(ib.create(4, usageStatic));
    ASSERT_TRUE(vb.create(16, usageStatic));
    fill_buffer(ib, byte_pattern(8, 5));
    fill_buffer(vb, byte_pattern(16, 6));
    EXPECT_TRUE(ib.unload());
    EXPECT_TRUE(vb.unload());
    EXPECT_EQ(ib.d3d_buffer(), nullptr);
    EXPECT_EQ(vb.saved_copy(), nullptr);
    EXPECT_FALSE(ib.restore_device_objects());
    EXPECT_FALSE(vb.restore_device_objects());
    InMemStream none(nullptr, 0);
    EXPECT_FALSE(ib.load(none));
    EXPECT_FALSE(vb.load(none));
}

} // namespace
