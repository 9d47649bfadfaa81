// The state calls, their recording into state blocks, and the state changes behind both.
#include "Platform/d3d9/d3d9_Device.h"

#include <cstring>

namespace d3d9 {

namespace {

// Takes a reference for the device's binding and gives back the one of the object it replaces.
template <class T> bool rebind(T*& slot, T* object) {
    if (slot == object)
        return false;
    if (object)
        object->add_device_ref();
    if (T* old = slot) {
        slot = nullptr;
        old->release_device_ref();
    }
    slot = object;
    return true;
}

bool viewport_inside(const D3DVIEWPORT9& v, const Surface* target) {
    const u64 width = target ? target->width() : 0;
    const u64 height = target ? target->height() : 0;
    return u64(v.X) + v.Width <= width && u64(v.Y) + v.Height <= height && v.MinZ >= 0.0f && v.MinZ <= 1.0f &&
           v.MaxZ >= 0.0f && v.MaxZ <= 1.0f;
}

} // namespace

// ---- state changes ----

void Device::put_render_state(u32 state, DWORD value) {
    _state.render[state] = value;
    _changed.render.set(state);
}

void Device::put_sampler_state(u32 sampler, u32 type, DWORD value) {
    _state.sampler[sampler][type] = value;
    _changed.samplers |= 1u << sampler;
}

void Device::put_stage_state(u32 stage, u32 type, DWORD value) {
    _state.stage[stage][type] = value;
    _changed.stages |= 1u << stage;
}

void Device::put_texture(u32 sampler, Object* texture) {
    if (rebind(_state.textures[sampler], texture))
        _changed.textures |= 1u << sampler;
}

void Device::put_stream(u32 stream, VertexBuffer* buffer, u32 offset, u32 stride) {
    StreamSource& source = _state.streams[stream];
    const bool changed = rebind(source.buffer, buffer) || source.offset != offset || source.stride != stride;
    source.offset = offset;
    source.stride = stride;
    if (changed)
        _changed.streams |= 1u << stream;
}

void Device::put_indices(IndexBuffer* buffer) {
    if (rebind(_state.indices, buffer))
        _changed.parts |= changeIndices;
}

void Device::put_declaration(VertexDeclaration* declaration) {
    if (rebind(_state.declaration, declaration))
        _changed.parts |= changeDeclaration;
}

void Device::put_vertex_shader(VertexShader* shader) {
    if (rebind(_state.vertex_shader, shader))
        _changed.parts |= changeVertexShader;
}

void Device::put_pixel_shader(PixelShader* shader) {
    if (rebind(_state.pixel_shader, shader))
        _changed.parts |= changePixelShader;
}

void Device::put_constants(bool vertex, u32 start, const float* data, u32 count) {
    float(*target)[4] = vertex ? _state.vs_constants : _state.ps_constants;
    memcpy(target[start], data, count * 4 * sizeof(float));
    (vertex ? _changed.vs_constants : _changed.ps_constants).add(start, count);
}

void Device::put_viewport(const D3DVIEWPORT9& viewport) {
    _state.viewport = viewport;
    _changed.parts |= changeViewport;
}

void Device::put_scissor(const RECT& rect) {
    _state.scissor = rect;
    _changed.parts |= changeScissor;
}

const StateChanges& Device::take_changes() {
    if (send_all_state())
        _changed.set_all();
    return _changed;
}

void Device::apply_block(const StateBlock& block) {
    const StateMask& mask = block.mask();
    const DeviceState& values = block.values();
    u32 count = 0;
    const u32* states = render_state_list(count);
    for (u32 i = 0; i < count; ++i)
        if (mask.render.test(states[i]))
            put_render_state(states[i], values.render[states[i]]);
    states = sampler_state_list(count);
    for (u32 sampler = 0; sampler < SamplerCount; ++sampler)
        for (u32 i = 0; i < count; ++i)
            if (mask.sampler.test(sampler * SamplerStateLimit + states[i]))
                put_sampler_state(sampler, states[i], values.sampler[sampler][states[i]]);
    states = stage_state_list(count);
    for (u32 stage = 0; stage < StageCount; ++stage)
        for (u32 i = 0; i < count; ++i)
            if (mask.stage.test(stage * StageStateLimit + states[i]))
                put_stage_state(stage, states[i], values.stage[stage][states[i]]);
    for (u32 sampler = 0; sampler < SamplerCount; ++sampler)
        if (mask.textures.test(sampler))
            put_texture(sampler, values.textures[sampler]);
    for (u32 stream = 0; stream < StreamCount; ++stream)
        if (mask.streams.test(stream)) {
            const StreamSource& source = values.streams[stream];
            put_stream(stream, source.buffer, source.offset, source.stride);
        }
    if (mask.indices)
        put_indices(values.indices);
    if (mask.declaration)
        put_declaration(values.declaration);
    if (mask.vertex_shader)
        put_vertex_shader(values.vertex_shader);
    if (mask.pixel_shader)
        put_pixel_shader(values.pixel_shader);
    for (u32 r = 0; r < VertexConstantCount; ++r)
        if (mask.vs_constants.test(r))
            put_constants(true, r, values.vs_constants[r], 1);
    for (u32 r = 0; r < PixelConstantCount; ++r)
        if (mask.ps_constants.test(r))
            put_constants(false, r, values.ps_constants[r], 1);
    if (mask.viewport)
        put_viewport(values.viewport);
    if (mask.scissor)
        put_scissor(values.scissor);
}

// ---- viewport and scissor ----

HRESULT Device::SetViewport(const D3DVIEWPORT9* viewport) {
    CallRecord call(_backend, methodSetViewport);
    if (viewport)
        call.u(viewport->X).u(viewport->Y).u(viewport->Width).u(viewport->Height).f(viewport->MinZ).f(viewport->MaxZ);
    else
        call.pointer(nullptr);
    if (call.injected())
        return call.result();
    if (!viewport)
        return call.refuse("no viewport");
    if (!viewport_inside(*viewport, _state.render_target))
        return call.refuse("viewport (%u,%u) %ux%u, depth %g..%g, outside the %ux%u render target or 0..1", viewport->X,
                           viewport->Y, viewport->Width, viewport->Height, double(viewport->MinZ),
                           double(viewport->MaxZ), _state.render_target ? _state.render_target->width() : 0,
                           _state.render_target ? _state.render_target->height() : 0);
    if (_recording)
        _recording->record_viewport(*viewport);
    else
        put_viewport(*viewport);
    return call.finish(D3D_OK);
}

HRESULT Device::GetViewport(D3DVIEWPORT9* viewport) {
    CallRecord call(_backend, methodGetViewport);
    if (call.injected())
        return call.result();
    if (!viewport)
        return call.refuse("no viewport to fill");
    *viewport = _state.viewport;
    return call.finish(D3D_OK);
}

HRESULT Device::SetScissorRect(const RECT* rect) {
    CallRecord call(_backend, methodSetScissorRect);
    if (rect)
        call.i(rect->left).i(rect->top).i(rect->right).i(rect->bottom);
    else
        call.pointer(nullptr);
    if (call.injected())
        return call.result();
    if (!rect)
        return call.refuse("no rectangle");
    if (rect->right < rect->left || rect->bottom < rect->top)
        return call.refuse("rectangle (%d,%d)-(%d,%d) is inverted", rect->left, rect->top, rect->right, rect->bottom);
    if (_recording)
        _recording->record_scissor(*rect);
    else
        put_scissor(*rect);
    return call.finish(D3D_OK);
}

HRESULT Device::GetScissorRect(RECT* rect) {
    CallRecord call(_backend, methodGetScissorRect);
    if (call.injected())
        return call.result();
    if (!rect)
        return call.refuse("no rectangle to fill");
    *rect = _state.scissor;
    return call.finish(D3D_OK);
}

// ---- render, sampler and texture-stage states ----

HRESULT Device::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    CallRecord call(_backend, methodSetRenderState);
    call.u(state).hex(value);
    if (call.injected())
        return call.result();
    if (!render_state_known(state))
        return call.refuse("%u is not a documented render state", state);
    if (_recording)
        _recording->record_render(state, value);
    else
        put_render_state(state, value);
    return call.finish(D3D_OK);
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
    CallRecord call(_backend, methodGetRenderState);
    call.u(state);
    if (call.injected())
        return call.result();
    if (!render_state_known(state))
        return call.refuse("%u is not a documented render state", state);
    if (!value)
        return call.refuse("no value to fill");
    *value = _state.render[state];
    return call.finish(D3D_OK);
}

HRESULT Device::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
    CallRecord call(_backend, methodSetSamplerState);
    call.u(sampler).u(type).hex(value);
    if (call.injected())
        return call.result();
    if (sampler >= SamplerCount)
        return call.refuse("sampler %u past the last (%u)", sampler, SamplerCount - 1);
    if (!sampler_state_known(type))
        return call.refuse("%u is not a documented sampler state", type);
    if (_recording)
        _recording->record_sampler(sampler, type, value);
    else
        put_sampler_state(sampler, type, value);
    return call.finish(D3D_OK);
}

HRESULT Device::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) {
    CallRecord call(_backend, methodGetSamplerState);
    call.u(sampler).u(type);
    if (call.injected())
        return call.result();
    if (sampler >= SamplerCount)
        return call.refuse("sampler %u past the last (%u)", sampler, SamplerCount - 1);
    if (!sampler_state_known(type))
        return call.refuse("%u is not a documented sampler state", type);
    if (!value)
        return call.refuse("no value to fill");
    *value = _state.sampler[sampler][type];
    return call.finish(D3D_OK);
}

HRESULT Device::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    CallRecord call(_backend, methodSetTextureStageState);
    call.u(stage).u(type).hex(value);
    if (call.injected())
        return call.result();
    if (stage >= StageCount)
        return call.refuse("stage %u past the last (%u)", stage, StageCount - 1);
    if (!stage_state_known(type))
        return call.refuse("%u is not a documented texture-stage state", type);
    if (_recording)
        _recording->record_stage(stage, type, value);
    else
        put_stage_state(stage, type, value);
    return call.finish(D3D_OK);
}

HRESULT Device::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
    CallRecord call(_backend, methodGetTextureStageState);
    call.u(stage).u(type);
    if (call.injected())
        return call.result();
    if (stage >= StageCount)
        return call.refuse("stage %u past the last (%u)", stage, StageCount - 1);
    if (!stage_state_known(type))
        return call.refuse("%u is not a documented texture-stage state", type);
    if (!value)
        return call.refuse("no value to fill");
    *value = _state.stage[stage][type];
    return call.finish(D3D_OK);
}

// ---- textures ----

HRESULT Device::SetTexture(DWORD sampler, IDirect3DBaseTexture9* texture) {
    Object* object = texture_object(texture);
    CallRecord call(_backend, methodSetTexture);
    call.u(sampler).object(object);
    if (call.injected())
        return call.result();
    if (sampler >= SamplerCount)
        return call.refuse("sampler %u past the last (%u)", sampler, SamplerCount - 1);
    if (texture && !owns(object))
        return call.refuse("the texture belongs to another device");
    if (object && object->pool() == D3DPOOL_SYSTEMMEM)
        return call.refuse("a system-memory texture cannot be sampled");
    if (_recording)
        _recording->record_texture(sampler, object);
    else
        put_texture(sampler, object);
    return call.finish(D3D_OK);
}

namespace {

IDirect3DBaseTexture9* base_texture(Object* object) {
    if (!object)
        return nullptr;
    if (object->kind() == objectTexture)
        return static_cast<IDirect3DTexture9*>(static_cast<Texture*>(object));
    return static_cast<IDirect3DCubeTexture9*>(static_cast<CubeTexture*>(object));
}

// Hands out the bound object with a reference of the caller's.
template <class T> T* handed(T* object) {
    if (object)
        object->add_ref();
    return object;
}

// The getters of one bound object: the object with a reference of the caller's, or null; an injected
// failure clears the out pointer.
template <class Interface, class Object>
HRESULT get_bound(Backend* backend, Method method, Interface** out, Object* bound) {
    CallRecord call(backend, method);
    if (call.injected()) {
        if (out)
            *out = nullptr;
        return call.result();
    }
    if (!out)
        return call.refuse("no out pointer");
    *out = handed(bound);
    return call.finish(D3D_OK);
}

} // namespace

HRESULT Device::GetTexture(DWORD sampler, IDirect3DBaseTexture9** texture) {
    CallRecord call(_backend, methodGetTexture);
    call.u(sampler);
    if (call.injected()) {
        if (texture)
            *texture = nullptr;
        return call.result();
    }
    if (!texture)
        return call.refuse("no out pointer");
    *texture = nullptr;
    if (sampler >= SamplerCount)
        return call.refuse("sampler %u past the last (%u)", sampler, SamplerCount - 1);
    *texture = base_texture(handed(_state.textures[sampler]));
    return call.finish(D3D_OK);
}

// ---- state blocks ----

HRESULT Device::BeginStateBlock() {
    CallRecord call(_backend, methodBeginStateBlock);
    if (call.injected())
        return call.result();
    if (_recording)
        return call.refuse("a state block is recording already");
    StateBlock* block = new StateBlock(this);
    link(*block);
    const HRESULT made = _backend->create_object(*block);
    if (FAILED(made)) {
        unlink(*block);
        delete block;
        return call.finish(made);
    }
    _recording = block;
    return call.finish(D3D_OK);
}

HRESULT Device::EndStateBlock(IDirect3DStateBlock9** block) {
    CallRecord call(_backend, methodEndStateBlock);
    if (call.injected()) {
        if (block)
            *block = nullptr;
        return call.result();
    }
    if (!block)
        return call.refuse("no out pointer");
    *block = nullptr;
    if (!_recording)
        return call.refuse("EndStateBlock without BeginStateBlock");
    call.object(_recording);
    *block = _recording;
    _recording = nullptr;
    return call.finish(D3D_OK);
}

template <class Object>
HRESULT Device::set_bound(Method method, Object* object, const char* what, void (StateBlock::*record)(Object*),
                          void (Device::*put)(Object*)) {
    CallRecord call(_backend, method);
    call.object(object);
    if (call.injected())
        return call.result();
    if (object && !owns(object))
        return call.refuse("the %s belongs to another device", what);
    if (_recording)
        (_recording->*record)(object);
    else
        (this->*put)(object);
    return call.finish(D3D_OK);
}

// ---- declarations, shaders, constants ----

HRESULT Device::SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) {
    return set_bound(methodSetVertexDeclaration, static_cast<VertexDeclaration*>(declaration), "declaration",
                     &StateBlock::record_declaration, &Device::put_declaration);
}

HRESULT Device::GetVertexDeclaration(IDirect3DVertexDeclaration9** declaration) {
    return get_bound(_backend, methodGetVertexDeclaration, declaration, _state.declaration);
}

HRESULT Device::SetVertexShader(IDirect3DVertexShader9* shader) {
    return set_bound(methodSetVertexShader, static_cast<VertexShader*>(shader), "shader",
                     &StateBlock::record_vertex_shader, &Device::put_vertex_shader);
}

HRESULT Device::GetVertexShader(IDirect3DVertexShader9** shader) {
    return get_bound(_backend, methodGetVertexShader, shader, _state.vertex_shader);
}

HRESULT Device::SetPixelShader(IDirect3DPixelShader9* shader) {
    return set_bound(methodSetPixelShader, static_cast<PixelShader*>(shader), "shader",
                     &StateBlock::record_pixel_shader, &Device::put_pixel_shader);
}

HRESULT Device::GetPixelShader(IDirect3DPixelShader9** shader) {
    return get_bound(_backend, methodGetPixelShader, shader, _state.pixel_shader);
}

namespace {

HRESULT refuse_constants(CallRecord& call, const char* kind, u32 limit, UINT start, const void* data, UINT count) {
    if (!data && count)
        return call.refuse("%u %s constants without data", count, kind);
    return call.refuse("%s constants %u..%llu past the last (%u)", kind, start,
                       static_cast<unsigned long long>(u64(start) + count - 1), limit - 1);
}

inline HRESULT check_constants(CallRecord& call, const char* kind, u32 limit, UINT start, const void* data,
                               UINT count) {
    if ((data || !count) && u64(start) + count <= limit)
        return D3D_OK;
    return refuse_constants(call, kind, limit, start, data, count);
}

} // namespace

HRESULT Device::SetVertexShaderConstantF(UINT start, const float* data, UINT count) {
    CallRecord call(_backend, methodSetVertexShaderConstantF);
    call.u(start).pointer(data).u(count);
    if (call.injected())
        return call.result();
    const HRESULT checked = check_constants(call, "vertex", VertexConstantCount, start, data, count);
    if (FAILED(checked))
        return checked;
    if (_recording)
        _recording->record_constants(true, start, data, count);
    else if (count)
        put_constants(true, start, data, count);
    return call.finish(D3D_OK);
}

HRESULT Device::GetVertexShaderConstantF(UINT start, float* data, UINT count) {
    CallRecord call(_backend, methodGetVertexShaderConstantF);
    call.u(start).u(count);
    if (call.injected())
        return call.result();
    const HRESULT checked = check_constants(call, "vertex", VertexConstantCount, start, data, count);
    if (FAILED(checked))
        return checked;
    if (count)
        memcpy(data, _state.vs_constants[start], count * 4 * sizeof(float));
    return call.finish(D3D_OK);
}

HRESULT Device::SetPixelShaderConstantF(UINT start, const float* data, UINT count) {
    CallRecord call(_backend, methodSetPixelShaderConstantF);
    call.u(start).pointer(data).u(count);
    if (call.injected())
        return call.result();
    const HRESULT checked = check_constants(call, "pixel", PixelConstantCount, start, data, count);
    if (FAILED(checked))
        return checked;
    if (_recording)
        _recording->record_constants(false, start, data, count);
    else if (count)
        put_constants(false, start, data, count);
    return call.finish(D3D_OK);
}

HRESULT Device::GetPixelShaderConstantF(UINT start, float* data, UINT count) {
    CallRecord call(_backend, methodGetPixelShaderConstantF);
    call.u(start).u(count);
    if (call.injected())
        return call.result();
    const HRESULT checked = check_constants(call, "pixel", PixelConstantCount, start, data, count);
    if (FAILED(checked))
        return checked;
    if (count)
        memcpy(data, _state.ps_constants[start], count * 4 * sizeof(float));
    return call.finish(D3D_OK);
}

// ---- streams and indices ----

HRESULT Device::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) {
    VertexBuffer* object = static_cast<VertexBuffer*>(buffer);
    CallRecord call(_backend, methodSetStreamSource);
    call.u(stream).object(object).u(offset).u(stride);
    if (call.injected())
        return call.result();
    if (stream >= StreamCount)
        return call.refuse("stream %u past the last (%u)", stream, StreamCount - 1);
    if (object && !owns(object))
        return call.refuse("the vertex buffer belongs to another device");
    if (_recording)
        _recording->record_stream(stream, object, offset, stride);
    else
        put_stream(stream, object, offset, stride);
    return call.finish(D3D_OK);
}

HRESULT Device::GetStreamSource(UINT stream, IDirect3DVertexBuffer9** buffer, UINT* offset, UINT* stride) {
    CallRecord call(_backend, methodGetStreamSource);
    call.u(stream);
    if (call.injected()) {
        if (buffer)
            *buffer = nullptr;
        return call.result();
    }
    if (!buffer || !offset || !stride)
        return call.refuse("no buffer, offset or stride to fill");
    *buffer = nullptr;
    if (stream >= StreamCount)
        return call.refuse("stream %u past the last (%u)", stream, StreamCount - 1);
    const StreamSource& source = _state.streams[stream];
    *buffer = handed(source.buffer);
    *offset = source.offset;
    *stride = source.stride;
    return call.finish(D3D_OK);
}

HRESULT Device::SetIndices(IDirect3DIndexBuffer9* buffer) {
    return set_bound(methodSetIndices, static_cast<IndexBuffer*>(buffer), "index buffer", &StateBlock::record_indices,
                     &Device::put_indices);
}

HRESULT Device::GetIndices(IDirect3DIndexBuffer9** buffer) {
    return get_bound(_backend, methodGetIndices, buffer, _state.indices);
}

} // namespace d3d9
