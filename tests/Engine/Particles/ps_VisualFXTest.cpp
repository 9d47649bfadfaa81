// The VisualFX module: the particle memory from its node, the manager its update creates and updates (disabled
// or not), and the order of its shutdown; the texture manager's life cycle and the shared-object slot.
#include "Engine/Particles/ps_VisualFX.h"

#include "Core/da/da_Enum.h"
#include "Core/da/da_Parser.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_MemStream.h"
#include "Engine/Particles/ps_Classes.h"
#include "Engine/Particles/ps_Manager.h"
#include "Engine/Particles/ps_Render.h"
#include "Engine/Particles/ps_TextureManager.h"

#include "ManagerTestSupport.h"

#include <cstring>

namespace manager_test {
namespace {

// What was in place when each step of the shutdown ran.
struct Seen {
    bool pools = false;
    bool memory = false;
    bool textures = false;
    bool renderer = false;
    bool shared = false;
};
std::vector<std::pair<std::string, Seen>>& seen() {
    static std::vector<std::pair<std::string, Seen>> steps;
    return steps;
}
void note(const char* step) {
    Seen s;
    s.pools = ps_Manager::exists() && ps_Manager::Instance()->pool_count() > 0;
    s.memory = ps_Container::memory_size() > 0;
    s.textures = vfx::TextureManager::exists() && vfx::TextureManager::Instance()->is_initialized();
    s.renderer = ps_Render::instance() != nullptr;
    s.shared = VisualFX::shared_object() != nullptr;
    seen().emplace_back(step, s);
}

struct SharedThing : vfx::SharedObject {
    ~SharedThing() override { note("shared"); }
};
struct NotedSystem : ps::OmniColor3 {
    ~NotedSystem() override { note("system"); }
};
vfx::ParticleSystem* make_noted() {
    return new NotedSystem();
}

// A module of its own per test, with a fresh particle manager; everything it made is gone afterwards.
class VisualFXTest : public FilesFixture {
protected:
    void SetUp() override {
        FilesFixture::SetUp();
        ps_Container::shutdown_memory();
        ps_Manager::destroy_instance();
        seen().clear();
    }
    void TearDown() override {
        if (module.is_initialized())
            module.uninitialize();
        ps_Manager::destroy_instance();
        vfx::TextureManager::destroy_instance();
        FilesFixture::TearDown();
    }
    // The module's node parsed from text ("" for none).
    DataTree::Node* node(const char* text) {
        InMemStream in(text, u32(std::strlen(text)));
        DataParser parser;
        EXPECT_TRUE(parser.parse(&in, &tree)) << text;
        return tree.get_node("/VisualFX");
    }

    DataTree tree;
    VisualFX module;
};

TEST_F(VisualFXTest, TheParticleMemoryComesFromTheNode) {
    const struct {
        const char* text;
        u32 bytes;
        const char* logged;
    } rows[] = {
        {"VisualFX { particle_mem_size = 2000000.7 }", 2000000, "particle mem-size set to 2'000'000\n"},
        {"VisualFX { other = 5 }", 1048576, "particle mem-size set to 1'048'576\n"},
        {nullptr, 1048576, "particle mem-size set to 1'048'576\n"},
        // A negative size truncates to no memory; a text is the attribute's assertion and the default.
        {"VisualFX { particle_mem_size = -5 }", 0, "particle mem-size set to 0\n"},
        {"VisualFX { particle_mem_size = \"big\" }", 1048576, "particle mem-size set to 1'048'576\n"},
    };
    for (const auto& row : rows) {
        log.clear();
        asserts.clear();
        ASSERT_TRUE(module.initialize(row.text ? node(row.text) : nullptr)) << (row.text ? row.text : "no node");
        EXPECT_EQ(asserts.count(), row.text && std::strstr(row.text, "big") ? 1u : 0u);
        EXPECT_EQ(ps_Container::memory_size(), row.bytes);
        const std::vector<std::string> logged = lines("note", "vfx.ParticleSystem");
        EXPECT_NE(std::find(logged.begin(), logged.end(), row.logged), logged.end()) << row.logged;
        EXPECT_TRUE(vfx::TextureManager::Instance()->is_initialized());
        EXPECT_TRUE(ps_Manager::exists());
        EXPECT_NE(ps_Render::instance(), nullptr);
        EXPECT_TRUE(Enum::is_registered(ps_Render::OrientationEnum));
        ASSERT_TRUE(module.uninitialize());
        EXPECT_EQ(ps_Container::memory_size(), 0u);
    }
    EXPECT_STREQ(module.name(), "VisualFX");
}

TEST_F(VisualFXTest, AnUpdateBeforeInitialisationCreatesTheManager) {
    ASSERT_FALSE(ps_Manager::exists());
    module.update(16.0f);
    ASSERT_TRUE(ps_Manager::exists());
    EXPECT_EQ(ps_Manager::Instance()->pool_count(), 0u);
}

TEST_F(VisualFXTest, ADisabledModuleStillUpdatesTheManagerInSeconds) {
    Core::Instance()->set_auto_reload(true);
    const struct {
        bool disabled;
        f32 dt_ms, countdown;
    } rows[] = {{true, 16.0f, 2.5f}, {true, 500.0f, 2.0f}, {false, 1500.0f, 0.5f}, {true, 1000.0f, 2.5f}};
    for (const auto& row : rows) {
        module.set_disabled(row.disabled);
        module.update(row.dt_ms);
        EXPECT_FLOAT_EQ(ps_Manager::Instance()->reload_countdown(), row.countdown) << row.dt_ms;
    }
}

TEST_F(VisualFXTest, ShutdownReleasesTheSharedObjectThenTheSystemsThenTheMemoryThenTheTextures) {
    ASSERT_TRUE(module.initialize(nullptr));
    ps_Manager* manager = ps_Manager::Instance();
    manager->register_class(&make_noted, "fx");
    write("a.tc", "particle_system { max_particle_count = 10 }\n");
    manager->register_subclass("fx", "a", "a.tc");
    manager->preallocate("fx", 2);
    ASSERT_NE(manager->spawn("fx", "a", Matrix4()), nullptr);
    VisualFX::set_shared_object(new SharedThing());

    ASSERT_TRUE(module.uninitialize());
    note("after");
    ASSERT_EQ(seen().size(), 4u);
    // step: pools, memory, textures, renderer, shared object still there
    const struct {
        const char* step;
        bool pools, memory, textures, renderer, shared;
    } expected[] = {{"shared", true, true, true, true, true},
                    {"system", true, true, true, true, false},
                    {"system", true, true, true, true, false},
                    {"after", false, false, false, false, false}};
    for (size_t i = 0; i < seen().size(); ++i) {
        const Seen& s = seen()[i].second;
        EXPECT_EQ(seen()[i].first, expected[i].step) << i;
        EXPECT_EQ(s.pools, expected[i].pools) << i;
        EXPECT_EQ(s.memory, expected[i].memory) << i;
        EXPECT_EQ(s.textures, expected[i].textures) << i;
        EXPECT_EQ(s.renderer, expected[i].renderer) << i;
        EXPECT_EQ(s.shared, expected[i].shared) << i;
    }
    EXPECT_FALSE(module.is_initialized());
    EXPECT_EQ(manager->find_class(StringUtil::hash("fx")), nullptr);
}

TEST(VisualFXSlot, ReleasingTheSharedObjectDeletesItOnce) {
    static int deleted = 0;
    struct Counted : vfx::SharedObject {
        ~Counted() override { ++deleted; }
    };
    deleted = 0;
    VisualFX::set_shared_object(new Counted());
    VisualFX::set_shared_object(new Counted()); // the first one goes
    EXPECT_EQ(deleted, 1);
    VisualFX::release_shared_object();
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(VisualFX::shared_object(), nullptr);
    VisualFX::release_shared_object();
    EXPECT_EQ(deleted, 2);
}

TEST(TextureManager, InitialiseAnswersTrueAndUninitialiseEndsIt) {
    vfx::TextureManager* tm = vfx::TextureManager::Instance();
    EXPECT_TRUE(tm->initialize());
    EXPECT_TRUE(tm->is_initialized());
    tm->uninitialize();
    EXPECT_FALSE(tm->is_initialized());
    EXPECT_EQ(tm->render_target_count(), 0u);
    vfx::TextureManager::destroy_instance();
    EXPECT_FALSE(vfx::TextureManager::exists());
}

} // namespace
} // namespace manager_test
