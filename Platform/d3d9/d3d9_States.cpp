#include "Platform/d3d9/d3d9_Device.h"

#include <cstring>

namespace d3d9 {

namespace {

constexpr DWORD One = 0x3F800000u;       // 1.0f
constexpr DWORD SixtyFour = 0x42800000u; // 64.0f

struct Default {
    u32 state;
    DWORD value;
};

// The documented render states and defaults, ascending. D3DRS_ZENABLE depends on the swap chain.
constexpr Default s_render[] = {
    {D3DRS_ZENABLE, D3DZB_TRUE},
    {D3DRS_FILLMODE, D3DFILL_SOLID},
    {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
    {D3DRS_ZWRITEENABLE, TRUE},
    {D3DRS_ALPHATESTENABLE, FALSE},
    {D3DRS_LASTPIXEL, TRUE},
    {D3DRS_SRCBLEND, D3DBLEND_ONE},
    {D3DRS_DESTBLEND, D3DBLEND_ZERO},
    {D3DRS_CULLMODE, D3DCULL_CCW},
    {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
    {D3DRS_ALPHAREF, 0},
    {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},
    {D3DRS_DITHERENABLE, FALSE},
    {D3DRS_ALPHABLENDENABLE, FALSE},
    {D3DRS_FOGENABLE, FALSE},
    {D3DRS_SPECULARENABLE, FALSE},
    {D3DRS_FOGCOLOR, 0},
    {D3DRS_FOGTABLEMODE, D3DFOG_NONE},
    {D3DRS_FOGSTART, 0},
    {D3DRS_FOGEND, One},
    {D3DRS_FOGDENSITY, One},
    {D3DRS_RANGEFOGENABLE, FALSE},
    {D3DRS_STENCILENABLE, FALSE},
    {D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP},
    {D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP},
    {D3DRS_STENCILPASS, D3DSTENCILOP_KEEP},
    {D3DRS_STENCILFUNC, D3DCMP_ALWAYS},
    {D3DRS_STENCILREF, 0},
    {D3DRS_STENCILMASK, 0xFFFFFFFFu},
    {D3DRS_STENCILWRITEMASK, 0xFFFFFFFFu},
    {D3DRS_TEXTUREFACTOR, 0xFFFFFFFFu},
    {D3DRS_WRAP0, 0},
    {D3DRS_WRAP1, 0},
    {D3DRS_WRAP2, 0},
    {D3DRS_WRAP3, 0},
    {D3DRS_WRAP4, 0},
    {D3DRS_WRAP5, 0},
    {D3DRS_WRAP6, 0},
    {D3DRS_WRAP7, 0},
    {D3DRS_CLIPPING, TRUE},
    {D3DRS_LIGHTING, TRUE},
    {D3DRS_AMBIENT, 0},
    {D3DRS_FOGVERTEXMODE, D3DFOG_NONE},
    {D3DRS_COLORVERTEX, TRUE},
    {D3DRS_LOCALVIEWER, TRUE},
    {D3DRS_NORMALIZENORMALS, FALSE},
    {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1},
    {D3DRS_SPECULARMATERIALSOURCE, D3DMCS_COLOR2},
    {D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL},
    {D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL},
    {D3DRS_VERTEXBLEND, D3DVBF_DISABLE},
    {D3DRS_CLIPPLANEENABLE, 0},
    {D3DRS_POINTSIZE, One},
    {D3DRS_POINTSIZE_MIN, One},
    {D3DRS_POINTSPRITEENABLE, FALSE},
    {D3DRS_POINTSCALEENABLE, FALSE},
    {D3DRS_POINTSCALE_A, One},
    {D3DRS_POINTSCALE_B, 0},
    {D3DRS_POINTSCALE_C, 0},
    {D3DRS_MULTISAMPLEANTIALIAS, TRUE},
    {D3DRS_MULTISAMPLEMASK, 0xFFFFFFFFu},
    {D3DRS_PATCHEDGESTYLE, D3DPATCHEDGE_DISCRETE},
    {D3DRS_DEBUGMONITORTOKEN, D3DDMT_ENABLE},
    {D3DRS_POINTSIZE_MAX, SixtyFour},
    {D3DRS_INDEXEDVERTEXBLENDENABLE, FALSE},
    {D3DRS_COLORWRITEENABLE, 0xF},
    {D3DRS_TWEENFACTOR, 0},
    {D3DRS_BLENDOP, D3DBLENDOP_ADD},
    {D3DRS_POSITIONDEGREE, D3DDEGREE_CUBIC},
    {D3DRS_NORMALDEGREE, D3DDEGREE_LINEAR},
    {D3DRS_SCISSORTESTENABLE, FALSE},
    {D3DRS_SLOPESCALEDEPTHBIAS, 0},
    {D3DRS_ANTIALIASEDLINEENABLE, FALSE},
    {D3DRS_MINTESSELLATIONLEVEL, One},
    {D3DRS_MAXTESSELLATIONLEVEL, One},
    {D3DRS_ADAPTIVETESS_X, 0},
    {D3DRS_ADAPTIVETESS_Y, 0},
    {D3DRS_ADAPTIVETESS_Z, One},
    {D3DRS_ADAPTIVETESS_W, 0},
    {D3DRS_ENABLEADAPTIVETESSELLATION, FALSE},
    {D3DRS_TWOSIDEDSTENCILMODE, FALSE},
    {D3DRS_CCW_STENCILFAIL, D3DSTENCILOP_KEEP},
    {D3DRS_CCW_STENCILZFAIL, D3DSTENCILOP_KEEP},
    {D3DRS_CCW_STENCILPASS, D3DSTENCILOP_KEEP},
    {D3DRS_CCW_STENCILFUNC, D3DCMP_ALWAYS},
    {D3DRS_COLORWRITEENABLE1, 0xF},
    {D3DRS_COLORWRITEENABLE2, 0xF},
    {D3DRS_COLORWRITEENABLE3, 0xF},
    {D3DRS_BLENDFACTOR, 0xFFFFFFFFu},
    {D3DRS_SRGBWRITEENABLE, 0},
    {D3DRS_DEPTHBIAS, 0},
    {D3DRS_WRAP8, 0},
    {D3DRS_WRAP9, 0},
    {D3DRS_WRAP10, 0},
    {D3DRS_WRAP11, 0},
    {D3DRS_WRAP12, 0},
    {D3DRS_WRAP13, 0},
    {D3DRS_WRAP14, 0},
    {D3DRS_WRAP15, 0},
    {D3DRS_SEPARATEALPHABLENDENABLE, FALSE},
    {D3DRS_SRCBLENDALPHA, D3DBLEND_ONE},
    {D3DRS_DESTBLENDALPHA, D3DBLEND_ZERO},
    {D3DRS_BLENDOPALPHA, D3DBLENDOP_ADD},
};

constexpr Default s_sampler[] = {
    {D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP},
    {D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP},
    {D3DSAMP_ADDRESSW, D3DTADDRESS_WRAP},
    {D3DSAMP_BORDERCOLOR, 0},
    {D3DSAMP_MAGFILTER, D3DTEXF_POINT},
    {D3DSAMP_MINFILTER, D3DTEXF_POINT},
    {D3DSAMP_MIPFILTER, D3DTEXF_NONE},
    {D3DSAMP_MIPMAPLODBIAS, 0},
    {D3DSAMP_MAXMIPLEVEL, 0},
    {D3DSAMP_MAXANISOTROPY, 1},
    {D3DSAMP_SRGBTEXTURE, 0},
    {D3DSAMP_ELEMENTINDEX, 0},
    {D3DSAMP_DMAPOFFSET, 0},
};

// Stage 0's colour and alpha operations and every stage's coordinate index are handled in
// stage_state_default.
constexpr Default s_stage[] = {
    {D3DTSS_COLOROP, D3DTOP_DISABLE},  {D3DTSS_COLORARG1, D3DTA_TEXTURE},
    {D3DTSS_COLORARG2, D3DTA_CURRENT}, {D3DTSS_ALPHAOP, D3DTOP_DISABLE},
    {D3DTSS_ALPHAARG1, D3DTA_TEXTURE}, {D3DTSS_ALPHAARG2, D3DTA_CURRENT},
    {D3DTSS_BUMPENVMAT00, 0},          {D3DTSS_BUMPENVMAT01, 0},
    {D3DTSS_BUMPENVMAT10, 0},          {D3DTSS_BUMPENVMAT11, 0},
    {D3DTSS_TEXCOORDINDEX, 0},         {D3DTSS_BUMPENVLSCALE, 0},
    {D3DTSS_BUMPENVLOFFSET, 0},        {D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE},
    {D3DTSS_COLORARG0, D3DTA_CURRENT}, {D3DTSS_ALPHAARG0, D3DTA_CURRENT},
    {D3DTSS_RESULTARG, D3DTA_CURRENT}, {D3DTSS_CONSTANT, 0xFFFFFFFFu},
};

template <u32 N> const Default* find(const Default (&table)[N], u32 state) {
    for (const Default& entry : table)
        if (entry.state == state)
            return &entry;
    return nullptr;
}

template <u32 N, u32 Limit> struct List {
    u32 states[N];
    bool known[Limit];
    constexpr explicit List(const Default (&table)[N]) : states(), known() {
        for (u32 i = 0; i < N; ++i) {
            states[i] = table[i].state;
            known[table[i].state] = true;
        }
    }
};

constexpr List<sizeof(s_render) / sizeof(s_render[0]), RenderStateLimit> s_render_list(s_render);
constexpr List<sizeof(s_sampler) / sizeof(s_sampler[0]), SamplerStateLimit> s_sampler_list(s_sampler);
constexpr List<sizeof(s_stage) / sizeof(s_stage[0]), StageStateLimit> s_stage_list(s_stage);

} // namespace

bool render_state_known(u32 state) {
    return state < RenderStateLimit && s_render_list.known[state];
}
bool sampler_state_known(u32 type) {
    return type < SamplerStateLimit && s_sampler_list.known[type];
}
bool stage_state_known(u32 type) {
    return type < StageStateLimit && s_stage_list.known[type];
}

DWORD render_state_default(u32 state, bool auto_depth_stencil) {
    if (state == D3DRS_ZENABLE)
        return auto_depth_stencil ? D3DZB_TRUE : D3DZB_FALSE;
    const Default* entry = find(s_render, state);
    return entry ? entry->value : 0;
}

DWORD sampler_state_default(u32 type) {
    const Default* entry = find(s_sampler, type);
    return entry ? entry->value : 0;
}

DWORD stage_state_default(u32 stage, u32 type) {
    if (type == D3DTSS_TEXCOORDINDEX)
        return stage;
    if (stage == 0 && type == D3DTSS_COLOROP)
        return D3DTOP_MODULATE;
    if (stage == 0 && type == D3DTSS_ALPHAOP)
        return D3DTOP_SELECTARG1;
    const Default* entry = find(s_stage, type);
    return entry ? entry->value : 0;
}

const u32* render_state_list(u32& count) {
    count = sizeof(s_render) / sizeof(s_render[0]);
    return s_render_list.states;
}
const u32* sampler_state_list(u32& count) {
    count = sizeof(s_sampler) / sizeof(s_sampler[0]);
    return s_sampler_list.states;
}
const u32* stage_state_list(u32& count) {
    count = sizeof(s_stage) / sizeof(s_stage[0]);
    return s_stage_list.states;
}

// ---- state blocks ----

StateBlock::StateBlock(Device* device) : Implements(objectStateBlock, device) {}

StateBlock::~StateBlock() {
    drop_bindings();
}

namespace {

template <class T> void hold(T*& slot, T* object) {
    if (object)
        object->add_ref();
    if (slot)
        slot->release();
    slot = object;
}

} // namespace

void StateBlock::record_render(u32 state, DWORD value) {
    _mask.render.set(state);
    _values.render[state] = value;
}

void StateBlock::record_sampler(u32 sampler, u32 type, DWORD value) {
    _mask.sampler.set(sampler * SamplerStateLimit + type);
    _values.sampler[sampler][type] = value;
}

void StateBlock::record_stage(u32 stage, u32 type, DWORD value) {
    _mask.stage.set(stage * StageStateLimit + type);
    _values.stage[stage][type] = value;
}

void StateBlock::record_texture(u32 sampler, Object* texture) {
    _mask.textures.set(sampler);
    hold(_values.textures[sampler], texture);
}

void StateBlock::record_stream(u32 stream, VertexBuffer* buffer, u32 offset, u32 stride) {
    _mask.streams.set(stream);
    hold(_values.streams[stream].buffer, buffer);
    _values.streams[stream].offset = offset;
    _values.streams[stream].stride = stride;
}

void StateBlock::record_indices(IndexBuffer* buffer) {
    _mask.indices = true;
    hold(_values.indices, buffer);
}

void StateBlock::record_declaration(VertexDeclaration* declaration) {
    _mask.declaration = true;
    hold(_values.declaration, declaration);
}

void StateBlock::record_vertex_shader(VertexShader* shader) {
    _mask.vertex_shader = true;
    hold(_values.vertex_shader, shader);
}

void StateBlock::record_pixel_shader(PixelShader* shader) {
    _mask.pixel_shader = true;
    hold(_values.pixel_shader, shader);
}

void StateBlock::record_constants(bool vertex, u32 start, const float* data, u32 count) {
    float(*target)[4] = vertex ? _values.vs_constants : _values.ps_constants;
    for (u32 i = 0; i < count; ++i) {
        if (vertex)
            _mask.vs_constants.set(start + i);
        else
            _mask.ps_constants.set(start + i);
        memcpy(target[start + i], data + 4 * i, 4 * sizeof(float));
    }
}

void StateBlock::record_viewport(const D3DVIEWPORT9& viewport) {
    _mask.viewport = true;
    _values.viewport = viewport;
}

void StateBlock::record_scissor(const RECT& rect) {
    _mask.scissor = true;
    _values.scissor = rect;
}

void StateBlock::drop_bindings() {
    for (Object*& texture : _values.textures)
        hold(texture, static_cast<Object*>(nullptr));
    for (StreamSource& stream : _values.streams)
        hold(stream.buffer, static_cast<VertexBuffer*>(nullptr));
    hold(_values.indices, static_cast<IndexBuffer*>(nullptr));
    hold(_values.declaration, static_cast<VertexDeclaration*>(nullptr));
    hold(_values.vertex_shader, static_cast<VertexShader*>(nullptr));
    hold(_values.pixel_shader, static_cast<PixelShader*>(nullptr));
}

HRESULT StateBlock::Apply() {
    if (!_device)
        return refuse_call("StateBlock9::Apply", "the object's device is gone");
    CallRecord call(_device->backend(), methodStateBlockApply);
    call.object(this);
    if (call.injected())
        return call.result();
    if (_device->recording())
        return call.refuse("a state block is recording");
    _device->apply_block(*this);
    return call.finish(D3D_OK);
}

} // namespace d3d9
