// The post effect: its resources, parameters and passes (see pe_Default.h).
#include "Engine/Visual/pe_Default.h"

#include "Core/app/Core.h"
#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/da/da_AttributeTable.h"
#include "Core/da/da_Parser.h"
#include "Core/da/da_Serializable.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_FileSystem.h"
#include "Core/io/io_Stream.h"
#include "Driver/video/video_BuffersDX9.h"
#include "Driver/video/video_RenderDX9.h"
#include "Driver/video/video_SystemDX9.h"
#include "Driver/video/video_TextureDX9.h"
#include "Engine/Visual/v_Material.h"

#include <cstring>

namespace {

constexpr u32 FormatA8R8G8B8 = 21;
constexpr u32 AddressClamp = 3;
constexpr u32 TriangleList = 4;
constexpr u32 Stride = sizeof(pe_Default::Vertex);
static_assert(Stride == 20, "the shaders' vertex is 20 bytes");

// The largest power of two strictly below the value, of those from 1 to 4096; a value of 1 or less stays.
u32 power_below(u32 value) {
    if (value <= 1)
        return value;
    u32 found = 1;
    for (u32 p = 1; p <= 4096 && p < value; p *= 2)
        found = p;
    return found;
}

TextureDX9* render_target_texture(RenderDX9& render, const char* name, u32 w, u32 h) {
    TextureDX9* texture = render.create_texture(name);
    if (texture && texture->create_render_target(TextureDX9::type2D, FormatA8R8G8B8, w, h))
        return texture;
    delete texture;
    return nullptr;
}

// Binding a texture feeds its own sampler settings into the device's state cache: the stage is bound
// first, so that the clamped addressing set after it holds for the draw.
void clamped_texture(RenderDX9& render, u32 stage, TextureDX9* texture) {
    render.set_texture(stage, texture);
    render.apply_textures();
    render.set_address(stage, AddressClamp, AddressClamp);
}

void set4(f32* out, f32 a, f32 b, f32 c, f32 d) {
    out[0] = a, out[1] = b, out[2] = c, out[3] = d;
}

void set_row(f32* out, const pe_Default::Vector& v) {
    set4(out, v.x, v.y, v.z, 0.0f);
}

// ---- the configuration's attribute tables ----

using Config = pe_Default::Config;

void add_vector(AttributeTable& table, f32 x, f32 y, f32 z) {
    table.add_float("x", offsetof(pe_Default::Vector, x), x);
    table.add_float("y", offsetof(pe_Default::Vector, y), y);
    table.add_float("z", offsetof(pe_Default::Vector, z), z);
    table.finish();
}

// The tables in registration order, each owner before the records it embeds (whose names its handlers give at
// each use).
struct ConfigTables {
    using B = Config::Bloom;
    using H = Config::HsvCorrection;
    using M = Config::ColorMatrix;
    using T = Config::Tonemap;
    AttributeTable config{"pe_Default", "pe_Default", &create_reflected_object<Config>};
    AttributeTable bloom{"bloom", "bloom", &create_reflected_object<B>};
    AttributeTable color{"color", "color", &create_reflected_object<B::Color>};
    AttributeTable hsv{"hsv_correction", "hsv_correction", &create_reflected_object<H>};
    AttributeTable matrix{"color_matrix", "color_matrix", &create_reflected_object<M>};
    AttributeTable red{"r", "r", &create_reflected_object<M::R>};
    AttributeTable green{"g", "g", &create_reflected_object<M::G>};
    AttributeTable blue{"b", "b", &create_reflected_object<M::B>};
    AttributeTable tonemap{"tonemap", "tonemap", &create_reflected_object<T>};

    ConfigTables() {
        config.add_struct(offsetof(Config, bloom), &bloom);
        config.add_struct(offsetof(Config, hsv_correction), &hsv);
        config.add_struct(offsetof(Config, color_matrix), &matrix);
        config.add_struct(offsetof(Config, tonemap), &tonemap);
        config.finish();
        bloom.add_float("threshold", offsetof(B, threshold), 0.5f);
        bloom.add_float("strength", offsetof(B, strength), 1.0f);
        bloom.add_struct(offsetof(B, color), &color, nullptr, "", "", "vector3f");
        bloom.finish();
        add_vector(color, 1, 1, 1);
        hsv.add_bool("enabled", offsetof(H, enabled), 0);
        hsv.add_bool("override_colormatrix", offsetof(H, override_colormatrix), 1);
        hsv.add_float("hue_shift", offsetof(H, hue_shift), 0.0f);
        hsv.add_float("saturation", offsetof(H, saturation), 1.0f);
        hsv.add_float("brightness", offsetof(H, brightness), 1.0f);
        hsv.finish();
        matrix.add_struct(offsetof(M, r), &red, nullptr, "", "", "vector3f");
        matrix.add_struct(offsetof(M, g), &green, nullptr, "", "", "vector3f");
        matrix.add_struct(offsetof(M, b), &blue, nullptr, "", "", "vector3f");
        matrix.finish();
        add_vector(red, 1, 0, 0);
        add_vector(green, 0, 1, 0);
        add_vector(blue, 0, 0, 1);
        tonemap.add_float("shoulder_strength", offsetof(T, shoulder_strength), 0.22f);
        tonemap.add_float("linear_strength", offsetof(T, linear_strength), 0.3f);
        tonemap.add_float("linear_angle", offsetof(T, linear_angle), 0.1f);
        tonemap.add_float("toe_strength", offsetof(T, toe_strength), 0.2f);
        tonemap.add_float("toe_numerator", offsetof(T, toe_numerator), 0.01f);
        tonemap.add_float("toe_denominator", offsetof(T, toe_denominator), 0.3f);
        tonemap.add_float("linear_white_point", offsetof(T, linear_white_point), 11.2f);
        tonemap.finish();
    }
};

ConfigTables& post_tables() {
    static ConfigTables tables;
    return tables;
}

// The tables exist before the program's entry point.
[[maybe_unused]] const ConfigTables& s_config_tables_built = post_tables();

} // namespace

pe_Default::Config::Config() {
    attribute_table().set_defaults(this);
}

const AttributeTable& pe_Default::Config::attribute_table() {
    return post_tables().config;
}
const AttributeTable& pe_Default::Config::Bloom::attribute_table() {
    return post_tables().bloom;
}
const AttributeTable& pe_Default::Config::Bloom::Color::attribute_table() {
    return post_tables().color;
}
const AttributeTable& pe_Default::Config::HsvCorrection::attribute_table() {
    return post_tables().hsv;
}
const AttributeTable& pe_Default::Config::ColorMatrix::attribute_table() {
    return post_tables().matrix;
}
const AttributeTable& pe_Default::Config::ColorMatrix::R::attribute_table() {
    return post_tables().red;
}
const AttributeTable& pe_Default::Config::ColorMatrix::G::attribute_table() {
    return post_tables().green;
}
const AttributeTable& pe_Default::Config::ColorMatrix::B::attribute_table() {
    return post_tables().blue;
}
const AttributeTable& pe_Default::Config::Tonemap::attribute_table() {
    return post_tables().tonemap;
}

const AttributeTable* const* pe_Default::config_tables(u32& count) {
    ConfigTables& t = post_tables();
    static const AttributeTable* const list[] = {&t.config, &t.bloom, &t.color, &t.hsv,    &t.matrix,
                                                 &t.red,    &t.green, &t.blue,  &t.tonemap};
    count = u32(sizeof(list) / sizeof(list[0]));
    return list;
}

pe_Default::~pe_Default() {
    release_resources();
}

// ---- resources ----

void pe_Default::quad_vertices(Vertex out[VertexCount], u32 w, u32 h) {
    static const Vertex quad[VertexCount] = {{-1, 1, 1, 0, 0}, {1, 1, 1, 1, 0},  {1, -1, 1, 1, 1},
                                             {-1, 1, 1, 0, 0}, {1, -1, 1, 1, 1}, {-1, -1, 1, 0, 1}};
    const f32 dx = w ? 1.0f / f32(w) : 0.0f, dy = h ? 1.0f / f32(h) : 0.0f;
    for (u32 i = 0; i < VertexCount; ++i) {
        out[i] = quad[i];
        out[i].x -= dx;
        out[i].y += dy;
    }
}

bool pe_Default::create_main_buffer(RenderDX9& render) {
    u32 w = 0, h = 0;
    Core::Instance()->window_size(1, w, h);
    _main_buf = render_target_texture(render, "post.main-buf", w, h);
    if (!_main_buf) {
        w = power_below(w), h = power_below(h);
        _main_buf = render_target_texture(render, "post.main-buf", w, h);
    }
    if (_main_buf)
        Log::write("using %ix%i post-effect main-buf\n", i32(w), i32(h));
    return _main_buf != nullptr;
}

bool pe_Default::create_blur_buffers(RenderDX9& render) {
    _blur_buf[0] = render_target_texture(render, "post.blur-buf-1", blur_size, blur_size / 2);
    _blur_buf[1] = render_target_texture(render, "post.blur-buf-2", blur_size, blur_size / 2);
    if (_blur_buf[0] && _blur_buf[1])
        return true;
    delete _blur_buf[0];
    delete _blur_buf[1];
    _blur_buf[0] = _blur_buf[1] = nullptr;
    return false;
}

bool pe_Default::find_shaders() {
    VideoSystem* video = VideoSystem::Instance();
    _decl = video->get_vertex_decl("VDecl'pe.pt");
    _vp_copy = video->get_vertex_prog("VProg'pe.copy");
    _vp_blur = video->get_vertex_prog("VProg'pe.blur");
    _vp_post = video->get_vertex_prog("VProg'pe.post");
    _fs_copy = video->get_fragment_shader("FShader'pe.copy");
    _fs_blur = video->get_fragment_shader("FShader'pe.blur");
    _fs_post = video->get_fragment_shader("FShader'pe.post");
    return !_decl.handle.is_null() && !_vp_copy.handle.is_null() && !_vp_blur.handle.is_null() &&
           !_vp_post.handle.is_null() && !_fs_copy.handle.is_null() && !_fs_blur.handle.is_null() &&
           !_fs_post.handle.is_null();
}

VertexBufferDX9* pe_Default::create_vertex_buffer(RenderDX9& render, const char* name, u32 w, u32 h) {
    VertexBufferDX9* vb = render.create_vertex_buffer(name);
    void* bytes = vb && vb->create(VertexCount * Stride, 0) ? vb->lock(0, VertexCount * Stride) : nullptr;
    if (!bytes) {
        delete vb;
        return nullptr;
    }
    Vertex vertices[VertexCount];
    quad_vertices(vertices, w, h);
    std::memcpy(bytes, vertices, sizeof(vertices));
    vb->unlock();
    return vb;
}

void pe_Default::create_resources(RenderDX9& render) {
    release_resources();
    if (create_main_buffer(render) && create_blur_buffers(render) && find_shaders()) {
        _vb[0] = create_vertex_buffer(render, "post.vb", 0, 0);
        _vb[1] = _vb[0] ? create_vertex_buffer(render, "post.vb2", _main_buf->width(), _main_buf->height()) : nullptr;
        _enabled = _vb[0] && _vb[1];
    }
    _cur_rt = nullptr;
    apply_params(Config());

    const f32 s = f32(blur_size);
    const f32 steps[4] = {-1.0f / s, -2.0f / s, 1.0f / s, 2.0f / s};
    for (u32 i = 0; i < 4; ++i) {
        // The vertical steps use s as well, though the blur buffers are s / 2 high.
        set4(_blur_h[i], steps[i], 0, 0, 0);
        set4(_blur_v[i], 0, steps[i], 0, 0);
    }
    set4(_blur_weights, 0.25f, 0.2f, 0.25f, 0.2f);
}

void pe_Default::release_resources() {
    for (VertexBufferDX9*& vb : _vb) {
        delete vb;
        vb = nullptr;
    }
    for (TextureDX9*& buffer : _blur_buf) {
        delete buffer;
        buffer = nullptr;
    }
    delete _main_buf;
    _main_buf = nullptr;
    _enabled = false;
}

// ---- parameters ----

f32 pe_Default::tonemap_curve(f32 x, const f32* p) {
    const f32 A = p[0], B = p[1], C = p[2], D = p[3], E = p[4], F = p[5];
    return (x * (A * x + C * B) + D * E) / (x * (A * x + B) + D * F) - E / F;
}

void pe_Default::apply_params(const Config& config) {
    set4(_bloom_params, config.bloom.threshold, config.bloom.strength, 0, 0);
    set_row(_bloom_color, config.bloom.color);
    set_row(_color_matrix[0], config.color_matrix.r);
    set_row(_color_matrix[1], config.color_matrix.g);
    set_row(_color_matrix[2], config.color_matrix.b);
    const Config::HsvCorrection& hsv = config.hsv_correction;
    if (hsv.enabled && hsv.override_colormatrix)
        VisualMaterial::hsv_color_matrix(VisualMaterial::clamp_hue(hsv.hue_shift), hsv.saturation, hsv.brightness,
                                         _color_matrix);
    const Config::Tonemap& t = config.tonemap;
    const f32 abcdef[6] = {t.shoulder_strength, t.linear_strength, t.linear_angle,
                           t.toe_strength,      t.toe_numerator,   t.toe_denominator};
    set4(_tonemap[0], abcdef[0], abcdef[1], abcdef[2], abcdef[3]);
    set4(_tonemap[1], abcdef[4], abcdef[5], 1.0f / tonemap_curve(t.linear_white_point, abcdef), 0);
}

bool pe_Default::load_config(const char* file_name) {
    FileSystem* files = FileSystem::Instance(3);
    InStream* in = file_name ? files->open_input(file_name) : nullptr;
    if (!in) {
        Log::error(Channel, "can't open \"%s\", the parameters stay\n", file_name ? file_name : "");
        return false;
    }
    DataTree tree;
    DataParser parser;
    const DataTree::Node* node =
        parser.parse(in, file_name, &tree, DataParser::formatDetect) ? tree.get_node("/pe_Default") : nullptr;
    files->close(in);
    if (!node) {
        Log::error(Channel, "no \"/pe_Default\" in \"%s\", the parameters stay\n", file_name);
        return false;
    }
    Config config;
    Config::attribute_table().load(node, &config);
    apply_params(config);
    return true;
}

// ---- the frame ----

void pe_Default::begin(RenderDX9& render) {
    if (!_enabled)
        return;
    _cur_rt = render.render_target();
    render.set_render_target(_main_buf);
}

void pe_Default::end(RenderDX9& render) {
    if (!_enabled)
        return;
    if (!ASSERT(_cur_rt))
        return;
    render.set_render_target(_cur_rt);
}

void pe_Default::blur_pass(RenderDX9& render, TextureDX9* target, TextureDX9* source, const f32* offsets) {
    render.set_render_target(target);
    render.begin();
    render.set_vertex_decl(_decl);
    render.set_vertex_prog(_vp_blur);
    render.set_vs_const_f(56, offsets, 4);
    render.set_fragment_shader(_fs_blur);
    render.set_ps_const_f(0, _blur_weights, 1);
    render.set_stream_source(0, _vb[0], Stride);
    clamped_texture(render, 0, source);
    render.primitive(TriangleList, 2, 0);
    render.end();
}

void pe_Default::render(RenderDX9& render) {
    if (!_enabled)
        return;
    if (!_cur_rt) {
        Log::error(Channel, "render without begin, nothing drawn\n");
        return;
    }
    render.set_alpha_blend(false);
    render.set_alpha_test(false);
    render.set_z_enable(false);
    render.set_z_write(false);

    // Bright pass: what lies above the threshold, into blur buffer 1.
    render.set_render_target(_blur_buf[0]);
    render.begin();
    render.set_vertex_decl(_decl);
    render.set_vertex_prog(_vp_copy);
    render.set_fragment_shader(_fs_copy);
    render.set_ps_const_f(0, _bloom_params, 1);
    render.set_stream_source(0, _vb[0], Stride);
    render.set_texture(0, _main_buf);
    render.primitive(TriangleList, 2, 0);
    render.end();

    blur_pass(render, _blur_buf[1], _blur_buf[0], _blur_h[0]);
    blur_pass(render, _blur_buf[0], _blur_buf[1], _blur_v[0]);

    // Composite onto the kept target.
    render.set_render_target(_cur_rt);
    render.begin();
    render.set_vertex_decl(_decl);
    render.set_vertex_prog(_vp_post);
    render.set_fragment_shader(_fs_post);
    render.set_ps_const_f(0, _color_matrix[0], 3);
    render.set_ps_const_f(3, _bloom_color, 1);
    render.set_ps_const_f(4, _bloom_params, 1);
    render.set_ps_const_f(5, _tonemap[0], 2);
    render.set_stream_source(0, _vb[1], Stride);
    render.set_texture(0, _main_buf);
    clamped_texture(render, 1, _blur_buf[0]);
    render.primitive(TriangleList, 2, 0);
    render.set_texture(0, static_cast<Texture*>(nullptr));
    render.set_texture(1, static_cast<Texture*>(nullptr));
    render.apply_textures();
    render.end();

    render.set_z_enable(true);
    render.set_z_write(true);
}
