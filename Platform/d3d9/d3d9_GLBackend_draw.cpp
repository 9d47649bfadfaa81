// The OpenGL backend's draws and the render states that shape them: culling, fill mode, blending, the
// alpha test, the depth test with its writes and bias; the note on states it keeps without rendering.
#include "Platform/d3d9/d3d9_GLBackend.h"

#include "Core/base/Log.h"

#include <cstring>

namespace d3d9 {

namespace {

constexpr const char* Channel = "Direct3D9";

GLenum primitive_mode(D3DPRIMITIVETYPE type) {
    switch (type) {
    case D3DPT_POINTLIST:
        return GL_POINTS;
    case D3DPT_LINELIST:
        return GL_LINES;
    case D3DPT_LINESTRIP:
        return GL_LINE_STRIP;
    case D3DPT_TRIANGLELIST:
        return GL_TRIANGLES;
    case D3DPT_TRIANGLESTRIP:
        return GL_TRIANGLE_STRIP;
    default:
        return GL_TRIANGLE_FAN;
    }
}

GLenum blend_factor(DWORD blend) {
    switch (blend) {
    case D3DBLEND_ZERO:
        return GL_ZERO;
    case D3DBLEND_ONE:
        return GL_ONE;
    case D3DBLEND_SRCCOLOR:
        return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR:
        return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA:
        return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA:
        return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA:
        return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA:
        return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR:
        return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR:
        return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT:
        return GL_SRC_ALPHA_SATURATE;
    case D3DBLEND_BLENDFACTOR:
        return GL_CONSTANT_COLOR;
    case D3DBLEND_INVBLENDFACTOR:
        return GL_ONE_MINUS_CONSTANT_COLOR;
    default:
        return GL_ONE;
    }
}

// D3DCMP_NEVER to D3DCMP_ALWAYS (1 to 8) run in the order of GL's eight functions.
GLenum compare_function(DWORD function) {
    return function >= D3DCMP_NEVER && function <= D3DCMP_ALWAYS ? GL_NEVER + (function - D3DCMP_NEVER) : GL_ALWAYS;
}

float float_bits(DWORD bits) {
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// States whose values matter only while the state named with them is on: a non-default one is noted
// through that state.
bool noted_through_another(u32 state) {
    switch (state) {
    case D3DRS_FOGCOLOR:
    case D3DRS_FOGTABLEMODE:
    case D3DRS_FOGSTART:
    case D3DRS_FOGEND:
    case D3DRS_FOGDENSITY:
    case D3DRS_RANGEFOGENABLE:
    case D3DRS_FOGVERTEXMODE:
    case D3DRS_STENCILFAIL:
    case D3DRS_STENCILZFAIL:
    case D3DRS_STENCILPASS:
    case D3DRS_STENCILFUNC:
    case D3DRS_STENCILREF:
    case D3DRS_STENCILMASK:
    case D3DRS_CCW_STENCILFAIL:
    case D3DRS_CCW_STENCILZFAIL:
    case D3DRS_CCW_STENCILPASS:
    case D3DRS_CCW_STENCILFUNC:
    case D3DRS_SRCBLENDALPHA:
    case D3DRS_DESTBLENDALPHA:
    case D3DRS_BLENDOPALPHA:
        return true;
    default:
        return false;
    }
}

GLenum blend_equation(DWORD op) {
    switch (op) {
    case D3DBLENDOP_SUBTRACT:
        return GL_FUNC_SUBTRACT;
    case D3DBLENDOP_REVSUBTRACT:
        return GL_FUNC_REVERSE_SUBTRACT;
    case D3DBLENDOP_MIN:
        return GL_MIN;
    case D3DBLENDOP_MAX:
        return GL_MAX;
    default:
        return GL_FUNC_ADD;
    }
}

} // namespace

// ---- render states ----

void GLBackend::apply_render_state(u32 state) {
    switch (state) {
    case D3DRS_SCISSORTESTENABLE:
        apply_scissor_state();
        break;
    case D3DRS_COLORWRITEENABLE:
    case D3DRS_ZWRITEENABLE:
    case D3DRS_STENCILWRITEMASK:
        apply_write_masks();
        break;
    case D3DRS_CULLMODE:
    case D3DRS_FILLMODE:
    case D3DRS_ALPHABLENDENABLE:
    case D3DRS_SRCBLEND:
    case D3DRS_DESTBLEND:
    case D3DRS_BLENDOP:
    case D3DRS_ZENABLE:
    case D3DRS_ZFUNC:
    case D3DRS_DEPTHBIAS:
    case D3DRS_ALPHATESTENABLE:
    case D3DRS_ALPHAFUNC:
    case D3DRS_ALPHAREF:
        apply_raster_state(state);
        break;
    case D3DRS_LIGHTING: // the fixed-function stand-in reads it at its draws
        break;
    default:
        note_kept_state(state, _state->render[state]);
        break;
    }
}

void GLBackend::apply_state() {
    StateChanges& changes = _pending;
    if (!changes.any())
        return;
    if (changes.parts & (changeRenderTarget | changeDepthStencil))
        _targets_stale = true;
    for (u32 word = 0; word < changes.render.WordCount; ++word)
        for (u32 bits = changes.render.word(word); bits; bits &= bits - 1) {
            const u32 state = word * 32 + u32(__builtin_ctz(bits));
            if (render_state_known(state))
                apply_render_state(state);
        }
    // The bias is counted in the depth format's steps.
    if ((changes.parts & changeDepthStencil) && !changes.render.test(D3DRS_DEPTHBIAS) &&
        _state->render[D3DRS_DEPTHBIAS])
        apply_raster_state(D3DRS_DEPTHBIAS);
    if (changes.parts & changeViewport)
        apply_viewport();
    if ((changes.parts & changeScissor) && !changes.render.test(D3DRS_SCISSORTESTENABLE))
        apply_scissor_state();
    _samplers_stale |= changes.samplers;
    _textures_stale |= changes.textures;
    for (u32 stages = changes.stages; stages; stages &= stages - 1)
        apply_bump_matrix(u32(__builtin_ctz(stages)));
    if (!changes.vs_constants.empty())
        ++_vs_generation;
    if (!changes.ps_constants.empty())
        ++_ps_generation;
    changes.clear();
}

void GLBackend::note_kept_state(u32 state, DWORD value) {
    if (state >= RenderStateLimit || _noted_states.test(state) || noted_through_another(state) ||
        value == render_state_default(state, true))
        return;
    _noted_states.set(state);
    Log::note(Channel, "OpenGL backend: render state %u is kept at 0x%08X but not rendered\n", state, value);
}

void GLBackend::apply_raster_state(u32 state) {
    switch (state) {
    case D3DRS_CULLMODE:
        // D3D's clockwise is GL's counter-clockwise, the front face.
        if (_state->render[D3DRS_CULLMODE] == D3DCULL_CW || _state->render[D3DRS_CULLMODE] == D3DCULL_CCW) {
            _cache.enable(GL_CULL_FACE, true);
            _cache.cull_face(_state->render[D3DRS_CULLMODE] == D3DCULL_CW ? GL_FRONT : GL_BACK);
        } else {
            _cache.enable(GL_CULL_FACE, false);
        }
        break;
    case D3DRS_FILLMODE:
        _cache.polygon_mode(_state->render[D3DRS_FILLMODE] == D3DFILL_POINT       ? GL_POINT
                            : _state->render[D3DRS_FILLMODE] == D3DFILL_WIREFRAME ? GL_LINE
                                                                                  : GL_FILL);
        break;
    case D3DRS_ALPHABLENDENABLE:
        if (_state->render[D3DRS_ALPHABLENDENABLE])
            _cache.enable(GL_BLEND, true);
        else
            _cache.enable(GL_BLEND, false);
        break;
    case D3DRS_SRCBLEND:
    case D3DRS_DESTBLEND: {
        DWORD source = _state->render[D3DRS_SRCBLEND], dest = _state->render[D3DRS_DESTBLEND];
        // The two "both" factors set the destination's too.
        if (source == D3DBLEND_BOTHSRCALPHA || source == D3DBLEND_BOTHINVSRCALPHA) {
            dest = source == D3DBLEND_BOTHSRCALPHA ? D3DBLEND_INVSRCALPHA : D3DBLEND_SRCALPHA;
            source = source == D3DBLEND_BOTHSRCALPHA ? D3DBLEND_SRCALPHA : D3DBLEND_INVSRCALPHA;
        }
        _cache.blend_func(blend_factor(source), blend_factor(dest));
        break;
    }
    case D3DRS_BLENDOP:
        _cache.blend_equation(blend_equation(_state->render[D3DRS_BLENDOP]));
        break;
    case D3DRS_ZENABLE:
        if (_state->render[D3DRS_ZENABLE] != D3DZB_FALSE)
            _cache.enable(GL_DEPTH_TEST, true);
        else
            _cache.enable(GL_DEPTH_TEST, false);
        break;
    case D3DRS_ZFUNC:
        _cache.depth_func(compare_function(_state->render[D3DRS_ZFUNC]));
        break;
    case D3DRS_DEPTHBIAS: {
        // D3D's bias is a depth offset; GL's units are the depth format's smallest steps.
        const u32 bits = _state->depth_stencil && _state->depth_stencil->format() == D3DFMT_D16 ? 16 : 24;
        const float units = float_bits(_state->render[D3DRS_DEPTHBIAS]) * float((1u << bits) - 1);
        for (GLenum mode : {GL_POLYGON_OFFSET_FILL, GL_POLYGON_OFFSET_LINE, GL_POLYGON_OFFSET_POINT})
            if (units != 0.0f)
                _cache.enable(mode, true);
            else
                _cache.enable(mode, false);
        _cache.polygon_offset(0.0f, units);
        break;
    }
    case D3DRS_ALPHATESTENABLE:
        if (_state->render[D3DRS_ALPHATESTENABLE])
            _cache.enable(GL_ALPHA_TEST, true);
        else
            _cache.enable(GL_ALPHA_TEST, false);
        break;
    case D3DRS_ALPHAFUNC:
    case D3DRS_ALPHAREF:
        _cache.alpha_func(compare_function(_state->render[D3DRS_ALPHAFUNC]),
                          float(_state->render[D3DRS_ALPHAREF] & 0xFF) / 255.0f);
        break;
    default:
        break;
    }
}

// ---- draws ----

bool GLBackend::bind_inputs(const GLProgram& program, const DrawCall& draw, u32 vertex_offset) {
    const GLDeclaration* declaration = static_cast<const GLDeclaration*>(_state->declaration->backend_data);
    u32 enabled = 0;
    for (u32 location = 0; location < program.input_count; ++location) {
        const GLElement* element = nullptr;
        for (u32 i = 0; i < declaration->count && !element; ++i) {
            const GLElement& e = declaration->elements[i];
            if (e.usage == program.input_usage[location] && e.usage_index == program.input_index[location])
                element = &e;
        }
        const bool stand_in_colour = !program.vs->translated && location == 1;
        if (stand_in_colour && (!element || _state->render[D3DRS_LIGHTING])) {
            // No lights are ever set: lit vertices are black; unlit ones without a colour white.
            const float c = _state->render[D3DRS_LIGHTING] ? 0.0f : 1.0f;
            _cache.attribute_value(location, c, c, c, 1.0f);
            continue;
        }
        if (!element) {
            _cache.attribute_value(location, 0.0f, 0.0f, 0.0f, 1.0f);
            continue;
        }
        GLsizei stride;
        uintptr_t offset;
        if (draw.user_memory) {
            _cache.bind_buffer(GL_ARRAY_BUFFER, _vertex_ring.buffer);
            stride = GLsizei(draw.stride);
            offset = vertex_offset + element->offset;
        } else {
            const StreamSource& stream = _state->streams[element->stream];
            if (!stream.buffer || !stream.buffer->backend_data)
                return false;
            _cache.bind_buffer(GL_ARRAY_BUFFER, static_cast<const GLBuffer*>(stream.buffer->backend_data)->buffer);
            stride = GLsizei(stream.stride);
            offset = stream.offset + element->offset;
        }
        _cache.attribute_array(location, element->size, element->type, element->normalized, stride, offset);
        enabled |= 1u << location;
    }
    static_assert(GLProgram::MaxInputs == GLStateCache::AttributeCount, "one enable bit per program input");
    _cache.enable_attributes(enabled);
    return true;
}

HRESULT GLBackend::draw(const DrawCall& draw, const StateChanges& changes) {
    _pending.merge(changes);
    if (!make_current())
        return D3D_OK;
    apply_state();
    // A target GL cannot draw into was logged when its framebuffer was made.
    if (!_state->declaration || !_state->declaration->backend_data || !apply_targets())
        return D3D_OK;
    retranslate_pixel_shader();
    GLProgram* program = program_for_draw();
    if (!program) {
        check_often("a draw");
        return D3DERR_INVALIDCALL;
    }
    _cache.use_program(program->program);
    upload_constants(*program);
    bind_textures();
    if (program->stand_in_textured >= 0) {
        const Object* bound = _state->textures[0];
        const GLTexture* stage0 = bound ? static_cast<const GLTexture*>(bound->backend_data) : nullptr;
        const GLint textured = stage0 && stage0->target == GL_TEXTURE_2D ? 1 : 0;
        if (program->textured != textured) {
            _gl.Uniform1i(program->stand_in_textured, textured);
            program->textured = textured;
        }
    }

    u32 vertex_offset = 0, index_offset = 0;
    if (draw.user_memory && !ring_write(_vertex_ring, draw.vertices, draw.vertex_bytes, vertex_offset)) {
        check_often("a draw");
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    const u32 index_size = draw.index_format == D3DFMT_INDEX32 ? 4 : 2;
    if (draw.user_memory && draw.indexed &&
        !ring_write(_index_ring, draw.indices, draw.index_count * index_size, index_offset)) {
        check_often("a draw");
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    if (!bind_inputs(*program, draw, vertex_offset)) {
        check_often("a draw");
        return D3DERR_INVALIDCALL;
    }
    const GLenum mode = primitive_mode(draw.type);
    const GLenum index_type = index_size == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
    if (!draw.indexed) {
        _gl.DrawArrays(mode, draw.user_memory ? 0 : GLint(draw.start_vertex), GLsizei(draw.vertex_count));
    } else if (draw.user_memory) {
        _cache.bind_buffer(GL_ELEMENT_ARRAY_BUFFER, _index_ring.buffer);
        _gl.DrawElements(mode, GLsizei(draw.index_count), index_type,
                         reinterpret_cast<const void*>(uintptr_t(index_offset)));
    } else if (_state->indices && _state->indices->backend_data) {
        _cache.bind_buffer(GL_ELEMENT_ARRAY_BUFFER,
                           static_cast<const GLBuffer*>(_state->indices->backend_data)->buffer);
        _gl.DrawElementsBaseVertex(mode, GLsizei(draw.index_count), index_type,
                                   reinterpret_cast<const void*>(uintptr_t(draw.start_index) * index_size),
                                   GLint(draw.base_vertex));
    }
    level_written(*_state->render_target);
    return check_often("a draw") ? D3DERR_DRIVERINTERNALERROR : D3D_OK;
}

} // namespace d3d9
