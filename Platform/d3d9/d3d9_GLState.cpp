// The OpenGL backend's state cache.
#include "Platform/d3d9/d3d9_GLState.h"

#include <cstring>

namespace d3d9 {

namespace {

// The bit of a capability the cache keeps; 32 for others.
u32 capability_bit(GLenum capability) {
    switch (capability) {
    case GL_CULL_FACE:
        return 0;
    case GL_BLEND:
        return 1;
    case GL_DEPTH_TEST:
        return 2;
    case GL_SCISSOR_TEST:
        return 3;
    case GL_ALPHA_TEST:
        return 4;
    case GL_POLYGON_OFFSET_FILL:
        return 5;
    case GL_POLYGON_OFFSET_LINE:
        return 6;
    case GL_POLYGON_OFFSET_POINT:
        return 7;
    default:
        return 32;
    }
}

u32 mask_bits(GLboolean r, GLboolean g, GLboolean b, GLboolean a) {
    return (r ? 1u : 0u) | (g ? 2u : 0u) | (b ? 4u : 0u) | (a ? 8u : 0u);
}

} // namespace

void GLStateCache::forget() {
    constexpr GLenum none = GLenum(Unknown);
    _caps_known = _caps_on = 0;
    _cull_face = _polygon_mode = _blend_source = _blend_dest = _blend_equation = _depth_func = _alpha_func = none;
    _offset_factor = _offset_units = _alpha_reference = 0.0f;
    _offset_known = _alpha_known = false;
    _viewport_known = _scissor_known = _depth_range_known = false;
    _colour_mask = _depth_mask = Unknown;
    _stencil_mask = 0;
    _stencil_mask_known = false;
    _clear_colour_known = _clear_depth_known = _clear_stencil_known = false;
    _unpack_alignment = _pack_alignment = _pack_row_length = -1;
    _program = Unknown;
    _active_unit = Unknown;
    for (u32 unit = 0; unit < UnitCount; ++unit) {
        _textures_2d[unit] = _textures_cube[unit] = _samplers[unit] = Unknown;
        _sampler_values[unit].known = 0;
    }
    _array_buffer = _element_buffer = Unknown;
    _draw_framebuffer = _read_framebuffer = Unknown;
    _attributes_known = 0;
    _attributes_enabled = 0;
    _attributes_enabled_known = 0;
    for (AttributeValue& value : _values)
        value.known = false;
}

void GLStateCache::enable(GLenum capability, bool on) {
    const u32 bit = capability_bit(capability);
    if (bit < 32) {
        const u32 flag = 1u << bit;
        if (!_send_all && (_caps_known & flag) && ((_caps_on & flag) != 0) == on)
            return;
        _caps_known |= flag;
        _caps_on = on ? _caps_on | flag : _caps_on & ~flag;
    }
    if (on)
        _gl.Enable(capability);
    else
        _gl.Disable(capability);
}

void GLStateCache::cull_face(GLenum face) {
    if (!_send_all && _cull_face == face)
        return;
    _cull_face = face;
    _gl.CullFace(face);
}

void GLStateCache::polygon_mode(GLenum mode) {
    if (!_send_all && _polygon_mode == mode)
        return;
    _polygon_mode = mode;
    _gl.PolygonMode(GL_FRONT_AND_BACK, mode);
}

void GLStateCache::blend_func(GLenum source, GLenum dest) {
    if (!_send_all && _blend_source == source && _blend_dest == dest)
        return;
    _blend_source = source, _blend_dest = dest;
    _gl.BlendFunc(source, dest);
}

void GLStateCache::blend_equation(GLenum equation) {
    if (!_send_all && _blend_equation == equation)
        return;
    _blend_equation = equation;
    _gl.BlendEquation(equation);
}

void GLStateCache::depth_func(GLenum function) {
    if (!_send_all && _depth_func == function)
        return;
    _depth_func = function;
    _gl.DepthFunc(function);
}

void GLStateCache::polygon_offset(GLfloat factor, GLfloat units) {
    if (!_send_all && _offset_known && _offset_factor == factor && _offset_units == units)
        return;
    _offset_known = true;
    _offset_factor = factor, _offset_units = units;
    _gl.PolygonOffset(factor, units);
}

void GLStateCache::alpha_func(GLenum function, GLfloat reference) {
    if (!_send_all && _alpha_known && _alpha_func == function && _alpha_reference == reference)
        return;
    _alpha_known = true;
    _alpha_func = function, _alpha_reference = reference;
    _gl.AlphaFunc(function, reference);
}

void GLStateCache::viewport(GLint x, GLint y, GLsizei width, GLsizei height) {
    if (!_send_all && _viewport_known && _viewport[0] == x && _viewport[1] == y && _viewport[2] == width &&
        _viewport[3] == height)
        return;
    _viewport_known = true;
    _viewport[0] = x, _viewport[1] = y, _viewport[2] = width, _viewport[3] = height;
    _gl.Viewport(x, y, width, height);
}

void GLStateCache::depth_range(GLdouble near_value, GLdouble far_value) {
    if (!_send_all && _depth_range_known && _depth_range[0] == near_value && _depth_range[1] == far_value)
        return;
    _depth_range_known = true;
    _depth_range[0] = near_value, _depth_range[1] = far_value;
    _gl.DepthRange(near_value, far_value);
}

void GLStateCache::scissor(GLint x, GLint y, GLsizei width, GLsizei height) {
    if (!_send_all && _scissor_known && _scissor[0] == x && _scissor[1] == y && _scissor[2] == width &&
        _scissor[3] == height)
        return;
    _scissor_known = true;
    _scissor[0] = x, _scissor[1] = y, _scissor[2] = width, _scissor[3] = height;
    _gl.Scissor(x, y, width, height);
}

void GLStateCache::colour_mask(GLboolean r, GLboolean g, GLboolean b, GLboolean a) {
    const u32 bits = mask_bits(r, g, b, a);
    if (!_send_all && _colour_mask == bits)
        return;
    _colour_mask = bits;
    _gl.ColorMask(r, g, b, a);
}

void GLStateCache::depth_mask(GLboolean on) {
    const u32 bits = on ? 1 : 0;
    if (!_send_all && _depth_mask == bits)
        return;
    _depth_mask = bits;
    _gl.DepthMask(on);
}

void GLStateCache::stencil_mask(GLuint mask) {
    if (!_send_all && _stencil_mask_known && _stencil_mask == mask)
        return;
    _stencil_mask_known = true;
    _stencil_mask = mask;
    _gl.StencilMask(mask);
}

void GLStateCache::clear_colour(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
    if (!_send_all && _clear_colour_known && _clear_colour[0] == r && _clear_colour[1] == g && _clear_colour[2] == b &&
        _clear_colour[3] == a)
        return;
    _clear_colour_known = true;
    _clear_colour[0] = r, _clear_colour[1] = g, _clear_colour[2] = b, _clear_colour[3] = a;
    _gl.ClearColor(r, g, b, a);
}

void GLStateCache::clear_depth(GLdouble depth) {
    if (!_send_all && _clear_depth_known && _clear_depth == depth)
        return;
    _clear_depth_known = true;
    _clear_depth = depth;
    _gl.ClearDepth(depth);
}

void GLStateCache::clear_stencil(GLint stencil) {
    if (!_send_all && _clear_stencil_known && _clear_stencil == stencil)
        return;
    _clear_stencil_known = true;
    _clear_stencil = stencil;
    _gl.ClearStencil(stencil);
}

void GLStateCache::pixel_store(GLenum name, GLint value) {
    GLint* kept = name == GL_UNPACK_ALIGNMENT  ? &_unpack_alignment
                  : name == GL_PACK_ALIGNMENT  ? &_pack_alignment
                  : name == GL_PACK_ROW_LENGTH ? &_pack_row_length
                                               : nullptr;
    if (kept) {
        if (!_send_all && *kept == value)
            return;
        *kept = value;
    }
    _gl.PixelStorei(name, value);
}

void GLStateCache::use_program(GLuint program) {
    if (!_send_all && _program == program)
        return;
    _program = program;
    _gl.UseProgram(program);
}

void GLStateCache::active_texture(u32 unit) {
    if (!_send_all && _active_unit == unit)
        return;
    _active_unit = unit;
    _gl.ActiveTexture(GL_TEXTURE0 + unit);
}

void GLStateCache::bind_texture(GLenum target, GLuint texture) {
    const u32 unit = _active_unit;
    GLuint* kept = unit >= UnitCount               ? nullptr
                   : target == GL_TEXTURE_2D       ? &_textures_2d[unit]
                   : target == GL_TEXTURE_CUBE_MAP ? &_textures_cube[unit]
                                                   : nullptr;
    if (kept) {
        if (!_send_all && *kept == texture)
            return;
        *kept = texture;
    }
    _gl.BindTexture(target, texture);
}

void GLStateCache::bind_sampler(u32 unit, GLuint sampler) {
    if (unit < UnitCount) {
        if (!_send_all && _samplers[unit] == sampler)
            return;
        _samplers[unit] = sampler;
    }
    _gl.BindSampler(unit, sampler);
}

void GLStateCache::sampler_parameter(u32 slot, GLuint sampler, SamplerParameter parameter, GLint value) {
    static constexpr GLenum names[samplerParameterCount] = {
        GL_TEXTURE_WRAP_S,     GL_TEXTURE_WRAP_T,   GL_TEXTURE_WRAP_R,  GL_TEXTURE_MAG_FILTER,
        GL_TEXTURE_MIN_FILTER, GL_TEXTURE_LOD_BIAS, GL_TEXTURE_MIN_LOD, GL_TEXTURE_BORDER_COLOR};
    if (slot < UnitCount && parameter < samplerParameterCount) {
        SamplerValues& values = _sampler_values[slot];
        const u32 flag = 1u << parameter;
        if (!_send_all && (values.known & flag) && values.ints[parameter] == value)
            return;
        values.known |= flag;
        values.ints[parameter] = value;
    }
    _gl.SamplerParameteri(sampler, names[parameter < samplerParameterCount ? u32(parameter) : 0u], value);
}

void GLStateCache::sampler_parameter(u32 slot, GLuint sampler, SamplerParameter parameter, GLfloat value) {
    const GLenum name = parameter == samplerLodBias ? GL_TEXTURE_LOD_BIAS : GL_TEXTURE_MIN_LOD;
    if (slot < UnitCount && parameter < samplerParameterCount) {
        SamplerValues& values = _sampler_values[slot];
        const u32 flag = 1u << parameter;
        if (!_send_all && (values.known & flag) && values.floats[parameter] == value)
            return;
        values.known |= flag;
        values.floats[parameter] = value;
    }
    _gl.SamplerParameterf(sampler, name, value);
}

void GLStateCache::sampler_border(u32 slot, GLuint sampler, const GLfloat colour[4]) {
    if (slot < UnitCount) {
        SamplerValues& values = _sampler_values[slot];
        const u32 flag = 1u << samplerBorder;
        if (!_send_all && (values.known & flag) && std::memcmp(values.border, colour, sizeof(values.border)) == 0)
            return;
        values.known |= flag;
        std::memcpy(values.border, colour, sizeof(values.border));
    }
    _gl.SamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, colour);
}

void GLStateCache::bind_buffer(GLenum target, GLuint buffer) {
    GLuint* kept = target == GL_ARRAY_BUFFER           ? &_array_buffer
                   : target == GL_ELEMENT_ARRAY_BUFFER ? &_element_buffer
                                                       : nullptr;
    if (kept) {
        if (!_send_all && *kept == buffer)
            return;
        *kept = buffer;
    }
    _gl.BindBuffer(target, buffer);
}

void GLStateCache::bind_framebuffer(GLenum target, GLuint framebuffer) {
    const bool draw = target == GL_FRAMEBUFFER || target == GL_DRAW_FRAMEBUFFER;
    const bool read = target == GL_FRAMEBUFFER || target == GL_READ_FRAMEBUFFER;
    if (!_send_all && (!draw || _draw_framebuffer == framebuffer) && (!read || _read_framebuffer == framebuffer))
        return;
    if (draw)
        _draw_framebuffer = framebuffer;
    if (read)
        _read_framebuffer = framebuffer;
    _gl.BindFramebuffer(target, framebuffer);
}

void GLStateCache::attribute_array(u32 location, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                                   uintptr_t offset) {
    if (location < AttributeCount) {
        Attribute& kept = _attributes[location];
        const u32 flag = 1u << location;
        if (!_send_all && (_attributes_known & flag) && kept.buffer == _array_buffer && kept.size == size &&
            kept.type == type && kept.normalized == normalized && kept.stride == stride && kept.offset == offset)
            return;
        kept = {_array_buffer, size, type, normalized, stride, offset};
        if (_array_buffer != Unknown)
            _attributes_known |= flag;
        else
            _attributes_known &= ~flag;
    }
    _gl.VertexAttribPointer(location, size, type, normalized, stride, reinterpret_cast<const void*>(offset));
}

void GLStateCache::enable_attribute(u32 location, bool on) {
    if (location < AttributeCount) {
        const u32 flag = 1u << location;
        if (!_send_all && (_attributes_enabled_known & flag) && ((_attributes_enabled & flag) != 0) == on)
            return;
        _attributes_enabled_known |= flag;
        _attributes_enabled = on ? _attributes_enabled | flag : _attributes_enabled & ~flag;
    }
    if (on)
        _gl.EnableVertexAttribArray(location);
    else
        _gl.DisableVertexAttribArray(location);
}

void GLStateCache::enable_attributes(u32 enabled) {
    constexpr u32 all = (1u << AttributeCount) - 1;
    // Only the locations not known to be as asked reach enable_attribute, in ascending order.
    u32 sent = _send_all ? all : ((_attributes_enabled ^ enabled) | ~_attributes_enabled_known) & all;
    for (; sent; sent &= sent - 1) {
        const u32 location = u32(__builtin_ctz(sent));
        enable_attribute(location, (enabled >> location) & 1);
    }
}

void GLStateCache::attribute_value(u32 location, GLfloat x, GLfloat y, GLfloat z, GLfloat w) {
    if (location < AttributeCount) {
        AttributeValue& kept = _values[location];
        if (!_send_all && kept.known && kept.v[0] == x && kept.v[1] == y && kept.v[2] == z && kept.v[3] == w)
            return;
        kept = {true, {x, y, z, w}};
    }
    _gl.VertexAttrib4f(location, x, y, z, w);
}

void GLStateCache::texture_deleted(GLuint texture) {
    for (u32 unit = 0; unit < UnitCount; ++unit) {
        if (_textures_2d[unit] == texture)
            _textures_2d[unit] = 0;
        if (_textures_cube[unit] == texture)
            _textures_cube[unit] = 0;
    }
}

void GLStateCache::buffer_deleted(GLuint buffer) {
    if (_array_buffer == buffer)
        _array_buffer = 0;
    if (_element_buffer == buffer)
        _element_buffer = 0;
    for (u32 location = 0; location < AttributeCount; ++location)
        if (_attributes[location].buffer == buffer)
            _attributes_known &= ~(1u << location);
}

void GLStateCache::framebuffer_deleted(GLuint framebuffer) {
    if (_draw_framebuffer == framebuffer)
        _draw_framebuffer = 0;
    if (_read_framebuffer == framebuffer)
        _read_framebuffer = 0;
}

void GLStateCache::program_deleted(GLuint program) {
    // A deleted program stays in use until another replaces it; its name may come back for a new one.
    if (_program == program)
        _program = Unknown;
}

void GLStateCache::sampler_deleted(u32 slot) {
    if (slot < UnitCount) {
        _sampler_values[slot].known = 0;
        if (_samplers[slot] != 0)
            _samplers[slot] = Unknown;
    }
}

} // namespace d3d9
