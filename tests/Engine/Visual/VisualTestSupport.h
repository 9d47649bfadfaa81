// What the 3D visualization tests share: scene nodes of test classes that log their draws (with the
// depth bias the device had), their batch flushes and their advances; a part object with fixed parts;
// and transform builders.
#pragma once

#include "Driver/video/VideoTestSupport.h"
#include "Engine/Visual/MultiPartObject3D.h"
#include "Engine/Visual/Node3D.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace visual_test {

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

// Parts "root" (identity), "hand" (translation (0, 2, 0)) and "tip" (translation (0, 0, 1)).
class TestParts : public MultiPartObject3D {
public:
    u32 part_count() const override { return 3; }
    const char* part_name(u32 index) const override {
        static const char* names[] = {"root", "hand", "tip"};
        return index < 3 ? names[index] : "";
    }
    Matrix4 do_part_xform(u32 index) const override {
        return index == 1 ? translation(0, 2, 0) : index == 2 ? translation(0, 0, 1) : Matrix4();
    }
};

} // namespace visual_test
