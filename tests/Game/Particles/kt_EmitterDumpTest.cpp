// The emitters' debug dump through their attribute interfaces: an omni emitter at its defaults line for line as
// the dump's documented sample, and the point, cone and point-cloud emitters opening with the same shared block.
#include "Core/da/da_Serializable.h"
#include "Game/Particles/kt_ParticlePresets.h"

#include "PresetTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace emitter_dump_test {

using ktw1::ParticlePreset;

struct EmitterDumpTest : preset_test::PresetFixture {};

// The raw text the interface's print writes.
template <class C> std::string dump_of(test::LogSession& log) {
    vfx::ParticleSystem* s = ParticlePreset::create<C>();
    EXPECT_NE(s, nullptr);
    if (!s)
        return {};
    Serializable* holder = s->emitter_interface();
    EXPECT_NE(holder, nullptr);
    log.clear();
    if (holder)
        holder->print();
    std::string text;
    for (const std::string& line : log.lines())
        if (line.rfind("raw|", 0) == 0)
            text += line.substr(4);
    delete s;
    return text;
}

// The dump of an omni emitter at its defaults, as documented.
const char* const OmniDefaults = "rate = 100.000000\n"
                                 "burst_count = 1.000000\n"
                                 "single_shot = false\n"
                                 "random_image_frame = false\n"
                                 "random_rotation = false\n"
                                 "particle_size_deviation = 0.000000\n"
                                 "initial_particle_color = FFFFFFFF\n"
                                 "particle_life_time :\n"
                                 "  min = 2.000000\n"
                                 "  max = 2.000000\n"
                                 "particle_size :\n"
                                 "  x = 1.000000\n"
                                 "  y = 1.000000\n"
                                 "initial_particle_acceleration :\n"
                                 "  x = 0.000000\n"
                                 "  y = 0.000000\n"
                                 "  z = 0.000000\n"
                                 "particle_min_velocity = 0.000000\n"
                                 "particle_max_velocity = 10.000000\n"
                                 "particle_offset = 0.000000\n";

TEST_F(EmitterDumpTest, TheOmniDumpIsTheSampleAndEveryKindOpensWithTheSharedBlock) {
    EXPECT_EQ(dump_of<ktw1::HitSplashPreset>(log), OmniDefaults);
    EXPECT_EQ(dump_of<ktw1::PoisonedPreset>(log), OmniDefaults);
    // The shared block: the lines up to and including the acceleration's z.
    const std::string omni = OmniDefaults;
    const std::string shared = omni.substr(0, omni.find("particle_min_velocity"));
    const std::string point = dump_of<ktw1::ShockWavePreset>(log);
    const std::string cone = dump_of<ktw1::FireballShotPreset>(log);
    const std::string cloud = dump_of<ktw1::MagicMirrorDustPreset>(log);
    for (const std::string* d : {&point, &cone, &cloud}) {
        EXPECT_EQ(d->substr(0, shared.size()), shared);
        EXPECT_GT(d->size(), shared.size());
    }
    // The point cloud's own records follow: its shape with the empty point list, velocity and offset.
    EXPECT_NE(cloud.find("shape :\n  mesh_src = \"\"\n"), std::string::npos) << cloud;
    EXPECT_NE(cloud.find("initial_particle_velocity :\n  min = 0.000000\n  max = 10.000000\n"), std::string::npos)
        << cloud;
    EXPECT_NE(cloud.find("particle_offset :\n  min_value = 0.000000\n  max_value = 0.000000\n  direction :\n"
                         "    x = 0.000000\n    y = 1.000000\n    z = 0.000000\n"),
              std::string::npos)
        << cloud;
}

} // namespace emitter_dump_test
