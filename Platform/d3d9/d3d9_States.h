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
    void set(u32 i) { _words[i >> 5] |= 1u << (i & 31); }
    bool test(u32 i) const { return (_words[i >> 5] >> (i & 31)) & 1; }
    bool any() const {
        for (u32 word : _words)
            if (word)
                return true;
        return false;
    }

private:
    u32 _words[(N + 31) / 32] = {};
};

struct StreamSource {
    VertexBuffer* buffer;
    u32 offset;
    u32 stride;
};

// Bindings hold a reference of their holder (the device or a state block).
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
