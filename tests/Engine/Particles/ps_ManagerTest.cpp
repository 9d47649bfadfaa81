// The particle manager: class and subclass registration, pre-allocation, spawning from the pools and recycling
// released systems, the errors of unknown names, and re-reading changed subclass files while auto-reload is on
// (file times and the clock are the test's).
#include "Engine/Particles/ps_Manager.h"

#include "Core/math/Matrix4.h"
#include "Core/str/StringUtil.h"
#include "Engine/Particles/ps_Classes.h"
#include "Engine/Visual/v_MaterialEnums.h"

#include "ManagerTestSupport.h"
#include "ParticleTestSupport.h"

#include <cstdio>
#include <set>

namespace manager_test {
namespace {

// The manager of one test (the singleton stays out of it).
struct Manager : ps_Manager {
    Manager() = default;
};

vfx::ParticleSystem* make_omni() {
    return new ps::OmniColor3();
}
vfx::ParticleSystem* make_point() {
    return new ps::PointColor3Scale2();
}

std::string hex(u32 v) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", v);
    return text;
}

// A subclass file: its capacity tells which configuration a system has; particles live half a second.
std::string config(u32 capacity, f32 rate = 100.0f) {
    char text[512];
    std::snprintf(text, sizeof text,
                  "particle_system {\n"
                  "    max_particle_count = %u\n"
                  "    omni_emitter {\n"
                  "        rate = %g\n"
                  "        particle_life_time { min = 0.5; max = 0.5 }\n"
                  "    }\n"
                  "}\n",
                  capacity, rate);
    return text;
}

class ManagerTest : public FilesFixture {
protected:
    void TearDown() override {
        manager.release_pools();
        FilesFixture::TearDown();
    }
    // Registers the class "fx" (omni) with the subclasses of the capacities, named "a", "b", ... in "a.tc", ...
    void register_fx(const std::vector<u32>& capacities) {
        manager.register_class(&make_omni, "fx");
        for (size_t i = 0; i < capacities.size(); ++i) {
            const std::string name(1, char('a' + i));
            write(name + ".tc", config(capacities[i]));
            manager.register_subclass("fx", name.c_str(), (name + ".tc").c_str());
        }
        log.clear();
    }
    vfx::ParticleSystem* spawn(const char* sub) { return manager.spawn("fx", sub, Matrix4()); }
    u32 fx_free() const { return manager.free_count(fx); }
    u32 fx_systems() const { return manager.system_count(fx); }

    const u32 fx = StringUtil::hash("fx");
    Manager manager;
};

TEST_F(ManagerTest, AClassRegisteredTwiceKeepsItsFirstCreatorSilently) {
    manager.register_class(&make_omni, "fx");
    EXPECT_EQ(lines("note", "vfx.ParticleSystem"),
              std::vector<std::string>{"\"fx\" class registered (" + hex(fx) + ")\n"});
    log.clear();
    manager.register_class(&make_point, "fx");
    EXPECT_TRUE(log.lines().empty());
    ASSERT_EQ(manager.pool_count(), 1u);
    EXPECT_EQ(manager.pool(fx)->creator, &make_omni);
    EXPECT_STREQ(manager.pool(fx)->name, "fx");

    // A long name is kept cut to 59 characters, and found by the hash of the whole name.
    const std::string longer(70, 'n');
    manager.register_class(&make_point, longer.c_str());
    ASSERT_NE(manager.find_class(StringUtil::hash(longer.c_str())), nullptr);
    EXPECT_EQ(std::string(manager.find_class(StringUtil::hash(longer.c_str()))->name.text()), longer.substr(0, 59));
    EXPECT_EQ(manager.pool_count(), 2u);
}

TEST_F(ManagerTest, ASubclassNeedsItsClassAndReadableParsableFile) {
    write("a.tc", config(100));
    manager.register_subclass("fx", "a", "a.tc");
    EXPECT_EQ(lines("error", "ParticleSystem"),
              std::vector<std::string>{"can't add subclass to unknown class \"fx\", ignoring \"a\"\n"});

    manager.register_class(&make_omni, "fx");
    log.clear();
    manager.register_subclass("fx", "a", "a.tc");
    const u32 a = StringUtil::hash("a");
    EXPECT_EQ(lines("note", "vfx.ParticleSystem"),
              std::vector<std::string>{"\"fx\".\"a\" subclass registered ([" + hex(a) + "] \"a.tc\")\n"});
    const ps_Manager::Subclass* sub = manager.find_subclass(fx, a);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->id, a);
    EXPECT_STREQ(sub->path.text(), "a.tc");
    EXPECT_EQ(sub->time, at_second(1));
    ASSERT_NE(sub->config->find_attribute("particle_system.max_particle_count"), nullptr);

    log.clear();
    write("other.tc", config(7));
    manager.register_subclass("fx", "a", "other.tc");
    EXPECT_EQ(lines("error", "ParticleSystem"),
              std::vector<std::string>{"subclass \"a\" of class \"fx\" already registered, ignoring\n"});
    EXPECT_STREQ(manager.find_subclass(fx, a)->path.text(), "a.tc");

    // Files that cannot be had register nothing.
    write("broken.tc", "particle_system { max_particle_count = 5 }\n}\n");
    const struct {
        const char* name;
        const char* path;
    } refused[] = {{"missing", "missing.tc"}, {"broken", "broken.tc"}, {"outside", "../outside.tc"}};
    for (const auto& row : refused) {
        log.clear();
        manager.register_subclass("fx", row.name, row.path);
        EXPECT_EQ(manager.find_subclass(fx, StringUtil::hash(row.name)), nullptr) << row.path;
        EXPECT_FALSE(lines("error", "ParticleSystem").empty()) << row.path;
    }
}

TEST_F(ManagerTest, PoolsGrowOnlyWhenEverySystemIsInUse) {
    register_fx({100});
    manager.preallocate("fx", 2);
    EXPECT_EQ(lines("note", "ParticleSystem"), std::vector<std::string>{"2 \"fx\" PS pre-allocated\n"});
    EXPECT_EQ(fx_systems(), 2u);
    EXPECT_EQ(fx_free(), 2u);

    std::set<vfx::ParticleSystem*> first;
    for (int i = 0; i < 5; ++i) {
        vfx::ParticleSystem* ps = spawn("a");
        ASSERT_NE(ps, nullptr);
        EXPECT_EQ(ps->class_id(), fx);
        EXPECT_EQ(ps->subclass_id(), StringUtil::hash("a"));
        EXPECT_EQ(ps->container().capacity(), 100u);
        EXPECT_TRUE(ps->container().has_memory());
        EXPECT_EQ(ps->run_state() & vfx::ParticleSystem::runRunning, 0);
        first.insert(ps);
    }
    EXPECT_EQ(first.size(), 5u);
    EXPECT_EQ(fx_systems(), 5u);
    EXPECT_EQ(fx_free(), 0u);

    // Held systems stay in use; released ones without particles come back and give their memory back.
    manager.update(0.016f);
    EXPECT_EQ(fx_free(), 0u);
    for (vfx::ParticleSystem* ps : first)
        ps->set_released(true);
    manager.update(0.016f);
    EXPECT_EQ(fx_free(), 5u);
    for (vfx::ParticleSystem* ps : first)
        EXPECT_FALSE(ps->container().has_memory());

    std::set<vfx::ParticleSystem*> second;
    for (int i = 0; i < 5; ++i)
        second.insert(spawn("a"));
    EXPECT_EQ(second, first);
    EXPECT_EQ(fx_systems(), 5u);
    for (vfx::ParticleSystem* ps : second)
        EXPECT_EQ(ps->run_state() & vfx::ParticleSystem::runReleased, 0);

    // Nothing for no systems, a warning for an unknown class.
    log.clear();
    manager.preallocate("fx", 0);
    manager.preallocate("nothing", 3);
    EXPECT_EQ(particle_lines(), std::vector<std::string>{"warning|ParticleSystem|can't pre-allocate PS of unknown "
                                                         "class [" +
                                                         hex(StringUtil::hash("nothing")) + "]\n"});
}

TEST_F(ManagerTest, AReleasedSystemIsRecycledOnlyAfterItsLastParticleDied) {
    register_fx({100});
    vfx::ParticleSystem* ps = spawn("a");
    ASSERT_NE(ps, nullptr);
    EXPECT_EQ(ps->owner_uid(), 0u);
    ps->set_owner_uid(7);
    ps->set_running(true, 100);
    for (int i = 0; i < 6; ++i)
        ps->update(20.0f);
    ASSERT_GT(ps->particle_count(), 0u);
    ps->set_released(true);
    manager.update(0.02f);
    EXPECT_EQ(fx_free(), 0u);
    // The particles live half a second.
    for (int i = 0; i < 40 && ps->particle_count() > 0; ++i)
        ps->update(20.0f);
    ASSERT_EQ(ps->particle_count(), 0u);
    manager.update(0.02f);
    EXPECT_EQ(fx_free(), 1u);
    EXPECT_EQ(spawn("a"), ps);
    // The recycled system has no owner until its new one writes its UID.
    EXPECT_EQ(ps->owner_uid(), 0u);
}

TEST_F(ManagerTest, UnknownNamesSpawnNothingAndLeaveThePoolAsItWas) {
    register_fx({100});
    const u32 nope = StringUtil::hash("nope");
    const std::vector<std::string> unknown_subclass = {
        "error|vfx.ParticleSystem|unknown subclass [" + hex(fx) + "].[" + hex(nope) + "] requested\n",
        "error|vfx.ParticleSystem|can't spawn particle-system of unknown sub-class [" + hex(fx) + "].[" + hex(nope) +
            "]\n",
        "error|vfx.ParticleSystem|can't spawn particle-system of unknown class \"fx\".\"nope\"\n"};
    // With a free system and with none.
    manager.preallocate("fx", 1);
    for (u32 busy = 0; busy < 2; ++busy) {
        if (busy) {
            ASSERT_NE(spawn("a"), nullptr);
        }
        const u32 free = fx_free(), systems = fx_systems();
        log.clear();
        EXPECT_EQ(spawn("nope"), nullptr);
        EXPECT_EQ(particle_lines(), unknown_subclass) << busy;
        EXPECT_EQ(fx_free(), free) << busy;
        EXPECT_EQ(fx_systems(), systems) << busy;
    }

    log.clear();
    const u32 ghost = StringUtil::hash("ghost");
    EXPECT_EQ(manager.spawn("ghost", "a", Matrix4()), nullptr);
    EXPECT_EQ(particle_lines(),
              (std::vector<std::string>{"error|vfx.ParticleSystem|can't spawn particle-system of unknown class [" +
                                            hex(ghost) + "]\n",
                                        "error|vfx.ParticleSystem|failed to spawn particle-system " + hex(ghost) + "." +
                                            hex(StringUtil::hash("a")) + "\n",
                                        "error|vfx.ParticleSystem|can't spawn particle-system of unknown class "
                                        "\"ghost\".\"a\"\n"}));
}

TEST_F(ManagerTest, SpawnPlacesTheSystem) {
    register_fx({100});
    Matrix4 at;
    at.m[3] = 4.0f; // translation (4, 5, 6) in the fourth column
    at.m[7] = 5.0f;
    at.m[11] = 6.0f;
    vfx::ParticleSystem* ps = spawn("a");
    ASSERT_NE(ps, nullptr);
    ps->set_released(true);
    manager.update(0.0f);
    ASSERT_EQ(manager.spawn("fx", "a", at), ps);
    const Vector3 p = ps->world_position();
    EXPECT_EQ(p.x, 4.0f);
    EXPECT_EQ(p.y, 5.0f);
    EXPECT_EQ(p.z, 6.0f);
}

TEST_F(ManagerTest, TheCameraAndTheGroundHeightReachTheRenderer) {
    ASSERT_TRUE(manager.initialize_render());
    ASSERT_NE(ps_Render::instance(), nullptr);
    cam::Camera camera;
    manager.set_camera(&camera);
    manager.set_ground_y(-3.5f);
    EXPECT_EQ(ps_Render::camera(), &camera);
    EXPECT_EQ(ps_Render::ground_y(), -3.5f);
    manager.set_camera(nullptr);
    manager.set_ground_y(0.0f);
    manager.release_pools();
    EXPECT_EQ(ps_Render::instance(), nullptr);
}

// ---- reloading ----

TEST_F(ManagerTest, AChangedFileReconfiguresEverySystemOfItsSubclassWithinAPeriod) {
    register_fx({100, 200});
    vfx::ParticleSystem* a1 = spawn("a");
    vfx::ParticleSystem* a2 = spawn("a");
    vfx::ParticleSystem* b1 = spawn("b");
    ASSERT_TRUE(a1 && a2 && b1);
    a2->set_released(true); // free in the pool, still of subclass "a"
    Core::Instance()->set_auto_reload(true);
    log.clear();
    manager.update(0.016f); // the first frame looks at once: nothing changed
    EXPECT_EQ(manager.reload_countdown(), 2.5f);
    EXPECT_TRUE(particle_lines().empty());

    write("a.tc", config(300), 2);
    const f32 steps[] = {1.0f, 1.0f, 0.4f};
    for (f32 dt : steps) {
        manager.update(dt);
        EXPECT_EQ(a1->container().capacity(), 100u);
    }
    manager.update(0.2f); // 2.6 s after the last look
    EXPECT_EQ(particle_lines(), std::vector<std::string>{"note|ParticleSystem|re-loaded config for \"fx\".\"a\"\n"});
    EXPECT_EQ(a1->container().capacity(), 300u);
    EXPECT_EQ(a2->container().capacity(), 300u);
    EXPECT_EQ(b1->container().capacity(), 200u);
    EXPECT_EQ(manager.find_subclass(fx, StringUtil::hash("a"))->time, at_second(2));
    // The next spawn takes the new configuration too, and the next look finds nothing new.
    EXPECT_EQ(spawn("a")->container().capacity(), 300u);
    log.clear();
    manager.update(2.6f);
    EXPECT_EQ(particle_lines(), std::vector<std::string>{});
}

TEST_F(ManagerTest, AFileThatFailsToParseIsTriedAgainAtTheNextLook) {
    register_fx({100});
    vfx::ParticleSystem* ps = spawn("a");
    Core::Instance()->set_auto_reload(true);
    manager.update(0.016f);
    write("a.tc", "particle_system { max_particle_count = 300 }\n}\n", 2);
    log.clear();
    manager.update(2.6f);
    EXPECT_FALSE(lines("error", "ParticleSystem").empty());
    EXPECT_TRUE(lines("note", "ParticleSystem").empty());
    EXPECT_EQ(manager.find_subclass(fx, StringUtil::hash("a"))->time, at_second(1));
    EXPECT_EQ(ps->container().capacity(), 100u);
    EXPECT_EQ(spawn("a")->container().capacity(), 100u);

    write("a.tc", config(300), 2); // mended, with the same time
    manager.update(2.6f);
    EXPECT_EQ(lines("note", "ParticleSystem"), std::vector<std::string>{"re-loaded config for \"fx\".\"a\"\n"});
    EXPECT_EQ(ps->container().capacity(), 300u);
}

TEST_F(ManagerTest, AReloadThatChangesTheCapacityUnderLiveParticlesKillsThem) {
    register_fx({100});
    vfx::ParticleSystem* ps = spawn("a");
    ps->set_running(true, 1000);
    for (int i = 0; i < 10; ++i)
        ps->update(20.0f);
    ASSERT_GT(ps->particle_count(), 10u);
    Core::Instance()->set_auto_reload(true);
    write("a.tc", config(10), 2);
    manager.update(0.016f);
    EXPECT_EQ(ps->container().capacity(), 10u);
    EXPECT_EQ(ps->particle_count(), 0u);
    // It runs on within its new capacity.
    for (int i = 0; i < 10; ++i)
        ps->update(20.0f);
    EXPECT_GT(ps->particle_count(), 0u);
    EXPECT_LE(ps->particle_count(), 10u);
}

TEST_F(ManagerTest, WithoutAutoReloadOrClassesUpdateOnlyCountsDown) {
    // Auto-reload off: no countdown, no file looked at, even for a changed file.
    register_fx({100});
    vfx::ParticleSystem* ps = spawn("a");
    write("a.tc", config(300), 2);
    files->time_requests = 0;
    manager.update(5.0f);
    EXPECT_EQ(manager.reload_countdown(), 0.0f);
    EXPECT_EQ(files->time_requests, 0u);
    EXPECT_EQ(ps->container().capacity(), 100u);

    // No class: the countdown runs and restarts, and nothing else happens.
    Manager empty;
    Core::Instance()->set_auto_reload(true);
    log.clear();
    const struct {
        f32 dt, countdown;
    } rows[] = {{1.0f, 2.5f}, {1.0f, 1.5f}, {1.0f, 0.5f}, {0.5f, 0.0f}, {0.25f, 2.5f}};
    for (const auto& row : rows) {
        empty.update(row.dt);
        EXPECT_EQ(empty.reload_countdown(), row.countdown) << row.dt;
    }
    EXPECT_EQ(files->time_requests, 0u);
    EXPECT_TRUE(particle_lines().empty());
}

// ---- the program's own content ----

// The embers of data/ spawned through the manager from the package file system over the program's content
// folder, run for half a second and drawn on the null backend: additive quads, two triangles per particle.
TEST(ParticleDemoContent, TheEmbersSpawnThroughTheManagerAndDraw) {
    particle_test::Rig rig;
    ASSERT_TRUE(rig.ready);
    MaterialEnums::register_enums();
    auto* content = new ArchiveFS();
    content->bind("", TARVOS_PROGRAM_DATA_DIR, ArchiveFS::DefaultBufferSize);
    FileSystem* previous = FileSystem::set_slot(3, content);
    {
        Manager manager;
        manager.register_class(&make_omni, "Embers");
        manager.register_subclass("Embers", "sparks", "config/particles/ember-sparks.tc");
        vfx::ParticleSystem* ps = manager.spawn("Embers", "sparks", Matrix4());
        ASSERT_NE(ps, nullptr);
        EXPECT_EQ(ps->container().capacity(), 64u);
        EXPECT_EQ(ps->params().texture.blending.value(), ps_Render::BlendingAdditive);
        ps->set_running(true, 2000);
        for (int i = 0; i < 30; ++i)
            ps->update(1000.0f / 60.0f);
        const u32 count = ps->particle_count();
        EXPECT_GT(count, 10u);
        EXPECT_LE(count, 64u);
        // The envelope's warm colours (the default envelope is grey: red, green and blue equal).
        for (u32 i = 0; i < count; ++i) {
            const f32* c = ps->container()[i].color;
            EXPECT_GT(c[0], c[1] + 0.05f) << i;
            EXPECT_GE(c[1], c[2]) << i;
        }

        ASSERT_TRUE(rig.render->begin());
        ps->draw(*rig.render, 1);
        ASSERT_TRUE(rig.render->end());
        const std::vector<particle_test::Draw> draws = rig.draws();
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0].prims, 2 * count);
        EXPECT_EQ(draws[0].stride, 24u);
        EXPECT_EQ(draws[0].states.at(particle_test::AlphaBlend), 1u);
        EXPECT_EQ(draws[0].states.at(particle_test::SrcBlend), 2u); // D3DBLEND_ONE
        EXPECT_EQ(draws[0].states.at(particle_test::DestBlend), 2u);
        manager.release_pools();
    }
    delete FileSystem::set_slot(3, previous);
}

} // namespace
} // namespace manager_test
