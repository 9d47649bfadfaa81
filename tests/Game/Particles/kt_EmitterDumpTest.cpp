// The emitters' debug dump through their attribute interfaces: an omni emitter at its defaults line for line as
// the dump's documented sample, the point, cone and point-cloud emitters opening with the same shared block, and a
// fixture table with a line of every other kind, its UTF-16 bytes against dump_ref.py's hex dump.
#include "Core/base/Timespan.h"
#include "Core/ct/CArray.h"
#include "Core/da/da_AttributeTable.h"
#include "Core/da/da_Enum.h"
#include "Core/da/da_Serializable.h"
#include "Core/str/FixedString.h"
#include "Game/Particles/kt_ParticlePresets.h"

#include "PresetTestSupport.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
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

// A record of the other kinds the dump writes: a colour, a record nested two deep, an array of three records, a
// timespan, an enum value without an item, a UTF-16 text and a bool byte of 2.
struct Inner {
    f32 depth = 0.0f;
};
struct Middle {
    f32 width = 0.0f;
    Inner inner;
};
struct Item {
    i32 id = 0;
};
struct Fixture {
    u32 color = 0;
    Middle middle;
    CArray<Item, 4> items;
    Timespan span;
    Enum blend{0u};
    FixedWString<256> text;
    u8 flag = 0;
};

std::string hex_rows(const char* bytes) {
    std::string out;
    const std::string command = std::string("/usr/bin/python3 '") + TARVOS_DUMP_REF_SCRIPT + "' " + bytes;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char buffer[256];
    while (size_t n = fread(buffer, 1, sizeof(buffer), pipe))
        out.append(buffer, n);
    pclose(pipe);
    return out;
}

TEST_F(EmitterDumpTest, EveryKindOfLineReadsAsItsFormat) {
    AttributeTable inner("inner"), middle("middle"), item("item"), table("fixture");
    inner.add_float("depth", offsetof(Inner, depth), 0.0f);
    inner.finish();
    middle.add_float("width", offsetof(Middle, width), 0.0f);
    middle.add_struct(offsetof(Middle, inner), &inner);
    middle.finish();
    item.add_int("id", offsetof(Item, id), 0);
    item.finish();
    table.add_color("tint", offsetof(Fixture, color), 0);
    table.add_struct(offsetof(Fixture, middle), &middle);
    table.add_struct_array(offsetof(Fixture, items), static_cast<const CArray<Item, 4>*>(nullptr), &item);
    table.add_timespan("span", offsetof(Fixture, span), 0);
    table.add_enum("blend", offsetof(Fixture, blend), "Blending", "Alpha");
    table.add_wstring("text", offsetof(Fixture, text), u"");
    table.add_bool("flag", offsetof(Fixture, flag), 0);
    table.finish();
    Fixture f;
    table.set_defaults(&f);
    f.color = 0xFFFF0000u;
    f.middle.width = 1.5f;
    f.middle.inner.depth = -2.0f;
    for (i32 i = 0; i < 3; ++i)
        f.items.push_back(Item{i + 10});
    const i64 span = 90 * TimeUnits::Second;
    f.span = Timespan(u32(u64(span)), u32(u64(span) >> 32));
    f.blend.set_value(99);
    f.text = u"ab";
    f.flag = 2;
    log.clear();
    table.print(&f, 0);
    const std::string text = log.raw_text();
    const std::string head = "tint = FFFF0000\n"
                             "middle :\n"
                             "  width = 1.500000\n"
                             "  inner :\n"
                             "    depth = -2.000000\n"
                             "item (3) :\n"
                             "  item[0] :\n"
                             "    id = 10\n"
                             "  item[1] :\n"
                             "    id = 11\n"
                             "  item[2] :\n"
                             "    id = 12\n"
                             "span = 0 days 00:01:30.0000\n"
                             "\n"
                             "blend = <unknown> (99, 00000063)\n"
                             "text = (UTF16)\n";
    EXPECT_EQ(text.substr(0, head.size()), head) << text;
    // The text's address line, then its six bytes, then the bool.
    const std::size_t address_end = text.find(" =\n", head.size());
    ASSERT_NE(address_end, std::string::npos) << text;
    EXPECT_EQ(text.substr(address_end + 3), hex_rows("610062000000") + "flag = true\n") << text;
}

} // namespace emitter_dump_test
