// The device state the core keeps: the documented render, sampler and texture-stage states with their
// documented defaults, the bindings, shader constants, viewport and scissor rectangle; and the state
// block, which holds the part of it that was set while it recorded.
#pragma once

#include "Platform/d3d9/d3d9_Objects.h"

namespace d3d9 {

constexpr u32 RenderStateLimit = 256; // every documented D3DRS value is below it
constexpr u32 SamplerCount = 16;      // samplers 0 to 15
constexpr u32 SamplerStateLimit = 14; // D3DSAMP values 1 to 13
constexpr u32 StageCount = 8;         // texture stages 0 to 7
constexpr u32 StageStateLimit = 33;   // D3DTSS values 1 to 32
constexpr u32 StreamCount = 16;       // vertex streams 0 to 15
constexpr u32 VertexConstantCount = 256;
constexpr u32 PixelConstantCount = 224;

bool render_state_known(u32 state);
bool sampler_state_known(u32 type);
bool stage_state_known(u32 type);
// The documented defaults. D3DRS_ZENABLE is D3DZB_TRUE with an automatic depth stencil, else
// D3DZB_FALSE; D3DRS_POINTSIZE, which the documentation leaves to the driver, is 1.0 here.
DWORD render_state_default(u32 state, bool auto_depth_stencil);
DWORD sampler_state_default(u32 type);
DWORD stage_state_default(u32 stage, u32 type);

// The documented states in ascending order.
const u32* render_state_list(u32& count);
const u32* sampler_state_list(u32& count);
const u32* stage_state_list(u32& count);

template <u32 N> class Bits {
public:
    static constexpr u32 WordCount = (N + 31) / 32;
    void set(u32 i) { _words[i >> 5] |= 1u << (i & 31); }
    bool test(u32 i) const { return (_words[i >> 5] >> (i & 31)) & 1; }
    bool any() const {
        for (u32 word : _words)
            if (word)
                return true;
        return false;
    }
    void set_all() {
        for (u32& word : _words)
            word = ~0u;
    }
    void clear() {
        for (u32& word : _words)
            word = 0;
    }
    void merge(const Bits& other) {
        for (u32 i = 0; i < WordCount; ++i)
            _words[i] |= other._words[i];
    }
    // Bits 32 * i to 32 * i + 31.
    u32 word(u32 i) const { return _words[i]; }

private:
    u32 _words[WordCount] = {};
};

struct StreamSource {
    VertexBuffer* buffer;
    u32 offset;
    u32 stride;
};

// Bindings hold a reference of their holder (the device or a state block). The render target and depth
// stencil are the device's alone: state blocks neither record nor apply them.
struct DeviceState {
    DWORD render[RenderStateLimit];
    DWORD sampler[SamplerCount][SamplerStateLimit];
    DWORD stage[StageCount][StageStateLimit];
    Object* textures[SamplerCount]; // Texture or CubeTexture
    StreamSource streams[StreamCount];
    IndexBuffer* indices;
    VertexDeclaration* declaration;
    VertexShader* vertex_shader;
    PixelShader* pixel_shader;
    float vs_constants[VertexConstantCount][4];
    float ps_constants[PixelConstantCount][4];
    D3DVIEWPORT9 viewport;
    RECT scissor;
    Surface* render_target; // render target 0
    Surface* depth_stencil;
};

// What changed in a device's state since its backend last read it: a bit per render state, per sampler
// (any of its states), per texture stage (any of its states), per texture and per stream, the range of
// constant registers written, and a flag for each of the other parts.
enum StateChange : u32 {
    changeIndices = 1u << 0,
    changeDeclaration = 1u << 1,
    changeVertexShader = 1u << 2,
    changePixelShader = 1u << 3,
    changeViewport = 1u << 4,
    changeScissor = 1u << 5,
    changeRenderTarget = 1u << 6,
    changeDepthStencil = 1u << 7,
    changeAll = (1u << 8) - 1,
};

struct ConstantRange {
    u32 first = 0;
    u32 end = 0; // one past the last register; empty when end <= first

    bool empty() const { return end <= first; }
    void add(u32 start, u32 count) {
        if (!count)
            return;
        if (empty()) {
            first = start, end = start + count;
            return;
        }
        first = start < first ? start : first;
        end = start + count > end ? start + count : end;
    }
};

struct StateChanges {
    Bits<RenderStateLimit> render;
    u32 samplers = 0; // bit per sampler
    u32 stages = 0;   // bit per texture stage
    u32 textures = 0; // bit per sampler
    u32 streams = 0;  // bit per stream
    ConstantRange vs_constants;
    ConstantRange ps_constants;
    u32 parts = 0; // StateChange flags

    bool any() const {
        return parts || samplers || stages || textures || streams || !vs_constants.empty() || !ps_constants.empty() ||
               render.any();
    }
    // Everything: what a backend reads after the device opened or was reset.
    void set_all() {
        render.set_all();
        samplers = (1u << SamplerCount) - 1;
        stages = (1u << StageCount) - 1;
        textures = (1u << SamplerCount) - 1;
        streams = (1u << StreamCount) - 1;
        vs_constants = {0, VertexConstantCount};
        ps_constants = {0, PixelConstantCount};
        parts = changeAll;
    }
    void merge(const StateChanges& other) {
        render.merge(other.render);
        samplers |= other.samplers, stages |= other.stages, textures |= other.textures, streams |= other.streams;
        if (!other.vs_constants.empty())
            vs_constants.add(other.vs_constants.first, other.vs_constants.end - other.vs_constants.first);
        if (!other.ps_constants.empty())
            ps_constants.add(other.ps_constants.first, other.ps_constants.end - other.ps_constants.first);
        parts |= other.parts;
    }
    void clear() { *this = StateChanges(); }
};

// Which parts of a DeviceState a state block recorded.
struct StateMask {
    Bits<RenderStateLimit> render;
    Bits<SamplerCount * SamplerStateLimit> sampler;
    Bits<StageCount * StageStateLimit> stage;
    Bits<SamplerCount> textures;
    Bits<StreamCount> streams;
    Bits<VertexConstantCount> vs_constants;
    Bits<PixelConstantCount> ps_constants;
    bool indices = false;
    bool declaration = false;
    bool vertex_shader = false;
    bool pixel_shader = false;
    bool viewport = false;
    bool scissor = false;
};

class StateBlock final : public Implements<IDirect3DStateBlock9> {
public:
    explicit StateBlock(Device* device);
    ~StateBlock() override;

    const StateMask& mask() const { return _mask; }
    const DeviceState& values() const { return _values; }

    // What the block records; a state recorded again keeps the last value. Bindings take a reference.
    void record_render(u32 state, DWORD value);
    void record_sampler(u32 sampler, u32 type, DWORD value);
    void record_stage(u32 stage, u32 type, DWORD value);
    void record_texture(u32 sampler, Object* texture);
    void record_stream(u32 stream, VertexBuffer* buffer, u32 offset, u32 stride);
    void record_indices(IndexBuffer* buffer);
    void record_declaration(VertexDeclaration* declaration);
    void record_vertex_shader(VertexShader* shader);
    void record_pixel_shader(PixelShader* shader);
    void record_constants(bool vertex, u32 start, const float* data, u32 count);
    void record_viewport(const D3DVIEWPORT9& viewport);
    void record_scissor(const RECT& rect);

    HRESULT Apply() override;

private:
    void* find_interface(REFIID) override { return nullptr; }
    // Gives back the references of the recorded bindings.
    void drop_bindings();

    StateMask _mask;
    DeviceState _values = {};
};

} // namespace d3d9
