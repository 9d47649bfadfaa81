// What the tests of segment billboards and trails share on the null backend: the shared world rig with its camera
// placed, the draws the device received, the render states it holds, and an atlas of several frames.
#pragma once

#include "Driver/video/video_TextureAtlas.h"
#include "Engine/Visual/v_World3D.h"
#include "tools/texture_atlas_writer.h"

#include "VisualTestSupport.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace strip_test {

constexpr u32 ZEnable = 7, ZWrite = 14, SrcBlend = 19, DestBlend = 20, CullMode = 22, AlphaBlend = 27;

// One draw call as the device received it.
struct Draw {
    std::string call; // "DrawPrimitiveUP" or "DrawPrimitive"
    u32 kind = 0;
    u32 prims = 0;
};

// The shared null-backend world with its camera at (0, 0, -10) looking along +Z (until the test moves it), the
// call log cleared.
class Rig : public visual_test::NullWorldRig {
public:
    Rig() {
        camera.set_position(Vector3(0.0f, 0.0f, -10.0f));
        ready = world_up();
        if (null)
            null->clear_calls();
    }

    // The draws since the call log was last cleared; the log is cleared.
    std::vector<Draw> draws() {
        std::vector<Draw> out;
        for (u32 i = 0; i < null->call_count(); ++i) {
            const char* text = null->call_text(i);
            if (std::strncmp(text, "DrawPrimitive", 13) == 0) {
                Draw d;
                const char* open = std::strchr(text, '(');
                d.call.assign(text, open ? size_t(open - text) : std::strlen(text));
                unsigned x = 0, y = 0, z = 0;
                if (open && std::sscanf(open, "(%u, %u, %u", &x, &y, &z) >= 2) {
                    d.kind = x;
                    // DrawPrimitive(type, start, count); DrawPrimitiveUP(type, count, data, stride).
                    d.prims = d.call == "DrawPrimitive" ? z : y;
                }
                out.push_back(d);
            }
        }
        null->clear_calls();
        return out;
    }
    // Runs the draws inside one frame and returns what reached the device.
    template <class Draws> std::vector<Draw> frame(Draws draws_in_frame) {
        EXPECT_TRUE(render->begin());
        draws_in_frame(*render);
        EXPECT_TRUE(render->end());
        return draws();
    }
    // One frame of draws with what the device held: the draws, whether the named program and shader were bound
    // after them, and the render states the strips set, at the draw and once the states left behind are flushed.
    struct Capture {
        std::vector<Draw> draws;
        bool program = false, shader = false;
        std::map<u32, u32> during, after;
    };
    template <class Draws> Capture capture(const char* program, const char* shader, Draws draws_in_frame) {
        Capture c;
        c.draws = frame([&](RenderDX9& render) {
            draws_in_frame(render);
            c.program = vertex_program_is(program);
            c.shader = fragment_shader_is(shader);
            c.during = strip_states();
            render.flush_states();
            c.after = strip_states();
        });
        return c;
    }
    // The render states the device holds now, of those the strips set.
    std::map<u32, u32> strip_states() const {
        std::map<u32, u32> out;
        for (u32 state : {ZEnable, ZWrite, SrcBlend, DestBlend, CullMode, AlphaBlend})
            out[state] = null->render_state(state);
        return out;
    }
    // The camera's view-projection as the draws compute it (projection x view), row by row.
    std::vector<f32> view_projection_rows() {
        Matrix4 vp;
        Matrix4::multiply(&vp, camera.projection_matrix(), camera.view_matrix());
        return std::vector<f32>(vp.m, vp.m + 16);
    }

    bool ready = false;
};

// An atlas "strips" of four frames f1 to f4 side by side on one page and one frame "one", loaded in a package.
inline bool load_frames(Rig& rig) {
    tp25::Package p;
    const char* source = "page page\n"
                         "image f1 0 0 0 0.25 1\n"
                         "image f2 0 0.25 0 0.5 1\n"
                         "image f3 0 0.5 0 0.75 1\n"
                         "image f4 0 0.75 0 1 1\n"
                         "image one 0 0 0 1 1\n";
    std::vector<u8> payload;
    std::string error;
    if (!tp25::texture_atlas_payload(source, payload, error)) {
        ADD_FAILURE() << error;
        return false;
    }
    p.add(TextureAtlas::ClassName, "strips", TextureAtlas::FormatVersion, payload);
    return rig.load("strip-atlas", p);
}

} // namespace strip_test
