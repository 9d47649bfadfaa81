// Injected failures and the text of call records.
#include "D3D9TestSupport.h"

namespace {

using d3d9_test::Rig;

struct Injection {
    d3d9::Method method;
    HRESULT code;
    // Makes the call once; a successful call is undone (objects released, locks and scenes ended) and its
    // object, if any, reported through made.
    HRESULT (*call)(Rig&, bool& made);
};

HRESULT create_texture(Rig& r, bool& made) {
    IDirect3DTexture9* t = reinterpret_cast<IDirect3DTexture9*>(1);
    const HRESULT result = r.device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr);
    made = t != nullptr;
    if (t && SUCCEEDED(result))
        t->Release();
    return result;
}

HRESULT create_vertex_buffer(Rig& r, bool& made) {
    IDirect3DVertexBuffer9* b = reinterpret_cast<IDirect3DVertexBuffer9*>(1);
    const HRESULT result = r.device->CreateVertexBuffer(64, 0, 0, D3DPOOL_DEFAULT, &b, nullptr);
    made = b != nullptr;
    if (b && SUCCEEDED(result))
        b->Release();
    return result;
}

HRESULT create_index_buffer(Rig& r, bool& made) {
    IDirect3DIndexBuffer9* b = reinterpret_cast<IDirect3DIndexBuffer9*>(1);
    const HRESULT result = r.device->CreateIndexBuffer(64, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &b, nullptr);
    made = b != nullptr;
    if (b && SUCCEEDED(result))
        b->Release();
    return result;
}

HRESULT lock_vertex_buffer(Rig& r, bool& made) {
    IDirect3DVertexBuffer9* b = nullptr;
    EXPECT_EQ(r.device->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &b, nullptr), D3D_OK);
    void* data = &b;
    const HRESULT result = b->Lock(0, 0, &data, 0);
    made = data != nullptr;
    if (SUCCEEDED(result))
        b->Unlock();
    b->Release();
    return result;
}

HRESULT lock_texture(Rig& r, bool& made) {
    IDirect3DTexture9* t = nullptr;
    EXPECT_EQ(r.device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    D3DLOCKED_RECT locked = {4, &t};
    const HRESULT result = t->LockRect(0, &locked, nullptr, 0);
    made = locked.pBits != nullptr;
    if (SUCCEEDED(result))
        t->UnlockRect(0);
    t->Release();
    return result;
}

const Injection s_injections[] = {
    {d3d9::methodCreateTexture, E_OUTOFMEMORY, create_texture},
    {d3d9::methodCreateVertexBuffer, D3DERR_OUTOFVIDEOMEMORY, create_vertex_buffer},
    {d3d9::methodCreateIndexBuffer, E_FAIL, create_index_buffer},
    {d3d9::methodVertexBufferLock, E_FAIL, lock_vertex_buffer},
    {d3d9::methodTextureLockRect, D3DERR_OUTOFVIDEOMEMORY, lock_texture},
    {d3d9::methodPresent, E_FAIL, [](Rig& r, bool&) { return r.device->Present(nullptr, nullptr, nullptr, nullptr); }},
    {d3d9::methodSetRenderState, E_FAIL,
     [](Rig& r, bool&) { return r.device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE); }},
    {d3d9::methodBeginScene, E_OUTOFMEMORY,
     [](Rig& r, bool&) {
         const HRESULT result = r.device->BeginScene();
         if (SUCCEEDED(result))
             r.device->EndScene();
         return result;
     }},
    {d3d9::methodReset, E_FAIL, [](Rig& r, bool&) { return r.device->Reset(&r.params); }},
    {d3d9::methodGetAdapterIdentifier, E_FAIL,
     [](Rig& r, bool&) {
         D3DADAPTER_IDENTIFIER9 identifier;
         return r.d3d->GetAdapterIdentifier(0, 0, &identifier);
     }},
};

TEST(D3D9Calls, AnInjectedCodeComesBackExactlyNTimes) {
    test::LogSession log;
    constexpr u32 N = 3;
    for (const Injection& injection : s_injections) {
        SCOPED_TRACE(d3d9::method_name(injection.method));
        Rig rig;
        ASSERT_TRUE(rig.ready());
        ASSERT_TRUE(d3d9::inject_failure(injection.method, N, injection.code));
        for (u32 i = 0; i < N + 2; ++i) {
            const d3d9::DeviceState state = rig.core().state();
            const u32 objects = rig.null->objects(), presents = rig.null->presents(), scenes = rig.null->scenes();
            bool made = false;
            const HRESULT result = injection.call(rig, made);
            if (i < N) {
                EXPECT_EQ(result, injection.code) << "call " << i;
                EXPECT_EQ(d3d9::pending_failures(injection.method), N - 1 - i);
                // A failed call has no effect: no object, no state, nothing presented.
                EXPECT_TRUE(d3d9_test::same_state(rig.core().state(), state));
                EXPECT_EQ(rig.null->objects(), objects);
                EXPECT_EQ(rig.null->presents(), presents);
                EXPECT_EQ(rig.null->scenes(), scenes);
                EXPECT_FALSE(made);
            } else {
                EXPECT_EQ(result, D3D_OK) << "call " << i;
            }
        }
    }
}

TEST(D3D9Calls, AFailureInjectedAfterSomeCallsTakesExactlyTheCallsAfterThem) {
    test::LogSession log;
    Rig rig;
    ASSERT_TRUE(rig.ready());
    // The third and fourth calls fail; the two before them and the one after take effect.
    ASSERT_TRUE(d3d9::inject_failure(d3d9::methodSetTextureStageState, 2, E_FAIL, 2));
    EXPECT_EQ(d3d9::pending_failures(d3d9::methodSetTextureStageState), 2u);
    const HRESULT expected[] = {D3D_OK, D3D_OK, E_FAIL, E_FAIL, D3D_OK};
    for (u32 i = 0; i < 5; ++i) {
        EXPECT_EQ(rig.device->SetTextureStageState(1, D3DTSS_BUMPENVMAT00, 100 + i), expected[i]) << "call " << i;
        EXPECT_EQ(rig.null->stage_state(1, D3DTSS_BUMPENVMAT00), SUCCEEDED(expected[i]) ? 100 + i : 101) << i;
    }
    EXPECT_EQ(d3d9::pending_failures(d3d9::methodSetTextureStageState), 0u);
    // Replacing the injection replaces the calls still to run as usual too.
    ASSERT_TRUE(d3d9::inject_failure(d3d9::methodSetRenderState, 1, E_FAIL, 5));
    ASSERT_TRUE(d3d9::inject_failure(d3d9::methodSetRenderState, 1, E_FAIL));
    EXPECT_EQ(rig.device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE), E_FAIL);
    EXPECT_EQ(rig.device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE), D3D_OK);
}

TEST(D3D9Calls, Direct3DCreate9AndCreateDeviceFailAsInjected) {
    test::LogSession log;
    d3d9::clear_failures();
    ASSERT_TRUE(d3d9::inject_failure(d3d9::methodDirect3DCreate9, 2, E_FAIL));
    EXPECT_EQ(Direct3DCreate9(D3D_SDK_VERSION), nullptr);
    EXPECT_EQ(Direct3DCreate9(D3D_SDK_VERSION), nullptr);
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_TRUE(d3d);

    ASSERT_TRUE(d3d9::inject_failure(d3d9::methodCreateDevice, 1, D3DERR_OUTOFVIDEOMEMORY));
    D3DPRESENT_PARAMETERS params = d3d9_test::windowed(64, 64);
    IDirect3DDevice9* device = reinterpret_cast<IDirect3DDevice9*>(1);
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &params, &device),
              D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(device, nullptr);
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &params, &device),
              D3D_OK);
    EXPECT_EQ(device->Release(), 0u);
    EXPECT_EQ(d3d->Release(), 0u);
}

TEST(D3D9Calls, OnlyFailureCodesOfCallsThatCanFailAreInjected) {
    test::LogSession log;
    d3d9::clear_failures();
    EXPECT_FALSE(d3d9::inject_failure(d3d9::methodPresent, 1, D3D_OK));
    EXPECT_FALSE(d3d9::inject_failure(d3d9::methodPresent, 1, D3DOK_NOAUTOGEN));
    EXPECT_FALSE(d3d9::inject_failure(d3d9::methodGetAdapterCount, 1, E_FAIL));
    EXPECT_FALSE(d3d9::inject_failure(d3d9::methodPreLoad, 1, E_FAIL));
    EXPECT_FALSE(d3d9::inject_failure(d3d9::methodCount, 1, E_FAIL));
    EXPECT_EQ(d3d9_test::warnings(log).size(), 5u);
    EXPECT_EQ(d3d9::pending_failures(d3d9::methodPresent), 0u);
    ASSERT_TRUE(d3d9::inject_failure(d3d9::methodPresent, 4, E_FAIL));
    d3d9::clear_failures();
    EXPECT_EQ(d3d9::pending_failures(d3d9::methodPresent), 0u);
}

TEST(D3D9Calls, ACallRecordReadsAsTheCallWithItsArgumentsAndResult) {
    d3d9::Call call;
    call.method = d3d9::methodClear;
    const float one = 1.0f;
    u32 one_bits;
    memcpy(&one_bits, &one, sizeof(one_bits));
    const d3d9::CallArg args[] = {{d3d9::argUint, 0},          {d3d9::argPointer, 0},      {d3d9::argHex, 3},
                                  {d3d9::argHex, 0xFF000000u}, {d3d9::argFloat, one_bits}, {d3d9::argUint, 0}};
    for (const d3d9::CallArg& arg : args)
        call.args[call.arg_count++] = arg;
    char text[128];
    d3d9::format_call(call, text, sizeof(text));
    EXPECT_STREQ(text, "Clear(0, null, 0x00000003, 0xFF000000, 1, 0) = D3D_OK");

    call = {};
    call.method = d3d9::methodSetTexture;
    call.args[0] = {d3d9::argUint, 16};
    call.args[1] = {d3d9::argObject, 3};
    call.arg_count = 2;
    call.result = D3DERR_INVALIDCALL;
    d3d9::format_call(call, text, sizeof(text));
    EXPECT_STREQ(text, "SetTexture(16, #3) = D3DERR_INVALIDCALL");
    call.result = HRESULT(0x80001234u);
    d3d9::format_call(call, text, sizeof(text));
    EXPECT_STREQ(text, "SetTexture(16, #3) = 0x80001234");
    // A short buffer keeps a terminated start of the text.
    char small[8];
    EXPECT_EQ(d3d9::format_call(call, small, sizeof(small)), 7u);
    EXPECT_STREQ(small, "SetText");
}

} // namespace
