// A 2D frame of 20,000 image quads of 8 x 8 pixels in 16 batches (4 layers x 4 textures, alpha blending) on a
// 256 x 256 back buffer, queued in an order that visits the batches in turn.
//
// On the OpenGL backend (Mesa's llvmpipe, LP_NUM_THREADS=2, SDL's offscreen driver): the frame through Render2D
// and the video system (the quads queued between begin and end, drawn by end with one call per batch) against
// the same vertices drawn by direct GL 3.3 calls on the device's context: the frame's vertices written into a
// plain array per batch (as the null backend's peer writes them), then per batch the texture bound, one buffer
// upload and one glDrawArrays, through a GLSL pair equivalent to the module's shaders (four dot products
// with the rows of the 2D matrix; the texture times the colour). Every iteration ends with glFinish on both sides.
//
// On the null backend: the queueing alone (begin, 20,000 quads, end with its 16 draws on the null device, call
// log off) against a loop that writes the same vertices into a plain array per batch.
//
// HUD text on the null backend: 24 formatted lines through Render2D::print against a plain loop over the same
// glyphs writing the same vertices (see the HUD text section).
//
// The video system is one per process, so a benchmark of the other backend initialises it again first (outside
// the timed loop). Nothing is allocated per frame on any side.
#include "Engine/Render2D/Render2D.h"

#include "Core/io/io_MemStream.h"
#include "Engine/Render2D/Font.h"
#include "tools/font_baker.h"

#include "Core/app/Core.h"
#include "Core/da/da_Tree.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Driver/video/video_RenderDX9.h"
#include "Driver/video/video_SystemDX9.h"
#include "Driver/video/video_TextureDX9.h"
#include "Platform/d3d9/d3d9_Control.h"
#include "Platform/d3d9/d3d9_GL.h"
#include "Platform/d3d9/d3d9_GLBackend.h"
#include "Platform/d3d9/d3d9_NullBackend.h"
#include "Platform/win32/win32_Support.h"
#include "Platform/win32/win32_Window.h"

#include "BenchGL.h"
#include "BenchMain.h"
#include "BenchVideo.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr u32 Size = 256;
constexpr u32 Quads = 20000;
constexpr u32 Layers = 4;
constexpr u32 TextureCount = 4;
constexpr u32 Batches = Layers * TextureCount;
constexpr u32 BatchQuads = Quads / Batches;
const u32 LayerOf[Layers] = {200, 120, 60, 5};

struct Quad {
    f32 left, top;
    u32 layer, texture, colour;
};
Quad g_quads[Quads];

// The six vertices of a quad, as the image primitives write them.
inline void write_quad(const Quad& q, Vertex2D* v) {
    const f32 z = Render2D::layer_depth(q.layer), r = q.left + 8, b = q.top + 8;
    v[0] = {q.left, -q.top, z, 0, 0, q.colour};
    v[1] = {r, -q.top, z, 1, 0, q.colour};
    v[2] = {q.left, -b, z, 0, 1, q.colour};
    v[3] = v[2];
    v[4] = v[1];
    v[5] = {r, -b, z, 1, 1, q.colour};
}

// The peers' plain arrays of each batch's vertices, in draw order (far layer first), written every frame.
Vertex2D g_plain[Batches][BatchQuads * 6];

// Writes the frame's quads into the plain arrays, as the peers queue them.
void write_plain_batches() {
    u32 counts[Batches] = {};
    for (const Quad& q : g_quads) {
        const u32 b = q.texture + TextureCount * (q.layer == LayerOf[0]   ? 0
                                                  : q.layer == LayerOf[1] ? 1
                                                  : q.layer == LayerOf[2] ? 2
                                                                          : 3);
        write_quad(q, g_plain[b] + counts[b]);
        counts[b] += 6;
    }
}

constexpr const char* DirectVertex = "#version 120\n"
                                     "attribute vec3 position;\n"
                                     "attribute vec2 uv;\n"
                                     "attribute vec4 colour;\n"
                                     "uniform vec4 rows[4];\n"
                                     "varying vec2 t;\n"
                                     "void main()\n"
                                     "{\n"
                                     "\tvec4 p = vec4(position, 1.0);\n"
                                     "\tgl_Position = vec4(dot(p, rows[0]), dot(p, rows[1]), dot(p, rows[2]), "
                                     "dot(p, rows[3]));\n"
                                     "\tgl_FrontColor = colour;\n"
                                     "\tt = uv;\n"
                                     "}\n";
constexpr const char* DirectPixel = "#version 120\n"
                                    "uniform sampler2D tex;\n"
                                    "varying vec2 t;\n"
                                    "void main() { gl_FragColor = texture2D(tex, t) * gl_Color; }\n";

struct Direct {
    d3d9::GL gl;
    GLuint program = 0;
    GLuint buffer = 0;
    GLuint textures[TextureCount] = {};
};

// The video system and Render2D on one backend at a time.
struct Setup {
    HWND window = nullptr;
    DataTree tree;
    DataTree::Node* video_node = nullptr;
    d3d9::BackendKind backend = d3d9::backendCount;
    std::vector<std::unique_ptr<TextureDX9>> textures;
    Texture_ref refs[TextureCount];
    d3d9::GLBackend* gl = nullptr;
    Direct direct;
} g;

void prepare_direct() {
    Direct& d = g.direct;
    d = Direct();
    d3d9::GL& gl = d.gl;
    if (!g.gl || !g.gl->make_current() || !gl.load())
        return;
    d.program = bench::link_glsl_pair(gl, DirectVertex, DirectPixel, {"position", "uv", "colour"});
    if (!d.program)
        return;
    gl.GenBuffers(1, &d.buffer);
    u32 texels[64];
    gl.GenTextures(TextureCount, d.textures);
    for (u32 i = 0; i < TextureCount; ++i) {
        for (u32& texel : texels)
            texel = 0xFF808080u | (0x40u << (i * 8 % 24));
        gl.BindTexture(GL_TEXTURE_2D, d.textures[i]);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 8, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        // One level: complete under the device's sampler objects, whatever mip filter they name.
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    }
    gl.BindTexture(GL_TEXTURE_2D, 0);
}

void tear_down() {
    Render2D::Instance()->uninitialize();
    g.textures.clear();
    if (VideoSystem::Instance()->is_initialized())
        VideoSystem::Instance()->uninitialize();
    ResourceCache::Instance()->unload_all_packages();
    g.gl = nullptr;
    g.backend = d3d9::backendCount;
}

bool queue_frame(Render2D* r2d);

// The video system and Render2D on the backend, with the textures; true when ready.
bool use_backend(d3d9::BackendKind backend) {
    if (g.backend == backend)
        return true;
    tear_down();
    d3d9::select_backend(backend);
    const bool video = VideoSystem::Instance()->initialize(g.video_node);
    d3d9::select_backend(d3d9::backendNull);
    RenderDX9* render = VideoSystem::Instance()->render();
    if (!video || !render || !Render2D::Instance()->initialize(nullptr))
        return false;
    for (u32 i = 0; i < TextureCount; ++i) {
        TextureDX9* t = render->create_texture(("bench" + std::to_string(i)).c_str());
        g.textures.emplace_back(t);
        if (!t->create(Texture::type2D, D3DFMT_A8R8G8B8, 8, 8, 1))
            return false;
        u32 pitch = 0;
        if (u8* texels = static_cast<u8*>(t->lock(0, &pitch))) {
            for (u32 y = 0; y < 8; ++y)
                for (u32 x = 0; x < 8; ++x) {
                    const u32 texel = 0xFF808080u | (0x40u << (i * 8 % 24));
                    std::memcpy(texels + y * pitch + x * 4, &texel, 4);
                }
            t->unlock(0);
        }
        g.refs[i] = t->ref();
    }
    if (backend == d3d9::backendOpenGL) {
        g.gl = d3d9::GLBackend::of(render->d3d_device());
        prepare_direct();
        // A warm-up frame: the device's shaders are translated and compiled, its three attribute arrays enabled.
        render->begin();
        Render2D::Instance()->begin();
        queue_frame(Render2D::Instance());
        Render2D::Instance()->end();
        render->end();
    } else if (d3d9::NullBackend* null = d3d9::NullBackend::of(render->d3d_device())) {
        null->set_logging(false);
    }
    g.backend = backend;
    return true;
}

void prepare() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("GALLIUM_DRIVER", "llvmpipe", 1);
    setenv("LP_NUM_THREADS", "2", 1);
    for (u32 i = 0; i < Quads; ++i) {
        const u32 batch = i % Batches;
        Quad& q = g_quads[i];
        q.layer = LayerOf[batch / TextureCount];
        q.texture = batch % TextureCount;
        q.left = f32((i * 7) % (Size - 8));
        q.top = f32((i * 13 / 5) % (Size - 8));
        q.colour = 0x80000000u | ((i * 0x010307u) & 0xFFFFFF);
    }
    g.video_node = bench::open_video_window("Tarvos Render2D Bench", "r2d", Size, g.window, g.tree);
}

// Queues the frame's quads as the image primitives do.
bool queue_frame(Render2D* r2d) {
    for (const Quad& q : g_quads) {
        Render2D::ImageBatch* batch = r2d->insert_drawable(q.layer, g.refs[q.texture], blendAlpha);
        Vertex2D* v = batch ? batch->add_triangles(2) : nullptr;
        if (!v)
            return false;
        write_quad(q, v);
        r2d->register_drawable(batch);
    }
    return true;
}

void render2d_on_gl(benchmark::State& state) {
    if (!g.window || !use_backend(d3d9::backendOpenGL) || !g.gl || !g.gl->make_current()) {
        state.SkipWithError("no Render2D on the OpenGL backend");
        return;
    }
    RenderDX9* render = VideoSystem::Instance()->render();
    Render2D* r2d = Render2D::Instance();
    auto finish = g.direct.gl.Finish;
    for (auto _ : state) {
        render->begin();
        r2d->begin();
        if (!queue_frame(r2d)) {
            state.SkipWithError("a quad was refused");
            break;
        }
        r2d->end();
        render->end();
        finish();
    }
    state.SetItemsProcessed(i64(state.iterations()) * Quads);
}

// The direct side's state on the device's context, inside a scene of the device after a clear through it, so
// that both sides draw into the device's back buffer with its viewport; end_direct gives the device its own
// program, texture, buffer and culling back (its backend keeps its own record of its state). The three attribute
// arrays are those the device has enabled since its warm-up frame, so they stay enabled.
struct DirectState {
    GLint program = 0, texture = 0, cull = 0, buffer = 0;
};

DirectState begin_direct() {
    Direct& d = g.direct;
    d3d9::GL& gl = d.gl;
    DirectState saved;
    VideoSystem::Instance()->render()->begin();
    VideoSystem::Instance()->render()->clear(0xFF000000u, 1.0f);
    gl.GetIntegerv(GL_CURRENT_PROGRAM, &saved.program);
    gl.GetIntegerv(GL_TEXTURE_BINDING_2D, &saved.texture);
    gl.GetIntegerv(GL_CULL_FACE, &saved.cull);
    gl.GetIntegerv(GL_ARRAY_BUFFER_BINDING, &saved.buffer);
    gl.UseProgram(d.program);
    // The rows of the 2D matrix for a Size x Size window, as the module uploads them.
    const f32 w = f32(Size), h = f32(Size);
    const f32 rows[16] = {2 / w, 0, 0, -1, 0, 2 / h, 0, 1, 0, 0, 0.0005f, 0.5f, 0, 0, 0, 1};
    gl.Uniform4fv(gl.GetUniformLocation(d.program, "rows"), 4, rows);
    gl.Uniform1i(gl.GetUniformLocation(d.program, "tex"), 0);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.Enable(GL_BLEND);
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl.Disable(GL_DEPTH_TEST);
    // The quads run clockwise on the screen, as the device's default culling (counter-clockwise) keeps them.
    gl.Disable(GL_CULL_FACE);
    for (GLuint a = 0; a < 3; ++a)
        gl.EnableVertexAttribArray(a);
    return saved;
}

void direct_frame() {
    Direct& d = g.direct;
    d3d9::GL& gl = d.gl;
    write_plain_batches();
    for (u32 b = 0; b < Batches; ++b) {
        gl.BindTexture(GL_TEXTURE_2D, d.textures[b % TextureCount]);
        gl.BindBuffer(GL_ARRAY_BUFFER, d.buffer);
        gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(sizeof(g_plain[b])), g_plain[b], GL_STREAM_DRAW);
        gl.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex2D), reinterpret_cast<const void*>(0));
        gl.VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex2D), reinterpret_cast<const void*>(12));
        gl.VertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex2D),
                               reinterpret_cast<const void*>(20));
        gl.DrawArrays(GL_TRIANGLES, 0, GLsizei(BatchQuads * 6));
    }
    gl.Finish();
}

void end_direct(const DirectState& saved) {
    d3d9::GL& gl = g.direct.gl;
    if (saved.cull)
        gl.Enable(GL_CULL_FACE);
    gl.UseProgram(GLuint(saved.program));
    gl.BindTexture(GL_TEXTURE_2D, GLuint(saved.texture));
    gl.BindBuffer(GL_ARRAY_BUFFER, GLuint(saved.buffer));
    VideoSystem::Instance()->render()->end();
}

void direct_gl_calls(benchmark::State& state) {
    if (!g.window || !use_backend(d3d9::backendOpenGL) || !g.gl || !g.gl->make_current() || !g.direct.program) {
        state.SkipWithError("no direct GL program");
        return;
    }
    const DirectState saved = begin_direct();
    for (auto _ : state)
        direct_frame();
    end_direct(saved);
    state.SetItemsProcessed(i64(state.iterations()) * Quads);
}

void render2d_queueing_on_null(benchmark::State& state) {
    if (!use_backend(d3d9::backendNull)) {
        state.SkipWithError("no Render2D on the null backend");
        return;
    }
    Render2D* r2d = Render2D::Instance();
    RenderDX9* render = VideoSystem::Instance()->render();
    render->begin();
    for (auto _ : state) {
        r2d->begin();
        if (!queue_frame(r2d)) {
            state.SkipWithError("a quad was refused");
            break;
        }
        r2d->end();
    }
    render->end();
    state.SetItemsProcessed(i64(state.iterations()) * Quads);
}

void plain_array_loop(benchmark::State& state) {
    for (auto _ : state) {
        write_plain_batches();
        benchmark::DoNotOptimize(g_plain);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(i64(state.iterations()) * Quads);
}

// ---- HUD text ----
// A HUD of 24 formatted lines (about 1,100 glyphs) in DejaVu Sans 16 px through Render2D::print (whole pixels,
// kerning, left, centred and right alignment in a box) on the null backend, against a plain loop over the same
// glyphs: the same lines formatted with snprintf, each glyph's metrics and texture rectangle read from a table
// indexed by code and the kerning from a square table, the same alignment and box rules, and the same six
// vertices a glyph written into a plain array. The setup checks that both sides write the same vertices.

constexpr u32 HudLines = 24;
constexpr u32 HudCodes = 128;
constexpr const char* DejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr f32 HudBox = 4000.0f;
constexpr u32 HudLayer = 3;
constexpr u32 HudColour = 0xFFE0F0FFu;

struct HudGlyph {
    bool present = false;
    i32 x_offset = 0, y_offset = 0, advance = 0;
    f32 w = 0, h = 0, ua = 0, va = 0, ub = 0, vb = 0;
};
struct HudPeer {
    HudGlyph glyphs[HudCodes];
    i32 kerning[HudCodes][HudCodes] = {};
    i32 ascent = 0, line_height = 0, below = 0, space = 0;
};
HudPeer g_hud_peer;
Font2D g_hud_font;
Vertex2D g_hud_plain[HudLines * 64 * 6];

u32 hud_halign(u32 line) {
    return line % 3 == 0 ? halignLeft : line % 3 == 1 ? halignCentre : halignRight;
}

// The line's text, as both sides format it.
#define HUD_FORMAT "SCORE %7d  AMMO %3d/%3d  SPEED %5.1f km/h  Wave %u"
#define HUD_ARGUMENTS(line) i32(line * 7919 % 1000000), i32(line * 13 % 200), 200, f64(line) * 3.7, line

// Our side: the HUD's lines queued through Render2D::print.
[[gnu::noinline]] void hud_ours(Render2D* r2d) {
    for (u32 line = 0; line < HudLines; ++line)
        r2d->print(g_hud_font, 16.0f, f32(8 + 20 * line), HudLayer, Vector2(HudBox, HudBox), HudColour,
                   hud_halign(line), valignTop, HUD_FORMAT, HUD_ARGUMENTS(line));
}

// The plain side: the same glyphs through the tables into g_hud_plain; the vertices written.
[[gnu::noinline]] u32 hud_plain() {
    const HudPeer& p = g_hud_peer;
    const f32 z = Render2D::layer_depth(HudLayer);
    Vertex2D* out = g_hud_plain;
    char text[256];
    for (u32 line = 0; line < HudLines; ++line) {
        std::snprintf(text, sizeof(text), HUD_FORMAT, HUD_ARGUMENTS(line));
        const f32 x = 16.0f, y = f32(8 + 20 * line);
        const u32 halign = hud_halign(line);
        i64 start = 0;
        if (halign != halignLeft) {
            i64 width = 0, widest = 0;
            u32 prev = 0;
            for (const char* c = text; *c; ++c) {
                const u32 code = u8(*c);
                if (code == ' ') {
                    width += p.space, prev = 0;
                } else if (code < HudCodes && p.glyphs[code].present) {
                    width += (prev ? p.kerning[prev][code] : 0) + p.glyphs[code].advance, prev = code;
                }
                widest = std::max(widest, width);
            }
            const i64 used = std::min<i64>(widest, i64(HudBox));
            start = halign == halignRight ? i64(HudBox) - used : (i64(HudBox) - used) / 2;
        }
        const f32 line_x = x + f32(start), first_y = f32(p.ascent) + y;
        i64 pen_x = i64(line_x), pen_y = i64(first_y);
        u32 prev = 0;
        for (const char* c = text; *c; ++c) {
            const u32 code = u8(*c);
            if (code == ' ') {
                pen_x += p.space, prev = 0;
                continue;
            }
            if (code >= HudCodes || !p.glyphs[code].present)
                continue;
            const HudGlyph& g = p.glyphs[code];
            const i32 k = prev ? p.kerning[prev][code] : 0;
            prev = code;
            const i64 end = pen_x + k + g.advance;
            if (f32(end) <= line_x + HudBox && f32(pen_y + p.below) <= first_y + HudBox) {
                const f32 left = f32(pen_x + k + g.x_offset) - 0.5f, top = f32(pen_y + g.y_offset) - 0.5f;
                const f32 right = left + g.w, bottom = top + g.h;
                const Vertex2D tl{left, -top, z, g.ua, g.va, HudColour}, tr{right, -top, z, g.ub, g.va, HudColour};
                const Vertex2D br{right, -bottom, z, g.ub, g.vb, HudColour},
                    bl{left, -bottom, z, g.ua, g.vb, HudColour};
                out[0] = tl, out[1] = br, out[2] = bl, out[3] = tl, out[4] = tr, out[5] = br;
                out += 6;
            }
            pen_x = std::max(pen_x, end);
        }
    }
    return u32(out - g_hud_plain);
}

// DejaVu Sans 16 px (codes 32-126) baked and loaded as the list "hud", and the plain side's tables made from it.
bool load_hud_font() {
    if (!g_hud_font.is_null() && Font::resolve(g_hud_font))
        return true;
    tp25::FontBakeOptions options;
    options.list = "hud";
    options.fonts = {{"normal", DejaVu, 16, {{32, 126}}}};
    tp25::BakedFontList baked;
    tp25::Package package;
    std::vector<u8> bytes;
    std::string error;
    if (!tp25::bake_fonts(options, baked, error) || !tp25::add_baked_fonts(baked, "hud", package, error) ||
        !tp25::write(package, bytes, error))
        return false;
    InMemStream stream(bytes.data(), u32(bytes.size()));
    if (!ResourceCache::Instance()->read_package(stream, "hud"))
        return false;
    g_hud_font = FontList::get_font("hud");
    const Font* font = Font::resolve(g_hud_font);
    if (!font)
        return false;
    HudPeer& p = g_hud_peer;
    p = HudPeer();
    p.ascent = font->ascent(), p.line_height = font->line_height(), p.below = font->descent() + font->line_gap();
    const Glyph* space = font->find_glyph(' ');
    p.space = space ? space->_advance : font->line_height() / 2;
    for (u32 code = 0; code < HudCodes; ++code) {
        const Glyph* glyph = font->find_glyph(u16(code));
        if (!glyph)
            continue;
        const TextureImage::Frame& frame = glyph->image().frame(0);
        const auto* texture = static_cast<const TextureDX9*>(static_cast<Texture*>(Handle::get(frame.texture.handle)));
        HudGlyph& g = p.glyphs[code];
        g.present = true;
        g.x_offset = glyph->_x_offset, g.y_offset = glyph->_y_offset, g.advance = glyph->_advance;
        g.w = texture ? (frame.ub - frame.ua) * f32(texture->width()) : 0.0f;
        g.h = texture ? (frame.vb - frame.va) * f32(texture->height()) : 0.0f;
        g.ua = frame.ua, g.va = frame.va, g.ub = frame.ub, g.vb = frame.vb;
        for (u32 second = 0; second < HudCodes; ++second)
            p.kerning[code][second] = font->kerning(u16(code), u16(second));
    }
    return true;
}

// True when our side queues exactly the plain side's vertices, in one batch (the batches of other benchmarks
// stay empty).
bool hud_sides_agree() {
    Render2D* r2d = Render2D::Instance();
    RenderDX9* render = VideoSystem::Instance()->render();
    render->begin();
    r2d->begin();
    hud_ours(r2d);
    const u32 count = hud_plain();
    u32 filled = 0;
    bool same = true;
    for (u32 i = 0; i < r2d->draw_list_count(); ++i) {
        const Drawable2D* batch = r2d->draw_list_entry(i);
        if (!batch->primitive_count())
            continue;
        ++filled;
        same = same && batch->primitive_count() * 3 == count &&
               std::memcmp(batch->vertices(), g_hud_plain, count * sizeof(Vertex2D)) == 0;
    }
    same = same && filled == 1;
    r2d->end();
    render->end();
    return same && count > 0;
}

void hud_text_on_null(benchmark::State& state) {
    if (!use_backend(d3d9::backendNull) || !load_hud_font()) {
        state.SkipWithError("no Render2D text on the null backend");
        return;
    }
    if (!hud_sides_agree()) {
        state.SkipWithError("the two sides' vertices differ");
        return;
    }
    Render2D* r2d = Render2D::Instance();
    RenderDX9* render = VideoSystem::Instance()->render();
    render->begin();
    for (auto _ : state) {
        r2d->begin();
        hud_ours(r2d);
        r2d->end();
    }
    render->end();
    state.SetItemsProcessed(i64(state.iterations()) * i64(hud_plain() / 6));
}

void hud_text_plain_loop(benchmark::State& state) {
    if (!use_backend(d3d9::backendNull) || !load_hud_font()) {
        state.SkipWithError("no font");
        return;
    }
    u32 count = 0;
    for (auto _ : state) {
        count = hud_plain();
        benchmark::DoNotOptimize(g_hud_plain);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(i64(state.iterations()) * i64(count / 6));
}

BENCHMARK(render2d_on_gl)->Unit(benchmark::kMicrosecond);
BENCHMARK(direct_gl_calls)->Unit(benchmark::kMicrosecond);
BENCHMARK(render2d_queueing_on_null)->Unit(benchmark::kMicrosecond);
BENCHMARK(plain_array_loop)->Unit(benchmark::kMicrosecond);
BENCHMARK(hud_text_on_null)->Unit(benchmark::kMicrosecond);
BENCHMARK(hud_text_plain_loop)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    const int result = bench::run_gl(argc, argv, prepare);
    tear_down();
    return result;
}
