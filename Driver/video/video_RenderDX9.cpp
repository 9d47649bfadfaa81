#include "Driver/video/video_RenderDX9.h"

#include "Core/base/Log.h"
#include "Driver/video/video_Direct3D9.h"

#include <cstdint>
#include <new>

namespace {

constexpr const char* Channel = "RenderDX9";

// The texture of a stage that was never set: like null, it binds no texture.
Texture* const UnsetTexture = reinterpret_cast<Texture*>(uintptr_t(8));

} // namespace

RenderDX9::DefaultDisplayMode RenderDX9::s_default_display_mode = {};
TextureDX9* RenderDX9::s_white_texture = nullptr;
u32 RenderDX9::s_stat_counters[FrameStatCount + 1] = {~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u};

RenderDX9::RenderDX9() : _present_params(new (std::nothrow) D3DPRESENT_PARAMETERS()) {
    if (!_present_params)
        Log::error(Channel, "out of memory for the present parameters\n");
    for (TextureStage& stage : _cur_tex)
        stage = {UnsetTexture, 1};
}

// No declaration, program or shader selected, no streams or index buffer, every stage unset and applied,
// no back-buffer wrapper.
void RenderDX9::clear_bindings() {
    _cur_vdecl = nullptr;
    _cur_vprog = nullptr;
    _cur_fshader = nullptr;
    for (StreamRecord& stream : _streams)
        stream = {0, nullptr, 0, 0};
    _index_buffer = nullptr;
    for (TextureStage& stage : _cur_tex)
        stage = {UnsetTexture, 1};
    _back_buffer = nullptr;
}

RenderDX9::~RenderDX9() {
    attach_device(nullptr, nullptr);
    delete _present_params;
}

void RenderDX9::attach_device(IDirect3D9* d3d, IDirect3DDevice9* device) {
    if (_d3d_device != device)
        destroy_defaults();
    if (_d3d_device && _d3d_device != device)
        _d3d_device->Release();
    if (_d3d && _d3d != d3d)
        _d3d->Release();
    _d3d = d3d;
    _d3d_device = device;
    _recording_block = _selected_block = _applied_block = nullptr;
    if (!device)
        return;
    read_caps();
    init_render_states();
    init_stage_states();
    set_default_depth_states();
}

void RenderDX9::read_caps() {
    D3DCAPS9 caps = {};
    const HRESULT hr = _d3d_device->GetDeviceCaps(&caps);
    if (FAILED(hr)) {
        Log::error(Channel, "GetDeviceCaps failed:\n%s\n", Direct3D9::error_text(hr));
        return;
    }
    const DWORD alpha = caps.AlphaCmpCaps;
    _caps[capsFullscreenGamma] = (caps.Caps2 & D3DCAPS2_FULLSCREENGAMMA) != 0;
    _caps[capsAlphaCompare] = alpha != D3DPCMPCAPS_ALWAYS && alpha != D3DPCMPCAPS_NEVER;
    _caps[capsAlphaLess] = (alpha & D3DPCMPCAPS_LESS) != 0;
    _caps[capsAlphaEqual] = (alpha & D3DPCMPCAPS_EQUAL) != 0;
    _caps[capsAlphaLessEqual] = (alpha & D3DPCMPCAPS_LESSEQUAL) != 0;
    _caps[capsAlphaGreater] = (alpha & D3DPCMPCAPS_GREATER) != 0;
    _caps[capsAlphaNotEqual] = (alpha & D3DPCMPCAPS_NOTEQUAL) != 0;
    _caps[capsAlphaGreaterEqual] = (alpha & D3DPCMPCAPS_GREATEREQUAL) != 0;
    _caps[capsCubeMap] = (caps.TextureCaps & D3DPTEXTURECAPS_CUBEMAP) != 0;
    _caps[capsCubeMapPow2] = (caps.TextureCaps & D3DPTEXTURECAPS_CUBEMAP_POW2) != 0;
    _caps[capsMipCubeMap] = (caps.TextureCaps & D3DPTEXTURECAPS_MIPCUBEMAP) != 0;
    _caps[capsAutoGenMipMap] = (caps.Caps2 & D3DCAPS2_CANAUTOGENMIPMAP) != 0;
}

const u8* RenderDX9::caps() const {
    return _caps;
}

IDirect3DDevice9* RenderDX9::d3d_device() const {
    return _d3d_device;
}

// ---- the operations of the device's set-up, frames, resources and draws: answered as failures until
// they are built ----

bool RenderDX9::reset(u32, u32, bool) {
    return false;
}
bool RenderDX9::resize(u32, u32) {
    return false;
}
bool RenderDX9::present() {
    return false;
}
const Matrix4* RenderDX9::world_matrix() const {
    return nullptr;
}
const Matrix4* RenderDX9::view_matrix() const {
    return nullptr;
}
const Matrix4* RenderDX9::proj_matrix() const {
    return nullptr;
}
void RenderDX9::set_world_matrix(const Matrix4&) {}
void RenderDX9::set_view_matrix(const Matrix4&) {}
void RenderDX9::set_proj_matrix(const Matrix4&) {}
VertexDeclDX9* RenderDX9::create_vertex_decl(const char*) {
    return nullptr;
}
VertexProgDX9* RenderDX9::create_vertex_prog(const char*) {
    return nullptr;
}
FragmentShaderDX9* RenderDX9::create_fragment_shader(const char*) {
    return nullptr;
}
VertexBufferDX9* RenderDX9::create_vertex_buffer(const char*) {
    return nullptr;
}
IndexBufferDX9* RenderDX9::create_index_buffer(const char*) {
    return nullptr;
}
bool RenderDX9::set_vertex_decl(VertexDecl_ref) {
    return false;
}
bool RenderDX9::set_vertex_decl(VertexDeclDX9*) {
    return false;
}
bool RenderDX9::set_vertex_prog(VertexProg_ref) {
    return false;
}
bool RenderDX9::set_vertex_prog(VertexProgDX9*) {
    return false;
}
bool RenderDX9::set_vs_const_f(u32, const f32*, u32) {
    return false;
}
bool RenderDX9::set_fragment_shader(FragmentShaderDX9*, i32) {
    return false;
}
bool RenderDX9::set_fragment_shader(FragmentShader_ref, i32) {
    return false;
}
bool RenderDX9::set_fragment_shader(FragmentShader_ref) {
    return false;
}
bool RenderDX9::set_fragment_shader(FragmentShaderDX9*) {
    return false;
}
bool RenderDX9::set_ps_const_f(u32, const f32*, u32) {
    return false;
}
bool RenderDX9::set_stream_source(u32, VertexBufferDX9*, u32, u32) {
    return false;
}
bool RenderDX9::set_stream_source(u32, VertexBufferDX9*, u32) {
    return false;
}
bool RenderDX9::set_index_buffer(IndexBufferDX9*) {
    return false;
}
bool RenderDX9::set_texture(u32, Texture_ref) {
    return false;
}
bool RenderDX9::set_texture(u32, Texture*) {
    return false;
}
bool RenderDX9::apply_textures() {
    return false;
}
bool RenderDX9::begin_state_block(const char*) {
    return false;
}
StateBlockDX9* RenderDX9::end_state_block() {
    return nullptr;
}
TextureDX9* RenderDX9::render_target() {
    return nullptr;
}
bool RenderDX9::set_render_target_face(TextureDX9*, u32) {
    return false;
}
bool RenderDX9::set_render_target(Texture_ref) {
    return false;
}
bool RenderDX9::set_render_target(TextureDX9*) {
    return false;
}
TextureDX9* RenderDX9::depth_stencil() {
    return nullptr;
}
bool RenderDX9::set_depth_stencil(TextureDX9*) {
    return false;
}
bool RenderDX9::primitive_up(u32, u32, const void*, u32) {
    return false;
}
bool RenderDX9::indexed_primitive_up(u32, u32, const void*, u32, u32, const u16*) {
    return false;
}
bool RenderDX9::primitive(u32, u32, u32) {
    return false;
}
bool RenderDX9::indexed_primitive(u32, u32, i32, u32) {
    return false;
}
const u32* RenderDX9::frame_stats() const {
    return nullptr;
}
void RenderDX9::reserved() {}
