// The normalization cube map: every texel against normalization_cubemap_ref.py, which computes the map from
// its rules alone; the failures of creation and of a face lock; the map the world builds when it starts.
#include "Engine/Visual/v_World3D.h"

#include "Core/rc/rc_ResourceCache.h"
#include "Driver/video/video_SystemDX9.h"
#include "Driver/video/video_TextureDX9.h"
#include "Platform/d3d9/d3d9_Control.h"
#include "ImageTestSupport.h"
#include "TestSupport.h"
#include "VisualTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// The null backend with the video system up; the map destroyed when it goes.
class CubeRig {
public:
    CubeRig() { EXPECT_TRUE(video->initialize(nullptr)); }
    ~CubeRig() {
        world->destroy_normalization_cubemap();
        video->uninitialize();
    }
    CubeRig(const CubeRig&) = delete;
    CubeRig& operator=(const CubeRig&) = delete;

    video_test::NullVideoSession session;
    VideoSystem* video = VideoSystem::Instance();
    VisualWorld3D* world = VisualWorld3D::Instance();
};

// The texels of every face of the map, face by face, row by row.
std::vector<u32> texels_of(TextureDX9& cube) {
    std::vector<u32> out;
    for (u32 face = 0; face < 6; ++face) {
        u32 pitch = 0;
        const u8* bytes = static_cast<const u8*>(cube.lock_face(face, 0, &pitch));
        if (!bytes) {
            ADD_FAILURE() << "face " << face << " does not lock";
            return {};
        }
        for (u32 r = 0; r < cube.height(); ++r)
            for (u32 c = 0; c < cube.width(); ++c) {
                u32 texel = 0;
                std::memcpy(&texel, bytes + size_t(r) * pitch + size_t(c) * 4, 4);
                out.push_back(texel);
            }
        cube.unlock_face(face, 0);
    }
    return out;
}

std::vector<u32> reference(u32 edge) {
    const std::string file = "cube-" + std::to_string(edge) + ".bin";
    if (!test::run_command(std::string("/usr/bin/python3 '") + TARVOS_VISUAL_TEST_SCRIPTS +
                           "/normalization_cubemap_ref.py' " + std::to_string(edge) + " " + file))
        return {};
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<u32> out(bytes.size() / 4);
    std::memcpy(out.data(), bytes.data(), out.size() * 4);
    return out;
}

u32 rgb(u32 r, u32 g, u32 b) {
    return r << 16 | g << 8 | b;
}

TEST(NormalizationCubeMap, EveryTexelMatchesTheReference) {
    CubeRig rig;
    for (u32 edge : {2u, 3u, 8u, 256u}) {
        SCOPED_TRACE(edge);
        ASSERT_TRUE(rig.world->create_normalization_cubemap(edge, 1));
        TextureDX9* cube = rig.world->normalization_cubemap();
        ASSERT_NE(cube, nullptr);
        EXPECT_STREQ(cube->name().text(), ":norm-cubemap");
        EXPECT_EQ(cube->type(), u32(Texture::typeCube));
        EXPECT_EQ(cube->format(), 22u);
        EXPECT_EQ(cube->width(), edge);
        const std::vector<u32> expected = reference(edge);
        ASSERT_EQ(expected.size(), size_t(6) * edge * edge);
        const std::vector<u32> actual = texels_of(*cube);
        ASSERT_EQ(actual.size(), expected.size());
        for (size_t i = 0; i < actual.size(); ++i)
            ASSERT_EQ(actual[i], expected[i]) << "face " << i / (edge * edge) << " texel " << i % (edge * edge);
    }
}

TEST(NormalizationCubeMap, CornersCentresAndAxesEncodeAsTheRulesSay) {
    CubeRig rig;
    struct Case {
        u32 edge, face, row, column, texel;
    } cases[] = {
        {2, 0, 0, 0, rgb(200, 200, 200)}, // (1, 1, 1) / sqrt 3: trunc(1.577 x 127)
        {2, 5, 1, 1, rgb(53, 53, 53)},    // (-1, -1, -1) / sqrt 3
        {3, 4, 1, 1, rgb(127, 127, 254)}, // the centre of +Z is (0, 0, 1)
        {255, 4, 127, 127, rgb(127, 127, 254)}, {3, 1, 1, 1, rgb(0, 127, 127)}, // -X: -1 encodes as 0
        {3, 2, 1, 1, rgb(127, 254, 127)},                                       // +Y: +1 as 254, not 255
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "edge " << c.edge << " face " << c.face);
        ASSERT_TRUE(rig.world->create_normalization_cubemap(c.edge, 1));
        const std::vector<u32> texels = texels_of(*rig.world->normalization_cubemap());
        ASSERT_EQ(texels.size(), size_t(6) * c.edge * c.edge);
        EXPECT_EQ(texels[(size_t(c.face) * c.edge + c.row) * c.edge + c.column], c.texel);
    }
}

TEST(NormalizationCubeMap, FailuresLeaveNoMapAndSayWhy) {
    test::LogSession log;
    CubeRig rig;
    struct Case {
        d3d9::Method method;
        u32 after;
        const char* error;
    } cases[] = {
        {d3d9::methodCreateCubeTexture, 0, "failed to create normalization-cubemap\n"},
        {d3d9::methodCubeLockRect, 3, "failed to create normalization-cubemap (can't lock face 3)\n"},
    };
    const u32 textures_before = TextureDX9::count();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        ASSERT_TRUE(rig.world->create_normalization_cubemap(4, 1));
        log.clear();
        ASSERT_TRUE(d3d9::inject_failure(c.method, 1, E_OUTOFMEMORY, c.after));
        EXPECT_FALSE(rig.world->create_normalization_cubemap(8, 1));
        EXPECT_EQ(rig.world->normalization_cubemap(), nullptr);
        EXPECT_EQ(TextureDX9::count(), textures_before);
        EXPECT_EQ(visual_test::logged(log, "error", "VisualWorld3D"), Lines{c.error});
        d3d9::clear_failures();
    }
}

TEST(NormalizationCubeMap, AnEdgeOfOneIsRefusedAndAMissingDeviceKeepsWhatExists) {
    test::AssertRecorder asserts;
    {
        CubeRig rig;
        ASSERT_TRUE(rig.world->create_normalization_cubemap(4, 1));
        TextureDX9* built = rig.world->normalization_cubemap();
        for (u32 edge : {0u, 1u})
            EXPECT_FALSE(rig.world->create_normalization_cubemap(edge, 1));
        ASSERT_EQ(asserts.failures().size(), 2u);
        EXPECT_EQ(asserts.failures()[0].expression, "edge_sz > 1");
        EXPECT_EQ(rig.world->normalization_cubemap(), built);
        rig.world->destroy_normalization_cubemap();
        rig.world->destroy_normalization_cubemap();
        EXPECT_EQ(rig.world->normalization_cubemap(), nullptr);
    }
    // Without a render device nothing is built and nothing is there to answer true.
    EXPECT_FALSE(VisualWorld3D::Instance()->create_normalization_cubemap(4, 1));
}

TEST(NormalizationCubeMap, TheWorldBuildsItsMapAtStartAndDestroysItAtTheEnd) {
    CubeRig rig;
    ResourceCache::Instance()->initialize();
    ASSERT_TRUE(rig.world->initialize(nullptr));
    TextureDX9* cube = rig.world->normalization_cubemap();
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->width(), 256u);
    EXPECT_EQ(cube->height(), 256u);
    rig.world->uninitialize();
    EXPECT_EQ(rig.world->normalization_cubemap(), nullptr);
    ResourceCache::Instance()->uninitialize();
}

} // namespace
