#include "Engine/Shell/g_LoadingIndicator.h"

#include "Core/math/Matrix4.h"
#include "Driver/video/video_RenderDX9.h"

#include <cmath>

namespace {

constexpr u32 Black = 0xFF000000u;
constexpr u32 TriangleFan = 6;

} // namespace

LoadingIndicator::LoadingIndicator() = default;

LoadingIndicator::~LoadingIndicator() = default;

void LoadingIndicator::configure(u32 colour, f32 period_seconds) {
    _colour = colour;
    _period = period_seconds * 1000.0f;
}

void LoadingIndicator::show() {
    _lock.lock();
    _flags = u8(_flags & ~flagHidden);
    _lock.unlock();
    _event.signal();
    ++_signals;
}

void LoadingIndicator::hide() {
    _lock.lock();
    _flags = u8(_flags | flagHidden);
    _lock.unlock();
}

bool LoadingIndicator::hidden() {
    _lock.lock();
    const bool h = (_flags & flagHidden) != 0;
    _lock.unlock();
    return h;
}

void LoadingIndicator::begin_timing() {
    _watch.start();
}

void LoadingIndicator::end_timing() {
    _watch.stop();
}

f32 LoadingIndicator::centre_at(f32 elapsed_ms) const {
    // A period of 0 (or less) would divide by it: the band then rests at the left.
    if (!(_period > 0.0f))
        return -3.0f;
    const f32 t = elapsed_ms / _period;
    return (t - std::trunc(t)) * 6.0f - 3.0f;
}

void LoadingIndicator::draw(RenderDX9* render) {
    draw_at(render, _watch.running_ms());
}

void LoadingIndicator::draw_at(RenderDX9* render, f32 elapsed_ms) {
    if (!render)
        return;
    render->begin();
    // Depth 1: the band lies at z = 1, which the less-or-equal depth test passes only against the far plane.
    render->clear(Black, 1.0f);
    render->set_vertex_decl(RenderDX9::default_marker<VertexDeclDX9>());
    render->set_vertex_prog(RenderDX9::default_marker<VertexProgDX9>());
    render->set_fragment_shader(RenderDX9::default_marker<FragmentShaderDX9>());
    // The band is given in clip space; earlier drawing may have left pixel or camera matrices behind.
    const Matrix4 identity;
    render->set_world_matrix(identity);
    render->set_view_matrix(identity);
    render->set_proj_matrix(identity);

    const f32 f = centre_at(elapsed_ms);
    _vertices[0] = {f, -0.9f, 1.0f, _colour};
    _vertices[1] = {f - 2.0f, -0.9f, 1.0f, Black};
    _vertices[2] = {f - 2.0f, -0.89f, 1.0f, Black};
    _vertices[3] = {f, -0.89f, 1.0f, _colour};
    _vertices[4] = {f + 2.0f, -0.89f, 1.0f, Black};
    _vertices[5] = {f + 2.0f, -0.9f, 1.0f, Black};
    render->primitive_up(TriangleFan, 4, _vertices, sizeof(Vertex));
    render->end();
    render->present();
}
