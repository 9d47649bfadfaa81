// The debug spheres of 3D sounds, read back from the debug-draw line batch on the Direct3D 9 stand-in's null
// backend: 1,800 vertices a sphere, the first at the top of the sphere (centre + radius along y).
#include "Driver/video/video_BuffersDX9.h"
#include "Engine/DebugDraw/DbgDrawTestSupport.h"
#include "Engine/Sound3D/a_Sound3D.h"

#include "SoundTestSupport.h"

#include <cstring>

using sound_test::at;

namespace {

struct SphereVertex {
    f32 x, y, z;
    u32 colour;
};

class Sound3DDrawTest : public sound_test::AudioRig {
protected:
    void SetUp() override {
        AudioRig::SetUp();
        add_tones();
        ASSERT_TRUE(rig.scene);
        DbgDraw::initialize(rig.render);
        ASSERT_TRUE(DbgDraw::is_initialized());
    }

    // The vertices of the spheres queued since the last call, as the device holds them after the render.
    std::vector<SphereVertex> drawn() {
        const DbgDraw::BatchView batch = DbgDraw::batch_view(DbgDraw::batchLine3D);
        VertexBufferDX9* buffer = batch.buffers[batch.current];
        DbgDraw::render(rig.render, Matrix4(), Matrix4());
        std::vector<SphereVertex> out;
        u32 size = 0;
        const u8* bytes = buffer ? d3d9::NullBackend::bytes_of(buffer->d3d_buffer(), &size) : nullptr;
        if (!bytes || batch.count == 0 || batch.count * sizeof(SphereVertex) > size)
            return out;
        out.resize(batch.count);
        memcpy(out.data(), bytes, batch.count * sizeof(SphereVertex));
        return out;
    }

    dd_test::Rig rig;
};

struct Sphere {
    f32 radius;
    u32 colour;
};

void expect_spheres(const std::vector<SphereVertex>& v, const Vector3& centre, const std::vector<Sphere>& spheres) {
    ASSERT_EQ(v.size(), spheres.size() * 1800u);
    for (size_t i = 0; i < spheres.size(); ++i) {
        const SphereVertex& top = v[i * 1800];
        EXPECT_NEAR(top.x, centre.x, 1e-4f) << i;
        EXPECT_NEAR(top.y, centre.y + spheres[i].radius, 1e-4f) << i;
        EXPECT_NEAR(top.z, centre.z, 1e-4f) << i;
        for (size_t k = 0; k < 1800; ++k)
            ASSERT_EQ(v[i * 1800 + k].colour, spheres[i].colour) << i << " " << k;
    }
}

} // namespace

TEST_F(Sound3DDrawTest, SpheresShowTheRangesAndWhetherAVoiceIsHeld) {
    Sound3D sound;
    sound.set_world_matrix(at(1, 2, 3));
    sound.set_max_distance(50.0f);
    ASSERT_TRUE(sound.set_buffer("long_mono"));

    sound.draw(*rig.render, 2);
    expect_spheres(drawn(), {1, 2, 3}, {{50.0f, 0xFF00007Fu}});

    ASSERT_TRUE(sound.play());
    Sound3D::visualize_all(*rig.render, 2);
    expect_spheres(drawn(), {1, 2, 3}, {{1.0f, 0xFF0000FFu}, {50.0f, 0xFF00FFFFu}});

    // Only the debug pass draws.
    for (const u32 pass : {0u, 1u, 3u})
        sound.draw(*rig.render, pass);
    EXPECT_TRUE(drawn().empty());
    EXPECT_TRUE(sound.stop());
}
