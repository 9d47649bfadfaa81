// The comics composition's playback (reset, play, stop, the time update) and drawing.
#include "Game/Comics/kt_ComicsComposition.h"

#include "Core/ct/Sort.h"
#include "Core/mem/MemoryManager.h"
#include "Driver/video/video_RenderDX9.h"
#include "Driver/video/video_SystemDX9.h"
#include "Engine/Camera/cam_Camera.h"

#include <cmath>

namespace ktw1 {

namespace {

// Depths closer than this count as equal in the drawing order.
constexpr f32 SameDepth = 0.001f;
constexpr f32 DegToRad = 0.0174532887f;
// Past this many durations in one update the time is brought back by the remainder, not step by step.
constexpr f32 MaxWrapSteps = 1024.0f;

// The draw resources, looked up at the first draw of the process, and the drawing order's scratch array.
struct DrawResources {
    bool looked_up = false;
    VertexDecl_ref decl;
    VertexProg_ref prog;
    FragmentShader_ref shader;
};
DrawResources& draw_resources() {
    static DrawResources resources;
    return resources;
}
Array<u32>& draw_order_scratch() {
    static Array<u32> order(MemoryManager::tmp_allocator());
    return order;
}

} // namespace

// ---- playback ----

void ComicsComposition::rewind_channels() {
    for (Layer* layer : _layers)
        for (u32 s = 0; s < slotCount; ++s)
            if (const ani2::Channel* c = layer->channels[s]; c && c->key_count() > 0)
                c->reset_state(&layer->states[s]);
}

void ComicsComposition::evaluate_channels(f32 step) {
    for (Layer* layer : _layers)
        for (u32 s = 0; s < slotCount; ++s)
            if (const ani2::Channel* c = layer->channels[s]; c && c->key_count() > 0)
                c->evaluate(step, &layer->states[s]);
}

void ComicsComposition::reset() {
    set_enabled(false);
    rewind_channels();
    _time = 0.0f;
}

void ComicsComposition::play() {
    _time = 0.0f;
    set_enabled(true);
}

void ComicsComposition::stop() {
    set_enabled(false);
}

void ComicsComposition::update(f32 dt) {
    const f32 step = 0.001f * dt;
    // Nothing to loop over: the time stays at 0.
    if (!(_duration > 0.0f) || !std::isfinite(_duration)) {
        _time = 0.0f;
        return;
    }
    _time += step;
    if (!std::isfinite(_time)) {
        _time = 0.0f;
        rewind_channels();
        return;
    }
    if (_time <= _duration) {
        evaluate_channels(step);
        return;
    }
    // Whole durations off, into (0, duration]: one subtraction at a time as far as that takes a few steps, the
    // exact remainder beyond (an exact multiple ends at the duration, as the subtractions end).
    if (_time / _duration > MaxWrapSteps) {
        _time = std::fmod(_time, _duration);
        if (_time == 0.0f)
            _time = _duration;
    }
    while (_time > _duration)
        _time -= _duration;
    rewind_channels();
    evaluate_channels(_time);
}

// ---- drawing ----

void ComicsComposition::forget_draw_resources() {
    draw_resources() = DrawResources();
}

void ComicsComposition::drawing_order(Array<u32>& order) const {
    const u32 n = _layers.count();
    if (!order.resize(n))
        return;
    for (u32 i = 0; i < n; ++i)
        order[i] = n - 1 - i;
    // Far layers first, equal depths by decreasing id. The tolerance makes this no strict weak order, which the
    // core's sort takes safely (its walks are bounded by the range).
    Layer* const* layers = _layers.data();
    containers::sort(order.data(), n, [layers](u32 a, u32 b) {
        const f32 d = layers[a]->position().z - layers[b]->position().z;
        return d >= SameDepth || (std::fabs(d) < SameDepth && layers[a]->id > layers[b]->id);
    });
}

Matrix4 ComicsComposition::layer_matrix(const Matrix4& vp, const Layer& layer) {
    const Vector3 p = layer.position(), s = layer.scale();
    const f32 a = -layer.rotation() * DegToRad;
    const f32 c = std::cos(a), n = std::sin(a);
    // T R S: scale x and y, turn about z, move to (x, -y, z).
    const Matrix4 trs(c * s.x, -n * s.y, 0.0f, p.x, n * s.x, c * s.y, 0.0f, -p.y, 0.0f, 0.0f, 1.0f, p.z, 0.0f, 0.0f,
                      0.0f, 1.0f);
    Matrix4 m;
    Matrix4::multiply(&m, vp, trs);
    return m;
}

void ComicsComposition::draw(const ComicsRect& rect, bool fill, RenderDX9* render) {
    const f32 dx = f32(rect.right - rect.left), dy = f32(rect.bottom - rect.top);
    if (_layers.empty() || !render || !(_width > 0.0f) || !(_height > 0.0f) || !std::isfinite(_width) ||
        !std::isfinite(_height) || !(dx > 0.0f) || !(dy > 0.0f))
        return;
    cam::Camera camera;
    DrawResources& res = draw_resources();
    if (!res.looked_up) {
        VideoSystem* video = VideoSystem::Instance();
        res.decl = video->get_vertex_decl(VertexDeclName);
        res.prog = video->get_vertex_prog(VertexProgName);
        res.shader = video->get_fragment_shader(FragmentShaderName);
        res.looked_up = true;
    }

    const f32 aspect = _width / _height;
    if (_camera_layer >= 0) {
        const Layer& cl = *_layers[u32(_camera_layer)];
        const ani2::Channel* fov_channel = cl.channels[slotHorzFov];
        const f32 fov = fov_channel && fov_channel->key_count() > 0 ? cl.states[slotHorzFov].float1() : DefaultHorzFov;
        const Vector3 p = cl.position();
        const Vector3 at(p.x, -p.y, p.z);
        camera.set_position(at);
        camera.set_horz_fov(fov, aspect);
        camera.set_axes(Vector3(0.0f, 0.0f, 1.0f), Vector3(0.0f, 1.0f, 0.0f), Vector3(1.0f, 0.0f, 0.0f), at);
    } else {
        const f32 distance = -(_width / 2.0f) / std::tan(22.5f * DegToRad);
        camera.set_position(Vector3(_width / 2.0f, -_height / 2.0f, distance));
        camera.set_horz_fov(DefaultHorzFov, aspect);
        camera.look_at(Vector3(0.0f, 1.0f, 0.0f), Vector3(_width / 2.0f, -_height / 2.0f, distance + 1.0f));
    }
    Matrix4 vp;
    Matrix4::multiply(&vp, camera.projection_matrix(), camera.view_matrix());

    Viewport saved{};
    render->get_viewport(saved);
    Viewport viewport{};
    f32 k = 0.0f;
    if (aspect > dx / dy) {
        const f32 h = dx / aspect;
        viewport = {u32(rect.left), u32(rect.top + i32((dy - h) / 2.0f)), u32(dx), u32(h), 0.0f, 1.0f};
        k = ((dy - h) / 2.0f) / (dy / 2.0f);
    } else {
        const f32 w = dy * aspect;
        viewport = {u32(rect.left + i32((dx - w) / 2.0f)), u32(rect.top), u32(w), u32(dy), 0.0f, 1.0f};
        k = ((dx - w) / 2.0f) / (dx / 2.0f);
    }
    if (fill) {
        camera.move_forward(-k * camera.position().z);
        Matrix4::multiply(&vp, camera.projection_matrix(), camera.view_matrix());
        viewport = {u32(rect.left), u32(rect.top), u32(dx), u32(dy), 0.0f, 1.0f};
    }

    Array<u32>& order = draw_order_scratch();
    drawing_order(order);

    render->set_viewport(viewport);
    render->set_scissor(ScissorRect{i32(viewport.x), i32(viewport.y), i32(viewport.width), i32(viewport.height)});
    render->set_vertex_decl(res.decl);
    render->set_vertex_prog(res.prog);
    render->set_fragment_shader(res.shader);
    render->set_alpha_blend(true);
    render->set_blend_func(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    render->set_z_enable(false);
    render->set_z_write(false);
    render->set_cull_mode(D3DCULL_NONE);

    for (u32 i = 0; i < order.count(); ++i) {
        if (order[i] >= _layers.count()) // an order left from a resize that found no memory
            continue;
        Layer& layer = *_layers[order[i]];
        if (layer.type != layerImage)
            continue;
        const Matrix4 m = layer_matrix(vp, layer);
        if (layer.triangle_count == 0)
            continue;
        f32 o = layer.opacity();
        if (!(o > -0.001f))
            o = 0.0f;
        else if (o - 1.0f >= 0.001f)
            o = 1.0f;
        const i32 alpha = i32(o * 255.0f);
        const u32 colour = u32(alpha < 0 ? 0 : alpha > 255 ? 255 : alpha) << 24 | 0x00FFFFFFu;
        for (VertexPTC& v : layer.vertices)
            v.colour = colour;
        const TextureImage::Frame& frame = layer.image.frame(0);
        // Bound now: a texture bound at the draw would bring its own address modes over the clamp.
        render->set_texture(0, frame.texture);
        render->apply_textures();
        render->set_address(0, D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP);
        render->set_vs_const_f(MatrixRegister, m.m, 4);
        render->indexed_primitive_up(D3DPT_TRIANGLELIST, layer.triangle_count, layer.vertices.data(),
                                     u32(sizeof(VertexPTC)), layer.vertices.count(), layer.indices.data());
    }

    render->set_cull_mode(D3DCULL_CCW);
    render->set_alpha_blend(false);
    render->set_z_write(true);
    render->set_z_enable(true);
    render->set_viewport(saved);
    render->set_scissor(ScissorRect{0, 0, 0, 0});
}

} // namespace ktw1
