// The OpenGL backend's state cache: one copy of the context state the backend sets (capabilities, raster and
// blend functions, masks, viewport, scissor box, program, texture units and their samplers, sampler object
// parameters, buffer and framebuffer bindings, vertex attribute arrays), through which every such call goes;
// a call that sets the value GL has already is dropped. Values start unknown (so the first call of each is
// sent) and become unknown again with forget(). While send_all is on, every call reaches GL, which finds a
// wrong cache. For the OpenGL backend's sources only.
#pragma once

#include "Platform/d3d9/d3d9_GL.h"

namespace d3d9 {

class GLStateCache {
public:
    static constexpr u32 UnitCount = 16;
    static constexpr u32 AttributeCount = 16;
    // The parameters of a sampler object the cache keeps.
    enum SamplerParameter : u32 {
        samplerWrapS = 0,
        samplerWrapT,
        samplerWrapR,
        samplerMagFilter,
        samplerMinFilter,
        samplerLodBias,
        samplerMinLod,
        samplerBorder,
        samplerParameterCount
    };

    explicit GLStateCache(GL& gl) : _gl(gl) { forget(); }

    // Every value unknown: the context is new, or another hand set its state.
    void forget();
    void set_send_all(bool on) { _send_all = on; }
    bool send_all() const { return _send_all; }

    // GL_CULL_FACE, GL_BLEND, GL_DEPTH_TEST, GL_SCISSOR_TEST, GL_ALPHA_TEST and the three polygon offsets;
    // other capabilities pass straight to GL.
    void enable(GLenum capability, bool on);
    void cull_face(GLenum face);
    void polygon_mode(GLenum mode);
    void blend_func(GLenum source, GLenum dest);
    void blend_equation(GLenum equation);
    void depth_func(GLenum function);
    void polygon_offset(GLfloat factor, GLfloat units);
    void alpha_func(GLenum function, GLfloat reference);
    void viewport(GLint x, GLint y, GLsizei width, GLsizei height);
    void depth_range(GLdouble near_value, GLdouble far_value);
    void scissor(GLint x, GLint y, GLsizei width, GLsizei height);
    void colour_mask(GLboolean r, GLboolean g, GLboolean b, GLboolean a);
    void depth_mask(GLboolean on);
    void stencil_mask(GLuint mask);
    void clear_colour(GLfloat r, GLfloat g, GLfloat b, GLfloat a);
    void clear_depth(GLdouble depth);
    void clear_stencil(GLint stencil);
    void pixel_store(GLenum name, GLint value); // GL_UNPACK_ALIGNMENT, GL_PACK_ALIGNMENT, GL_PACK_ROW_LENGTH

    void use_program(GLuint program);
    void active_texture(u32 unit);
    // On the active unit: GL_TEXTURE_2D or GL_TEXTURE_CUBE_MAP.
    void bind_texture(GLenum target, GLuint texture);
    void bind_sampler(u32 unit, GLuint sampler);
    // The parameters of the sampler object of a stage (slot), kept per slot.
    void sampler_parameter(u32 slot, GLuint sampler, SamplerParameter parameter, GLint value);
    void sampler_parameter(u32 slot, GLuint sampler, SamplerParameter parameter, GLfloat value);
    void sampler_border(u32 slot, GLuint sampler, const GLfloat colour[4]);
    // GL_ARRAY_BUFFER or GL_ELEMENT_ARRAY_BUFFER.
    void bind_buffer(GLenum target, GLuint buffer);
    // GL_FRAMEBUFFER binds both the draw and the read framebuffer.
    void bind_framebuffer(GLenum target, GLuint framebuffer);
    // The array of an attribute, read from the bound GL_ARRAY_BUFFER.
    void attribute_array(u32 location, GLint size, GLenum type, GLboolean normalized, GLsizei stride, uintptr_t offset);
    void enable_attribute(u32 location, bool on);
    // enable_attribute for locations 0 to AttributeCount - 1, each on when its bit of enabled is set.
    void enable_attributes(u32 enabled);
    void attribute_value(u32 location, GLfloat x, GLfloat y, GLfloat z, GLfloat w);

    // GL names that went: bindings of them are 0 now, as GL makes them.
    void texture_deleted(GLuint texture);
    void buffer_deleted(GLuint buffer);
    void framebuffer_deleted(GLuint framebuffer);
    void program_deleted(GLuint program);
    void sampler_deleted(u32 slot);

    GLuint program() const { return _program; }
    // Whether the unit has these textures bound now (never while send_all is on).
    bool textures_bound(u32 unit, GLuint flat, GLuint cube) const {
        return !_send_all && unit < UnitCount && _textures_2d[unit] == flat && _textures_cube[unit] == cube;
    }
    GLuint draw_framebuffer() const { return _draw_framebuffer; }

private:
    static constexpr u32 Unknown = ~0u;
    struct Attribute {
        GLuint buffer;
        GLint size;
        GLenum type;
        GLboolean normalized;
        GLsizei stride;
        uintptr_t offset;
    };
    struct AttributeValue {
        bool known;
        GLfloat v[4];
    };
    struct SamplerValues {
        u32 known; // bit per SamplerParameter
        GLint ints[samplerParameterCount];
        GLfloat floats[samplerParameterCount];
        GLfloat border[4];
    };

    GL& _gl;
    bool _send_all = false;
    u32 _caps_known = 0, _caps_on = 0;
    GLenum _cull_face, _polygon_mode, _blend_source, _blend_dest, _blend_equation, _depth_func, _alpha_func;
    GLfloat _offset_factor, _offset_units, _alpha_reference;
    bool _offset_known, _alpha_known;
    GLint _viewport[4], _scissor[4];
    bool _viewport_known, _scissor_known, _depth_range_known;
    GLdouble _depth_range[2];
    u32 _colour_mask, _depth_mask, _stencil_mask;
    bool _stencil_mask_known;
    bool _clear_colour_known, _clear_depth_known, _clear_stencil_known;
    GLfloat _clear_colour[4];
    GLdouble _clear_depth;
    GLint _clear_stencil;
    GLint _unpack_alignment, _pack_alignment, _pack_row_length;
    GLuint _program;
    u32 _active_unit;
    GLuint _textures_2d[UnitCount], _textures_cube[UnitCount], _samplers[UnitCount];
    SamplerValues _sampler_values[UnitCount];
    GLuint _array_buffer, _element_buffer;
    GLuint _draw_framebuffer, _read_framebuffer;
    Attribute _attributes[AttributeCount];
    u32 _attributes_known; // bit per location whose array is known
    u32 _attributes_enabled, _attributes_enabled_known;
    AttributeValue _values[AttributeCount];
};

} // namespace d3d9
