// Reference counts, the leak report, lock layouts, declarations and shader code.
#include "D3D9TestSupport.h"

#include <vector>

namespace {

using d3d9_test::Rig;

class D3D9Objects : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(rig.ready()); }

    IDirect3DTexture9* texture(UINT width = 16, UINT height = 16, UINT levels = 1, D3DFORMAT format = D3DFMT_A8R8G8B8,
                               D3DPOOL pool = D3DPOOL_MANAGED, DWORD usage = 0) {
        IDirect3DTexture9* made = nullptr;
        EXPECT_EQ(rig.device->CreateTexture(width, height, levels, usage, format, pool, &made, nullptr), D3D_OK);
        return made;
    }

    test::LogSession log;
    Rig rig;
};

TEST_F(D3D9Objects, ATextureAndItsSurfacesShareOneCount) {
    const u32 objects = rig.null->objects();
    IDirect3DTexture9* t = texture(16, 16, 2);
    ASSERT_TRUE(t);
    EXPECT_EQ(rig.null->objects(), objects + 1);
    EXPECT_EQ(t->AddRef(), 2u);
    EXPECT_EQ(t->Release(), 1u);

    IDirect3DSurface9* level = nullptr;
    ASSERT_EQ(t->GetSurfaceLevel(1, &level), D3D_OK);
    EXPECT_EQ(level->AddRef(), 3u);
    EXPECT_EQ(t->Release(), 2u);
    D3DSURFACE_DESC desc = {};
    ASSERT_EQ(level->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Width, 8u);
    EXPECT_EQ(desc.Height, 8u);

    void* base = nullptr;
    ASSERT_EQ(t->QueryInterface(IID_IDirect3DBaseTexture9, &base), S_OK);
    EXPECT_EQ(base, static_cast<IDirect3DBaseTexture9*>(t));
    EXPECT_EQ(static_cast<IDirect3DBaseTexture9*>(base)->Release(), 2u);
    void* other = &base;
    EXPECT_EQ(t->QueryInterface(IID_IDirect3DVertexBuffer9, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);

    EXPECT_EQ(level->Release(), 1u);
    EXPECT_EQ(t->Release(), 0u);
    EXPECT_EQ(rig.null->objects(), objects);
}

TEST_F(D3D9Objects, TheDevicesBindingsHoldAReference) {
    const u32 objects = rig.null->objects();
    IDirect3DTexture9* t = texture();
    IDirect3DVertexBuffer9* vb = nullptr;
    ASSERT_EQ(rig.device->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
    ASSERT_EQ(rig.device->SetTexture(0, t), D3D_OK);
    ASSERT_EQ(rig.device->SetStreamSource(0, vb, 0, 16), D3D_OK);
    ASSERT_EQ(rig.device->SetTexture(1, t), D3D_OK); // a second binding, a second reference
    EXPECT_EQ(t->Release(), 2u);
    EXPECT_EQ(vb->Release(), 1u);
    EXPECT_EQ(rig.null->objects(), objects + 2);

    ASSERT_EQ(rig.device->SetTexture(0, nullptr), D3D_OK);
    EXPECT_EQ(rig.null->objects(), objects + 2);
    ASSERT_EQ(rig.device->SetTexture(1, nullptr), D3D_OK);
    ASSERT_EQ(rig.device->SetStreamSource(0, nullptr, 0, 0), D3D_OK);
    EXPECT_EQ(rig.null->objects(), objects);
}

TEST_F(D3D9Objects, TheImplicitSurfacesBelongToTheDevice) {
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(rig.device->GetRenderTarget(0, &back), D3D_OK);
    EXPECT_EQ(back->AddRef(), 2u);
    EXPECT_EQ(back->Release(), 1u);
    // Held by a caller, the back buffer keeps Reset from running.
    EXPECT_EQ(rig.device->Reset(&rig.params), D3DERR_INVALIDCALL);
    EXPECT_EQ(back->Release(), 0u);
    IDirect3DSurface9* again = nullptr;
    ASSERT_EQ(rig.device->GetRenderTarget(0, &again), D3D_OK);
    EXPECT_EQ(again, back); // a count of 0 did not end it
    EXPECT_EQ(again->Release(), 0u);
    EXPECT_EQ(rig.device->Reset(&rig.params), D3D_OK);
}

TEST_F(D3D9Objects, ObjectsAliveWhenTheDeviceGoesAreReportedAndCounted) {
    const u32 leaks = d3d9::leaked_objects();
    IDirect3DTexture9* kept = texture(16, 16, 1);
    IDirect3DTexture9* in_block = texture(8, 8, 1);
    IDirect3DVertexBuffer9* vb = nullptr;
    ASSERT_EQ(rig.device->CreateVertexBuffer(64, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &vb, nullptr), D3D_OK);
    ASSERT_EQ(rig.device->BeginStateBlock(), D3D_OK);
    ASSERT_EQ(rig.device->SetTexture(0, in_block), D3D_OK);
    IDirect3DStateBlock9* block = nullptr;
    ASSERT_EQ(rig.device->EndStateBlock(&block), D3D_OK);
    EXPECT_EQ(in_block->Release(), 1u);                 // the block holds it
    ASSERT_EQ(rig.device->SetTexture(3, kept), D3D_OK); // the device's own binding is given back, not a leak

    log.clear();
    EXPECT_EQ(rig.device->Release(), 0u);
    rig.device = nullptr;
    EXPECT_EQ(d3d9::leaked_objects(), leaks + 4);
    const std::vector<std::string> warned = d3d9_test::warnings(log);
    // Serials count every object the device made: #1 and #2 are the implicit surfaces, each texture's
    // level is a surface of its own.
    const std::vector<std::string> expected = {
        "leaked IDirect3DTexture9 #3 (16x16 A8R8G8B8, 1 level, managed pool) with 1 reference\n",
        "leaked IDirect3DTexture9 #5 (8x8 A8R8G8B8, 1 level, managed pool) with 1 reference\n",
        "leaked IDirect3DVertexBuffer9 #7 (64 bytes, default pool) with 1 reference\n",
        "leaked IDirect3DStateBlock9 #8 with 1 reference\n",
        "4 objects still referenced when the device went\n",
    };
    EXPECT_EQ(warned, expected);

    // The leaked objects refuse their calls and go with their last Release.
    log.clear();
    D3DLOCKED_RECT locked;
    EXPECT_EQ(kept->LockRect(0, &locked, nullptr, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(block->Apply(), D3DERR_INVALIDCALL);
    EXPECT_EQ(d3d9_test::warnings(log),
              (std::vector<std::string>{"Texture9::LockRect: the object's device is gone\n",
                                        "StateBlock9::Apply: the object's device is gone\n"}));
    EXPECT_EQ(kept->Release(), 0u);
    EXPECT_EQ(block->Release(), 0u); // and with it the texture it held
    EXPECT_EQ(vb->Release(), 0u);
}

TEST_F(D3D9Objects, NothingIsReportedWhenEverythingWasReleased) {
    const u32 leaks = d3d9::leaked_objects();
    IDirect3DTexture9* t = texture();
    ASSERT_EQ(rig.device->SetTexture(0, t), D3D_OK);
    EXPECT_EQ(t->Release(), 1u);
    log.clear();
    EXPECT_EQ(rig.device->Release(), 0u);
    rig.device = nullptr;
    EXPECT_EQ(d3d9::leaked_objects(), leaks);
    EXPECT_TRUE(d3d9_test::warnings(log).empty());
    EXPECT_EQ(rig.d3d->Release(), 0u);
    rig.d3d = nullptr;
}

TEST_F(D3D9Objects, TheDeviceHoldsItsDirect3DObject) {
    EXPECT_EQ(rig.d3d->AddRef(), 3u); // the caller's, the device's and this one
    EXPECT_EQ(rig.d3d->Release(), 2u);
    IDirect3D9* d3d = nullptr;
    ASSERT_EQ(rig.device->GetDirect3D(&d3d), D3D_OK);
    EXPECT_EQ(d3d, rig.d3d);
    EXPECT_EQ(d3d->Release(), 2u);
}

// Pitches and offsets follow the formats' layout: 4 bytes a pixel for A8R8G8B8, 8 bytes a 4x4 block for DXT1.
TEST_F(D3D9Objects, LocksHandOutTheLayoutOfTheFormat) {
    IDirect3DTexture9* dxt = texture(16, 8, 0, D3DFMT_DXT1);
    ASSERT_TRUE(dxt);
    EXPECT_EQ(dxt->GetLevelCount(), 5u);
    struct Level {
        UINT level;
        INT pitch;
    };
    for (const Level& expected : {Level{0, 32}, Level{1, 16}, Level{2, 8}, Level{4, 8}}) {
        D3DLOCKED_RECT locked = {};
        ASSERT_EQ(dxt->LockRect(expected.level, &locked, nullptr, 0), D3D_OK);
        EXPECT_EQ(locked.Pitch, expected.pitch) << "level " << expected.level;
        EXPECT_EQ(dxt->UnlockRect(expected.level), D3D_OK);
    }
    D3DLOCKED_RECT whole = {}, part = {};
    ASSERT_EQ(dxt->LockRect(0, &whole, nullptr, D3DLOCK_READONLY), D3D_OK);
    ASSERT_EQ(dxt->UnlockRect(0), D3D_OK);
    const RECT block = {4, 4, 8, 8};
    ASSERT_EQ(dxt->LockRect(0, &part, &block, 0), D3D_OK);
    EXPECT_EQ(static_cast<u8*>(part.pBits) - static_cast<u8*>(whole.pBits), 32 + 8);
    ASSERT_EQ(dxt->UnlockRect(0), D3D_OK);
    const RECT unaligned = {1, 0, 4, 4};
    EXPECT_EQ(dxt->LockRect(0, &part, &unaligned, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(dxt->Release(), 0u);

    IDirect3DTexture9* argb = texture(5, 3, 1);
    D3DLOCKED_RECT locked = {};
    const RECT pixel = {2, 1, 3, 2};
    ASSERT_EQ(argb->LockRect(0, &whole, nullptr, 0), D3D_OK);
    ASSERT_EQ(argb->UnlockRect(0), D3D_OK);
    ASSERT_EQ(argb->LockRect(0, &locked, &pixel, 0), D3D_OK);
    EXPECT_EQ(locked.Pitch, 20);
    EXPECT_EQ(static_cast<u8*>(locked.pBits) - static_cast<u8*>(whole.pBits), 20 + 8);
    ASSERT_EQ(argb->UnlockRect(0), D3D_OK);
    EXPECT_EQ(argb->Release(), 0u);

    IDirect3DVertexBuffer9* vb = nullptr;
    ASSERT_EQ(rig.device->CreateVertexBuffer(64, 0, 0, D3DPOOL_DEFAULT, &vb, nullptr), D3D_OK);
    void* tail = nullptr;
    ASSERT_EQ(vb->Lock(16, 0, &tail, 0), D3D_OK); // size 0: from the offset to the end
    memset(tail, 0xAB, 48);
    ASSERT_EQ(vb->Unlock(), D3D_OK);
    u32 size = 0;
    const u8* bytes = d3d9::NullBackend::bytes_of(vb, &size);
    ASSERT_EQ(size, 64u);
    EXPECT_EQ(bytes[15], 0);
    EXPECT_EQ(bytes[16], 0xAB);
    EXPECT_EQ(bytes[63], 0xAB);
    EXPECT_EQ(vb->Release(), 0u);
}

TEST_F(D3D9Objects, AutomaticMipMapsShowOneLevel) {
    IDirect3DTexture9* t =
        texture(64, 64, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET | D3DUSAGE_AUTOGENMIPMAP);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->GetLevelCount(), 1u);
    EXPECT_EQ(t->SetAutoGenFilterType(D3DTEXF_POINT), D3D_OK);
    EXPECT_EQ(t->GetAutoGenFilterType(), D3DTEXF_POINT);
    EXPECT_EQ(t->Release(), 0u);
    IDirect3DTexture9* plain = texture();
    EXPECT_EQ(plain->SetAutoGenFilterType(D3DTEXF_LINEAR), D3DERR_INVALIDCALL);
    EXPECT_EQ(plain->Release(), 0u);
}

TEST_F(D3D9Objects, DeclarationsAndShadersKeepTheirDataUpToTheEnd) {
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
        {1, 0, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
        D3DDECL_END(),
        {0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_COLOR, 0}, // past the end: never read
    };
    IDirect3DVertexDeclaration9* decl = nullptr;
    ASSERT_EQ(rig.device->CreateVertexDeclaration(elements, &decl), D3D_OK);
    UINT count = 0;
    ASSERT_EQ(decl->GetDeclaration(nullptr, &count), D3D_OK);
    EXPECT_EQ(count, 3u);
    const d3d9::VertexDeclaration* object = static_cast<d3d9::VertexDeclaration*>(decl);
    EXPECT_EQ(object->streams(), 3u);
    EXPECT_EQ(object->extent(0), 12u);
    EXPECT_EQ(object->extent(1), 8u);
    EXPECT_EQ(decl->Release(), 0u);

    std::vector<D3DVERTEXELEMENT9> endless(70, D3DVERTEXELEMENT9{0, 0, D3DDECLTYPE_FLOAT1, 0, 0, 0});
    EXPECT_EQ(rig.device->CreateVertexDeclaration(endless.data(), &decl), D3DERR_INVALIDCALL);

    // vs_1_1: dcl_position v0, dcl_color v1, m4x4 r9, v0, c3, mov oPos, r9, mov oD0, v1, end; with a comment.
    const DWORD code[] = {0xFFFE0101, 0x0001FFFE, 0x0000FFFF, 0x0000001F, 0x80000000, 0x900F0000, 0x0000001F,
                          0x8000000A, 0x900F0001, 0x00000014, 0x800F0009, 0x90E40000, 0xA0E40003, 0x00000001,
                          0xC00F0000, 0x80E40009, 0x00000001, 0xD00F0000, 0x90E40001, 0x0000FFFF, 0x12345678};
    IDirect3DVertexShader9* vs = nullptr;
    ASSERT_EQ(rig.device->CreateVertexShader(code, &vs), D3D_OK);
    UINT bytes = 0;
    ASSERT_EQ(vs->GetFunction(nullptr, &bytes), D3D_OK);
    EXPECT_EQ(bytes, 20u * 4); // the comment's body holds an end token that does not end the code
    EXPECT_EQ(vs->Release(), 0u);
    IDirect3DPixelShader9* ps = nullptr;
    EXPECT_EQ(rig.device->CreatePixelShader(code, &ps), D3DERR_INVALIDCALL); // vertex shader code
    std::vector<DWORD> unended(70000, 0);
    unended[0] = 0xFFFF0101;
    EXPECT_EQ(rig.device->CreatePixelShader(unended.data(), &ps), D3DERR_INVALIDCALL);
    EXPECT_EQ(ps, nullptr);
}

} // namespace
