// What the 3D tests that look at pixels share: the visual world on the OpenGL backend (Mesa's llvmpipe through
// SDL's offscreen driver, no display needed) over a popup window of the windows layer, with the program's own
// "BaseRP", a camera the test aims, frames drawn inside a scene and read back, and the reference rasterisers
// (tests/reference/d3d9_mesh_raster.py, d3d9_posed_raster.py) run on cases the test writes.
//
//     visual_gl::WorldRig rig(128, 128);
//     ASSERT_TRUE(rig.ready());
//     rig.aim({3, 2.5f, -4}, {0, 0, 0}, 50.0f, 1.0f, 50.0f);
//     test::Image frame = rig.frame(0xFF202030u, [&](RenderDX9& render) { mesh.draw(render, 0, world, opt); });
//     EXPECT_TRUE(test::matches_png(frame, expected_ppm, "cube", 2, 0.001));
//
// The environment of the GL backend is set here unless the test's environment sets it: SDL_VIDEODRIVER=offscreen,
// GALLIUM_DRIVER=llvmpipe, LP_NUM_THREADS=2.
#pragma once

#include "Core/app/Core.h"
#include "Core/da/da_Tree.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Driver/video/video_RenderDX9.h"
#include "Driver/video/video_SystemDX9.h"
#include "Engine/Visual/v_RenderPipeline.h"
#include "Engine/Visual/v_World3D.h"
#include "Platform/d3d9/GLTestSupport.h"
#include "Platform/d3d9/d3d9_Control.h"

#include "ImageTestSupport.h"
#include "TestSupport.h"
#include "VideoConfigSupport.h"
#include "VisualTestSupport.h"

#include <cstdlib>
#include <string>

namespace visual_gl {

// A number as JSON takes it.
inline std::string json_number(f64 v) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.9g", v);
    return text;
}
inline std::string json_numbers(std::initializer_list<f64> values) {
    std::string out = "[";
    for (f64 v : values)
        out += (out.size() > 1 ? ", " : "") + json_number(v);
    return out + "]";
}

// translation x rotation about +Y (degrees) x uniform scale, as the rasteriser builds its world.
inline Matrix4 placement(const Vector3& t, f32 degrees, f32 scale) {
    Matrix4 s;
    s.m[0] = s.m[5] = s.m[10] = scale;
    Matrix4 rs, out;
    Matrix4::multiply(&rs, visual_test::rotation_y(degrees * 3.14159265358979f / 180.0f), s);
    Matrix4::multiply(&out, visual_test::translation(t.x, t.y, t.z), rs);
    return out;
}

// The same placement as the members of a rasteriser's draw.
inline std::string placement_json(const Vector3& t, f32 degrees, f32 scale) {
    return "\"translate\": " + json_numbers({t.x, t.y, t.z}) + ", \"rotate_y\": " + json_number(degrees) +
           ", \"scale\": " + json_number(scale);
}

// Runs a reference rasteriser of tests/reference (d3d9_mesh_raster.py unless named) on {"cases": [...]} (the
// cases' JSON texts joined) into the working directory, where each case's picture is <name>.ppm; false, with a
// failure, when it fails.
inline bool rasterise(const std::vector<std::string>& cases, const char* script = "d3d9_mesh_raster.py") {
    std::string text = "{\"cases\": [";
    for (size_t i = 0; i < cases.size(); ++i)
        text += (i ? ",\n" : "\n") + cases[i];
    text += "]}\n";
    FILE* f = std::fopen("mesh-cases.json", "w");
    if (!f || std::fputs(text.c_str(), f) < 0) {
        ADD_FAILURE() << "cannot write mesh-cases.json";
        if (f)
            std::fclose(f);
        return false;
    }
    std::fclose(f);
    const bool ok = test::run_command(std::string("/usr/bin/python3 '") + TARVOS_REFERENCE_DIR + "/" + script +
                                      "' mesh-cases.json .");
    EXPECT_TRUE(ok) << text;
    return ok;
}

class WorldRig {
public:
    WorldRig(u32 width, u32 height) : _width(width), _height(height) {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("GALLIUM_DRIVER", "llvmpipe", 0);
        setenv("LP_NUM_THREADS", "2", 0);
        d3d9::clear_failures();
        window = d3d9_test::make_gl_window(int(width), int(height));
        WindowServices services;
        services.client_size = &win32::client_size;
        Core::Instance()->set_window_services(services);
        Core::Instance()->set_window(window, 0);
        Core::Instance()->set_window(window, 1);
        cache->initialize();
        const std::string package = TARVOS_BASE_RP_PACKAGE;
        cache->search_paths().add(package.substr(0, package.rfind('/')).c_str());
        const i32 video_node = test::video_config(tree, width, height);
        d3d9::select_backend(d3d9::backendOpenGL);
        _ready = window && video->initialize(tree.node(u32(video_node)));
        d3d9::select_backend(d3d9::backendNull);
        render = video->render();
        gl = render ? d3d9::GLBackend::of(render->d3d_device()) : nullptr;
        _ready = _ready && gl && world->initialize(nullptr);
        world->set_camera(&camera);
    }
    ~WorldRig() {
        world->set_camera(nullptr);
        if (world->is_initialized())
            world->uninitialize();
        cache->unload_all_packages();
        RenderPipeline::uninitialize();
        if (gl) {
            gl->check_gl("the test's end");
            EXPECT_EQ(gl->gl_errors(), 0u) << problems();
        }
        if (video->is_initialized())
            video->uninitialize();
        cache->uninitialize();
        Core::Instance()->set_window_services(WindowServices());
        Core::Instance()->set_window(nullptr, 0);
        Core::Instance()->set_window(nullptr, 1);
        win32::shutdown();
        d3d9::clear_failures();
    }
    WorldRig(const WorldRig&) = delete;
    WorldRig& operator=(const WorldRig&) = delete;

    // True when the world runs on the OpenGL backend; otherwise a failure with the errors logged.
    bool ready() {
        if (!_ready)
            ADD_FAILURE() << "no visual world on the OpenGL backend: " << problems();
        return _ready;
    }
    std::string problems() {
        std::string text;
        for (const std::string& line : log.lines())
            if (line.rfind("error|", 0) == 0 || line.rfind("warning|", 0) == 0)
                text += line;
        return text;
    }

    // A perspective camera (fov degrees on both axes) at position looking at target with up near +Y.
    void aim(const Vector3& position, const Vector3& target, f32 fov, f32 near, f32 far) {
        camera.set_position(position);
        camera.look_at(target);
        camera.set_fov(fov);
        camera.set_clip_distances(near, far);
    }
    // The same camera as the rasteriser's JSON "camera" object.
    static std::string camera_json(const Vector3& position, const Vector3& target, f32 fov, f32 near, f32 far) {
        return "{\"position\": " + json_numbers({position.x, position.y, position.z}) +
               ", \"target\": " + json_numbers({target.x, target.y, target.z}) + ", \"fov\": " + json_number(fov) +
               ", \"near\": " + json_number(near) + ", \"far\": " + json_number(far) + "}";
    }

    // Clears the back buffer (colour 0xAARRGGBB, depth 1), runs the draws inside a scene and reads the frame back.
    template <class Draws> test::Image frame(u32 clear_colour, Draws draws) {
        EXPECT_TRUE(render->begin());
        EXPECT_TRUE(render->clear(clear_colour, 1.0f));
        draws(*render);
        EXPECT_TRUE(render->end());
        gl->check_gl("the frame");
        EXPECT_EQ(gl->gl_errors(), 0u) << problems();
        return d3d9_test::read_back_colour(render->d3d_device());
    }

    u32 width() const { return _width; }
    u32 height() const { return _height; }

    test::LogSession log;
    HWND window = nullptr;
    DataTree tree;
    ResourceCache* cache = ResourceCache::Instance();
    VideoSystem* video = VideoSystem::Instance();
    VisualWorld3D* world = VisualWorld3D::Instance();
    RenderDX9* render = nullptr;
    d3d9::GLBackend* gl = nullptr;
    cam::Camera camera;
    // The bytes of packages loaded during the test, which the cache reads in place: they stay until the rig has
    // unloaded every package.
    std::vector<std::vector<u8>> packages;

private:
    u32 _width, _height;
    bool _ready = false;
};

} // namespace visual_gl
