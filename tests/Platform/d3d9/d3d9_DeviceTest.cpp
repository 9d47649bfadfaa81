// The device core's rules (a table of misuses), the scripted device loss, render targets and draws.
#include "D3D9TestSupport.h"

#include <initializer_list>

namespace {

using d3d9_test::Rig;

// Position (3 floats) and colour, 16 bytes a vertex, from stream 0.
const D3DVERTEXELEMENT9 s_position_colour[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
    D3DDECL_END(),
};

// The objects the misuse cases use, made on a fresh device: a 64-byte default-pool vertex buffer (four
// vertices), an index buffer of {0, 1, 2, 0, 2, 3}, a managed 16x16 texture, a 32x32 render-target texture
// and the position-and-colour declaration.
struct Kit {
    explicit Kit(Rig& rig) {
        IDirect3DDevice9* d = rig.device;
        EXPECT_EQ(d->CreateVertexBuffer(64, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &vb, nullptr), D3D_OK);
        EXPECT_EQ(d->CreateIndexBuffer(12, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &ib, nullptr), D3D_OK);
        EXPECT_EQ(d->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &managed, nullptr), D3D_OK);
        EXPECT_EQ(
            d->CreateTexture(32, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target, nullptr),
            D3D_OK);
        EXPECT_EQ(d->CreateVertexDeclaration(s_position_colour, &decl), D3D_OK);
        void* bytes = nullptr;
        if (ib && ib->Lock(0, 0, &bytes, 0) == D3D_OK) {
            const u16 indices[6] = {0, 1, 2, 0, 2, 3};
            memcpy(bytes, indices, sizeof(indices));
            ib->Unlock();
        }
    }
    ~Kit() {
        for (IUnknown* object : std::initializer_list<IUnknown*>{vb, ib, managed, target, decl})
            if (object)
                object->Release();
    }
    Kit(const Kit&) = delete;
    Kit& operator=(const Kit&) = delete;

    void bind_geometry(IDirect3DDevice9* d) {
        EXPECT_EQ(d->SetVertexDeclaration(decl), D3D_OK);
        EXPECT_EQ(d->SetStreamSource(0, vb, 0, 16), D3D_OK);
    }

    IDirect3DVertexBuffer9* vb = nullptr;
    IDirect3DIndexBuffer9* ib = nullptr;
    IDirect3DTexture9* managed = nullptr;
    IDirect3DTexture9* target = nullptr;
    IDirect3DVertexDeclaration9* decl = nullptr;
    float vertices[4][4] = {};
    float constants[8][4] = {};
};

struct Misuse {
    const char* name;
    void (*setup)(Rig&, Kit&);
    HRESULT (*call)(Rig&, Kit&);
    const char* rule; // a part of the warning
};

void nothing(Rig&, Kit&) {}
void begin_scene(Rig& r, Kit&) {
    EXPECT_EQ(r.device->BeginScene(), D3D_OK);
}
void scene_with_geometry(Rig& r, Kit& k) {
    EXPECT_EQ(r.device->BeginScene(), D3D_OK);
    k.bind_geometry(r.device);
}

const Misuse s_misuses[] = {
    {"Reset while a default-pool resource lives", nothing, [](Rig& r, Kit&) { return r.device->Reset(&r.params); },
     "Reset while a default-pool resource lives"},
    {"locking a locked buffer",
     [](Rig&, Kit& k) {
         void* p = nullptr;
         EXPECT_EQ(k.vb->Lock(0, 0, &p, 0), D3D_OK);
     },
     [](Rig&, Kit& k) {
         void* p = nullptr;
         return k.vb->Lock(0, 16, &p, 0);
     },
     "the buffer is locked already"},
    {"unlocking an unlocked buffer", nothing, [](Rig&, Kit& k) { return k.ib->Unlock(); }, "the buffer is not locked"},
    {"locking a locked level",
     [](Rig&, Kit& k) {
         D3DLOCKED_RECT lr;
         EXPECT_EQ(k.managed->LockRect(0, &lr, nullptr, 0), D3D_OK);
     },
     [](Rig&, Kit& k) {
         D3DLOCKED_RECT lr;
         return k.managed->LockRect(0, &lr, nullptr, D3DLOCK_READONLY);
     },
     "the surface is locked already"},
    {"unlocking an unlocked level", nothing, [](Rig&, Kit& k) { return k.managed->UnlockRect(0); },
     "the surface is not locked"},
    {"a lock range past the end", nothing,
     [](Rig&, Kit& k) {
         void* p = nullptr;
         return k.vb->Lock(60, 8, &p, 0);
     },
     "lock range 60+8 past the end of the 64-byte buffer"},
    {"a lock rectangle past the level", nothing,
     [](Rig&, Kit& k) {
         D3DLOCKED_RECT lr;
         const RECT rect = {0, 0, 17, 16};
         return k.managed->LockRect(0, &lr, &rect, 0);
     },
     "outside the 16x16 surface"},
    {"LockRect of a non-dynamic default-pool texture", nothing,
     [](Rig&, Kit& k) {
         D3DLOCKED_RECT lr;
         return k.target->LockRect(0, &lr, nullptr, 0);
     },
     "LockRect of a default-pool surface without D3DUSAGE_DYNAMIC"},
    {"vertex constants past 256", nothing,
     [](Rig& r, Kit& k) { return r.device->SetVertexShaderConstantF(250, &k.constants[0][0], 7); },
     "vertex constants 250..256 past the last (255)"},
    {"pixel constants past 224", nothing,
     [](Rig& r, Kit& k) { return r.device->SetPixelShaderConstantF(224, &k.constants[0][0], 1); },
     "pixel constants 224..224 past the last (223)"},
    {"a texture on sampler 16", nothing, [](Rig& r, Kit& k) { return r.device->SetTexture(16, k.managed); },
     "sampler 16 past the last (15)"},
    {"a state of sampler 16", nothing,
     [](Rig& r, Kit&) { return r.device->SetSamplerState(16, D3DSAMP_MINFILTER, D3DTEXF_LINEAR); },
     "sampler 16 past the last (15)"},
    {"a state of stage 8", nothing,
     [](Rig& r, Kit&) { return r.device->SetTextureStageState(8, D3DTSS_COLOROP, D3DTOP_DISABLE); },
     "stage 8 past the last (7)"},
    {"stream 16", nothing, [](Rig& r, Kit& k) { return r.device->SetStreamSource(16, k.vb, 0, 16); },
     "stream 16 past the last (15)"},
    {"an undocumented render state", nothing,
     [](Rig& r, Kit&) { return r.device->SetRenderState(D3DRENDERSTATETYPE(10), 0); },
     "10 is not a documented render state"},
    {"a second BeginScene", begin_scene, [](Rig& r, Kit&) { return r.device->BeginScene(); },
     "BeginScene inside a scene"},
    {"EndScene outside a scene", nothing, [](Rig& r, Kit&) { return r.device->EndScene(); },
     "EndScene outside a scene"},
    {"a draw outside a scene", [](Rig& r, Kit& k) { k.bind_geometry(r.device); },
     [](Rig& r, Kit&) { return r.device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1); },
     "a draw outside BeginScene/EndScene"},
    {"a draw without declaration", begin_scene,
     [](Rig& r, Kit& k) { return r.device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, k.vertices, 16); },
     "no vertex declaration"},
    {"an indexed draw without index buffer", scene_with_geometry,
     [](Rig& r, Kit&) { return r.device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2); }, "no index buffer"},
    {"a draw past the bound vertex buffer", scene_with_geometry,
     [](Rig& r, Kit&) { return r.device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2); },
     "vertices 0..5 of stream 0 reach byte 96 of a 64-byte vertex buffer"},
    {"a draw from a stream without buffer",
     [](Rig& r, Kit& k) {
         EXPECT_EQ(r.device->BeginScene(), D3D_OK);
         EXPECT_EQ(r.device->SetVertexDeclaration(k.decl), D3D_OK);
     },
     [](Rig& r, Kit&) { return r.device->DrawPrimitive(D3DPT_POINTLIST, 0, 1); },
     "stream 0, which the declaration reads, has no vertex buffer"},
    {"indices past the index buffer",
     [](Rig& r, Kit& k) {
         scene_with_geometry(r, k);
         EXPECT_EQ(r.device->SetIndices(k.ib), D3D_OK);
     },
     [](Rig& r, Kit&) { return r.device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 3, 2); },
     "indices 3..8 past the end of the 12-byte index buffer"},
    {"an index outside the vertices the call names",
     [](Rig& r, Kit& k) {
         scene_with_geometry(r, k);
         EXPECT_EQ(r.device->SetIndices(k.ib), D3D_OK);
     },
     [](Rig& r, Kit&) { return r.device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 2); },
     "index 3 (at 5) outside 0..2"},
    {"an index past the given vertices",
     [](Rig& r, Kit& k) {
         EXPECT_EQ(r.device->BeginScene(), D3D_OK);
         EXPECT_EQ(r.device->SetVertexDeclaration(k.decl), D3D_OK);
     },
     [](Rig& r, Kit& k) {
         const u16 indices[3] = {0, 1, 5};
         return r.device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 3, 1, indices, D3DFMT_INDEX16, k.vertices, 16);
     },
     "index 5 (at 2) outside 0..2"},
    {"a given vertex smaller than the declaration's",
     [](Rig& r, Kit& k) {
         EXPECT_EQ(r.device->BeginScene(), D3D_OK);
         EXPECT_EQ(r.device->SetVertexDeclaration(k.decl), D3D_OK);
     },
     [](Rig& r, Kit& k) { return r.device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, k.vertices, 8); },
     "the declaration reads 16 bytes of a 8-byte vertex"},
    {"a zero-size texture", nothing,
     [](Rig& r, Kit&) {
         IDirect3DTexture9* t = nullptr;
         return r.device->CreateTexture(0, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr);
     },
     "a size of 0x16"},
    {"a zero-length buffer", nothing,
     [](Rig& r, Kit&) {
         IDirect3DVertexBuffer9* b = nullptr;
         return r.device->CreateVertexBuffer(0, 0, 0, D3DPOOL_MANAGED, &b, nullptr);
     },
     "a 0-byte buffer"},
    {"an oversized texture", nothing,
     [](Rig& r, Kit&) {
         IDirect3DTexture9* t = nullptr;
         return r.device->CreateTexture(8192, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr);
     },
     "8192x64 over the largest 4096x4096"},
    {"an oversized buffer", nothing,
     [](Rig& r, Kit&) {
         IDirect3DIndexBuffer9* b = nullptr;
         return r.device->CreateIndexBuffer(512u << 20, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &b, nullptr);
     },
     "a 536870912-byte buffer"},
    {"too many levels", nothing,
     [](Rig& r, Kit&) {
         IDirect3DTexture9* t = nullptr;
         return r.device->CreateTexture(16, 8, 6, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr);
     },
     "6 levels, a 16x8 texture has at most 5"},
    {"RENDERTARGET outside the default pool", nothing,
     [](Rig& r, Kit&) {
         IDirect3DTexture9* t = nullptr;
         return r.device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t,
                                        nullptr);
     },
     "D3DUSAGE_RENDERTARGET outside the default pool"},
    {"DYNAMIC in the managed pool", nothing,
     [](Rig& r, Kit&) {
         IDirect3DVertexBuffer9* b = nullptr;
         return r.device->CreateVertexBuffer(64, D3DUSAGE_DYNAMIC, 0, D3DPOOL_MANAGED, &b, nullptr);
     },
     "D3DUSAGE_DYNAMIC in the managed pool"},
    {"a format outside the subset", nothing,
     [](Rig& r, Kit&) {
         IDirect3DTexture9* t = nullptr;
         return r.device->CreateTexture(16, 16, 1, 0, D3DFMT_P8, D3DPOOL_MANAGED, &t, nullptr);
     },
     "format 41 is outside the subset for textures"},
    {"EndStateBlock without BeginStateBlock", nothing,
     [](Rig& r, Kit&) {
         IDirect3DStateBlock9* b = nullptr;
         return r.device->EndStateBlock(&b);
     },
     "EndStateBlock without BeginStateBlock"},
    {"a depth clear without depth stencil",
     [](Rig& r, Kit&) { EXPECT_EQ(r.device->SetDepthStencilSurface(nullptr), D3D_OK); },
     [](Rig& r, Kit&) { return r.device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0); },
     "a depth or stencil clear without a depth-stencil surface"},
    {"a render target without RENDERTARGET usage", nothing,
     [](Rig& r, Kit& k) {
         IDirect3DSurface9* s = nullptr;
         EXPECT_EQ(k.managed->GetSurfaceLevel(0, &s), D3D_OK);
         const HRESULT result = r.device->SetRenderTarget(0, s);
         s->Release();
         return result;
     },
     "the surface was made without D3DUSAGE_RENDERTARGET"},
    {"a null render target 0", nothing, [](Rig& r, Kit&) { return r.device->SetRenderTarget(0, nullptr); },
     "render target 0 cannot be null"},
    {"a viewport past the render target", nothing,
     [](Rig& r, Kit&) {
         const D3DVIEWPORT9 viewport = {200, 0, 100, 128, 0.0f, 1.0f};
         return r.device->SetViewport(&viewport);
     },
     "outside the 256x128 render target"},
    {"a second device of one Direct3D object", nothing,
     [](Rig& r, Kit&) {
         IDirect3DDevice9* second = nullptr;
         D3DPRESENT_PARAMETERS p = d3d9_test::windowed(64, 64);
         return r.d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &second);
     },
     "this Direct3D object has a device already"},
};

TEST(D3D9Device, EachMisuseIsRefusedWithItsWarningAndChangesNothing) {
    test::LogSession log;
    for (const Misuse& misuse : s_misuses) {
        SCOPED_TRACE(misuse.name);
        u32 leaks_before = d3d9::leaked_objects();
        {
            Rig rig;
            ASSERT_TRUE(rig.ready());
            Kit kit(rig);
            misuse.setup(rig, kit);
            const d3d9::DeviceState state = rig.core().state();
            const u32 objects = rig.null->objects(), draws = rig.null->draws(), clears = rig.null->clears(),
                      scenes = rig.null->scenes(), first_call = rig.null->call_count();
            log.clear();

            EXPECT_EQ(misuse.call(rig, kit), D3DERR_INVALIDCALL);

            const std::vector<std::string> warned = d3d9_test::warnings(log);
            ASSERT_EQ(warned.size(), 1u);
            EXPECT_NE(warned[0].find(misuse.rule), std::string::npos) << warned[0];
            EXPECT_TRUE(d3d9_test::same_state(rig.core().state(), state));
            EXPECT_EQ(rig.null->objects(), objects);
            EXPECT_EQ(rig.null->draws(), draws);
            EXPECT_EQ(rig.null->clears(), clears);
            EXPECT_EQ(rig.null->scenes(), scenes);
            u32 refused = 0;
            for (const std::string& text : d3d9_test::call_texts(*rig.null, first_call))
                refused += text.find("= D3DERR_INVALIDCALL") != std::string::npos;
            EXPECT_EQ(refused, 1u);
        }
        EXPECT_EQ(d3d9::leaked_objects(), leaks_before);
    }
}

// ---- the scripted device loss ----

TEST(D3D9Device, TheLossScriptRunsItsCycleEachTime) {
    test::LogSession log;
    Rig rig;
    ASSERT_TRUE(rig.ready());
    IDirect3DDevice9* d = rig.device;
    IDirect3DVertexBuffer9* vb = nullptr;
    IDirect3DVertexDeclaration9* decl = nullptr;
    ASSERT_EQ(d->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
    ASSERT_EQ(d->CreateVertexDeclaration(s_position_colour, &decl), D3D_OK);

    for (int cycle = 0; cycle < 2; ++cycle) {
        SCOPED_TRACE(cycle);
        d3d9::script_device_loss(d, 2);
        EXPECT_EQ(d->TestCooperativeLevel(), D3D_OK); // the loss comes with the next Present
        const u32 presents = rig.null->presents();
        EXPECT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
        EXPECT_EQ(rig.null->presents(), presents);
        EXPECT_EQ(d->TestCooperativeLevel(), D3DERR_DEVICELOST);

        // While lost the other calls succeed and nothing reaches the backend.
        const u32 scenes = rig.null->scenes(), clears = rig.null->clears(), draws = rig.null->draws(),
                  reads = rig.null->change_reads();
        EXPECT_EQ(d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE), D3D_OK);
        EXPECT_EQ(d->SetVertexDeclaration(decl), D3D_OK);
        EXPECT_EQ(d->SetStreamSource(0, vb, 0, 16), D3D_OK);
        EXPECT_EQ(d->BeginScene(), D3D_OK);
        EXPECT_EQ(d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), D3D_OK);
        EXPECT_EQ(d->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
        EXPECT_EQ(d->EndScene(), D3D_OK);
        EXPECT_EQ(rig.null->scenes(), scenes);
        EXPECT_EQ(rig.null->clears(), clears);
        EXPECT_EQ(rig.null->draws(), draws);
        EXPECT_EQ(rig.null->change_reads(), reads);
        EXPECT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);

        EXPECT_EQ(d->Reset(&rig.params), D3DERR_DEVICELOST); // not yet
        EXPECT_EQ(d->TestCooperativeLevel(), D3DERR_DEVICELOST);
        EXPECT_EQ(d->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
        EXPECT_EQ(d->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
        EXPECT_EQ(d->Reset(&rig.params), D3D_OK);
        EXPECT_EQ(d->TestCooperativeLevel(), D3D_OK);
        EXPECT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        EXPECT_EQ(rig.null->presents(), presents + 1);
    }
    EXPECT_EQ(decl->Release(), 0u);
    EXPECT_EQ(vb->Release(), 0u);
}

TEST(D3D9Device, ResetStillKeepsItsRuleWhileLost) {
    test::LogSession log;
    Rig rig;
    ASSERT_TRUE(rig.ready());
    IDirect3DTexture9* target = nullptr;
    ASSERT_EQ(
        rig.device->CreateTexture(32, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target, nullptr),
        D3D_OK);
    d3d9::script_device_loss(rig.device, 0);
    EXPECT_EQ(rig.device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    EXPECT_EQ(rig.device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(rig.device->Reset(&rig.params), D3DERR_INVALIDCALL);
    EXPECT_EQ(target->Release(), 0u);
    EXPECT_EQ(rig.device->Reset(&rig.params), D3D_OK);
    EXPECT_EQ(rig.device->TestCooperativeLevel(), D3D_OK);
}

// ---- render targets and draws ----

TEST(D3D9Device, SetRenderTargetResetsViewportAndScissorToTheNewTarget) {
    test::LogSession log;
    Rig rig;
    ASSERT_TRUE(rig.ready());
    IDirect3DTexture9* target = nullptr;
    ASSERT_EQ(
        rig.device->CreateTexture(64, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target, nullptr),
        D3D_OK);
    const D3DVIEWPORT9 small = {4, 4, 8, 8, 0.5f, 0.75f};
    const RECT box = {1, 2, 3, 4};
    ASSERT_EQ(rig.device->SetViewport(&small), D3D_OK);
    ASSERT_EQ(rig.device->SetScissorRect(&box), D3D_OK);
    IDirect3DSurface9* level = nullptr;
    ASSERT_EQ(target->GetSurfaceLevel(0, &level), D3D_OK);
    ASSERT_EQ(rig.device->SetRenderTarget(0, level), D3D_OK);

    D3DVIEWPORT9 viewport = {};
    RECT scissor = {};
    ASSERT_EQ(rig.device->GetViewport(&viewport), D3D_OK);
    ASSERT_EQ(rig.device->GetScissorRect(&scissor), D3D_OK);
    EXPECT_EQ(viewport.X, 0u);
    EXPECT_EQ(viewport.Y, 0u);
    EXPECT_EQ(viewport.Width, 64u);
    EXPECT_EQ(viewport.Height, 32u);
    EXPECT_EQ(viewport.MinZ, 0.0f);
    EXPECT_EQ(viewport.MaxZ, 1.0f);
    EXPECT_EQ(scissor.left, 0);
    EXPECT_EQ(scissor.top, 0);
    EXPECT_EQ(scissor.right, 64);
    EXPECT_EQ(scissor.bottom, 32);
    EXPECT_EQ(rig.null->viewport().Width, 64u);
    EXPECT_EQ(rig.null->render_target(), static_cast<d3d9::Surface*>(level));

    // The device's binding keeps the texture until the back buffer takes its place.
    EXPECT_EQ(level->Release(), 2u);
    EXPECT_EQ(target->Release(), 1u);
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(rig.core().GetRenderTarget(0, &back), D3D_OK);
    EXPECT_EQ(static_cast<d3d9::Surface*>(back)->width(), 64u);
    back->Release();
    const u32 objects = rig.null->objects();
    D3DPRESENT_PARAMETERS params = rig.params;
    ASSERT_EQ(rig.device->Reset(&params), D3D_OK); // takes the back buffer back, and the texture goes
    EXPECT_EQ(rig.null->objects(), objects - 1);
}

TEST(D3D9Device, UserMemoryDrawsUnbindStreamZeroAndTheIndices) {
    test::LogSession log;
    Rig rig;
    ASSERT_TRUE(rig.ready());
    Kit kit(rig);
    kit.bind_geometry(rig.device);
    ASSERT_EQ(rig.device->SetIndices(kit.ib), D3D_OK);
    ASSERT_EQ(rig.device->BeginScene(), D3D_OK);
    ASSERT_EQ(rig.device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, kit.vertices, 16), D3D_OK);
    IDirect3DVertexBuffer9* stream = kit.vb;
    UINT offset = 1, stride = 1;
    EXPECT_EQ(rig.device->GetStreamSource(0, &stream, &offset, &stride), D3D_OK);
    EXPECT_EQ(stream, nullptr);
    IDirect3DIndexBuffer9* indices = nullptr;
    EXPECT_EQ(rig.device->GetIndices(&indices), D3D_OK);
    ASSERT_EQ(indices, kit.ib); // DrawPrimitiveUP leaves the indices
    indices->Release();

    const u16 triangle[3] = {0, 1, 2};
    ASSERT_EQ(
        rig.device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 3, 1, triangle, D3DFMT_INDEX16, kit.vertices, 16),
        D3D_OK);
    EXPECT_EQ(rig.device->GetIndices(&indices), D3D_OK);
    EXPECT_EQ(indices, nullptr);
    EXPECT_EQ(rig.null->draws(), 2u);
    EXPECT_EQ(rig.device->EndScene(), D3D_OK);
}

// Long index lists, 16- and 32-bit: the first index outside the vertices the call names is found wherever it
// lies (among the first eight, after them, in the last few past a whole eight), also with its top bit set.
TEST(D3D9Device, TheFirstIndexOutsideALongListIsTheOneRefused) {
    struct Case {
        const char* name;
        u32 at;    // where the index outside goes; ~0u for none
        u32 value; // the index put there
        const char* rule;
    };
    const Case cases[] = {
        {"all inside", ~0u, 0, nullptr},
        {"among the first eight", 5, 3, "index 3 (at 5) outside 0..2"},
        {"in the second eight", 12, 7, "index 7 (at 12) outside 0..2"},
        {"in the tail", 17, 4, "index 4 (at 17) outside 0..2"},
        {"top bit set", 2, 0xFFFF, "index 65535 (at 2) outside 0..2"},
    };
    test::LogSession log;
    Rig rig;
    ASSERT_TRUE(rig.ready());
    Kit kit(rig);
    ASSERT_EQ(rig.device->BeginScene(), D3D_OK);
    ASSERT_EQ(rig.device->SetVertexDeclaration(kit.decl), D3D_OK);
    constexpr u32 Count = 18; // two whole eights and two more: six triangles
    for (const Case& c : cases)
        for (const bool wide : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (wide ? ", 32-bit" : ", 16-bit"));
            u16 narrow[Count];
            u32 wide_indices[Count];
            for (u32 i = 0; i < Count; ++i) {
                const u32 value = i == c.at ? c.value : i % 3;
                narrow[i] = u16(value);
                wide_indices[i] = value;
            }
            log.clear();
            const HRESULT drawn = rig.device->DrawIndexedPrimitiveUP(
                D3DPT_TRIANGLELIST, 0, 3, Count / 3, wide ? static_cast<const void*>(wide_indices) : narrow,
                wide ? D3DFMT_INDEX32 : D3DFMT_INDEX16, kit.vertices, 16);
            const std::vector<std::string> warned = d3d9_test::warnings(log);
            if (!c.rule) {
                EXPECT_EQ(drawn, D3D_OK);
                EXPECT_TRUE(warned.empty());
                continue;
            }
            EXPECT_EQ(drawn, D3DERR_INVALIDCALL);
            ASSERT_EQ(warned.size(), 1u);
            EXPECT_NE(warned[0].find(c.rule), std::string::npos) << warned[0];
        }
    EXPECT_EQ(rig.device->EndScene(), D3D_OK);
}

} // namespace
