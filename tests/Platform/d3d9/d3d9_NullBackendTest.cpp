// The recording null backend: its call log, scripted adapters, pixels put into render targets, the
// read-only lock check, and the backend table.
#include "D3D9TestSupport.h"

#include "Platform/d3d9/d3d9_GLBackend.h"
#include "Platform/win32/win32_Support.h"

namespace {

using d3d9::NullAdapter;
using d3d9::NullBackend;
using d3d9_test::Rig;

const D3DVERTEXELEMENT9 s_scene_elements[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
    D3DDECL_END(),
};

TEST(D3D9NullBackend, ASmallScenesCallLogMatchesItsSequence) {
    test::LogSession log;
    Rig rig;
    ASSERT_TRUE(rig.ready());
    IDirect3DDevice9* d = rig.device;
    IDirect3DVertexDeclaration9* decl = nullptr;
    IDirect3DVertexBuffer9* vb = nullptr;
    ASSERT_EQ(d->CreateVertexDeclaration(s_scene_elements, &decl), D3D_OK);
    ASSERT_EQ(d->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
    ASSERT_EQ(d->BeginScene(), D3D_OK);
    ASSERT_EQ(d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF202020, 1.0f, 0), D3D_OK);
    ASSERT_EQ(d->SetVertexDeclaration(decl), D3D_OK);
    ASSERT_EQ(d->SetStreamSource(0, vb, 0, 16), D3D_OK);
    ASSERT_EQ(d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE), D3D_OK);
    ASSERT_EQ(d->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    ASSERT_EQ(d->SetTexture(16, nullptr), D3DERR_INVALIDCALL);
    ASSERT_EQ(d->EndScene(), D3D_OK);
    ASSERT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);

    // Objects #1 and #2 are the back buffer and the automatic depth stencil; arguments in the calls' order,
    // numbers as documented (D3DDEVTYPE_HAL 1, D3DCREATE_HARDWARE_VERTEXPROCESSING 0x40, D3DPOOL_MANAGED 1,
    // D3DRS_CULLMODE 22 with D3DCULL_NONE 1, D3DPT_TRIANGLESTRIP 5), a created object after the arguments.
    const std::vector<std::string> expected = {
        "Direct3D9::CreateDevice(0, 1, null, 0x00000040, ptr) = D3D_OK",
        "CreateVertexDeclaration(ptr, #3) = D3D_OK",
        "CreateVertexBuffer(64, 0x00000000, 0x00000000, 1, #4) = D3D_OK",
        "BeginScene() = D3D_OK",
        "Clear(0, null, 0x00000003, 0xFF202020, 1, 0) = D3D_OK",
        "SetVertexDeclaration(#3) = D3D_OK",
        "SetStreamSource(0, #4, 0, 16) = D3D_OK",
        "SetRenderState(22, 0x00000001) = D3D_OK",
        "DrawPrimitive(5, 0, 2) = D3D_OK",
        "SetTexture(16, null) = D3DERR_INVALIDCALL",
        "EndScene() = D3D_OK",
        "Present(null, null, null, null) = D3D_OK",
    };
    EXPECT_EQ(d3d9_test::call_texts(*rig.null), expected);
    EXPECT_EQ(rig.null->scenes(), 1u);
    EXPECT_EQ(rig.null->clears(), 1u);
    EXPECT_EQ(rig.null->draws(), 1u);
    EXPECT_EQ(rig.null->presents(), 1u);
    EXPECT_EQ(rig.null->call(8).method, d3d9::methodDrawPrimitive);
    EXPECT_EQ(rig.null->declaration(), static_cast<d3d9::VertexDeclaration*>(decl));
    EXPECT_EQ(rig.null->stream(0).stride, 16u);

    rig.null->clear_calls();
    EXPECT_EQ(rig.null->call_count(), 0u);
    EXPECT_EQ(d->SetVertexDeclaration(nullptr), D3D_OK);
    EXPECT_EQ(d->SetStreamSource(0, nullptr, 0, 0), D3D_OK);
    EXPECT_EQ(decl->Release(), 0u);
    EXPECT_EQ(vb->Release(), 0u);
    EXPECT_EQ(d3d9_test::call_texts(*rig.null), (std::vector<std::string>{"SetVertexDeclaration(null) = D3D_OK",
                                                                          "SetStreamSource(0, null, 0, 0) = D3D_OK"}));
}

// Between draws the backend hears nothing of the state: each clear or draw reads the core's state with the
// changes since the one before (all of it first, and at every one while the debug switch is on).
TEST(D3D9NullBackend, ClearsAndDrawsReadTheStateThroughWhatChangedSinceTheLastOne) {
    test::LogSession log;
    const bool send_all = d3d9::send_all_state(); // as the environment set it
    d3d9::set_send_all_state(false);
    Rig rig;
    ASSERT_TRUE(rig.ready());
    IDirect3DDevice9* d = rig.device;
    IDirect3DVertexDeclaration9* decl = nullptr;
    IDirect3DVertexBuffer9* vb = nullptr;
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(d->CreateVertexDeclaration(s_scene_elements, &decl), D3D_OK);
    ASSERT_EQ(d->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
    ASSERT_EQ(d->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    ASSERT_EQ(d->SetVertexDeclaration(decl), D3D_OK);
    ASSERT_EQ(d->SetStreamSource(0, vb, 0, 16), D3D_OK);
    ASSERT_EQ(d->BeginScene(), D3D_OK);
    ASSERT_EQ(d->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    const d3d9::StateChanges& changes = rig.null->last_changes();
    EXPECT_EQ(changes.parts, u32(d3d9::changeAll));
    EXPECT_TRUE(changes.render.test(D3DRS_CULLMODE) && changes.render.test(D3DRS_ZENABLE));
    EXPECT_EQ(changes.textures, 0xFFFFu);
    EXPECT_EQ(changes.vs_constants.end, d3d9::VertexConstantCount);
    EXPECT_EQ(rig.null->change_reads(), 1u);

    const float constants[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_EQ(d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE), D3D_OK);
    ASSERT_EQ(d->SetTexture(3, texture), D3D_OK);
    ASSERT_EQ(d->SetVertexShaderConstantF(5, constants, 2), D3D_OK);
    ASSERT_EQ(d->SetSamplerState(2, D3DSAMP_MAGFILTER, D3DTEXF_POINT), D3D_OK);
    ASSERT_EQ(d->SetVertexDeclaration(decl), D3D_OK); // the one bound: no change
    EXPECT_EQ(rig.null->change_reads(), 1u);
    ASSERT_EQ(d->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    d3d9::StateChanges expected;
    expected.render.set(D3DRS_CULLMODE);
    expected.textures = 1u << 3;
    expected.samplers = 1u << 2;
    expected.vs_constants = {5, 7};
    EXPECT_EQ(memcmp(&changes, &expected, sizeof(expected)), 0);
    EXPECT_EQ(rig.null->render_state(D3DRS_CULLMODE), DWORD(D3DCULL_NONE));
    EXPECT_EQ(rig.null->texture(3), d3d9::texture_object(texture));
    EXPECT_EQ(rig.null->constants(true, 6)[3], 8.0f);

    ASSERT_EQ(d->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    EXPECT_FALSE(changes.any());
    EXPECT_EQ(rig.null->change_reads(), 2u);
    d3d9::set_send_all_state(true);
    ASSERT_EQ(d->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
    d3d9::set_send_all_state(send_all);
    EXPECT_EQ(changes.parts, u32(d3d9::changeAll));
    EXPECT_EQ(changes.streams, 0xFFFFu);
    ASSERT_EQ(d->EndScene(), D3D_OK);

    ASSERT_EQ(d->SetTexture(3, nullptr), D3D_OK);
    ASSERT_EQ(d->SetStreamSource(0, nullptr, 0, 0), D3D_OK);
    ASSERT_EQ(d->SetVertexDeclaration(nullptr), D3D_OK);
    EXPECT_EQ(texture->Release(), 0u);
    EXPECT_EQ(vb->Release(), 0u);
    EXPECT_EQ(decl->Release(), 0u);
}

// An unlock hands back the range its lock gave out to write; a read-only lock gives out none.
TEST(D3D9NullBackend, UnlocksNameTheBytesTheirLocksGaveOut) {
    test::LogSession log;
    Rig rig;
    ASSERT_TRUE(rig.ready());
    IDirect3DVertexBuffer9* vb = nullptr;
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(rig.device->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
    ASSERT_EQ(rig.device->CreateTexture(16, 16, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    struct Case {
        UINT offset, size;
        DWORD flags;
        d3d9::LockRange range;
    };
    const Case cases[] = {
        {16, 32, 0, {16, 32, false}},
        {8, 0, 0, {8, 56, false}},
        {0, 0, 0, {0, 64, false}},
        {0, 0, D3DLOCK_READONLY, {0, 0, true}},
        {4, 8, D3DLOCK_READONLY, {4, 0, true}},
    };
    for (const Case& c : cases) {
        void* data = nullptr;
        ASSERT_EQ(vb->Lock(c.offset, c.size, &data, c.flags), D3D_OK);
        ASSERT_EQ(vb->Unlock(), D3D_OK);
        const d3d9::LockRange& range = rig.null->last_unlock();
        EXPECT_EQ(range.offset, c.range.offset) << c.offset << "+" << c.size;
        EXPECT_EQ(range.size, c.range.size) << c.offset << "+" << c.size;
        EXPECT_EQ(range.read_only, c.range.read_only) << c.offset << "+" << c.size;
    }
    // DXT1 at 16x16: four rows of 4x4 blocks, 32 bytes each; rows 4 to 11 are block rows 1 and 2.
    D3DLOCKED_RECT locked = {};
    const RECT rows = {4, 4, 12, 12};
    ASSERT_EQ(texture->LockRect(0, &locked, &rows, 0), D3D_OK);
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
    EXPECT_EQ(rig.null->last_unlock().offset, 32u);
    EXPECT_EQ(rig.null->last_unlock().size, 64u);
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
    EXPECT_EQ(rig.null->last_unlock().offset, 0u);
    EXPECT_EQ(rig.null->last_unlock().size, 128u);
    EXPECT_EQ(texture->Release(), 0u);
    EXPECT_EQ(vb->Release(), 0u);
}

TEST(D3D9NullBackend, TheCallLogKeepsItsFirstCallsAndCountsTheRest) {
    test::LogSession log;
    Rig rig;
    ASSERT_TRUE(rig.ready());
    rig.null->clear_calls();
    const u32 seen = rig.null->calls_seen();
    for (u32 i = 0; i < d3d9::NullMaxCalls + 10; ++i)
        rig.device->SetRenderState(D3DRS_ALPHAREF, i & 0xFF);
    EXPECT_EQ(rig.null->call_count(), d3d9::NullMaxCalls);
    EXPECT_EQ(rig.null->calls_seen(), seen + d3d9::NullMaxCalls + 10);
    EXPECT_STREQ(rig.null->call_text(d3d9::NullMaxCalls - 1), "SetRenderState(24, 0x000000FF) = D3D_OK");
    EXPECT_STREQ(rig.null->call_text(d3d9::NullMaxCalls), "");
    EXPECT_EQ(rig.null->call(d3d9::NullMaxCalls).method, d3d9::methodCount);
    u32 notes = 0;
    for (const std::string& line : log.lines())
        notes += line.rfind("note|Direct3D9|null backend:", 0) == 0;
    EXPECT_EQ(notes, 1u);
}

class D3D9NullAdapters : public ::testing::Test {
protected:
    void SetUp() override { NullBackend::reset_adapters(); }
    void TearDown() override { NullBackend::reset_adapters(); }

    test::LogSession log;
};

TEST_F(D3D9NullAdapters, ScriptedAdaptersAreWhatTheDirect3DObjectReports) {
    NullAdapter adapters[2] = {NullBackend::default_adapter(), NullBackend::default_adapter()};
    NullAdapter& second = adapters[1];
    StringUtil::format(second.identifier.Description, sizeof(second.identifier.Description), "Second adapter");
    second.identifier.VendorId = 0x8086;
    second.identifier.DeviceId = 0x2562;
    second.caps.DevCaps = 0;
    second.modes[0] = {1024, 768, 60, D3DFMT_X8R8G8B8};
    second.modes[1] = {1024, 768, 75, D3DFMT_X8R8G8B8};
    second.modes[2] = {800, 600, 60, D3DFMT_R5G6B5};
    second.mode_count = 3;
    second.current = {1024, 768, 60, D3DFMT_X8R8G8B8};
    ASSERT_TRUE(NullBackend::script_adapters(adapters, 2));

    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_TRUE(d3d);
    EXPECT_EQ(d3d->GetAdapterCount(), 2u);
    D3DADAPTER_IDENTIFIER9 identifier = {};
    ASSERT_EQ(d3d->GetAdapterIdentifier(1, 0, &identifier), D3D_OK);
    EXPECT_STREQ(identifier.Description, "Second adapter");
    EXPECT_EQ(identifier.VendorId, 0x8086u);
    EXPECT_EQ(identifier.DeviceId, 0x2562u);
    EXPECT_EQ(d3d->GetAdapterIdentifier(2, 0, &identifier), D3DERR_INVALIDCALL);
    EXPECT_EQ(d3d->GetAdapterModeCount(1, D3DFMT_X8R8G8B8), 2u);
    EXPECT_EQ(d3d->GetAdapterModeCount(1, D3DFMT_R5G6B5), 1u);
    EXPECT_EQ(d3d->GetAdapterModeCount(1, D3DFMT_A8R8G8B8), 0u);
    EXPECT_EQ(d3d->GetAdapterModeCount(0, D3DFMT_X8R8G8B8), 6u);
    D3DDISPLAYMODE mode = {};
    ASSERT_EQ(d3d->EnumAdapterModes(1, D3DFMT_X8R8G8B8, 1, &mode), D3D_OK);
    EXPECT_EQ(mode.RefreshRate, 75u);
    EXPECT_EQ(d3d->EnumAdapterModes(1, D3DFMT_X8R8G8B8, 2, &mode), D3DERR_INVALIDCALL);
    D3DCAPS9 caps = {};
    ASSERT_EQ(d3d->GetDeviceCaps(1, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_EQ(caps.DevCaps, 0u);
    EXPECT_EQ(caps.AdapterOrdinal, 1u);
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_EQ(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT, D3DDEVCAPS_HWTRANSFORMANDLIGHT);

    // Full screen needs a mode of the adapter; an A8R8G8B8 back buffer shows in X8R8G8B8.
    D3DPRESENT_PARAMETERS params = d3d9_test::windowed(1280, 1024);
    params.Windowed = FALSE;
    params.BackBufferFormat = D3DFMT_A8R8G8B8;
    IDirect3DDevice9* device = nullptr;
    EXPECT_EQ(d3d->CreateDevice(1, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &params, &device),
              D3DERR_INVALIDCALL);
    params.BackBufferWidth = 1024;
    params.BackBufferHeight = 768;
    ASSERT_EQ(d3d->CreateDevice(1, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &params, &device),
              D3D_OK);
    ASSERT_EQ(device->GetDeviceCaps(&caps), D3D_OK);
    EXPECT_EQ(caps.AdapterOrdinal, 1u);
    EXPECT_EQ(device->Release(), 0u);
    EXPECT_EQ(d3d->Release(), 0u);

    EXPECT_FALSE(NullBackend::script_adapters(adapters, 0));
    EXPECT_FALSE(NullBackend::script_adapters(nullptr, 1));
}

TEST(D3D9NullBackend, PixelsPutIntoARenderTargetReadBack) {
    test::LogSession log;
    Rig rig;
    ASSERT_TRUE(rig.ready());
    IDirect3DDevice9* d = rig.device;
    IDirect3DTexture9 *target = nullptr, *half = nullptr, *copy = nullptr, *managed = nullptr;
    ASSERT_EQ(d->CreateTexture(4, 2, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target, nullptr),
              D3D_OK);
    ASSERT_EQ(d->CreateTexture(2, 1, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &half, nullptr),
              D3D_OK);
    ASSERT_EQ(d->CreateTexture(4, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr), D3D_OK);
    ASSERT_EQ(d->CreateTexture(4, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &managed, nullptr), D3D_OK);
    IDirect3DSurface9 *target_level = nullptr, *half_level = nullptr, *copy_level = nullptr, *managed_level = nullptr;
    target->GetSurfaceLevel(0, &target_level);
    half->GetSurfaceLevel(0, &half_level);
    copy->GetSurfaceLevel(0, &copy_level);
    managed->GetSurfaceLevel(0, &managed_level);

    const u32 pixels[2][4] = {{0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004},
                              {0xFF000005, 0xFF000006, 0xFF000007, 0xFF000008}};
    ASSERT_TRUE(NullBackend::put_pixels(target_level, pixels, sizeof(pixels[0])));
    ASSERT_EQ(d->GetRenderTargetData(target_level, copy_level), D3D_OK);
    D3DLOCKED_RECT locked = {};
    ASSERT_EQ(copy->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    for (u32 y = 0; y < 2; ++y)
        EXPECT_EQ(memcmp(static_cast<u8*>(locked.pBits) + y * locked.Pitch, pixels[y], sizeof(pixels[y])), 0);
    ASSERT_EQ(copy->UnlockRect(0), D3D_OK);

    // A halving copy takes every other pixel of the first row.
    ASSERT_EQ(d->StretchRect(target_level, nullptr, half_level, nullptr, D3DTEXF_POINT), D3D_OK);
    const u32* halved = reinterpret_cast<const u32*>(NullBackend::bytes_of(half_level));
    EXPECT_EQ(halved[0], 0xFF000001u);
    EXPECT_EQ(halved[1], 0xFF000003u);

    log.clear();
    EXPECT_FALSE(NullBackend::put_pixels(managed_level, pixels, sizeof(pixels[0])));
    EXPECT_EQ(d3d9_test::warnings(log).size(), 1u);
    EXPECT_EQ(d->GetRenderTargetData(target_level, managed_level), D3DERR_INVALIDCALL);

    for (IDirect3DSurface9* level : {target_level, half_level, copy_level, managed_level})
        level->Release();
    for (IDirect3DTexture9* texture : {target, half, copy, managed})
        EXPECT_EQ(texture->Release(), 0u);
}

TEST(D3D9NullBackend, LevelBytesAreWhatTheLocksWrote) {
    test::LogSession log;
    Rig rig;
    ASSERT_TRUE(rig.ready());
    IDirect3DDevice9* d = rig.device;
    IDirect3DTexture9* dxt = nullptr;
    IDirect3DCubeTexture9* cube = nullptr;
    ASSERT_EQ(d->CreateTexture(8, 4, 0, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &dxt, nullptr), D3D_OK);
    ASSERT_EQ(d->CreateCubeTexture(2, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr), D3D_OK);
    // Block rows for DXT1 (8 bytes a block): 8x4 is one row of two blocks, 4x2, 2x1 and 1x1 one block.
    struct Case {
        IDirect3DBaseTexture9* texture;
        u32 face, level, pitch, size;
    };
    const Case cases[] = {
        {dxt, 0, 0, 16, 16}, {dxt, 0, 1, 8, 8}, {dxt, 0, 3, 8, 8},  {cube, 0, 0, 8, 16},   {cube, 5, 1, 4, 4},
        {dxt, 0, 4, 0, 0},   {dxt, 1, 0, 0, 0}, {cube, 6, 0, 0, 0}, {nullptr, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "face " << c.face << " level " << c.level);
        u32 pitch = 99, size = 99;
        const u8* bytes = NullBackend::level_bytes(c.texture, c.face, c.level, &pitch, &size);
        EXPECT_EQ(bytes != nullptr, c.size != 0);
        EXPECT_EQ(pitch, c.pitch);
        EXPECT_EQ(size, c.size);
    }
    D3DLOCKED_RECT locked = {};
    ASSERT_EQ(cube->LockRect(D3DCUBEMAP_FACE_NEGATIVE_Z, 1, &locked, nullptr, 0), D3D_OK);
    memcpy(locked.pBits, "\x01\x02\x03\x04", 4);
    ASSERT_EQ(cube->UnlockRect(D3DCUBEMAP_FACE_NEGATIVE_Z, 1), D3D_OK);
    EXPECT_EQ(memcmp(NullBackend::level_bytes(cube, 5, 1), "\x01\x02\x03\x04", 4), 0);
    EXPECT_EQ(memcmp(NullBackend::level_bytes(cube, 4, 1), "\0\0\0\0", 4), 0);
    EXPECT_EQ(dxt->Release(), 0u);
    EXPECT_EQ(cube->Release(), 0u);
}

TEST(D3D9NullBackend, BytesChangedUnderAReadOnlyLockAreReported) {
    test::LogSession log;
    Rig rig;
    ASSERT_TRUE(rig.ready());
    IDirect3DIndexBuffer9* ib = nullptr;
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(rig.device->CreateIndexBuffer(16, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr), D3D_OK);
    ASSERT_EQ(rig.device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    log.clear();

    void* data = nullptr;
    ASSERT_EQ(ib->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
    const u16 first = static_cast<u16*>(data)[0]; // reading is what the flag allows
    ASSERT_EQ(ib->Unlock(), D3D_OK);
    EXPECT_EQ(first, 0);
    EXPECT_TRUE(d3d9_test::warnings(log).empty());

    ASSERT_EQ(ib->Lock(4, 4, &data, D3DLOCK_READONLY), D3D_OK);
    static_cast<u16*>(data)[1] = 7; // a caller writing through a read-only lock
    ASSERT_EQ(ib->Unlock(), D3D_OK);
    ASSERT_EQ(ib->Lock(0, 0, &data, 0), D3D_OK);
    static_cast<u16*>(data)[0] = 9; // and one writing through a writable lock
    ASSERT_EQ(ib->Unlock(), D3D_OK);

    D3DLOCKED_RECT locked = {};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    static_cast<u8*>(locked.pBits)[5] = 1;
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);

    EXPECT_EQ(d3d9_test::warnings(log),
              (std::vector<std::string>{
                  "bytes of IDirect3DIndexBuffer9 #3 (16 bytes, managed pool) changed under a D3DLOCK_READONLY lock\n",
                  "bytes of face 0 level 0 of IDirect3DTexture9 #4 (4x4 A8R8G8B8, 1 level, managed pool) changed "
                  "under a D3DLOCK_READONLY lock\n"}));
    EXPECT_EQ(rig.null->readonly_violations(), 2u);
    EXPECT_EQ(ib->Release(), 0u);
    EXPECT_EQ(texture->Release(), 0u);
}

TEST(D3D9NullBackend, TheBackendTableMakesTheSelectedBackend) {
    test::LogSession log;
    EXPECT_STREQ(d3d9::backend_name(d3d9::backendNull), "null");
    EXPECT_STREQ(d3d9::backend_name(d3d9::backendOpenGL), "opengl");
    d3d9::select_backend(d3d9::backendOpenGL);
    EXPECT_EQ(d3d9::selected_backend(), d3d9::backendOpenGL);
    IDirect3D9* gl = Direct3DCreate9(D3D_SDK_VERSION);
    d3d9::select_backend(d3d9::backendNull);
    ASSERT_TRUE(gl);
    EXPECT_FALSE(NullBackend::of(gl));
    EXPECT_TRUE(d3d9::GLBackend::of(gl));
    EXPECT_EQ(gl->Release(), 0u);
    win32::shutdown();

    EXPECT_EQ(Direct3DCreate9(31), nullptr);
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_TRUE(d3d);
    EXPECT_TRUE(NullBackend::of(d3d));
    EXPECT_FALSE(d3d9::GLBackend::of(d3d));
    EXPECT_EQ(d3d->Release(), 0u);
}

} // namespace
