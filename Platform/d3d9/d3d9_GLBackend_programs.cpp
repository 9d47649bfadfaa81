// The OpenGL backend's shaders: translation at creation, the GL program of each vertex and pixel shader
// pair, the upload of constant registers and the stand-ins for the fixed-function stages.
#include "Platform/d3d9/d3d9_GLBackend.h"

#include "Core/base/Log.h"
#include "Core/str/StringUtil.h"

#include <cstring>

namespace d3d9 {

namespace {

constexpr const char* Channel = "Direct3D9";
constexpr u32 VertexRegisters = 256;
constexpr u32 PixelRegisters = 224;

// Renames the program's entry and calls it from a main that adds D3D9's half-pixel offset and turns
// the result for the lower-left origin (see the header).
constexpr const char* TranslatedEntry = "void main()";
constexpr const char* Epilogue = "\nuniform vec2 tv_pixel_offset;\n"
                                 "void main()\n"
                                 "{\n"
                                 "\ttv_d3d_main();\n"
                                 "\tgl_Position.x += tv_pixel_offset.x * gl_Position.w;\n"
                                 "\tgl_Position.y = tv_pixel_offset.y * gl_Position.w - gl_Position.y;\n"
                                 "}\n";

// The fixed-function stand-ins: a position passed through and the colour of attribute 1 (which the draw
// sets constant when the declaration has no colour, or while lighting is on); with a 2D texture bound to
// stage 0 (tv_textured), the colour times the texture's at texture coordinate set 0, alpha the texture's.
constexpr const char* StandInVertex = "#version 120\n"
                                      "attribute vec4 tv_position;\n"
                                      "attribute vec4 tv_colour;\n"
                                      "attribute vec4 tv_texcoord;\n"
                                      "void tv_d3d_main()\n"
                                      "{\n"
                                      "\tgl_Position = tv_position;\n"
                                      "\tgl_FrontColor = tv_colour;\n"
                                      "\tgl_TexCoord[0] = tv_texcoord;\n"
                                      "}\n";
constexpr const char* StandInPixel = "#version 120\n"
                                     "uniform sampler2D tv_texture;\n"
                                     "uniform int tv_textured;\n"
                                     "void main()\n"
                                     "{\n"
                                     "\tif (tv_textured != 0) {\n"
                                     "\t\tvec4 t = texture2D(tv_texture, gl_TexCoord[0].xy);\n"
                                     "\t\tgl_FragColor = vec4(gl_Color.rgb * t.rgb, t.a);\n"
                                     "\t} else {\n"
                                     "\t\tgl_FragColor = gl_Color;\n"
                                     "\t}\n"
                                     "}\n";

} // namespace

// ---- shaders ----

// Compiles one GL shader from the text; 0, with the compiler's log as an error, when it does not compile.
static GLuint compile(GL& gl, GLenum kind, const char* const* parts, GLsizei count, const char* what) {
    const GLuint shader = gl.CreateShader(kind);
    gl.ShaderSource(shader, count, parts, nullptr);
    gl.CompileShader(shader);
    GLint compiled = GL_FALSE;
    gl.GetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled != GL_TRUE) {
        char text[1024] = "";
        gl.GetShaderInfoLog(shader, sizeof(text), nullptr, text);
        Log::error(Channel, "%s: the translated GLSL does not compile: %s\n", what, text);
        gl.DeleteShader(shader);
        return 0;
    }
    return shader;
}

// Translates the code for the bound kinds and compiles it into made; false, with an error, when either fails.
static bool build_shader(GL& gl, GLShader& made, const DWORD* code, u32 tokens, const BoundTextureKinds& kinds,
                         const char* what) {
    if (!ShaderTranslator().translate(reinterpret_cast<const u8*>(code), tokens * 4, &kinds, made.translation) ||
        made.translation.stage != made.stage) {
        Log::error(Channel, "%s: the byte code does not translate: %s\n", what,
                   made.translation.error.text()[0] ? made.translation.error.text() : "another stage's code");
        return false;
    }
    made.kinds = kinds;
    char* text = made.translation.glsl.data();
    if (made.stage == shaderStageVertex) {
        char* entry = std::strstr(text, TranslatedEntry);
        if (!entry) {
            Log::error(Channel, "%s: the translated program has no entry\n", what);
            return false;
        }
        // "void main()" becomes "void tv_d3d_main()" in two parts around the name.
        *entry = 0;
        const char* parts[] = {text, "void tv_d3d_main()", entry + std::strlen(TranslatedEntry), Epilogue};
        made.shader = compile(gl, GL_VERTEX_SHADER, parts, 4, what);
        *entry = 'v';
    } else {
        const char* parts[] = {text};
        made.shader = compile(gl, GL_FRAGMENT_SHADER, parts, 1, what);
    }
    gl.check(what);
    return made.shader != 0;
}

HRESULT GLBackend::make_shader(Object& object, ShaderStage stage, const DWORD* code, u32 tokens) {
    const char* what = stage == shaderStageVertex ? "CreateVertexShader" : "CreatePixelShader";
    GLShader* made = new GLShader;
    made->stage = stage;
    made->translated = true;
    // Shader model 1 pixel shaders are translated for the textures bound now, and again when they change.
    if (!build_shader(_gl, *made, code, tokens, bound_kinds(), what)) {
        delete made;
        return D3DERR_INVALIDCALL;
    }
    object.backend_data = made;
    return D3D_OK;
}

BoundTextureKinds GLBackend::bound_kinds() const {
    BoundTextureKinds kinds;
    for (u32 stage = 0; stage < BoundTextureKinds::StageCount; ++stage) {
        const GLTexture* gl =
            _state->textures[stage] ? static_cast<const GLTexture*>(_state->textures[stage]->backend_data) : nullptr;
        kinds.stage[stage] = gl && gl->target == GL_TEXTURE_CUBE_MAP ? samplerKindCube : samplerKind2D;
    }
    return kinds;
}

void GLBackend::retranslate_pixel_shader() {
    if (!_state->pixel_shader || !_state->pixel_shader->backend_data)
        return;
    GLShader* gl = static_cast<GLShader*>(_state->pixel_shader->backend_data);
    if (!gl->translation.depends_on_bound_kinds)
        return;
    const BoundTextureKinds kinds = bound_kinds();
    if (std::memcmp(&kinds, &gl->kinds, sizeof(kinds)) == 0)
        return;
    GLShader* made = new GLShader;
    made->stage = shaderStagePixel;
    made->translated = true;
    if (!build_shader(_gl, *made, _state->pixel_shader->code(), _state->pixel_shader->token_count(), kinds,
                      "a pixel shader for the bound textures")) {
        // Keeps the translation it has; its draws sample what that one declares.
        delete made;
        gl->kinds = kinds;
        return;
    }
    drop_programs_of(*_state->pixel_shader);
    _gl.DeleteShader(gl->shader);
    delete gl;
    _state->pixel_shader->backend_data = made;
}

void GLBackend::drop_programs_of(const Object& object) {
    for (u32 i = 0; i < _programs.count();) {
        GLProgram& program = _programs[i];
        if (program.vertex != &object && program.pixel != &object) {
            ++i;
            continue;
        }
        if (program.program) {
            if (_cache.program() == program.program)
                _cache.use_program(0);
            _gl.DeleteProgram(program.program);
            _cache.program_deleted(program.program);
        }
        _programs.erase(&program);
    }
    _last_program = ~0u;
}

GLShader* GLBackend::stand_in(ShaderStage stage) {
    if (GLShader* made = _stand_ins[stage])
        return made;
    GLShader* made = new GLShader;
    made->stage = stage;
    if (stage == shaderStageVertex) {
        const char* parts[] = {StandInVertex, Epilogue};
        made->shader = compile(_gl, GL_VERTEX_SHADER, parts, 2, "the fixed-function stand-in");
    } else {
        const char* parts[] = {StandInPixel};
        made->shader = compile(_gl, GL_FRAGMENT_SHADER, parts, 1, "the fixed-function stand-in");
    }
    if (!made->shader) {
        delete made;
        return nullptr;
    }
    _stand_ins[stage] = made;
    return made;
}

void GLBackend::drop_shader(Object& object) {
    GLShader* gl = static_cast<GLShader*>(object.backend_data);
    object.backend_data = nullptr;
    const bool current = make_current();
    // The programs it is part of go with it.
    for (u32 i = 0; i < _programs.count();) {
        GLProgram& program = _programs[i];
        if (program.vertex != &object && program.pixel != &object) {
            ++i;
            continue;
        }
        if (current && program.program) {
            if (_cache.program() == program.program)
                _cache.use_program(0);
            _gl.DeleteProgram(program.program);
            _cache.program_deleted(program.program);
        }
        _programs.erase(&program);
    }
    _last_program = ~0u;
    if (current) {
        _gl.DeleteShader(gl->shader);
        _gl.check("a shader's end");
    }
    delete gl;
}

void GLBackend::drop_programs() {
    _cache.use_program(0);
    for (GLProgram& program : _programs)
        if (program.program)
            _gl.DeleteProgram(program.program);
    _programs.clear();
    _last_program = ~0u;
    for (GLShader*& shader : _stand_ins) {
        if (shader)
            _gl.DeleteShader(shader->shader);
        delete shader;
        shader = nullptr;
    }
}

// ---- programs ----

GLProgram* GLBackend::program_for_draw() {
    const Object* vertex =
        _state->vertex_shader && _state->vertex_shader->backend_data ? _state->vertex_shader : nullptr;
    const Object* pixel = _state->pixel_shader && _state->pixel_shader->backend_data ? _state->pixel_shader : nullptr;
    if (_last_program < _programs.count()) {
        GLProgram& last = _programs[_last_program];
        if (last.vertex == vertex && last.pixel == pixel)
            return last.failed ? nullptr : &last;
    }
    for (u32 i = 0; i < _programs.count(); ++i) {
        GLProgram& program = _programs[i];
        if (program.vertex == vertex && program.pixel == pixel) {
            _last_program = i;
            return program.failed ? nullptr : &program;
        }
    }
    if (!vertex || !pixel)
        not_rendered(notStandIn, "a draw without a vertex or pixel shader uses the stand-in for the fixed-function "
                                 "stages; their states are");
    GLProgram made;
    made.vertex = vertex;
    made.pixel = pixel;
    made.vs = vertex ? static_cast<const GLShader*>(vertex->backend_data) : stand_in(shaderStageVertex);
    made.ps = pixel ? static_cast<const GLShader*>(pixel->backend_data) : stand_in(shaderStagePixel);
    made.failed = !made.vs || !made.ps;
    if (!made.failed) {
        made.program = _gl.CreateProgram();
        _gl.AttachShader(made.program, made.vs->shader);
        _gl.AttachShader(made.program, made.ps->shader);
        if (made.vs->translated) {
            for (const ShaderInput& input : made.vs->translation.inputs) {
                if (made.input_count == GLProgram::MaxInputs)
                    break;
                _gl.BindAttribLocation(made.program, made.input_count, input.name.text());
                made.input_usage[made.input_count] = input.usage;
                made.input_index[made.input_count++] = input.index;
            }
        } else {
            _gl.BindAttribLocation(made.program, 0, "tv_position");
            _gl.BindAttribLocation(made.program, 1, "tv_colour");
            _gl.BindAttribLocation(made.program, 2, "tv_texcoord");
            made.input_usage[0] = D3DDECLUSAGE_POSITION, made.input_usage[1] = D3DDECLUSAGE_COLOR;
            made.input_usage[2] = D3DDECLUSAGE_TEXCOORD;
            made.input_count = 3;
        }
        _gl.LinkProgram(made.program);
        GLint linked = GL_FALSE;
        _gl.GetProgramiv(made.program, GL_LINK_STATUS, &linked);
        if (linked != GL_TRUE) {
            char text[1024] = "";
            _gl.GetProgramInfoLog(made.program, sizeof(text), nullptr, text);
            Log::error(Channel,
                       "OpenGL backend: vertex shader #%u and pixel shader #%u do not link; their draws are "
                       "not rendered: %s\n",
                       vertex ? vertex->serial() : 0, pixel ? pixel->serial() : 0, text);
            _gl.DeleteProgram(made.program);
            made.program = 0;
            made.failed = true;
        }
    }
    if (!made.failed) {
        _cache.use_program(made.program);
        made.pixel_offset = _gl.GetUniformLocation(made.program, "tv_pixel_offset");
        if (!made.ps->translated) {
            made.stand_in_textured = _gl.GetUniformLocation(made.program, "tv_textured");
            _gl.Uniform1i(_gl.GetUniformLocation(made.program, "tv_texture"), 0);
        }
        if (made.vs->translated && !made.vs->translation.float_array.empty())
            made.vs_floats = _gl.GetUniformLocation(made.program, made.vs->translation.float_array.text());
        if (made.ps->translated && !made.ps->translation.float_array.empty())
            made.ps_floats = _gl.GetUniformLocation(made.program, made.ps->translation.float_array.text());
        for (const GLShader* shader : {made.vs, made.ps})
            if (shader->translated)
                for (const ShaderSampler& sampler : shader->translation.samplers) {
                    const GLint location = _gl.GetUniformLocation(made.program, sampler.name.text());
                    if (location >= 0)
                        _gl.Uniform1i(location, GLint(sampler.stage));
                }
    }
    _gl.check("a program's link");
    if (_programs.push_back(made) == Array<GLProgram>::npos)
        return nullptr;
    _last_program = _programs.count() - 1;
    return made.failed ? nullptr : &_programs[_last_program];
}

// ---- constants ----

// Packs the registers a shader reads into its float array, the code's `def` values in place of the
// registers it defines, and uploads them.
// The bump matrix of each texbem sampler's stage fills its two slots.
static void upload(GL& gl, Array<float>& scratch, const ShaderTranslation& t, GLint location, const float* file,
                   u32 registers, const float (*bump)[6]) {
    if (location < 0 || t.float_slots == 0 || !scratch.resize(t.float_slots * 4))
        return;
    float* out = scratch.data();
    std::memset(out, 0, size_t(t.float_slots) * 16);
    const u32* used = t.float_registers.data();
    const u32 count = t.float_registers.count();
    for (u32 slot = 0; slot < count; ++slot)
        if (used[slot] < registers)
            std::memcpy(out + slot * 4, file + used[slot] * 4, 16);
    // A register the code defines takes its last definition.
    for (const ShaderDefinedConstant& defined : t.float_defines)
        for (u32 slot = 0; slot < count; ++slot)
            if (used[slot] == defined.index)
                std::memcpy(out + slot * 4, defined.value, 16);
    for (const ShaderSampler& sampler : t.samplers)
        if (bump && sampler.texbem_slot >= 0 && sampler.stage < StageCount &&
            u32(sampler.texbem_slot) + 1 < t.float_slots) {
            std::memcpy(out + sampler.texbem_slot * 4, bump[sampler.stage], 16);
            out[(sampler.texbem_slot + 1) * 4] = bump[sampler.stage][4];
            out[(sampler.texbem_slot + 1) * 4 + 1] = bump[sampler.stage][5];
        }
    gl.Uniform4fv(location, GLsizei(t.float_slots), out);
}

void GLBackend::upload_constants(GLProgram& program) {
    if (program.vs_generation != _vs_generation) {
        program.vs_generation = _vs_generation;
        if (program.vs->translated)
            upload(_gl, _upload, program.vs->translation, program.vs_floats, &_state->vs_constants[0][0],
                   VertexRegisters, nullptr);
    }
    if (program.ps_generation != _ps_generation || program.bump_generation != _bump_generation) {
        program.ps_generation = _ps_generation;
        program.bump_generation = _bump_generation;
        if (program.ps->translated)
            upload(_gl, _upload, program.ps->translation, program.ps_floats, &_state->ps_constants[0][0],
                   PixelRegisters, _bump);
    }
    if (program.viewport_generation != _viewport_generation) {
        program.viewport_generation = _viewport_generation;
        const float w = _state->viewport.Width ? float(_state->viewport.Width) : 1.0f;
        const float h = _state->viewport.Height ? float(_state->viewport.Height) : 1.0f;
        _gl.Uniform2f(program.pixel_offset, 1.0f / w, 1.0f / h);
    }
}

} // namespace d3d9
