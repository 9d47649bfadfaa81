// The debug drawing of the ambient zones through AudioWorld3D::visualize, read back from the debug-draw line
// batch on the Direct3D 9 stand-in's null backend: sphere sound zones and music zones, orange (1.0, 0.6, 0.0
// times 255, truncated: 255, 153, 0) while they sound and grey (0.75 x 255: 191) while they do not.
#include "AudioWorldTestSupport.h"
#include "Driver/video/video_BuffersDX9.h"
#include "Engine/DebugDraw/DbgDrawTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using sound_test::WorldRig;

namespace {

constexpr u32 Orange = 0xFF000000u | 255u << 16 | 153u << 8 | 0u;
constexpr u32 Grey = 0xFF000000u | 191u << 16 | 191u << 8 | 191u;
constexpr u32 SphereVertices = 1800;

struct LineVertex {
    f32 x, y, z;
    u32 colour;
};

class AmbientDraw_ : public WorldRig {
protected:
    void SetUp() override {
        WorldRig::SetUp();
        ASSERT_TRUE(rig.scene);
        DbgDraw::initialize(rig.render);
        ASSERT_TRUE(DbgDraw::is_initialized());
    }

    std::vector<LineVertex> drawn() {
        const DbgDraw::BatchView batch = DbgDraw::batch_view(DbgDraw::batchLine3D);
        VertexBufferDX9* buffer = batch.buffers[batch.current];
        DbgDraw::render(rig.render, Matrix4(), Matrix4());
        std::vector<LineVertex> out;
        u32 size = 0;
        const u8* bytes = buffer ? d3d9::NullBackend::bytes_of(buffer->d3d_buffer(), &size) : nullptr;
        if (!bytes || batch.count == 0 || batch.count * sizeof(LineVertex) > size)
            return out;
        out.resize(batch.count);
        std::memcpy(out.data(), bytes, batch.count * sizeof(LineVertex));
        return out;
    }
    // The colours of the vertices from first on, each run of one colour once.
    static std::vector<u32> colours(const std::vector<LineVertex>& v, size_t first = 0) {
        std::vector<u32> out;
        for (size_t i = first; i < v.size(); ++i)
            if (out.empty() || out.back() != v[i].colour)
                out.push_back(v[i].colour);
        return out;
    }

    dd_test::Rig rig;
};

TEST_F(AmbientDraw_, SphereSoundZonesShowWhetherTheirSoundPlays) {
    AmbientSound3D* zone = sound_zone(AmbientSound3D::volumeSphere, Vector3(12.0f, 0.0f, 0.0f), 0);
    zone->set_position(1.0f, 2.0f, 3.0f);
    // A box zone is not drawn; its sound is, with the other 3D sounds.
    sound_zone(AmbientSound3D::volumeBox, Vector3(10.0f, 5.0f, 2.0f), 0);

    world()->visualize(*rig.render, 2);
    std::vector<LineVertex> v = drawn();
    ASSERT_EQ(v.size(), 3 * SphereVertices) << "two sounds' range spheres, then the sphere zone";
    const LineVertex& top = v[2 * SphereVertices];
    EXPECT_NEAR(top.x, 1.0f, 1e-4f);
    EXPECT_NEAR(top.y, 2.0f + 12.0f, 1e-4f);
    EXPECT_NEAR(top.z, 3.0f, 1e-4f);
    EXPECT_EQ(colours(v, 2 * SphereVertices), std::vector<u32>{Grey});

    zone->update(Vector3(1.0f, 2.0f, 3.0f));
    ASSERT_TRUE(zone->sound()->is_playing());
    world()->visualize(*rig.render, 2);
    v = drawn();
    ASSERT_EQ(v.size(), 4 * SphereVertices) << "the playing sound adds its reference sphere";
    EXPECT_EQ(colours(v, 3 * SphereVertices), std::vector<u32>{Orange});

    // Other passes draw the 3D sounds' spheres only for pass 2, and no zone.
    for (u32 pass : {0u, 1u, 3u})
        world()->visualize(*rig.render, pass);
    EXPECT_TRUE(drawn().empty());
}

TEST_F(AmbientDraw_, MusicZonesDrawTheirSphereOrBox) {
    AmbientMusic3D* sphere = music_zone(AmbientMusic3D::volumeSphere, Vector3(20.0f, 0.0f, 0.0f), 0);
    sphere->set_transform(Vector3(0.0f, 5.0f, 0.0f), Quaternion());
    AmbientMusic3D* box = music_zone(AmbientMusic3D::volumeBox, Vector3(50.0f, 3.0f, 4.0f), 0);
    box->set_transform(Vector3(10.0f, 0.0f, 0.0f), Quaternion(0.0f, 0.0f, 0.70710677f, 0.70710677f));
    AmbientMusic3D::draw_all();
    std::vector<LineVertex> v = drawn();
    ASSERT_GT(v.size(), SphereVertices);
    EXPECT_NEAR(v[0].y, 25.0f, 1e-4f) << "the sphere's top";
    EXPECT_EQ(colours(v), std::vector<u32>{Grey});
    // The box, turned a quarter about z: its long side lies along y, around (10, 0, 0).
    f32 most_x = 0.0f, most_y = 0.0f, most_z = 0.0f;
    for (size_t i = SphereVertices; i < v.size(); ++i) {
        most_x = std::max(most_x, std::fabs(v[i].x - 10.0f));
        most_y = std::max(most_y, std::fabs(v[i].y));
        most_z = std::max(most_z, std::fabs(v[i].z));
    }
    EXPECT_NEAR(most_x, 3.0f, 1e-4f);
    EXPECT_NEAR(most_y, 50.0f, 1e-4f);
    EXPECT_NEAR(most_z, 4.0f, 1e-4f);

    sphere->update(Vector3(0.0f, 5.0f, 0.0f));
    ASSERT_TRUE(wait_for([&] { return sphere->stream()->is_playing(); }));
    world()->visualize(*rig.render, 2);
    v = drawn();
    ASSERT_GT(v.size(), SphereVertices);
    EXPECT_EQ(colours(std::vector<LineVertex>(v.begin(), v.begin() + SphereVertices)), std::vector<u32>{Orange});
    EXPECT_EQ(colours(v, SphereVertices), std::vector<u32>{Grey});
}

} // namespace
