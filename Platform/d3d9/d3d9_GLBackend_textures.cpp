// The OpenGL backend's textures and samplers: GL textures filled from the core's bytes at creation and at
// each unlock, automatic mip-maps, one GL sampler object per stage built from its sampler states, and the
// bump-mapping matrix of the texture stages.
#include "Platform/d3d9/d3d9_GLBackend.h"

#include "Core/base/Log.h"

#include <cstring>

namespace d3d9 {

namespace {

constexpr const char* Channel = "Direct3D9";

// How a texture format is kept: GL's internal format, the upload's format and type (D3D's byte order),
// the swizzle that gives D3D's sampled channels, or the compressed format.
struct TextureFormat {
    D3DFORMAT format;
    GLenum internal;
    GLenum format_gl; // 0: compressed
    GLenum type;
    GLint swizzle[4];
};

constexpr GLint R = GL_RED, G = GL_GREEN, B = GL_BLUE, A = GL_ALPHA, One = GL_ONE, Zero = GL_ZERO;

constexpr TextureFormat s_texture_formats[] = {
    {D3DFMT_A8R8G8B8, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, {R, G, B, A}},
    {D3DFMT_X8R8G8B8, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, {R, G, B, One}},
    {D3DFMT_A8B8G8R8, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, {R, G, B, A}},
    {D3DFMT_R8G8B8, GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE, {R, G, B, One}},
    {D3DFMT_R5G6B5, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, {R, G, B, One}},
    {D3DFMT_A1R5G5B5, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, {R, G, B, A}},
    {D3DFMT_X1R5G5B5, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, {R, G, B, One}},
    {D3DFMT_A4R4G4B4, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, {R, G, B, A}},
    {D3DFMT_A8, GL_R8, GL_RED, GL_UNSIGNED_BYTE, {Zero, Zero, Zero, R}},
    {D3DFMT_L8, GL_R8, GL_RED, GL_UNSIGNED_BYTE, {R, R, R, One}},
    {D3DFMT_A8L8, GL_RG8, GL_RG, GL_UNSIGNED_BYTE, {R, R, R, G}},
    {D3DFMT_A16B16G16R16, GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT, {R, G, B, A}},
    {D3DFMT_DXT1, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, {R, G, B, A}},
    {D3DFMT_DXT3, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, {R, G, B, A}},
    {D3DFMT_DXT5, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, {R, G, B, A}},
    // D3D samples the channels a float format lacks as 1.
    {D3DFMT_R16F, GL_R16F, GL_RED, GL_HALF_FLOAT, {R, One, One, One}},
    {D3DFMT_G16R16F, GL_RG16F, GL_RG, GL_HALF_FLOAT, {R, G, One, One}},
    {D3DFMT_A16B16G16R16F, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, {R, G, B, A}},
    {D3DFMT_R32F, GL_R32F, GL_RED, GL_FLOAT, {R, One, One, One}},
    {D3DFMT_G32R32F, GL_RG32F, GL_RG, GL_FLOAT, {R, G, One, One}},
    {D3DFMT_A32B32G32R32F, GL_RGBA32F, GL_RGBA, GL_FLOAT, {R, G, B, A}},
};

const TextureFormat* texture_format(D3DFORMAT format) {
    for (const TextureFormat& entry : s_texture_formats)
        if (entry.format == format)
            return &entry;
    return nullptr;
}

GLint address_mode(DWORD mode) {
    switch (mode) {
    case D3DTADDRESS_MIRROR:
        return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP:
        return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER:
        return GL_CLAMP_TO_BORDER;
    case D3DTADDRESS_MIRRORONCE:
        return GL_MIRROR_CLAMP_TO_EDGE;
    default:
        return GL_REPEAT;
    }
}

GLint min_filter(DWORD min, DWORD mip) {
    const bool linear = min != D3DTEXF_POINT && min != D3DTEXF_NONE;
    switch (mip) {
    case D3DTEXF_NONE:
        return linear ? GL_LINEAR : GL_NEAREST;
    case D3DTEXF_POINT:
        return linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    default:
        return linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    }
}

float float_of(DWORD bits) {
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

} // namespace

// ---- textures ----

HRESULT GLBackend::make_texture(Object& object) {
    const SurfaceSet* set = texture_surfaces(&object);
    if (!set || !set->levels())
        return D3DERR_INVALIDCALL;
    // System-memory textures are copies for the CPU; draws never read them.
    if (set->pool == D3DPOOL_SYSTEMMEM)
        return D3D_OK;
    const TextureFormat* format = texture_format(set->format);
    if (!format) {
        Log::warning(Channel, "OpenGL backend: format %u has no GL texture format\n", set->format);
        return D3DERR_INVALIDCALL;
    }
    GLTexture* made = new GLTexture;
    made->target = object.kind() == objectCubeTexture ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    made->internal = format->internal;
    made->format = format->format_gl;
    made->type = format->type;
    made->compressed = format->format_gl == 0;
    _gl.GenTextures(1, &made->texture);
    _cache.active_texture(0);
    _cache.bind_texture(made->target, made->texture);
    _gl.TexParameteriv(made->target, GL_TEXTURE_SWIZZLE_RGBA, format->swizzle);
    // Automatic mip-maps fill every level below the one callers reach.
    const Surface* top = set->at(0, 0);
    u32 levels = set->levels();
    if (set->usage & D3DUSAGE_AUTOGENMIPMAP) {
        levels = 1;
        for (u32 size = top->width() > top->height() ? top->width() : top->height(); size > 1; size >>= 1)
            ++levels;
    }
    _gl.TexParameteri(made->target, GL_TEXTURE_BASE_LEVEL, 0);
    _gl.TexParameteri(made->target, GL_TEXTURE_MAX_LEVEL, GLint(levels - 1));
    object.backend_data = made;
    for (u32 face = 0; face < set->faces(); ++face)
        for (u32 level = 0; level < set->levels(); ++level)
            upload_level(*set->at(face, level));
    if (_gl.check("a texture's creation")) {
        drop_texture(object);
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    return D3D_OK;
}

void GLBackend::upload_level(Surface& surface, u32 first_row, u32 end_row) {
    Object* owner = surface.container();
    if (!owner || !owner->backend_data)
        return;
    GLTexture* gl = static_cast<GLTexture*>(owner->backend_data);
    const GLenum target =
        gl->target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + surface.face() : gl->target;
    if (end_row > surface.rows())
        end_row = surface.rows();
    if (first_row >= end_row)
        return;
    _cache.active_texture(0);
    _cache.bind_texture(gl->target, gl->texture);
    // Rows are tight: the pitch is the row's bytes (for blocks, a row of 4x4 blocks).
    _cache.pixel_store(GL_UNPACK_ALIGNMENT, 1);
    const GLsizei w = GLsizei(surface.width()), h = GLsizei(surface.height());
    const bool part = first_row > 0 || end_row < surface.rows();
    if (part) {
        // A row of blocks is 4 pixel rows (1 for pixel formats); the last may reach past the level's height.
        const u32 block = gl->compressed ? 4 : 1;
        const GLint y = GLint(first_row * block);
        const GLsizei rows_h = GLsizei(end_row * block < surface.height() ? end_row * block : surface.height()) - y;
        const u8* bytes = surface.bytes() + u64(first_row) * surface.pitch();
        if (gl->compressed)
            _gl.CompressedTexSubImage2D(target, GLint(surface.level()), 0, y, w, rows_h, gl->internal,
                                        GLsizei((end_row - first_row) * surface.pitch()), bytes);
        else
            _gl.TexSubImage2D(target, GLint(surface.level()), 0, y, w, rows_h, gl->format, gl->type, bytes);
    } else if (gl->compressed)
        _gl.CompressedTexImage2D(target, GLint(surface.level()), gl->internal, w, h, 0, GLsizei(surface.size()),
                                 surface.bytes());
    else
        _gl.TexImage2D(target, GLint(surface.level()), GLint(gl->internal), w, h, 0, gl->format, gl->type,
                       surface.bytes());
    if (surface.level() == 0 && (texture_surfaces(owner)->usage & D3DUSAGE_AUTOGENMIPMAP)) {
        gl->mip_stale = true;
        _mips_stale = true;
    }
    // Unit 0 holds this texture now: the next draw binds stage 0's again.
    _textures_stale |= 1;
}

void GLBackend::drop_texture(Object& object) {
    drop_target_pairs(object);
    GLTexture* gl = static_cast<GLTexture*>(object.backend_data);
    object.backend_data = nullptr;
    if (make_current()) {
        _gl.DeleteTextures(1, &gl->texture);
        _cache.texture_deleted(gl->texture);
        _gl.check("a texture's end");
    }
    delete gl;
}

// ---- samplers ----

void GLBackend::apply_bump_matrix(u32 stage) {
    const DWORD* s = _state->stage[stage];
    for (u32 slot = 0; slot < 4; ++slot)
        _bump[stage][slot] = float_of(s[D3DTSS_BUMPENVMAT00 + slot]);
    _bump[stage][4] = float_of(s[D3DTSS_BUMPENVLSCALE]);
    _bump[stage][5] = float_of(s[D3DTSS_BUMPENVLOFFSET]);
    ++_bump_generation;
}

void GLBackend::build_sampler(u32 stage) {
    GLuint& sampler = _sampler_objects[stage];
    if (!sampler) {
        _gl.GenSamplers(1, &sampler);
        _cache.sampler_deleted(stage);
    }
    using Cache = GLStateCache;
    const DWORD* s = _state->sampler[stage];
    _cache.sampler_parameter(stage, sampler, Cache::samplerWrapS, address_mode(s[D3DSAMP_ADDRESSU]));
    _cache.sampler_parameter(stage, sampler, Cache::samplerWrapT, address_mode(s[D3DSAMP_ADDRESSV]));
    _cache.sampler_parameter(stage, sampler, Cache::samplerWrapR, address_mode(s[D3DSAMP_ADDRESSW]));
    const DWORD c = s[D3DSAMP_BORDERCOLOR];
    const float border[4] = {float((c >> 16) & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f,
                             float(c & 0xFF) / 255.0f, float(c >> 24) / 255.0f};
    _cache.sampler_border(stage, sampler, border);
    const DWORD mag = s[D3DSAMP_MAGFILTER];
    _cache.sampler_parameter(stage, sampler, Cache::samplerMagFilter,
                             GLint(mag == D3DTEXF_POINT || mag == D3DTEXF_NONE ? GL_NEAREST : GL_LINEAR));
    _cache.sampler_parameter(stage, sampler, Cache::samplerMinFilter,
                             min_filter(s[D3DSAMP_MINFILTER], s[D3DSAMP_MIPFILTER]));
    _cache.sampler_parameter(stage, sampler, Cache::samplerLodBias, float_of(s[D3DSAMP_MIPMAPLODBIAS]));
    // The most detailed level a draw may read.
    _cache.sampler_parameter(stage, sampler, Cache::samplerMinLod, float(s[D3DSAMP_MAXMIPLEVEL]));
}

void GLBackend::bind_textures() {
    u32 stale = (_samplers_stale | _textures_stale) & 0xFFFF;
    // Textures whose automatic mip-maps are to be made again are found at their stages.
    if (_mips_stale)
        stale = 0xFFFF;
    _mips_stale = false;
    for (; stale; stale &= stale - 1) {
        const u32 stage = u32(__builtin_ctz(stale));
        if (_samplers_stale & (1u << stage))
            build_sampler(stage);
        const Object* texture = _state->textures[stage];
        GLTexture* gl = texture ? static_cast<GLTexture*>(texture->backend_data) : nullptr;
        const GLuint flat = gl && gl->target == GL_TEXTURE_2D ? gl->texture : 0;
        const GLuint cube = gl && gl->target == GL_TEXTURE_CUBE_MAP ? gl->texture : 0;
        const bool mips = gl && gl->mip_stale;
        if (mips || !_cache.textures_bound(stage, flat, cube)) {
            _cache.active_texture(stage);
            _cache.bind_texture(GL_TEXTURE_2D, flat);
            _cache.bind_texture(GL_TEXTURE_CUBE_MAP, cube);
        }
        if (mips) {
            _gl.GenerateMipmap(gl->target);
            gl->mip_stale = false;
        }
        _cache.bind_sampler(stage, _sampler_objects[stage]);
    }
    _samplers_stale = 0;
    _textures_stale = 0;
}

void GLBackend::drop_samplers() {
    for (u32 stage = 0; stage < 16; ++stage) {
        GLuint& sampler = _sampler_objects[stage];
        if (sampler)
            _gl.DeleteSamplers(1, &sampler);
        sampler = 0;
        _cache.sampler_deleted(stage);
    }
    _samplers_stale = ~0u;
    _textures_stale = ~0u;
}

} // namespace d3d9
