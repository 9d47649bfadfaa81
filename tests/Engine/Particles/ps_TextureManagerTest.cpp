// The render-target pool on the null backend: loans by exact size, reuse after return, the names of new
// targets, returns of foreign or already returned targets, a failed creation, loans outside initialise and
// uninitialise, and that uninitialise leaves no texture behind.
#include "Engine/Particles/ps_TextureManager.h"

#include "Core/ct/Handle.h"
#include "Driver/video/video_TextureDX9.h"
#include "Platform/d3d9/d3d9_Control.h"

#include "Engine/Visual/VisualTestSupport.h"

#include <string>
#include <vector>

namespace {

// The video system on the null backend and a fresh, initialised pool; the pool is gone afterwards.
class TextureManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(rig.world_up());
        textures_before = TextureDX9::count();
        pool = vfx::TextureManager::Instance();
        ASSERT_TRUE(pool->initialize());
        log.clear();
    }
    void TearDown() override {
        pool->uninitialize();
        vfx::TextureManager::destroy_instance();
        d3d9::clear_failures();
    }
    Texture_ref loan(u32 w, u32 h) {
        Texture_ref out{};
        pool->alloc_render_target(out, w, h);
        return out;
    }
    static const TextureDX9* texture(Texture_ref ref) {
        return static_cast<const TextureDX9*>(static_cast<const Texture*>(Handle::get(ref.handle)));
    }
    static std::string name(Texture_ref ref) {
        const TextureDX9* t = texture(ref);
        return t ? t->name().text() : "<none>";
    }
    // The lines the pool logged, as "kind|text".
    std::vector<std::string> pool_lines() {
        std::vector<std::string> out;
        const std::string channel = std::string("|") + vfx::TextureManager::Channel + "|";
        for (const std::string& line : log.lines()) {
            const size_t at = line.find(channel);
            if (at != std::string::npos)
                out.push_back(line.substr(0, at) + "|" + line.substr(at + channel.size()));
        }
        return out;
    }

    visual_test::NullWorldRig rig;
    test::LogSession log;
    vfx::TextureManager* pool = nullptr;
    u32 textures_before = 0;
};

TEST_F(TextureManagerTest, LoansReuseReturnedTargetsOfTheirSizeAndNameNewOnesByIndex) {
    const Texture_ref a = loan(128, 128), b = loan(128, 128);
    EXPECT_EQ(name(a), "vfx:rt[0]");
    EXPECT_EQ(name(b), "vfx:rt[1]");
    ASSERT_NE(texture(a), nullptr);
    EXPECT_EQ(texture(a)->width(), 128u);
    EXPECT_EQ(texture(a)->height(), 128u);
    EXPECT_EQ(texture(a)->format(), 21u);
    pool->free_render_target(a);
    pool->free_render_target(b);
    EXPECT_EQ(texture(loan(128, 128)), texture(a));
    const Texture_ref c = loan(256, 256);
    EXPECT_EQ(name(c), "vfx:rt[2]");
    EXPECT_EQ(pool->render_target_count(), 3u);
    EXPECT_TRUE(pool_lines().empty());
}

TEST_F(TextureManagerTest, AFreeTargetServesOnlyItsOwnWidthAndHeight) {
    const Texture_ref wide = loan(128, 64);
    pool->free_render_target(wide);
    const Texture_ref tall = loan(64, 128);
    EXPECT_NE(texture(tall), texture(wide));
    EXPECT_EQ(name(tall), "vfx:rt[1]");
    EXPECT_EQ(texture(tall)->width(), 64u);
    EXPECT_EQ(texture(tall)->height(), 128u);
    EXPECT_FALSE(pool->in_use(0));
    EXPECT_TRUE(pool->in_use(1));
}

TEST_F(TextureManagerTest, ReturnsOfForeignNullOrReturnedTargetsChangeNothing) {
    const Texture_ref lent = loan(128, 128);
    pool->free_render_target(lent);
    pool->free_render_target(lent);
    EXPECT_TRUE(pool_lines().empty()) << "a second return is silent";

    TextureDX9* foreign = rig.render->create_texture("tex/foreign");
    ASSERT_NE(foreign, nullptr);
    pool->free_render_target(foreign->ref());
    pool->free_render_target(Texture_ref{});
    EXPECT_EQ(pool_lines(),
              (std::vector<std::string>{"warning|ignoring attempt to free non-allocated texture \"tex/foreign\"\n",
                                        "warning|ignoring attempt to free non-allocated texture \"(null)\"\n"}));
    delete foreign;
    EXPECT_EQ(pool->render_target_count(), 1u);
    EXPECT_FALSE(pool->in_use(0));
}

TEST_F(TextureManagerTest, AFailedCreationKeepsTheCountSoTheNextTargetTakesItsIndex) {
    loan(128, 128);
    ASSERT_TRUE(d3d9::inject_failure(d3d9::methodCreateTexture, 1, D3DERR_OUTOFVIDEOMEMORY));
    const Texture_ref failed = loan(32, 32);
    EXPECT_TRUE(failed.handle.is_null());
    EXPECT_EQ(pool->render_target_count(), 1u);
    EXPECT_EQ(TextureDX9::count(), textures_before + 1);
    const std::vector<std::string> lines = pool_lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "error|failed to alloc render-target 32x32\n");
    EXPECT_EQ(name(loan(32, 32)), "vfx:rt[1]");
}

TEST_F(TextureManagerTest, LoansAndReturnsOutsideInitialiseAreRefusedAndUninitialiseFreesEveryTarget) {
    const Texture_ref kept = loan(128, 128);
    loan(64, 64);
    EXPECT_EQ(TextureDX9::count(), textures_before + 2);
    pool->uninitialize();
    EXPECT_EQ(TextureDX9::count(), textures_before);
    EXPECT_EQ(pool->render_target_count(), 0u);
    EXPECT_EQ(texture(kept), nullptr);

    const Texture_ref refused = loan(128, 128);
    EXPECT_TRUE(refused.handle.is_null());
    pool->free_render_target(kept);
    EXPECT_EQ(pool_lines(), (std::vector<std::string>{"error|not initialized, alloc_render_target failed\n",
                                                      "error|not initialized, free_render_target failed\n"}));
    EXPECT_EQ(TextureDX9::count(), textures_before);
}

} // namespace

namespace {

TEST(TextureManager, ALoanBeforeInitialiseIsRefusedWithAnError) {
    vfx::TextureManager::destroy_instance();
    test::LogSession log;
    Texture_ref out{};
    vfx::TextureManager::Instance()->alloc_render_target(out, 128, 128);
    EXPECT_TRUE(out.handle.is_null());
    EXPECT_EQ(vfx::TextureManager::Instance()->render_target_count(), 0u);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0], "error|vfx::TextureManager|not initialized, alloc_render_target failed\n");
    vfx::TextureManager::destroy_instance();
}

} // namespace
