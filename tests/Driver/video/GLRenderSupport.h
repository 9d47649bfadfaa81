// The render device on the OpenGL backend, for the video driver's tests that look at pixels: a RenderDX9 made
// through initialize, as the program makes it, on a popup window of the windows layer that Core holds as its
// main window, so the device has the window's client size. The tests' environment (tests/CMakeLists.txt) puts
// the backend on Mesa's llvmpipe through SDL's offscreen driver; no display is needed.
//
//     video_test::GLRenderRig rig(64, 64);
//     ASSERT_TRUE(rig.ready());
//     TextureDX9* t = rig.texture_from_dds(dds_bytes, {3, 3, 1, 0});   // through the "Texture" reader
//     rig.draw_textured(t, video_test::texel_quad(64, 64, 0, 0, 64, 64)); // 1:1 onto the target's pixels
//     EXPECT_TRUE(test::matches_png(rig.colour(), reference_png, "name"));
//
// colour() and depth() read the current targets back (Platform/d3d9/GLTestSupport.h); matches_png keeps the
// actual and a diff image on failure. Resources made through the rig (textures, declarations, shaders) belong
// to it and go before the device. When the rig goes it checks that GL raised no error and that no device
// object leaked.
#pragma once

#include "Driver/video/video_ShadersDX9.h"
#include "Driver/video/video_TextureDX9.h"

#include "Core/io/io_MemStream.h"
#include "Core/rc/rc_Resource.h"
#include "tools/shader_tools.h"

#include "Platform/d3d9/GLTestSupport.h"
#include "Platform/win32/win32_Support.h"
#include "VideoTestSupport.h"

#include <memory>

namespace video_test {

// A vertex of the rig's textured draws: a position in clip space and a texture coordinate.
struct TexelVertex {
    f32 x, y, z;
    f32 u, v;
};

// A quad over the pixels [left, right) x [top, bottom) of a target of width x height whose corners sit half a
// pixel up and left of the pixel corners (every x less 1/w, every y plus 1/h in clip space), so that texel
// centres land on pixel centres; a triangle strip, clockwise first, with (u0, v0) top left, (u1, v1) bottom
// right.
inline std::vector<TexelVertex> texel_quad(u32 width, u32 height, f32 left, f32 top, f32 right, f32 bottom, f32 u0 = 0,
                                           f32 v0 = 0, f32 u1 = 1, f32 v1 = 1) {
    const f32 w = f32(width), h = f32(height);
    auto cx = [w](f32 px) { return 2.0f * px / w - 1.0f - 1.0f / w; };
    auto cy = [h](f32 py) { return 1.0f - 2.0f * py / h + 1.0f / h; };
    return {{cx(left), cy(top), 0.5f, u0, v0},
            {cx(right), cy(top), 0.5f, u1, v0},
            {cx(left), cy(bottom), 0.5f, u0, v1},
            {cx(right), cy(bottom), 0.5f, u1, v1}};
}

// A compiled record of the class: the 20-byte header and the payload.
inline std::vector<u8> record_of(const char* class_name, u8 version, const std::vector<u8>& payload, u8 flags = 0) {
    ResourceHeader header;
    header.record_size = u32(ResourceHeader::CountedSize + payload.size());
    header.class_key = StringUtil::hash(class_name);
    header.version = version;
    header.flags = flags;
    header.payload_size = u32(payload.size());
    std::vector<u8> out(ResourceHeader::Size);
    header.encode(out.data());
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

class GLRenderRig {
public:
    // The assembly of draw_textured's shaders: the position as given, the texture of stage 0 as sampled.
    static constexpr const char* TexelDecl =
        "0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0\n"
        "0, 12, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0\n";
    static constexpr const char* TexelVS = "vs_1_1\ndcl_position v0\ndcl_texcoord v1\nmov oPos, v0\nmov oT0, v1\n";
    static constexpr const char* TexelPS = "ps_2_0\ndcl t0.xy\ndcl_2d s0\ntexld r0, t0, s0\nmov oC0, r0\n";
    // The sampled alpha as grey, for targets without alpha (the device's back buffer is X8R8G8B8).
    static constexpr const char* TexelAlphaPS = "ps_2_0\ndcl t0.xy\ndcl_2d s0\ntexld r0, t0, s0\nmov oC0, r0.w\n";

    GLRenderRig(u32 width, u32 height) {
        d3d9::clear_failures();
        leaks_before = d3d9::leaked_objects();
        window = d3d9_test::make_gl_window(int(width), int(height));
        Core* core = Core::Instance();
        WindowServices services;
        services.client_size = &win32::client_size;
        core->set_window_services(services);
        core->set_window(window, 0);
        core->set_window(window, 1);
        d3d9::select_backend(d3d9::backendOpenGL);
        initialized = window && render.initialize(nullptr);
        d3d9::select_backend(d3d9::backendNull);
        gl = d3d9::GLBackend::of(render.d3d_device());
    }
    ~GLRenderRig() {
        resources.clear();
        if (gl) {
            gl->check_gl("the test's end");
            EXPECT_EQ(gl->gl_errors(), 0u) << problems();
        }
        render.uninitialize();
        Core* core = Core::Instance();
        core->set_window_services(WindowServices());
        core->set_window(nullptr, 0);
        core->set_window(nullptr, 1);
        win32::shutdown();
        d3d9::clear_failures();
        EXPECT_EQ(d3d9::leaked_objects(), leaks_before);
    }
    GLRenderRig(const GLRenderRig&) = delete;
    GLRenderRig& operator=(const GLRenderRig&) = delete;

    // True when the device exists on the OpenGL backend; otherwise a failure with the errors logged.
    bool ready() {
        if (!initialized || !gl)
            ADD_FAILURE() << "no render device on the OpenGL backend: " << problems();
        return initialized && gl;
    }
    // The errors and warnings logged so far, one a line.
    std::string problems() {
        std::string text;
        for (const std::string& line : log.lines())
            if (line.rfind("error|", 0) == 0 || line.rfind("warning|", 0) == 0)
                text += line;
        return text;
    }

    IDirect3DDevice9* device() const { return render.d3d_device(); }
    test::Image colour() const { return d3d9_test::read_back_colour(render.d3d_device()); }
    test::Image depth() const { return d3d9_test::read_back_depth(render.d3d_device(), gl); }

    // A texture loaded through its reader from a "Texture" record of the DDS bytes and the sampler bytes
    // (address U, address V, filter, mip filter); null, with a failure, when the load fails.
    TextureDX9* texture_from_dds(const std::vector<u8>& dds, const std::vector<u8>& sampler,
                                 const char* name = "texture") {
        std::vector<u8> payload = dds;
        payload.insert(payload.end(), sampler.begin(), sampler.end());
        return load(render.create_texture(name), "Texture", TextureDX9::FormatVersion, payload);
    }
    // A declaration, vertex program or fragment shader loaded from the source form of the content tools
    // (tools/shader_tools.h); null, with a failure, when the source or the load fails.
    VertexDeclDX9* decl_from_source(const std::string& source) {
        std::vector<u8> payload;
        std::string error;
        if (!shader_tools::write_vertex_decl_payload(source, payload, error)) {
            ADD_FAILURE() << error;
            return nullptr;
        }
        return load(render.create_vertex_decl("decl"), VertexDecl::ClassName, VertexDeclDX9::Version, payload);
    }
    VertexProgDX9* vertex_prog_from_source(const std::string& source) {
        const std::vector<u8> payload = shader_payload(source, shader_tools::shaderClassVertexProg);
        return payload.empty()
                   ? nullptr
                   : load(render.create_vertex_prog("vprog"), VertexProg::ClassName, VertexProgDX9::Version, payload);
    }
    FragmentShaderDX9* fragment_shader_from_source(const std::string& source) {
        const std::vector<u8> payload = shader_payload(source, shader_tools::shaderClassFragmentShader);
        return payload.empty() ? nullptr
                               : load(render.create_fragment_shader("fshader"), FragmentShader::ClassName,
                                      FragmentShaderDX9::Version, payload);
    }

    // Clears the target to clear_colour and draws the quad (a triangle strip of TexelVertex) with the texture
    // in stage 0 through TexelDecl, TexelVS and TexelPS (TexelAlphaPS with alpha_as_grey), its sampler
    // settings as the texture carries them and the stage's other states as they stand. False, with a
    // failure, when a step fails.
    bool draw_textured(TextureDX9* texture, const std::vector<TexelVertex>& quad, bool alpha_as_grey = false,
                       u32 clear_colour = 0xFF000000u) {
        if (!_texel_decl) {
            _texel_decl = decl_from_source(TexelDecl);
            _texel_vs = vertex_prog_from_source(TexelVS);
            _texel_ps = fragment_shader_from_source(TexelPS);
            _texel_alpha_ps = fragment_shader_from_source(TexelAlphaPS);
        }
        FragmentShaderDX9* shader = alpha_as_grey ? _texel_alpha_ps : _texel_ps;
        if (!texture || !_texel_decl || !_texel_vs || !shader || quad.size() < 3)
            return false;
        const bool drawn =
            render.clear(clear_colour, 1.0f) && render.set_vertex_decl(_texel_decl) &&
            render.set_vertex_prog(_texel_vs) && render.set_fragment_shader(shader) && render.set_texture(0, texture) &&
            render.begin() &&
            render.primitive_up(D3DPT_TRIANGLESTRIP, u32(quad.size() - 2), quad.data(), sizeof(TexelVertex)) &&
            render.end();
        EXPECT_TRUE(drawn) << problems();
        return drawn;
    }

    test::LogSession log;
    HWND window = nullptr;
    RenderDX9 render;
    bool initialized = false;
    d3d9::GLBackend* gl = nullptr;
    u32 leaks_before = 0;
    std::vector<std::unique_ptr<Resource>> resources;

private:
    static std::vector<u8> shader_payload(const std::string& source, shader_tools::ShaderClass shader_class) {
        std::vector<u8> payload;
        std::string error;
        if (!shader_tools::write_shader_payload(source, shader_class, payload, error))
            ADD_FAILURE() << error;
        return payload;
    }
    template <class T> T* load(T* resource, const char* class_name, u8 version, const std::vector<u8>& payload) {
        if (!resource) {
            ADD_FAILURE() << "no " << class_name << " made";
            return nullptr;
        }
        resources.emplace_back(resource);
        const std::vector<u8> bytes = record_of(class_name, version, payload);
        InMemStream stream(bytes.data(), u32(bytes.size()));
        if (!resource->load(stream)) {
            ADD_FAILURE() << class_name << " did not load: " << problems();
            return nullptr;
        }
        return resource;
    }

    VertexDeclDX9* _texel_decl = nullptr;
    VertexProgDX9* _texel_vs = nullptr;
    FragmentShaderDX9* _texel_ps = nullptr;
    FragmentShaderDX9* _texel_alpha_ps = nullptr;
};

} // namespace video_test
