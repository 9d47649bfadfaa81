// What the 3D visualization tests share: scene nodes of test classes that log their draws (with the
// depth bias the device had), their batch flushes and their advances; a part object with a chain of three parts and one
// without parts; and transform builders.
#pragma once

#include "Core/io/io_MemStream.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Driver/video/VideoTestSupport.h"
#include "Driver/video/video_ShadersDX9.h"
#include "Driver/video/video_SystemDX9.h"
#include "Engine/Camera/cam_Camera.h"
#include "Engine/Visual/MultiPartObject3D.h"
#include "Engine/Visual/Node3D.h"
#include "Engine/Visual/v_RenderPipeline.h"
#include "Engine/Visual/v_World3D.h"
#include "Platform/d3d9/d3d9_Objects.h"
#include "tools/package_builder.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace visual_test {

// The texts logged with the kind ("error", "warning", ...) on the channel since the log was last cleared.
inline std::vector<std::string> logged(test::LogSession& log, const std::string& kind, const std::string& channel) {
    std::vector<std::string> out;
    const std::string prefix = kind + "|" + channel + "|";
    for (const std::string& line : log.lines())
        if (line.rfind(prefix, 0) == 0)
            out.push_back(line.substr(prefix.size()));
    return out;
}

// Writes the package, keeps its bytes in storage (the cache reads a loaded package in place) and loads it
// under the name; false (with the writer's error as a test failure) when it cannot be written.
inline bool load_package(const char* name, const tp25::Package& package, std::vector<std::vector<u8>>& storage) {
    std::vector<u8> bytes;
    std::string error;
    if (!tp25::write(package, bytes, error)) {
        ADD_FAILURE() << error;
        return false;
    }
    storage.push_back(std::move(bytes));
    InMemStream stream(storage.back().data(), u32(storage.back().size()));
    return ResourceCache::Instance()->load_builtin_package(stream, name);
}

// The four floats a vertex (or pixel) shader constant register of the device holds.
inline std::vector<f32> device_constant(IDirect3DDevice9* device, bool vertex, u32 reg) {
    std::vector<f32> v(4);
    if (vertex)
        device->GetVertexShaderConstantF(reg, v.data(), 1);
    else
        device->GetPixelShaderConstantF(reg, v.data(), 1);
    return v;
}

// One DrawPrimitiveUP as the device received it, with the render states set before it.
struct UpDraw {
    u32 kind = 0;
    u32 prims = 0;
    u32 stride = 0;
    std::map<u32, u32> states; // render state -> value, as last set before the draw
};

// The video system on the null backend with the program's own "BaseRP" on the cache's search path and the visual
// world initialised, the rig's camera set on it (at the origin looking along +Z) unless told otherwise. When it
// goes, the world, the packages, the pipelines, the video system and the cache are shut down in that order, and
// the package bytes loaded through it live until then. Test rigs derive from it and add their own set-up.
class NullWorldRig {
public:
    explicit NullWorldRig(bool with_camera = true) {
        cache->initialize();
        const std::string package = TARVOS_BASE_RP_PACKAGE;
        cache->search_paths().add(package.substr(0, package.rfind('/')).c_str());
        const bool video_up = video->initialize(nullptr);
        render = video->render();
        null = render ? d3d9::NullBackend::of(render->d3d_device()) : nullptr;
        const bool world_up = world->initialize(nullptr);
        world->set_camera(with_camera ? &camera : nullptr);
        _up = video_up && world_up && null;
    }
    virtual ~NullWorldRig() {
        world->set_camera(nullptr);
        if (world->is_initialized())
            world->uninitialize();
        cache->unload_all_packages();
        RenderPipeline::uninitialize();
        if (video->is_initialized())
            video->uninitialize();
        cache->uninitialize();
    }
    NullWorldRig(const NullWorldRig&) = delete;
    NullWorldRig& operator=(const NullWorldRig&) = delete;

    // Whether the video system, the null device and the world came up.
    bool world_up() const { return _up; }
    // Loads the package under the name, its bytes kept by the rig.
    bool load(const char* name, const tp25::Package& package) { return load_package(name, package, storage); }

    std::vector<f32> vs(u32 reg) const { return device_constant(render->d3d_device(), true, reg); }
    std::vector<f32> ps(u32 reg) const { return device_constant(render->d3d_device(), false, reg); }
    // How many calls since the log was last cleared begin with the text (the log is kept).
    u32 calls_starting(const char* text) const {
        u32 n = 0;
        for (u32 i = 0; i < null->call_count(); ++i)
            n += std::strncmp(null->call_text(i), text, std::strlen(text)) == 0;
        return n;
    }
    // The DrawPrimitiveUP calls since the call log was last cleared; the log is cleared afterwards.
    std::vector<UpDraw> up_draws() {
        std::vector<UpDraw> out;
        std::map<u32, u32> states;
        for (u32 i = 0; i < null->call_count(); ++i) {
            const char* text = null->call_text(i);
            unsigned a = 0, b = 0;
            if (std::sscanf(text, "SetRenderState(%u, 0x%x)", &a, &b) == 2) {
                states[a] = b;
            } else if (std::strncmp(text, "DrawPrimitiveUP(", 16) == 0) {
                UpDraw d;
                unsigned kind = 0, prims = 0;
                std::sscanf(text, "DrawPrimitiveUP(%u, %u", &kind, &prims);
                const char* last = std::strrchr(text, ',');
                d.kind = kind;
                d.prims = prims;
                d.stride = last ? u32(std::strtoul(last + 1, nullptr, 10)) : 0;
                d.states = states;
                out.push_back(d);
            }
        }
        null->clear_calls();
        return out;
    }
    // Whether the device's bound vertex program or fragment shader is the named resource.
    bool vertex_program_is(const char* name) const {
        auto* prog =
            static_cast<VertexProgDX9*>(static_cast<VertexProg*>(Handle::get(video->get_vertex_prog(name).handle)));
        IDirect3DVertexShader9* bound = nullptr;
        render->d3d_device()->GetVertexShader(&bound);
        if (bound)
            bound->Release();
        return prog && bound == prog->d3d_shader();
    }
    bool fragment_shader_is(const char* name) const {
        auto* shader = static_cast<FragmentShaderDX9*>(
            static_cast<FragmentShader*>(Handle::get(video->get_fragment_shader(name).handle)));
        IDirect3DPixelShader9* bound = nullptr;
        render->d3d_device()->GetPixelShader(&bound);
        if (bound)
            bound->Release();
        return shader && bound == shader->d3d_shader();
    }

    video_test::NullVideoSession session;
    ResourceCache* cache = ResourceCache::Instance();
    VideoSystem* video = VideoSystem::Instance();
    VisualWorld3D* world = VisualWorld3D::Instance();
    cam::Camera camera;
    RenderDX9* render = nullptr;
    d3d9::NullBackend* null = nullptr;
    // Package bytes the cache reads in place, kept until the rig has unloaded every package.
    std::vector<std::vector<u8>> storage;

private:
    bool _up = false;
};

inline Matrix4 translation(f32 x, f32 y, f32 z) {
    Matrix4 m;
    m.m[3] = x;
    m.m[7] = y;
    m.m[11] = z;
    return m;
}

// The rotation by angle (radians) about +Y: +Z turns towards +X.
inline Matrix4 rotation_y(f32 angle) {
    const f32 c = std::cos(angle), s = std::sin(angle);
    return Matrix4(c, 0, s, 0, 0, 1, 0, 0, -s, 0, c, 0, 0, 0, 0, 1);
}

// A node of class A or B (or any name) that writes what happens to it into a shared log:
// "draw <id> pass <p> bias <b>", "end <id>", "advance <id> <dt>". The bias is read back from the device
// after the render states are flushed, as a draw would send them. A node without a device
// (the do-nothing device of a bare RenderDX9) logs bias 0 without asking.
class LogNode : public Node3D {
public:
    LogNode(std::vector<std::string>& log, const char* id, const HString& cls, const Vector3& at = Vector3())
        : _log(log), _id(id), _class(cls) {
        set_local_xform(translation(at.x, at.y, at.z));
    }

    const HString& class_name() const override { return _class; }
    void draw(RenderDX9& device, u32 pass) override {
        f32 bias = 0.0f;
        if (device.d3d_device()) {
            device.flush_states();
            DWORD value = 0;
            device.d3d_device()->GetRenderState(D3DRS_DEPTHBIAS, &value);
            std::memcpy(&bias, &value, sizeof(bias));
        }
        char text[96];
        std::snprintf(text, sizeof(text), "draw %s pass %u bias %g", _id.c_str(), pass, bias);
        _log.push_back(text);
    }
    void end_batch() override { _log.push_back("end " + _id); }
    void advance(f32 dt) override {
        char text[64];
        std::snprintf(text, sizeof(text), "advance %s %g", _id.c_str(), dt);
        _log.push_back(text);
    }
    void bounding_sphere(BoundingSphere& out) override { out = BoundingSphere(world_position(), 1.0f); }

    const std::string& id() const { return _id; }

private:
    std::vector<std::string>& _log;
    std::string _id;
    const HString& _class;
};

inline const HString& class_a() {
    static const HString name("TestNodeA");
    return name;
}
inline const HString& class_b() {
    static const HString name("TestNodeB");
    return name;
}

// A node that only counts its draws and flushes (nothing it does allocates).
class CountNode : public Node3D {
public:
    explicit CountNode(const Vector3& at) { set_local_xform(translation(at.x, at.y, at.z)); }
    const HString& class_name() const override { return class_a(); }
    void draw(RenderDX9&, u32) override { ++draws; }
    void end_batch() override { ++flushes; }
    void bounding_sphere(BoundingSphere& out) override { out = BoundingSphere(world_position(), 0.5f); }
    u32 draws = 0;
    u32 flushes = 0;
};

// A chain of three parts, each the parent of the next: "root" (local identity), "hand" (local translation
// (0, 2, 0)) and "tip" (local translation (0, -2, 1)), so that their full transforms are the identity, (0, 2, 0)
// and (0, 0, 1). The defaults are those locals; the locals can be written.
class TestParts : public MultiPartObject3D {
public:
    static constexpr u32 Count = 3;

    TestParts() {
        _default[1] = translation(0, 2, 0);
        _default[2] = translation(0, -2, 1);
        for (u32 i = 0; i < Count; ++i)
            _local[i] = _default[i];
    }
    u32 part_count() const override { return Count; }
    const char* part_name(u32 index) const override {
        static const char* names[] = {"root", "hand", "tip"};
        return index < Count ? names[index] : "";
    }
    const char* part_label(u32 index) const override { return index < Count ? "label" : ""; }
    Vector3 part_offset(u32) const override { return {}; }
    i32 part_parent(u32 index) const override { return index < Count ? i32(index) - 1 : -1; }
    bool is_pose_current() const override { return true; }
    Matrix4 part_default_xform(u32 index) const override { return index < Count ? _default[index] : Matrix4(); }
    Matrix4 part_local_xform(u32 index) const override { return index < Count ? _local[index] : Matrix4(); }
    void set_part_local_xform(u32 index, const Matrix4& xform) override {
        if (index < Count) {
            _local[index] = xform;
            ++writes;
        }
    }
    void set_part_local_xforms(const Matrix4* xforms, u32 count) override {
        for (u32 i = 0; i < count && i < Count; ++i)
            set_part_local_xform(i, xforms[i]);
    }
    Matrix4 do_part_xform(u32 index) const override {
        Matrix4 full;
        for (u32 i = 0; i <= index && i < Count; ++i)
            Matrix4::multiply(&full, full, _local[i]);
        return full;
    }

    u32 writes = 0;

private:
    Matrix4 _default[Count];
    Matrix4 _local[Count];
};

// An object without parts.
class NoParts : public MultiPartObject3D {
public:
    u32 part_count() const override { return 0; }
    const char* part_name(u32) const override { return ""; }
    const char* part_label(u32) const override { return ""; }
    Vector3 part_offset(u32) const override { return {}; }
    i32 part_parent(u32) const override { return -1; }
    bool is_pose_current() const override { return true; }
    Matrix4 part_default_xform(u32) const override { return {}; }
    Matrix4 part_local_xform(u32) const override { return {}; }
    void set_part_local_xform(u32, const Matrix4&) override {}
    void set_part_local_xforms(const Matrix4*, u32) override {}
    Matrix4 do_part_xform(u32) const override { return {}; }
};

} // namespace visual_test
