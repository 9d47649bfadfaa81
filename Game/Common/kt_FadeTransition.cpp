#include "Game/Common/kt_FadeTransition.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/math/Math.h"
#include "Driver/video/video_RenderDX9.h"
#include "Driver/video/video_SystemDX9.h"
#include "Platform/d3d9/d3d9_Types.h"

namespace ktw1 {

namespace {

constexpr const char* Channel = "KTW1";
constexpr const char* DeclName = "VDecl/PC";
constexpr const char* ProgName = "VProg/copy.vcolor";
constexpr const char* ShaderName = "FShader/copy.vcolor";

// The resources every fade shares.
struct FadeResources {
    VertexDecl_ref decl;
    VertexProg_ref prog;
    FragmentShader_ref shader;
    bool missing_reported = false;

    static bool live(Handle h) { return Handle::get(h) != nullptr; }
    bool complete() const { return live(decl.handle) && live(prog.handle) && live(shader.handle); }
    // Looks up the ones that are missing or gone (a video system started anew); false (said once) while any
    // is still missing.
    bool find() {
        if (complete())
            return true;
        VideoSystem* video = VideoSystem::Instance();
        if (!live(decl.handle))
            decl = video->get_vertex_decl(DeclName);
        if (!live(prog.handle))
            prog = video->get_vertex_prog(ProgName);
        if (!live(shader.handle))
            shader = video->get_fragment_shader(ShaderName);
        if (complete())
            return true;
        if (!missing_reported)
            Log::error(Channel, "the fade needs \"%s\", \"%s\" and \"%s\" (KT-Render), draws nothing\n", DeclName,
                       ProgName, ShaderName);
        missing_reported = true;
        return false;
    }
};

FadeResources& resources() {
    static FadeResources s_resources;
    return s_resources;
}

// 3t^2 - 2t^3 between a and b.
f32 ease(f32 a, f32 b, f32 t) {
    return a + (3.0f - 2.0f * t) * t * t * (b - a);
}

} // namespace

void FadeTransition::start(f32 from, f32 to, f32 time_s) {
    _from = from;
    _to = to;
    _duration = time_s;
    _elapsed = 0.0f;
    if (!(time_s > Mathf::Epsilon)) {
        ASSERT_TEXT(time_s > Mathf::Epsilon, "time_s > Mathf::Epsilon");
        // Stored finished: elapsed past the duration, so nothing is drawn and nothing divides by it.
        _duration = 0.0f;
        _elapsed = 1.0f;
    }
}

f32 FadeTransition::opacity() const {
    if (!(_duration > Mathf::Epsilon))
        return Mathf::clamp(_to, 0.0f, 1.0f);
    const f32 t = Mathf::clamp(_elapsed / _duration, 0.0f, 1.0f);
    return Mathf::clamp(ease(_from, _to, t), 0.0f, 1.0f);
}

u32 FadeTransition::colour() const {
    const f32 alpha = opacity() * 255.0f;
    const u32 byte = alpha <= 0.0f ? 0u : alpha >= 255.0f ? 255u : u32(alpha);
    return byte << 24;
}

void FadeTransition::vertices(Vertex (&out)[6]) const {
    const u32 c = colour();
    out[0] = {-1.0f, 1.0f, 1.0f, c};
    out[1] = {1.0f, 1.0f, 1.0f, c};
    out[2] = {1.0f, -1.0f, 1.0f, c};
    out[3] = {-1.0f, 1.0f, 1.0f, c};
    out[4] = {1.0f, -1.0f, 1.0f, c};
    out[5] = {-1.0f, -1.0f, 1.0f, c};
}

void FadeTransition::draw(RenderDX9& render) {
    if (is_finished())
        return;
    FadeResources& r = resources();
    if (!r.find())
        return;
    Vertex quad[6];
    vertices(quad);
    render.set_vertex_decl(r.decl);
    render.set_vertex_prog(r.prog);
    render.set_fragment_shader(r.shader);
    render.set_texture(0, Texture_ref{});
    render.set_z_enable(false);
    render.set_z_write(false);
    render.set_alpha_blend(true);
    render.set_blend_func(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    render.primitive_up(D3DPT_TRIANGLELIST, 2, quad, sizeof(Vertex));
    render.set_z_enable(true);
    render.set_z_write(true);
    render.set_alpha_blend(false);
}

TimeScaleTransition::TimeScaleTransition() {
    set_enabled(true);
    set_unscaled_time(true);
}

TimeScaleTransition::~TimeScaleTransition() {
    Updatable::set_time_scale(1.0f);
}

void TimeScaleTransition::update(f32 dt) {
    const f32 t = time + dt * 0.001f;
    switch (state) {
    case stateRampIn: {
        f32 u = 1.0f;
        if (t > ramp) {
            state = stateHold;
            time = t - ramp;
        } else {
            time = t;
            u = ramp > 0.0f ? Mathf::clamp(t / ramp, 0.0f, 1.0f) : 1.0f;
        }
        Updatable::set_time_scale(ease(1.0f, target, u));
        break;
    }
    case stateHold:
        if (auto_release && t > hold) {
            state = stateRampOut;
            time = t - hold;
        } else {
            time = t;
        }
        break;
    case stateRampOut: {
        f32 u = 1.0f;
        if (t > ramp) {
            state = stateIdle;
            time = t - ramp;
        } else {
            time = t;
            u = ramp > 0.0f ? Mathf::clamp(t / ramp, 0.0f, 1.0f) : 1.0f;
        }
        Updatable::set_time_scale(ease(1.0f, target, 1.0f - u));
        break;
    }
    default:
        time = t;
        break;
    }
}

} // namespace ktw1
