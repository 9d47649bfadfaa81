// The render device class: its capability bytes, its interface's slot order, and the device it owns.
#include "VideoTestSupport.h"

#include <cstddef>

namespace {

using video_test::RenderRig;

struct CapsCase {
    const char* name;
    DWORD caps2, alpha_cmp, texture_caps;
    // The bytes that are 1; every other byte is 0.
    std::vector<u32> set;
};

D3DCAPS9 caps_of(const CapsCase& c) {
    D3DCAPS9 caps = d3d9::NullBackend::default_adapter().caps;
    caps.Caps2 = c.caps2;
    caps.AlphaCmpCaps = c.alpha_cmp;
    caps.TextureCaps = c.texture_caps;
    return caps;
}

TEST(RenderDX9Caps, TheCapabilityBytesFollowTheDeviceCaps) {
    const CapsCase cases[] = {
        {"nothing", 0, 0, 0, {1}},
        {"alpha always only", 0, 0x80, 0, {}},
        {"alpha never only", 0, 0x01, 0, {}},
        {"every alpha comparison", 0, 0xFF, 0, {1, 4, 5, 6, 7, 8, 9}},
        {"alpha less and equal", 0, 0x06, 0, {1, 4, 5}},
        {"alpha less-equal, greater, not-equal, greater-equal", 0, 0x08 | 0x10 | 0x20 | 0x40, 0, {1, 6, 7, 8, 9}},
        {"full-screen gamma", 0x20000, 0x80, 0, {0}},
        {"automatic mip-maps", 0x40000000, 0x80, 0, {21}},
        {"cube maps", 0, 0x80, 0x800, {18}},
        {"power-of-two cube maps", 0, 0x80, 0x20000, {19}},
        {"mip-mapped cube maps", 0, 0x80, 0x10000, {20}},
        {"everything", 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, {0, 1, 4, 5, 6, 7, 8, 9, 18, 19, 20, 21}},
    };
    test::LogSession log;
    for (const CapsCase& c : cases) {
        SCOPED_TRACE(c.name);
        const D3DCAPS9 caps = caps_of(c);
        RenderRig rig(&caps);
        ASSERT_TRUE(rig.ready());
        u8 expected[capsCount] = {};
        for (u32 byte : c.set)
            expected[byte] = 1;
        const u8* bytes = rig.render->caps();
        for (u32 i = 0; i < capsCount; ++i)
            EXPECT_EQ(bytes[i], expected[i]) << "byte " << i;
    }
}

TEST(RenderDX9Caps, TheBytesStayZeroUntilADeviceAndWhenItsCapsCannotBeRead) {
    test::LogSession log;
    RenderDX9 render;
    for (u32 i = 0; i < capsCount; ++i)
        EXPECT_EQ(render.caps()[i], 0) << "byte " << i;
    EXPECT_EQ(render.d3d_device(), nullptr);

    const CapsCase all = {"everything", 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, {}};
    const D3DCAPS9 caps = caps_of(all);
    RenderRig rig(&caps);
    ASSERT_TRUE(rig.ready());
    EXPECT_EQ(rig.render->caps()[capsCubeMap], 1);
    // Taking the device over again with unreadable caps keeps the bytes read before, with an error.
    ASSERT_TRUE(d3d9::inject_failure(d3d9::methodGetDeviceCaps, 1, E_FAIL));
    IDirect3DDevice9* device = rig.device();
    IDirect3D9* d3d = nullptr;
    ASSERT_EQ(device->GetDirect3D(&d3d), D3D_OK);
    d3d->Release(); // the render holds its own reference
    log.clear();
    rig.render->attach_device(d3d, device);
    EXPECT_EQ(rig.render->caps()[capsCubeMap], 1);
    EXPECT_EQ(rig.render->caps()[capsAutoGenMipMap], 1);
    const std::vector<std::string> expected = {
        "GetDeviceCaps failed:\nAn undetermined error occurred inside the Direct3D subsystem\n"};
    EXPECT_EQ(video_test::errors(log, "RenderDX9"), expected);
}

TEST(RenderDX9Device, TheDeviceAndTheDirect3DObjectGoWithTheRender) {
    test::LogSession log;
    d3d9::clear_failures();
    d3d9::select_backend(d3d9::backendNull);
    const u32 leaks = d3d9::leaked_objects();
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_TRUE(d3d);
    D3DPRESENT_PARAMETERS p = {};
    p.BackBufferWidth = 64;
    p.BackBufferHeight = 64;
    p.Windowed = TRUE;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    IDirect3DDevice9* device = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device), D3D_OK);
    // References of our own, to see what the render gives back.
    d3d->AddRef();
    device->AddRef();
    {
        RenderDX9 render;
        render.attach_device(d3d, device);
        EXPECT_EQ(render.d3d_device(), device);
    }
    EXPECT_EQ(device->Release(), 0u);
    EXPECT_EQ(d3d->Release(), 0u);
    EXPECT_EQ(d3d9::leaked_objects(), leaks);
}

// The vtable entry of a virtual member under the platform's C++ ABI (Itanium): the member pointer holds
// 1 + the entry's byte offset. The destructor takes entries 0 and 1, so slot n (n >= 1) is entry n + 1.
template <class Member> u64 vtable_entry(Member member) {
    static_assert(sizeof(member) == 2 * sizeof(uintptr_t), "a member-function pointer of the Itanium ABI");
    uintptr_t words[2];
    memcpy(words, &member, sizeof(words));
    return (words[0] - 1) / sizeof(void*);
}

TEST(RenderDX9Interface, TheOperationsSitInTheirSlots) {
    using R = RenderDX9;
    struct Slot {
        u32 slot;
        u64 entry;
        const char* name;
    };
#define TV_SLOT(n, type, name)                                                                                         \
    { n, vtable_entry(static_cast<type>(&R::name)), #name }
    const Slot slots[] = {
        TV_SLOT(1, bool(R::*)(DataTree::Node*), initialize),
        TV_SLOT(2, bool(R::*)(), uninitialize),
        TV_SLOT(3, bool(R::*)(u32, u32, bool), reset),
        TV_SLOT(4, bool(R::*)(u32, u32), resize),
        TV_SLOT(5, const u8* (R::*)() const, caps),
        TV_SLOT(6, bool(R::*)(const Viewport&), set_viewport),
        TV_SLOT(7, bool(R::*)(const ViewportPosition&, const ViewportSize&), set_viewport),
        TV_SLOT(8, bool(R::*)(Viewport&), get_viewport),
        TV_SLOT(9, bool(R::*)(const ScissorRect&), set_scissor),
        TV_SLOT(10, bool(R::*)(u32, f32), clear),
        TV_SLOT(11, bool(R::*)(u32), clear),
        TV_SLOT(12, bool(R::*)(f32), clear_z),
        TV_SLOT(13, bool(R::*)(), begin),
        TV_SLOT(14, bool(R::*)(), end),
        TV_SLOT(15, bool(R::*)(), present),
        TV_SLOT(16, bool(R::*)(u32), set_fill_mode),
        TV_SLOT(17, const Matrix4* (R::*)() const, world_matrix),
        TV_SLOT(18, const Matrix4* (R::*)() const, view_matrix),
        TV_SLOT(19, const Matrix4* (R::*)() const, proj_matrix),
        TV_SLOT(20, void(R::*)(const Matrix4&), set_world_matrix),
        TV_SLOT(21, void(R::*)(const Matrix4&), set_view_matrix),
        TV_SLOT(22, void(R::*)(const Matrix4&), set_proj_matrix),
        TV_SLOT(23, VertexDeclDX9 * (R::*)(const char*), create_vertex_decl),
        TV_SLOT(24, VertexProgDX9 * (R::*)(const char*), create_vertex_prog),
        TV_SLOT(25, FragmentShaderDX9 * (R::*)(const char*), create_fragment_shader),
        TV_SLOT(26, VertexBufferDX9 * (R::*)(const char*), create_vertex_buffer),
        TV_SLOT(27, IndexBufferDX9 * (R::*)(const char*), create_index_buffer),
        TV_SLOT(28, TextureDX9 * (R::*)(const char*), create_texture),
        TV_SLOT(29, TextureDX9 * (R::*)(const char*), create_dynamic_texture),
        TV_SLOT(30, bool(R::*)(VertexDecl_ref), set_vertex_decl),
        TV_SLOT(31, bool(R::*)(VertexDeclDX9*), set_vertex_decl),
        TV_SLOT(32, bool(R::*)(VertexProg_ref), set_vertex_prog),
        TV_SLOT(33, bool(R::*)(VertexProgDX9*), set_vertex_prog),
        TV_SLOT(34, bool(R::*)(u32, const f32*, u32), set_vs_const_f),
        TV_SLOT(35, bool(R::*)(FragmentShaderDX9*, i32), set_fragment_shader),
        TV_SLOT(36, bool(R::*)(FragmentShader_ref, i32), set_fragment_shader),
        TV_SLOT(37, bool(R::*)(FragmentShader_ref), set_fragment_shader),
        TV_SLOT(38, bool(R::*)(FragmentShaderDX9*), set_fragment_shader),
        TV_SLOT(39, bool(R::*)(u32, const f32*, u32), set_ps_const_f),
        TV_SLOT(40, bool(R::*)(u32, VertexBufferDX9*, u32, u32), set_stream_source),
        TV_SLOT(41, bool(R::*)(u32, VertexBufferDX9*, u32), set_stream_source),
        TV_SLOT(42, bool(R::*)(IndexBufferDX9*), set_index_buffer),
        TV_SLOT(43, bool(R::*)(u32, Texture_ref), set_texture),
        TV_SLOT(44, bool(R::*)(u32, Texture*), set_texture),
        TV_SLOT(45, bool(R::*)(), apply_textures),
        TV_SLOT(46, bool(R::*)(const char*), begin_state_block),
        TV_SLOT(47, StateBlockDX9 * (R::*)(), end_state_block),
        TV_SLOT(48, bool(R::*)(StateBlockDX9*), set_state_block),
        TV_SLOT(49, bool(R::*)(bool), set_z_enable),
        TV_SLOT(50, bool(R::*)(bool), set_z_write),
        TV_SLOT(51, bool(R::*)(u32), set_z_func),
        TV_SLOT(52, bool(R::*)(f32), set_depth_bias),
        TV_SLOT(53, bool(R::*)(bool), set_alpha_blend),
        TV_SLOT(54, bool(R::*)(u32, u32), set_blend_func),
        TV_SLOT(55, bool(R::*)(u32), set_cull_mode),
        TV_SLOT(56, bool(R::*)(bool), set_alpha_test),
        TV_SLOT(57, bool(R::*)(u32, u32), set_alpha_func),
        TV_SLOT(58, bool(R::*)(bool), set_lighting),
        TV_SLOT(59, bool(R::*)(u32), set_shade_mode),
        TV_SLOT(60, bool(R::*)(bool), set_fog_enable),
        TV_SLOT(61, bool(R::*)(u32), set_fog_mode),
        TV_SLOT(62, bool(R::*)(u32), set_fog_vertex_mode),
        TV_SLOT(63, bool(R::*)(bool), set_range_fog),
        TV_SLOT(64, bool(R::*)(f32, f32), set_fog_range),
        TV_SLOT(65, bool(R::*)(const Color4&), set_fog_color),
        TV_SLOT(66, bool(R::*)(u32, u32, u32), set_filter),
        TV_SLOT(67, bool(R::*)(u32, u32), set_mip_filter),
        TV_SLOT(68, bool(R::*)(u32, u32, u32), set_address),
        TV_SLOT(69, bool(R::*)(u32, f32), set_mip_lod_bias),
        TV_SLOT(70, bool(R::*)(u32, f32, f32, f32, f32), set_bump_env_matrix),
        TV_SLOT(71, TextureDX9 * (R::*)(), render_target),
        TV_SLOT(72, bool(R::*)(TextureDX9*, u32), set_render_target_face),
        TV_SLOT(73, bool(R::*)(Texture_ref), set_render_target),
        TV_SLOT(74, bool(R::*)(TextureDX9*), set_render_target),
        TV_SLOT(75, TextureDX9 * (R::*)(), depth_stencil),
        TV_SLOT(76, bool(R::*)(TextureDX9*), set_depth_stencil),
        TV_SLOT(77, bool(R::*)(u32, u32, const void*, u32), primitive_up),
        TV_SLOT(78, bool(R::*)(u32, u32, const void*, u32, u32, const u16*), indexed_primitive_up),
        TV_SLOT(79, bool(R::*)(u32, u32, u32), primitive),
        TV_SLOT(80, bool(R::*)(u32, u32, i32, u32), indexed_primitive),
        TV_SLOT(81, const u32* (R::*)() const, frame_stats),
        TV_SLOT(82, TextureDX9 * (R::*)(), override_texture),
        TV_SLOT(83, IDirect3DDevice9 * (R::*)() const, d3d_device),
        TV_SLOT(84, void(R::*)(), reserved),
        TV_SLOT(85, u32(R::*)(Array<DisplayMode>&), display_modes),
    };
#undef TV_SLOT
    static_assert(sizeof(slots) / sizeof(slots[0]) == 85, "every slot after the destructor");
    for (u32 i = 0; i < 85; ++i) {
        EXPECT_EQ(slots[i].slot, i + 1) << slots[i].name;
        EXPECT_EQ(slots[i].entry, slots[i].slot + 1) << slots[i].name << " in slot " << slots[i].slot;
    }
}

} // namespace
