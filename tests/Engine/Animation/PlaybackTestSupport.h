// Shared by the playback and motion-tree tests: reference tables written by the Python scripts, and clips
// packed from their text form by the clip writer into the "Animation2" pool.
#pragma once

#include "Core/io/io_MemStream.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Engine/Animation/ani_Clip.h"
#include "Engine/Visual/MultiPartObject3D.h"
#include "Engine/Visual/MultiPartPose.h"
#include "tools/animation_clip_writer.h"
#include "tools/package_builder.h"

#include "ReferenceTable.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace playback_support {

using Table = test::ReferenceTable;

inline Table reference_table(const std::string& script, const std::string& folder) {
    return test::reference_table(script, folder);
}

// The numbers of the line name; a failure and zeros when there is none.
inline const std::vector<f64>& entry(const Table& table, const std::string& name) {
    static const std::vector<f64> none(32, 0.0);
    auto it = table.find(name);
    EXPECT_NE(it, table.end()) << name;
    return it == table.end() ? none : it->second;
}

// A part object from a subclass's names and parents; every transform is the identity.
class FakeParts : public MultiPartObject3D {
public:
    Vector3 part_offset(u32) const override { return {}; }
    bool is_pose_current() const override { return true; }
    Matrix4 part_default_xform(u32) const override { return {}; }
    Matrix4 part_local_xform(u32) const override { return {}; }
    void set_part_local_xform(u32, const Matrix4&) override {}
    void set_part_local_xforms(const Matrix4*, u32) override {}
    Matrix4 do_part_xform(u32) const override { return {}; }
};

// The pool with the clips (name, text source) loaded as the package "Clips"; undone by the destructor.
struct ClipPool {
    explicit ClipPool(const std::vector<std::pair<std::string, std::string>>& clips) {
        ResourceCache::Instance()->initialize();
        ani2::Clip::register_pool();
        tp25::Package p;
        for (const auto& c : clips) {
            tp25::ClipDescription d;
            std::string error;
            EXPECT_TRUE(tp25::clip_description(c.second, d, error)) << c.first << ": " << error;
            p.add("Animation2", c.first, 7, tp25::clip_payload(d));
        }
        std::vector<u8> bytes;
        std::string error;
        EXPECT_TRUE(tp25::write(p, bytes, error)) << error;
        InMemStream stream(bytes.data(), u32(bytes.size()));
        EXPECT_TRUE(ResourceCache::Instance()->load_builtin_package(stream, "Clips"));
    }
    ~ClipPool() {
        ResourceCache::Instance()->unload_package("Clips");
        ani2::Clip::unregister_pool();
    }
};

// Part i's rotation and translation against v (x y z w, x y z).
inline void expect_part(const MultiPartPose& pose, u32 i, const std::vector<f64>& v, f64 tolerance = 1e-6) {
    SCOPED_TRACE(testing::Message() << "part " << i);
    const f32 got[7] = {pose.rotation(i).x,    pose.rotation(i).y,    pose.rotation(i).z,   pose.rotation(i).w,
                        pose.translation(i).x, pose.translation(i).y, pose.translation(i).z};
    for (u32 k = 0; k < 7 && k < v.size(); ++k)
        EXPECT_NEAR(got[k], v[k], tolerance) << "value " << k;
}

} // namespace playback_support
