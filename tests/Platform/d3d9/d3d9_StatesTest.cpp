// Device defaults at creation and after Reset, and state blocks.
#include "D3D9TestSupport.h"

namespace {

using d3d9_test::Rig;

constexpr DWORD F1 = 0x3F800000u;  // 1.0f
constexpr DWORD F64 = 0x42800000u; // 64.0f

struct DocumentedDefault {
    u32 state;
    DWORD value;
};

// The render states of the D3DRENDERSTATETYPE documentation and their documented defaults, by number.
// D3DRS_ZENABLE (7) is D3DZB_TRUE (1) with an automatic depth stencil. D3DRS_POINTSIZE (154) is left out:
// the documentation gives it the driver's value.
constexpr DocumentedDefault s_render_defaults[] = {
    {7, 1},    {8, 3},   {9, 2},     {14, 1},   {15, 0},    {16, 1},    {19, 2},    {20, 1},    {22, 3},   {23, 4},
    {24, 0},   {25, 8},  {26, 0},    {27, 0},   {28, 0},    {29, 0},    {34, 0},    {35, 0},    {36, 0},   {37, F1},
    {38, F1},  {48, 0},  {52, 0},    {53, 1},   {54, 1},    {55, 1},    {56, 8},    {57, 0},    {58, ~0u}, {59, ~0u},
    {60, ~0u}, {128, 0}, {129, 0},   {130, 0},  {131, 0},   {132, 0},   {133, 0},   {134, 0},   {135, 0},  {136, 1},
    {137, 1},  {139, 0}, {140, 0},   {141, 1},  {142, 1},   {143, 0},   {145, 1},   {146, 2},   {147, 0},  {148, 0},
    {151, 0},  {152, 0}, {155, F1},  {156, 0},  {157, 0},   {158, F1},  {159, 0},   {160, 0},   {161, 1},  {162, ~0u},
    {163, 0},  {165, 0}, {166, F64}, {167, 0},  {168, 0xF}, {170, 0},   {171, 1},   {172, 3},   {173, 1},  {174, 0},
    {175, 0},  {176, 0}, {178, F1},  {179, F1}, {180, 0},   {181, 0},   {182, F1},  {183, 0},   {184, 0},  {185, 0},
    {186, 1},  {187, 1}, {188, 1},   {189, 8},  {190, 0xF}, {191, 0xF}, {192, 0xF}, {193, ~0u}, {194, 0},  {195, 0},
    {198, 0},  {199, 0}, {200, 0},   {201, 0},  {202, 0},   {203, 0},   {204, 0},   {205, 0},   {206, 0},  {207, 2},
    {208, 1},  {209, 1},
};

// D3DSAMPLERSTATETYPE 1 to 13.
constexpr DocumentedDefault s_sampler_defaults[] = {
    {1, 1}, {2, 1}, {3, 1}, {4, 0}, {5, 1}, {6, 1}, {7, 0}, {8, 0}, {9, 0}, {10, 1}, {11, 0}, {12, 0}, {13, 0},
};

// D3DTEXTURESTAGESTATETYPE for stages 1 to 7; stage 0 differs in COLOROP (4, MODULATE) and ALPHAOP
// (2, SELECTARG1); TEXCOORDINDEX (11) is the stage's number.
constexpr DocumentedDefault s_stage_defaults[] = {
    {1, 1},  {2, 2},  {3, 1},  {4, 1},  {5, 2},  {6, 1},  {7, 0},  {8, 0},    {9, 0},
    {10, 0}, {22, 0}, {23, 0}, {24, 0}, {26, 1}, {27, 1}, {28, 1}, {32, ~0u},
};

DWORD stage_default(u32 stage, u32 type) {
    if (type == 11)
        return stage;
    if (stage == 0 && type == 1)
        return 4;
    if (stage == 0 && type == 4)
        return 2;
    for (const DocumentedDefault& entry : s_stage_defaults)
        if (entry.state == type)
            return entry.value;
    ADD_FAILURE() << "no documented default for stage state " << type;
    return 0;
}

// Every documented default reads back from the device and reached the backend.
void expect_documented_defaults(Rig& rig, UINT width, UINT height) {
    for (const DocumentedDefault& entry : s_render_defaults) {
        DWORD value = 0xDEADBEEF;
        EXPECT_EQ(rig.device->GetRenderState(D3DRENDERSTATETYPE(entry.state), &value), D3D_OK) << entry.state;
        EXPECT_EQ(value, entry.value) << "render state " << entry.state;
        EXPECT_EQ(rig.null->render_state(entry.state), entry.value) << "render state " << entry.state;
    }
    for (u32 sampler = 0; sampler < 16; ++sampler)
        for (const DocumentedDefault& entry : s_sampler_defaults) {
            DWORD value = 0xDEADBEEF;
            EXPECT_EQ(rig.device->GetSamplerState(sampler, D3DSAMPLERSTATETYPE(entry.state), &value), D3D_OK);
            EXPECT_EQ(value, entry.value) << "sampler " << sampler << " state " << entry.state;
            EXPECT_EQ(rig.null->sampler_state(sampler, entry.state), entry.value);
        }
    for (u32 stage = 0; stage < 8; ++stage)
        for (const DocumentedDefault& entry : s_stage_defaults) {
            DWORD value = 0xDEADBEEF;
            EXPECT_EQ(rig.device->GetTextureStageState(stage, D3DTEXTURESTAGESTATETYPE(entry.state), &value), D3D_OK);
            EXPECT_EQ(value, stage_default(stage, entry.state)) << "stage " << stage << " state " << entry.state;
            EXPECT_EQ(rig.null->stage_state(stage, entry.state), stage_default(stage, entry.state));
        }
    D3DVIEWPORT9 viewport = {};
    EXPECT_EQ(rig.device->GetViewport(&viewport), D3D_OK);
    EXPECT_EQ(viewport.X, 0u);
    EXPECT_EQ(viewport.Y, 0u);
    EXPECT_EQ(viewport.Width, width);
    EXPECT_EQ(viewport.Height, height);
    EXPECT_EQ(viewport.MinZ, 0.0f);
    EXPECT_EQ(viewport.MaxZ, 1.0f);
    RECT scissor = {};
    EXPECT_EQ(rig.device->GetScissorRect(&scissor), D3D_OK);
    EXPECT_EQ(scissor.right, LONG(width));
    EXPECT_EQ(scissor.bottom, LONG(height));
    IDirect3DSurface9* target = nullptr;
    ASSERT_EQ(rig.device->GetRenderTarget(0, &target), D3D_OK);
    D3DSURFACE_DESC desc = {};
    EXPECT_EQ(target->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Width, width);
    EXPECT_EQ(desc.Height, height);
    EXPECT_EQ(desc.Format, D3DFMT_X8R8G8B8); // the display's, for UNKNOWN in a window
    EXPECT_EQ(rig.null->render_target(), static_cast<d3d9::Surface*>(target));
    target->Release();
    for (u32 sampler = 0; sampler < 16; ++sampler) {
        IDirect3DBaseTexture9* texture = reinterpret_cast<IDirect3DBaseTexture9*>(1);
        EXPECT_EQ(rig.device->GetTexture(sampler, &texture), D3D_OK);
        EXPECT_EQ(texture, nullptr);
    }
    float constants[4] = {1, 1, 1, 1};
    EXPECT_EQ(rig.device->GetVertexShaderConstantF(255, constants, 1), D3D_OK);
    EXPECT_EQ(constants[0], 0.0f);
}

bool documented_render_state(u32 state) {
    if (state == 154)
        return true;
    for (const DocumentedDefault& entry : s_render_defaults)
        if (entry.state == state)
            return true;
    return false;
}

TEST(D3D9States, DocumentedDefaultsAfterCreationAndAfterReset) {
    test::LogSession log;
    Rig rig;
    ASSERT_TRUE(rig.ready());
    expect_documented_defaults(rig, 256, 128);

    // Move every state away from its default, bind things, then reset to another size.
    for (const DocumentedDefault& entry : s_render_defaults)
        ASSERT_EQ(rig.device->SetRenderState(D3DRENDERSTATETYPE(entry.state), entry.value + 1), D3D_OK);
    for (u32 sampler = 0; sampler < 16; ++sampler)
        for (const DocumentedDefault& entry : s_sampler_defaults)
            ASSERT_EQ(rig.device->SetSamplerState(sampler, D3DSAMPLERSTATETYPE(entry.state), 7), D3D_OK);
    for (u32 stage = 0; stage < 8; ++stage)
        for (const DocumentedDefault& entry : s_stage_defaults)
            ASSERT_EQ(rig.device->SetTextureStageState(stage, D3DTEXTURESTAGESTATETYPE(entry.state), 9), D3D_OK);
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(rig.device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    ASSERT_EQ(rig.device->SetTexture(3, texture), D3D_OK);
    const float ones[4] = {1, 1, 1, 1};
    ASSERT_EQ(rig.device->SetVertexShaderConstantF(255, ones, 1), D3D_OK);
    const D3DVIEWPORT9 small = {1, 2, 30, 40, 0.25f, 0.5f};
    ASSERT_EQ(rig.device->SetViewport(&small), D3D_OK);

    D3DPRESENT_PARAMETERS params = d3d9_test::windowed(320, 200);
    ASSERT_EQ(rig.device->Reset(&params), D3D_OK);
    expect_documented_defaults(rig, 320, 200);
    // The managed texture outlived the reset; the device gave its binding back.
    EXPECT_EQ(texture->Release(), 0u);
}

TEST(D3D9States, DepthTestDefaultsOffWithoutAnAutomaticDepthStencil) {
    test::LogSession log;
    Rig rig(d3d9_test::windowed(64, 64, false));
    ASSERT_TRUE(rig.ready());
    DWORD value = 1;
    EXPECT_EQ(rig.device->GetRenderState(D3DRS_ZENABLE, &value), D3D_OK);
    EXPECT_EQ(value, 0u); // D3DZB_FALSE
    IDirect3DSurface9* depth = reinterpret_cast<IDirect3DSurface9*>(1);
    EXPECT_EQ(rig.device->GetDepthStencilSurface(&depth), D3DERR_NOTFOUND);
    EXPECT_EQ(depth, nullptr);
}

TEST(D3D9States, ExactlyTheDocumentedStateNumbersAreAccepted) {
    test::LogSession log;
    Rig rig;
    ASSERT_TRUE(rig.ready());
    for (u32 state = 0; state < 300; ++state) {
        DWORD value = 0;
        const HRESULT expected = documented_render_state(state) ? D3D_OK : D3DERR_INVALIDCALL;
        EXPECT_EQ(rig.device->GetRenderState(D3DRENDERSTATETYPE(state), &value), expected) << state;
    }
    for (u32 type = 0; type < 40; ++type) {
        DWORD value = 0;
        const bool sampler = type >= 1 && type <= 13;
        EXPECT_EQ(rig.device->GetSamplerState(0, D3DSAMPLERSTATETYPE(type), &value),
                  sampler ? D3D_OK : D3DERR_INVALIDCALL)
            << type;
        bool stage = false;
        for (const DocumentedDefault& entry : s_stage_defaults)
            stage = stage || entry.state == type;
        stage = stage || type == 11;
        EXPECT_EQ(rig.device->GetTextureStageState(0, D3DTEXTURESTAGESTATETYPE(type), &value),
                  stage ? D3D_OK : D3DERR_INVALIDCALL)
            << type;
    }
}

// ---- state blocks ----

class D3D9StateBlocks : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(rig.ready());
        ASSERT_EQ(rig.device->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    }
    void TearDown() override {
        if (texture) {
            EXPECT_EQ(texture->Release(), 0u);
        }
    }

    test::LogSession log;
    Rig rig;
    IDirect3DTexture9* texture = nullptr;
};

TEST_F(D3D9StateBlocks, ABlockHoldsExactlyTheStatesSetWhileRecording) {
    ASSERT_EQ(rig.device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA), D3D_OK); // before: not recorded
    const d3d9::DeviceState before = rig.core().state();

    const D3DVIEWPORT9 viewport = {10, 20, 50, 40, 0.0f, 1.0f};
    const float constant[4] = {1.5f, 2.5f, 3.5f, 4.5f};
    ASSERT_EQ(rig.device->BeginStateBlock(), D3D_OK);
    EXPECT_EQ(rig.device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE), D3D_OK);
    EXPECT_EQ(rig.device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW), D3D_OK); // recorded again: the last counts
    EXPECT_EQ(rig.device->SetSamplerState(3, D3DSAMP_MINFILTER, D3DTEXF_LINEAR), D3D_OK);
    EXPECT_EQ(rig.device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE), D3D_OK);
    EXPECT_EQ(rig.device->SetTexture(2, texture), D3D_OK);
    EXPECT_EQ(rig.device->SetViewport(&viewport), D3D_OK);
    EXPECT_EQ(rig.device->SetVertexShaderConstantF(5, constant, 1), D3D_OK);
    // Recording changes neither the device nor what the backend was told.
    EXPECT_TRUE(d3d9_test::same_state(rig.core().state(), before));
    EXPECT_EQ(rig.null->render_state(D3DRS_CULLMODE), DWORD(D3DCULL_CCW));
    EXPECT_EQ(rig.null->texture(2), nullptr);
    IDirect3DStateBlock9* block = nullptr;
    ASSERT_EQ(rig.device->EndStateBlock(&block), D3D_OK);
    ASSERT_TRUE(block);
    EXPECT_TRUE(d3d9_test::same_state(rig.core().state(), before));

    ASSERT_EQ(rig.device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_INVSRCALPHA), D3D_OK);
    d3d9::DeviceState expected = rig.core().state();
    expected.render[D3DRS_CULLMODE] = D3DCULL_CW;
    expected.sampler[3][D3DSAMP_MINFILTER] = D3DTEXF_LINEAR;
    expected.stage[1][D3DTSS_COLOROP] = D3DTOP_MODULATE;
    expected.textures[2] = d3d9::texture_object(texture);
    expected.viewport = viewport;
    memcpy(expected.vs_constants[5], constant, sizeof(constant));

    EXPECT_EQ(block->Apply(), D3D_OK);
    EXPECT_TRUE(d3d9_test::same_state(rig.core().state(), expected));
    EXPECT_EQ(rig.null->render_state(D3DRS_CULLMODE), DWORD(D3DCULL_CW));
    EXPECT_EQ(rig.null->render_state(D3DRS_SRCBLEND), DWORD(D3DBLEND_INVSRCALPHA));
    EXPECT_EQ(rig.null->sampler_state(3, D3DSAMP_MINFILTER), DWORD(D3DTEXF_LINEAR));
    EXPECT_EQ(rig.null->texture(2), d3d9::texture_object(texture));
    EXPECT_EQ(rig.null->constants(true, 5)[3], 4.5f);

    // The caller, the block and the device's binding each hold the texture.
    EXPECT_EQ(texture->AddRef(), 4u);
    EXPECT_EQ(texture->Release(), 3u);
    EXPECT_EQ(block->Release(), 0u);
    EXPECT_EQ(rig.device->SetTexture(2, nullptr), D3D_OK);
    EXPECT_EQ(texture->AddRef(), 2u);
    EXPECT_EQ(texture->Release(), 1u);
}

TEST_F(D3D9StateBlocks, AnEmptyBlockIsValidAndAppliesNothing) {
    ASSERT_EQ(rig.device->BeginStateBlock(), D3D_OK);
    IDirect3DStateBlock9* block = nullptr;
    ASSERT_EQ(rig.device->EndStateBlock(&block), D3D_OK);
    const d3d9::DeviceState before = rig.core().state();
    EXPECT_EQ(block->Apply(), D3D_OK);
    EXPECT_TRUE(d3d9_test::same_state(rig.core().state(), before));
    EXPECT_EQ(block->Release(), 0u);
}

TEST_F(D3D9StateBlocks, RecordedStateNumbersAreCheckedLikeSetOnes) {
    ASSERT_EQ(rig.device->BeginStateBlock(), D3D_OK);
    EXPECT_EQ(rig.device->SetRenderState(D3DRENDERSTATETYPE(10), 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(rig.device->SetSamplerState(16, D3DSAMP_MINFILTER, 1), D3DERR_INVALIDCALL);
    IDirect3DStateBlock9* block = nullptr;
    ASSERT_EQ(rig.device->EndStateBlock(&block), D3D_OK);
    const d3d9::DeviceState before = rig.core().state();
    EXPECT_EQ(block->Apply(), D3D_OK);
    EXPECT_TRUE(d3d9_test::same_state(rig.core().state(), before));
    EXPECT_EQ(block->Release(), 0u);
}

} // namespace
