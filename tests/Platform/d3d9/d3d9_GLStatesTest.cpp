// Render states on the OpenGL backend (Mesa's llvmpipe through SDL's offscreen driver) against the state
// script's references (tests/reference/d3d9_states.py): blending with D3D9's factors, the alpha test with
// every compare function, the depth test with its functions, writes and bias on D16 and D24S8 surfaces,
// the viewport's depth range, the scissor test on draws, and states recorded in a state block and applied.
// One device serves the whole table.
#include "GLTestSupport.h"

#include <cstring>
#include <memory>

namespace {

using d3d9_test::GLRig;
using namespace d3d9_test;

class GLStatesTest : public d3d9_test::GLFixture {
protected:
    void SetUp() override {
        rig = std::make_unique<GLRig>(d3d9_test::gl_parameters(StateSize, StateSize, D3DFMT_A8R8G8B8, D3DFMT_D24S8),
                                      int(StateSize), int(StateSize));
        ASSERT_TRUE(rig->ready()) << "no device on the OpenGL backend: " << log_errors();
        d = rig->device;
        IDirect3DVertexDeclaration9* decl = nullptr;
        ASSERT_EQ(d->CreateVertexDeclaration(s_state_decl, &decl), D3D_OK);
        ASSERT_EQ(d->SetVertexDeclaration(keep(decl)), D3D_OK);
        const std::vector<u32> vs = assembled(StateVS, false), ps = assembled(StatePS, true),
                               ramp = assembled(StateRampPS, true);
        IDirect3DVertexShader9* v = nullptr;
        ASSERT_EQ(d->CreateVertexShader(reinterpret_cast<const DWORD*>(vs.data()), &v), D3D_OK) << log_errors();
        ASSERT_EQ(d->SetVertexShader(keep(v)), D3D_OK);
        ASSERT_EQ(d->CreatePixelShader(reinterpret_cast<const DWORD*>(ps.data()), &plain), D3D_OK) << log_errors();
        ASSERT_EQ(d->CreatePixelShader(reinterpret_cast<const DWORD*>(ramp.data()), &ramped), D3D_OK) << log_errors();
        keep(plain), keep(ramped);
        // The ramp: white, alpha 3, 7, ... 255 across, sampled texel for pixel.
        IDirect3DTexture9* texture = nullptr;
        ASSERT_EQ(d->CreateTexture(StateSize, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
        D3DLOCKED_RECT locked = {};
        ASSERT_EQ(keep(texture)->LockRect(0, &locked, nullptr, 0), D3D_OK);
        const std::vector<u8> ramp_alpha = ramp_bytes();
        for (u32 x = 0; x < StateSize; ++x) {
            u8* texel = static_cast<u8*>(locked.pBits) + x * 4;
            texel[0] = texel[1] = texel[2] = 0xFF;
            texel[3] = ramp_alpha[x];
        }
        ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
        ASSERT_EQ(d->SetTexture(0, texture), D3D_OK);
        for (D3DSAMPLERSTATETYPE type : {D3DSAMP_MINFILTER, D3DSAMP_MAGFILTER})
            ASSERT_EQ(d->SetSamplerState(0, type, D3DTEXF_POINT), D3D_OK);
        ASSERT_EQ(d->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE), D3D_OK);
        ASSERT_EQ(d->GetDepthStencilSurface(&automatic), D3D_OK);
        keep(automatic);
        ASSERT_EQ(
            d->CreateDepthStencilSurface(StateSize, StateSize, D3DFMT_D16, D3DMULTISAMPLE_NONE, 0, TRUE, &d16, nullptr),
            D3D_OK);
        keep(d16);
    }

    // The states of a draw, set on the device or recorded (the recording is then applied).
    void set_states(const StateDraw& s, bool through_block) {
        DWORD bias_bits;
        std::memcpy(&bias_bits, &s.bias, 4);
        const std::pair<D3DRENDERSTATETYPE, DWORD> states[] = {
            {D3DRS_CULLMODE, s.cull},
            {D3DRS_ALPHABLENDENABLE, s.src != 0},
            {D3DRS_SRCBLEND, s.src ? s.src : D3DBLEND_ONE},
            {D3DRS_DESTBLEND, s.dest ? s.dest : D3DBLEND_ZERO},
            {D3DRS_ZENABLE, s.zenable},
            {D3DRS_ZFUNC, s.zfunc},
            {D3DRS_ZWRITEENABLE, s.zwrite},
            {D3DRS_DEPTHBIAS, bias_bits},
            {D3DRS_SCISSORTESTENABLE, s.scissor != nullptr},
            {D3DRS_ALPHATESTENABLE, s.alpha_func != 0},
            {D3DRS_ALPHAFUNC, s.alpha_func ? s.alpha_func : D3DCMP_ALWAYS},
            {D3DRS_ALPHAREF, s.alpha_ref},
        };
        if (through_block) {
            ASSERT_EQ(d->BeginStateBlock(), D3D_OK);
        }
        for (const auto& [state, value] : states)
            ASSERT_EQ(d->SetRenderState(state, value), D3D_OK);
        if (!through_block)
            return;
        IDirect3DStateBlock9* block = nullptr;
        ASSERT_EQ(d->EndStateBlock(&block), D3D_OK);
        // The device's own values until the block is applied: blending off, culling on.
        ASSERT_EQ(d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE), D3D_OK);
        ASSERT_EQ(d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW), D3D_OK);
        EXPECT_EQ(block->Apply(), D3D_OK);
        block->Release();
    }

    void run(const StateCase& c) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(d->SetDepthStencilSurface(c.d16 ? d16 : automatic), D3D_OK);
        D3DVIEWPORT9 viewport = {0, 0, StateSize, StateSize, 0, 1};
        ASSERT_EQ(d->SetViewport(&viewport), D3D_OK);
        ASSERT_EQ(d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, c.clear, c.clear_z, 0), D3D_OK);
        ASSERT_EQ(d->BeginScene(), D3D_OK);
        for (const StateDraw& s : c.draws) {
            set_states(s, c.through_block);
            if (s.scissor) {
                ASSERT_EQ(d->SetScissorRect(s.scissor), D3D_OK);
            }
            viewport.MinZ = s.min_z;
            viewport.MaxZ = s.max_z;
            ASSERT_EQ(d->SetViewport(&viewport), D3D_OK);
            ASSERT_EQ(d->SetPixelShader(s.ramp ? ramped : plain), D3D_OK);
            const std::vector<StateDeviceVertex> vertices = device_vertices(s.vertices, StateSize, StateSize);
            ASSERT_EQ(d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, u32(vertices.size() / 3), vertices.data(),
                                         sizeof(StateDeviceVertex)),
                      D3D_OK)
                << log_errors();
        }
        ASSERT_EQ(d->EndScene(), D3D_OK);
        const test::Image image = c.depth_output ? rig->read_depth() : rig->read_back();
        EXPECT_TRUE(test::matches_png(image, test::cwd() + "/ref/" + c.name + ".png", c.name));
    }

    IDirect3DDevice9* d = nullptr;
    IDirect3DPixelShader9* plain = nullptr;
    IDirect3DPixelShader9* ramped = nullptr;
    IDirect3DSurface9* automatic = nullptr;
    IDirect3DSurface9* d16 = nullptr;
};

// Three overlapping rectangles at depths 0.6, 0.4 and 0.8, and a fourth at 0.4 again, under one compare
// function (and writes off for the first with zwrite_first off).
std::vector<StateDraw> depth_draws(DWORD zfunc, bool zwrite_first = true) {
    std::vector<StateDraw> draws = {state_draw(state_rect(8, 8, 40, 40, 0.6f, 0xFF0000FF)),
                                    state_draw(state_rect(24, 16, 56, 48, 0.4f, 0xFF00FF00)),
                                    state_draw(state_rect(4, 28, 36, 60, 0.8f, 0xFFFF0000)),
                                    state_draw(state_rect(30, 20, 50, 56, 0.4f, 0xFFFFFF00))};
    for (StateDraw& s : draws)
        s.zfunc = zfunc;
    draws[0].zwrite = zwrite_first;
    return draws;
}

// A red square at 0.25; inside it a green one at 0.25 passing LESS by a negative bias, a blue one failing
// LESS without one, a yellow one failing LESSEQUAL by a positive bias and a cyan one passing it
// unbiased.
std::vector<StateDraw> bias_draws() {
    std::vector<StateDraw> draws = {state_draw(state_rect(8, 8, 56, 56, 0.25f, 0xFFFF0000)),
                                    state_draw(state_rect(16, 16, 48, 48, 0.25f, 0xFF00FF00)),
                                    state_draw(state_rect(24, 24, 40, 40, 0.25f, 0xFF0000FF)),
                                    state_draw(state_rect(8, 24, 20, 40, 0.25f, 0xFFFFFF00)),
                                    state_draw(state_rect(44, 8, 56, 20, 0.25f, 0xFF00FFFF))};
    draws[1].zfunc = draws[2].zfunc = D3DCMP_LESS;
    draws[1].bias = -0.002f;
    draws[3].bias = 0.002f;
    return draws;
}

TEST_F(GLStatesTest, DrawsUnderRenderStatesMatchTheStateScript) {
    std::vector<StateCase> cases;

    // Alpha blending (5, 6) over an opaque rectangle and the clear colour, a triangle whose alpha runs from 0
    // to 1, and additive blending (2, 2) saturating over all of it.
    StateCase blend = {"blend", {}, 0xFF204080};
    blend.draws = {
        state_draw(state_rect(8, 8, 40, 40, 0.5f, 0xFFC0C0C0)),
        state_draw(state_rect(24, 16, 56, 48, 0.5f, 0x80FF8000)),
        state_draw(
            {{6.01f, 42.48f, 0.5f, 0x0000FF00}, {58.81f, 43.9f, 0.5f, 0x80FF00FF}, {30.4f, 61.66f, 0.5f, 0xFF00FFFF}}),
        state_draw(state_rect(4, 30, 60, 52, 0.5f, 0x40808080))};
    for (size_t i = 0; i < blend.draws.size(); ++i) {
        blend.draws[i].zenable = FALSE;
        blend.draws[i].src = i == 3 ? DWORD(D3DBLEND_ONE) : i ? DWORD(D3DBLEND_SRCALPHA) : 0;
        blend.draws[i].dest = i == 3 ? D3DBLEND_ONE : D3DBLEND_INVSRCALPHA;
    }
    cases.push_back(blend);

    // The alpha test: every compare function with a reference the ramp holds (67) and one it lacks (192),
    // one band of four rows each.
    StateCase alpha = {"alpha_test", {}, 0xFF000000};
    for (u32 i = 0; i < 16; ++i) {
        const float top = float(i * 4) - 0.5f;
        StateDraw s = state_draw(state_rect(-0.5f, top, StateSize - 0.5f, top + 4, 0.5f, 0xFF102030 + i * 0x0A0B0C));
        s.ramp = true;
        s.zenable = FALSE;
        s.alpha_func = 1 + i / 2;
        s.alpha_ref = i % 2 ? 192 : 67;
        alpha.draws.push_back(s);
    }
    cases.push_back(alpha);

    // Depth: less-equal, greater (from a cleared 0), always, and writes off.
    cases.push_back({"zfunc_lessequal", depth_draws(D3DCMP_LESSEQUAL), 0xFF404040});
    cases.push_back({"zfunc_greater", depth_draws(D3DCMP_GREATER), 0xFF404040, 0.0f});
    cases.push_back({"zfunc_always", depth_draws(D3DCMP_ALWAYS), 0xFF404040});
    cases.push_back({"zwrite_off", depth_draws(D3DCMP_LESSEQUAL, false), 0xFF404040});
    // Coplanar rectangles decided by DEPTHBIAS, on both depth formats.
    cases.push_back({"depth_bias_d24", bias_draws(), 0xFF000000});
    StateCase bias16 = {"depth_bias_d16", bias_draws(), 0xFF000000};
    bias16.d16 = true;
    cases.push_back(bias16);

    // The viewport's depth range: the depth buffer of a triangle through 0 to 1 in 0.25 to 0.75, and depth
    // tests against a cleared 0.6 at 0.9 in 0 to 0.5 (0.45, passes), 0.3 in 0.5 to 1 (0.65, fails) and 0.1
    // in 0.5 to 1 (0.55, passes).
    StateCase range = {
        "viewport_depth",
        {state_draw(
            {{3.83f, 4.46f, 0.0f, 0xFFFFFFFF}, {60.49f, 8.47f, 1.0f, 0xFFFFFFFF}, {9.21f, 58.94f, 0.5f, 0xFFFFFFFF}})}};
    range.draws[0].zfunc = D3DCMP_ALWAYS;
    range.draws[0].min_z = 0.25f;
    range.draws[0].max_z = 0.75f;
    range.depth_output = true;
    cases.push_back(range);
    StateCase range_test = {"viewport_depth_test",
                            {state_draw(state_rect(4, 4, 30, 30, 0.9f, 0xFF00FF00)),
                             state_draw(state_rect(34, 4, 60, 30, 0.3f, 0xFFFF0000)),
                             state_draw(state_rect(4, 34, 60, 60, 0.1f, 0xFF0000FF))},
                            0xFF202020,
                            0.6f};
    for (StateDraw& s : range_test.draws)
        s.zfunc = D3DCMP_LESS;
    range_test.draws[0].max_z = 0.5f;
    range_test.draws[1].min_z = range_test.draws[2].min_z = 0.5f;
    cases.push_back(range_test);

    // The scissor rectangle clips draws while its test is on.
    static const RECT scissor = {10, 12, 50, 40};
    StateCase scissored = {"scissor_draw",
                           {state_draw(state_rect(0, 0, 64, 64, 0.5f, 0xFFFF0000)),
                            state_draw(state_rect(20, 20, 64, 64, 0.5f, 0xFF00FF00))}};
    scissored.draws[0].scissor = &scissor;
    scissored.draws[0].zenable = scissored.draws[1].zenable = FALSE;
    cases.push_back(scissored);

    // A state block recorded with blending on (5, 6) and culling off, applied over the device's blending off
    // and culling on: both windings drawn, blended.
    StateCase block = {"state_block", {}, 0xFF3060A0};
    block.draws = {
        state_draw(
            {{4.1f, 6.17f, 0.5f, 0x80FF0000}, {40.78f, 10.37f, 0.5f, 0xC0FFFF00}, {10.65f, 58.64f, 0.5f, 0x40FFFFFF}}),
        state_draw({{24.13f, 8.32f, 0.5f, 0x8000FF00},
                    {40.03f, 58.72f, 0.5f, 0x80FF00FF},
                    {60.37f, 14.56f, 0.5f, 0x8000FF00}})};
    for (StateDraw& s : block.draws)
        s.src = D3DBLEND_SRCALPHA, s.dest = D3DBLEND_INVSRCALPHA, s.zenable = FALSE;
    block.through_block = true;
    cases.push_back(block);

    ASSERT_TRUE(make_state_references(cases, test::cwd() + "/ref"));
    for (const StateCase& c : cases)
        run(c);
}

// States GL does not act on are kept by the core and noted once, at the first clear or draw that reads a value
// off the default, in the order of the states; fog and stencil parameters only through their switches.
TEST_F(GLStatesTest, StatesKeptButNotRenderedAreNotedOnce) {
    ASSERT_EQ(d->SetRenderState(D3DRS_FOGEND, 0), D3D_OK);
    ASSERT_EQ(d->SetRenderState(D3DRS_STENCILREF, 3), D3D_OK);
    ASSERT_EQ(d->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD), D3D_OK); // the default: nothing to note
    for (DWORD value : {TRUE, FALSE, TRUE})
        ASSERT_EQ(d->SetRenderState(D3DRS_FOGENABLE, value), D3D_OK);
    ASSERT_EQ(d->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT), D3D_OK);
    ASSERT_EQ(d->SetRenderState(D3DRS_LIGHTING, FALSE), D3D_OK); // read by the stand-in
    ASSERT_EQ(d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 0, 0), D3D_OK);
    ASSERT_EQ(d->SetRenderState(D3DRS_FOGENABLE, FALSE), D3D_OK);
    ASSERT_EQ(d->SetRenderState(D3DRS_FOGENABLE, TRUE), D3D_OK);
    ASSERT_EQ(d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 0, 0), D3D_OK);
    DWORD kept = 0;
    ASSERT_EQ(d->GetRenderState(D3DRS_SHADEMODE, &kept), D3D_OK);
    EXPECT_EQ(kept, DWORD(D3DSHADE_FLAT));
    std::vector<std::string> notes;
    for (const std::string& line : log.lines())
        if (line.find("but not rendered") != std::string::npos)
            notes.push_back(line);
    EXPECT_EQ(notes, (std::vector<std::string>{
                         "note|Direct3D9|OpenGL backend: render state 9 is kept at 0x00000001 but not rendered\n",
                         "note|Direct3D9|OpenGL backend: render state 28 is kept at 0x00000001 but not rendered\n"}));
}

} // namespace
