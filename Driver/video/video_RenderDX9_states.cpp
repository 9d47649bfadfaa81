// The render-state cache of RenderDX9 and its state setters.
#include "Driver/video/video_RenderDX9.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Driver/video/video_Direct3D9.h"
#include "Driver/video/video_StateBlockDX9.h"

#include <cmath>
#include <cstring>

namespace {

constexpr const char* Channel = "RenderDX9";

// The render entries, in their fixed order.
enum RenderEntry : u32 {
    renderAlphaBlend = 0,
    renderSrcBlend,
    renderDestBlend,
    renderCullMode,
    renderZEnable,
    renderZWrite,
    renderZFunc,
    renderLighting,
    renderShadeMode,
    renderAlphaTest,
    renderAlphaFunc,
    renderAlphaRef,
    renderFogEnable,
    renderFogColor,
    renderFogVertexMode,
    renderFogStart,
    renderFogEnd,
    renderFogDensity,
    renderRangeFog,
    renderFillMode,
    renderDepthBias,
    renderEntryCount
};

// The entries of each stage, in their fixed order: six sampler states, then four texture-stage states.
enum StageEntry : u32 {
    stageMinFilter = 0,
    stageMagFilter,
    stageMipFilter,
    stageAddressU,
    stageAddressV,
    stageMipLodBias,
    stageBumpEnv00,
    stageBumpEnv01,
    stageBumpEnv10,
    stageBumpEnv11,
    stageEntryCount,
    stageFirstTextureStage = stageBumpEnv00
};

u32 float_bits(f32 value) {
    u32 bits;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}

struct RenderInitial {
    D3DRENDERSTATETYPE state;
    u32 wanted;
};

const RenderInitial s_render_initial[] = {
    {D3DRS_ALPHABLENDENABLE, FALSE},
    {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
    {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
    {D3DRS_CULLMODE, D3DCULL_CCW},
    {D3DRS_ZENABLE, TRUE},
    {D3DRS_ZWRITEENABLE, TRUE},
    {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
    {D3DRS_LIGHTING, TRUE},
    {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
    {D3DRS_ALPHATESTENABLE, FALSE},
    {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},
    {D3DRS_ALPHAREF, 0},
    {D3DRS_FOGENABLE, FALSE},
    {D3DRS_FOGCOLOR, 0},
    {D3DRS_FOGVERTEXMODE, D3DFOG_NONE},
    {D3DRS_FOGSTART, float_bits(0.0f)},
    {D3DRS_FOGEND, float_bits(0.0f)},
    {D3DRS_FOGDENSITY, float_bits(1.0f)},
    {D3DRS_RANGEFOGENABLE, FALSE},
    {D3DRS_FILLMODE, D3DFILL_SOLID},
    {D3DRS_DEPTHBIAS, float_bits(0.0f)},
};
static_assert(sizeof(s_render_initial) / sizeof(s_render_initial[0]) == renderEntryCount, "one per render entry");
static_assert(renderEntryCount == RenderDX9::RenderEntryCount, "the render entries");

struct StageInitial {
    bool sampler; // else a texture-stage state
    u32 state;
    u32 wanted;
};

const StageInitial s_stage_initial[] = {
    {true, D3DSAMP_MINFILTER, D3DTEXF_LINEAR},      {true, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR},
    {true, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR},      {true, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP},
    {true, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP},     {true, D3DSAMP_MIPMAPLODBIAS, float_bits(0.0f)},
    {false, D3DTSS_BUMPENVMAT00, float_bits(0.0f)}, {false, D3DTSS_BUMPENVMAT01, float_bits(0.0f)},
    {false, D3DTSS_BUMPENVMAT10, float_bits(0.0f)}, {false, D3DTSS_BUMPENVMAT11, float_bits(0.0f)},
};
static_assert(sizeof(s_stage_initial) / sizeof(s_stage_initial[0]) == stageEntryCount, "one per stage entry");
static_assert(stageEntryCount == RenderDX9::StageEntryCount, "the stage entries");

// component x 255 truncated toward zero, wrapped modulo 2^32; 0 for NaN and infinities.
u32 colour_byte(f32 component) {
    const f32 scaled = component * 255.0f;
    if (!std::isfinite(scaled))
        return 0;
    const f64 wrapped = std::fmod(std::trunc(f64(scaled)), 4294967296.0);
    return u32(i64(wrapped));
}

} // namespace

// ---- the cache ----

void RenderDX9::init_render_states() {
    for (u32 i = 0; i < renderEntryCount; ++i)
        _render_entries[i] = {entryRender, 0, s_render_initial[i].state, s_render_initial[i].wanted, 1};
    _render_marked = true;
}

void RenderDX9::init_stage_states() {
    for (u32 stage = 0; stage < MaxStages; ++stage)
        for (u32 i = 0; i < stageEntryCount; ++i) {
            const StageInitial& initial = s_stage_initial[i];
            _stage_entries[stage][i] = {initial.sampler ? u32(entrySampler) : u32(entryStage), stage, initial.state,
                                        initial.wanted, 1};
        }
    _stage_marked = true;
}

void RenderDX9::set_default_depth_states() {
    set_z_enable(true);
    set_z_write(true);
    set_z_func(D3DCMP_LESSEQUAL);
    set_cull_mode(D3DCULL_CCW);
}

HRESULT RenderDX9::send_entry(const StateEntry& entry, u32 value) {
    switch (entry.kind) {
    case entryRender:
        return _d3d_device->SetRenderState(D3DRENDERSTATETYPE(entry.state), value);
    case entrySampler:
        return _d3d_device->SetSamplerState(entry.stage, D3DSAMPLERSTATETYPE(entry.state), value);
    case entryStage:
        return _d3d_device->SetTextureStageState(entry.stage, D3DTEXTURESTAGESTATETYPE(entry.state), value);
    default:
        return E_FAIL;
    }
}

bool RenderDX9::apply_state_entry(StateEntry& entry) {
    const HRESULT hr = send_entry(entry, entry.wanted);
    if (FAILED(hr)) {
        // Also an entry sent after a reset, whatever its flag: the device does not hold the value.
        mark_dirty(entry);
        Log::error(Channel, "SetRenderState failed:\n%s\n", Direct3D9::error_text(hr));
        return false;
    }
    entry.dirty = 0;
    return true;
}

void RenderDX9::flush_entries(StateEntry* entries, u32 count, bool& marked) {
    if (!marked)
        return;
    marked = false;
    for (u32 i = 0; i < count; ++i)
        if (entries[i].dirty)
            apply_state_entry(entries[i]);
}

void RenderDX9::apply_selected_block() {
    if (!_selected_block || _selected_block == _applied_block)
        return;
    _selected_block->apply();
    _applied_block = _selected_block;
}

void RenderDX9::flush_states() {
    if (!ASSERT(_d3d_device))
        return;
    flush_entries(_render_entries, RenderEntryCount, _render_marked);
    apply_selected_block();
}

void RenderDX9::flush_stage_states() {
    if (!ASSERT(_d3d_device))
        return;
    flush_entries(&_stage_entries[0][0], MaxStages * StageEntryCount, _stage_marked);
    apply_selected_block();
}

void RenderDX9::reapply_states() {
    if (!ASSERT(_d3d_device))
        return;
    set_default_depth_states();
    for (StateEntry& entry : _render_entries)
        apply_state_entry(entry);
    for (StateEntry* stage : _stage_entries) {
        for (u32 i = stageFirstTextureStage; i < stageEntryCount; ++i)
            apply_state_entry(stage[i]);
        for (u32 i = 0; i < stageFirstTextureStage; ++i)
            apply_state_entry(stage[i]);
    }
}

bool RenderDX9::set_state_block(StateBlockDX9* block) {
    _selected_block = block;
    return true;
}

// ---- the setter rule ----

bool RenderDX9::send_now(const StateEntry& entry, u32 value) {
    if (!ASSERT(_d3d_device))
        return false;
    const HRESULT hr = send_entry(entry, value);
    if (SUCCEEDED(hr))
        return true;
    const char* format = entry.kind == entrySampler ? "SetSamplerState failed:\n%s\n"
                         : entry.kind == entryStage ? "SetTextureStageState failed:\n%s\n"
                                                    : "SetRenderState failed:\n%s\n";
    Log::error(Channel, format, Direct3D9::error_text(hr));
    return false;
}

bool RenderDX9::set_entry(StateEntry& entry, u32 value) {
    if (recording())
        return send_now(entry, value);
    if (entry.wanted != value) {
        entry.wanted = value;
        mark_dirty(entry);
    }
    return true;
}

bool RenderDX9::set_entries(StateEntry& first, u32 first_value, StateEntry& second, u32 second_value) {
    if (recording())
        return send_now(first, first_value) && send_now(second, second_value);
    set_entry(first, first_value);
    set_entry(second, second_value);
    return true;
}

bool RenderDX9::stage_accepted(u32 stage) const {
    return ASSERT(stage < MaxStages);
}

// ---- the setters ----

bool RenderDX9::set_fill_mode(u32 fill_mode) {
    return set_entry(_render_entries[renderFillMode], fill_mode);
}

bool RenderDX9::set_z_enable(bool enable) {
    return set_entry(_render_entries[renderZEnable], enable ? TRUE : FALSE);
}

bool RenderDX9::set_z_write(bool enable) {
    return set_entry(_render_entries[renderZWrite], enable ? TRUE : FALSE);
}

bool RenderDX9::set_z_func(u32 func) {
    return set_entry(_render_entries[renderZFunc], func);
}

bool RenderDX9::set_depth_bias(f32 bias) {
    return set_entry(_render_entries[renderDepthBias], float_bits(bias));
}

bool RenderDX9::set_alpha_blend(bool enable) {
    return set_entry(_render_entries[renderAlphaBlend], enable ? TRUE : FALSE);
}

bool RenderDX9::set_blend_func(u32 source, u32 dest) {
    return set_entries(_render_entries[renderSrcBlend], source, _render_entries[renderDestBlend], dest);
}

bool RenderDX9::set_cull_mode(u32 mode) {
    return set_entry(_render_entries[renderCullMode], mode);
}

bool RenderDX9::set_alpha_test(bool enable) {
    return set_entry(_render_entries[renderAlphaTest], enable ? TRUE : FALSE);
}

bool RenderDX9::set_alpha_func(u32 func, u32 reference) {
    return set_entries(_render_entries[renderAlphaFunc], func, _render_entries[renderAlphaRef], reference);
}

bool RenderDX9::set_lighting(bool enable) {
    return set_entry(_render_entries[renderLighting], enable ? TRUE : FALSE);
}

bool RenderDX9::set_shade_mode(u32 mode) {
    return set_entry(_render_entries[renderShadeMode], mode);
}

bool RenderDX9::set_fog_enable(bool enable) {
    return set_entry(_render_entries[renderFogEnable], enable ? TRUE : FALSE);
}

bool RenderDX9::set_fog_mode(u32 mode) {
    _fog_mode_lock = mode;
    StateEntry& entry = _render_entries[renderFogVertexMode];
    if (mode != 0 && mode != entry.wanted) {
        entry.wanted = mode;
        mark_dirty(entry);
    }
    return true;
}

bool RenderDX9::set_fog_vertex_mode(u32 mode) {
    if (_fog_mode_lock)
        return false;
    return set_entry(_render_entries[renderFogVertexMode], mode);
}

bool RenderDX9::set_range_fog(bool enable) {
    if (_fog_mode_lock)
        return false;
    return set_entry(_render_entries[renderRangeFog], enable ? TRUE : FALSE);
}

bool RenderDX9::set_fog_range(f32 start, f32 end) {
    return set_entries(_render_entries[renderFogStart], float_bits(start), _render_entries[renderFogEnd],
                       float_bits(end));
}

bool RenderDX9::set_fog_color(const Color4& colour) {
    const u32 packed =
        colour_byte(colour.a) << 24 | colour_byte(colour.r) << 16 | colour_byte(colour.g) << 8 | colour_byte(colour.b);
    return set_entry(_render_entries[renderFogColor], packed);
}

bool RenderDX9::set_filter(u32 stage, u32 min_filter, u32 mag_filter) {
    if (!stage_accepted(stage))
        return false;
    StateEntry* entries = _stage_entries[stage];
    return set_entries(entries[stageMinFilter], min_filter, entries[stageMagFilter], mag_filter);
}

bool RenderDX9::set_mip_filter(u32 stage, u32 filter) {
    if (!stage_accepted(stage))
        return false;
    return set_entry(_stage_entries[stage][stageMipFilter], filter);
}

bool RenderDX9::set_address(u32 stage, u32 address_u, u32 address_v) {
    if (!stage_accepted(stage))
        return false;
    StateEntry* entries = _stage_entries[stage];
    return set_entries(entries[stageAddressU], address_u, entries[stageAddressV], address_v);
}

bool RenderDX9::set_mip_lod_bias(u32 stage, f32 bias) {
    if (!stage_accepted(stage))
        return false;
    return set_entry(_stage_entries[stage][stageMipLodBias], float_bits(bias));
}

bool RenderDX9::set_bump_env_matrix(u32 stage, f32 m00, f32 m01, f32 m10, f32 m11) {
    if (!stage_accepted(stage))
        return false;
    StateEntry* entries = _stage_entries[stage];
    const u32 values[] = {float_bits(m00), float_bits(m01), float_bits(m10), float_bits(m11)};
    if (recording()) {
        bool sent = true;
        for (u32 i = 0; i < 4; ++i)
            sent = send_now(entries[stageBumpEnv00 + i], values[i]);
        return sent;
    }
    for (u32 i = 0; i < 4; ++i)
        set_entry(entries[stageBumpEnv00 + i], values[i]);
    return true;
}
