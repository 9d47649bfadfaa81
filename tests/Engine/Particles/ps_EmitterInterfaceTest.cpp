// The omni, cone and point-cloud emitters' reflection interfaces as their presets reach them: listings, paths and
// resets, the kinds' misses, the preset setters' refresh, bindings with macros, texts and trees against
// record_ref.py, and 500 random paths and 200 random bind texts per kind against interface_ref.py's models.
#include "Engine/Particles/ps_Classes.h"

#include "Core/da/da_AttributeTable.h"
#include "Core/da/da_Serializable.h"

#include "RecordTestSupport.h"
#include "ReferenceScript.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace emitter_interface_test {

using record_test::fixture;
using record_test::interface_of;
using record_test::saved_text;
using PC = ps__Emitter_PointCloud;

std::string hex_of(u32 v) {
    char text[16];
    std::snprintf(text, sizeof(text), "%08x", v);
    return text;
}
std::string bits_of(f32 v) {
    u32 b;
    std::memcpy(&b, &v, 4);
    return hex_of(b);
}
f32 float_of_bits(const std::string& hex) {
    const u32 b = u32(std::strtoul(hex.c_str(), nullptr, 16));
    f32 v;
    std::memcpy(&v, &b, 4);
    return v;
}
std::string text_or_dash(const char* text) {
    return text ? "=" + std::string(text) : "-";
}
const char* flag(bool b) {
    return b ? "1" : "0";
}

// The emitters of the three kinds: the omni and cone ones inside their systems, the point cloud with the two points
// of record_ref.py's "in_two.tc".
struct Emitters {
    Emitters() { EXPECT_TRUE(interface_of(*cloud)->load_file(fixture("in_two.tc").c_str())); }
    Serializable* of(const std::string& kind) {
        return kind == "omni"   ? omni.emitter_interface()
               : kind == "cone" ? cone.emitter_interface()
                                : interface_of(*cloud);
    }
    ps::OmniColor3 omni;
    ps::ConeColor3 cone;
    std::unique_ptr<PC> cloud = std::make_unique<PC>();
};

const char* const Kinds[] = {"omni", "cone", "point_cloud"};

struct EmitterInterface : ::testing::Test {
    EmitterInterface() {
        record_test::register_enums();
        record_test::fixtures();
        log.clear();
    }
    test::LogSession log;
    record_test::TempFolder folder;
};

TEST_F(EmitterInterface, ListsCountsAndAccessorsFollowTheOwnTableThenTheShared) {
    Emitters emitters;
    const struct {
        const char* kind;
        u32 count;
        const char* record; // the kind's own nested record
    } cases[] = {{"omni", 13, "particle_life_time"}, {"cone", 14, "cone"}, {"point_cloud", 13, "shape"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        Serializable& s = *emitters.of(c.kind);
        Array<AttributeInfo> list(MemoryManager::tmp_allocator());
        ASSERT_TRUE(list.resize(20));
        ASSERT_EQ(s.list_attributes(list), c.count);
        ASSERT_EQ(list.count(), c.count);
        std::ifstream reference(fixture(std::string(c.kind) + "_list.txt"));
        std::string line;
        u32 i = 0;
        for (; std::getline(reference, line) && i < c.count; ++i) {
            const size_t tab = line.find('\t');
            EXPECT_EQ(list[i].name, line.substr(0, tab)) << i;
            EXPECT_EQ(list[i].kind, u32(std::stoul(line.substr(tab + 1)))) << i;
        }
        EXPECT_EQ(i, c.count);

        for (const char* name : {"particle_life_time", c.record}) {
            EXPECT_EQ(s.element_count(name), 1u) << name;
            EXPECT_EQ(s.element_capacity(name), 1u) << name;
        }
        for (const char* name : {"rate", "", "point", "shape.point"}) {
            EXPECT_EQ(s.element_count(name), 0u) << name;
            EXPECT_EQ(s.element_capacity(name), 0u) << name;
        }
        const std::unique_ptr<AttributeAccessor> life(s.create_accessor("particle_life_time", 7));
        ASSERT_NE(life, nullptr);
        EXPECT_EQ(life->get_float("max"), 2.0f);
        EXPECT_EQ(s.create_accessor("rate", 0), nullptr);
        for (const char* name : {c.record, "point", "point[0]", "rate"}) {
            EXPECT_FALSE(s.remove_element(name, 0)) << name;
            EXPECT_FALSE(s.insert_element(name, 0)) << name;
            EXPECT_FALSE(s.clear_array(name)) << name;
        }
    }
    EXPECT_EQ(emitters.cloud->shape.point.count(), 2u);
}

TEST_F(EmitterInterface, PathsSplitAtDotsAndResetsGiveWholeRecordsTheirDefaults) {
    Emitters emitters;
    for (const char* kind : Kinds) {
        SCOPED_TRACE(kind);
        Serializable& s = *emitters.of(kind);
        ASSERT_TRUE(s.set_float("rate", 250.0f));
        EXPECT_TRUE(s.has_float("rate[2]"));
        EXPECT_FALSE(s.has_attribute("rate[2]"));
        for (const char* path : {"..rate", "rate.", " rate", "rate[2]"})
            EXPECT_EQ(s.get_float(path), 250.0f) << path;
        for (const char* path : {"rate ", "rate.x", "rate.x.y", "Rate"}) {
            EXPECT_FALSE(s.has_float(path)) << path;
            EXPECT_FALSE(s.has_attribute(path)) << path;
        }
        // Nine parts act as their first eight.
        const char* nine = "particle_life_time.max.a.b.c.d.e.f.g";
        const char* eight = "particle_life_time.max.a.b.c.d.e.f";
        EXPECT_EQ(s.has_attribute(nine), s.has_attribute(eight));
        EXPECT_EQ(s.has_float(nine), s.has_float(eight));
        // A path of 220 characters is refused with a warning; one of 219 is read.
        const std::string long_path = std::string(216, '.') + "rate";
        EXPECT_TRUE(s.has_float(long_path.c_str() + 1));
        EXPECT_TRUE(log.lines().empty());
        EXPECT_FALSE(s.has_float(long_path.c_str()));
        EXPECT_EQ(log.lines().size(), 1u);
        log.clear();
    }

    Serializable& cone = *emitters.of("cone");
    EXPECT_EQ(cone.get_float("cone.direction.z"), 1.0f);
    EXPECT_TRUE(cone.set_float("cone.direction.x", 0.5f));
    EXPECT_TRUE(cone.set_float("cone.angle", 12.0f));
    EXPECT_TRUE(cone.has_attribute("cone"));
    EXPECT_FALSE(cone.has_float("cone"));
    EXPECT_EQ(cone.get_float("cone"), 0.0f);
    EXPECT_FALSE(cone.reset_to_default("cone"));
    const ps__Emitter_Cone& c = emitters.cone.emitter();
    EXPECT_EQ(c.cone.angle, 30.0f);
    EXPECT_EQ(c.cone.direction.x, 0.0f);
    EXPECT_EQ(c.cone.direction.z, 1.0f);

    Serializable& cloud = *emitters.of("point_cloud");
    EXPECT_EQ(cloud.get_float("shape.point[1].normal.y"), 2.0f);
    EXPECT_EQ(cloud.get_float("particle_offset.direction.y"), 1.0f);
    EXPECT_FALSE(cloud.reset_to_default("shape"));
    EXPECT_EQ(emitters.cloud->shape.point.count(), 0u);
    EXPECT_FALSE(cloud.reset_to_default("rate"));
    EXPECT_EQ(emitters.cloud->rate, 100.0f);
}

TEST_F(EmitterInterface, KindsMatchExactlyAndMissesGiveTheirFixedValues) {
    Emitters emitters;
    for (const char* kind : Kinds) {
        SCOPED_TRACE(kind);
        Serializable& s = *emitters.of(kind);
        EXPECT_EQ(s.get_int("rate"), 0);
        EXPECT_FALSE(s.set_int("rate", 5));
        EXPECT_EQ(s.get_float("rate"), 100.0f);
        EXPECT_EQ(s.get_float("single_shot"), 0.0f);
        EXPECT_EQ(s.get_color("nothing"), 0xFFFFFFFFu);
        EXPECT_TRUE(s.set_color("initial_particle_color", 0u));
        EXPECT_EQ(s.get_color("initial_particle_color"), 0u);
        EXPECT_TRUE(s.set_float("particle_life_time.max", -0.0f));
        EXPECT_TRUE(std::signbit(s.get_float("particle_life_time.max")));
        EXPECT_EQ(s.get_float("particle_life_time.min"), 2.0f);
        EXPECT_TRUE(s.set_bool("single_shot", true));
        EXPECT_TRUE(s.get_bool("single_shot"));
        EXPECT_STREQ(s.get_name("rate").text(), "<dummy>");
        EXPECT_EQ(s.get_enum("rate").value(), 0u);
        EXPECT_EQ(s.get_tag_set("rate").mask(), 0u);
        EXPECT_EQ(s.get_timespan("rate").value(), 0);
        EXPECT_FALSE(s.set_date("rate", Date(0u, 0u)));
        EXPECT_FALSE(s.set_timespan("rate", Timespan(0u, 0u)));
        EXPECT_FALSE(s.set_enum("rate", "X"));
        EXPECT_FALSE(s.set_tag_set("rate", "*"));
    }
    // No text member on the omni and cone emitters.
    for (const char* kind : {"omni", "cone"}) {
        SCOPED_TRACE(kind);
        Serializable& s = *emitters.of(kind);
        for (const char* path : {"rate", "shape.mesh_src", "cone", "particle_offset"}) {
            EXPECT_EQ(s.get_string(path), nullptr) << path;
            EXPECT_EQ(s.get_long_string(path), nullptr) << path;
            EXPECT_EQ(s.get_wstring(path), nullptr) << path;
            EXPECT_EQ(s.get_long_wstring(path), nullptr) << path;
            EXPECT_STREQ(s.get_name(path).text(), "<dummy>") << path;
            EXPECT_FALSE(s.set_string(path, "t")) << path;
            EXPECT_FALSE(s.set_long_string(path, "t")) << path;
            EXPECT_FALSE(s.set_name(path, "t")) << path;
            EXPECT_FALSE(s.set_wstring(path, u"t")) << path;
            EXPECT_FALSE(s.set_long_wstring(path, u"t")) << path;
        }
    }
    // The point cloud's mesh name is its one text: a long string and nothing else.
    Serializable& cloud = *emitters.of("point_cloud");
    const std::string long_text(300, 'm');
    EXPECT_TRUE(cloud.set_long_string("shape.mesh_src", long_text.c_str()));
    EXPECT_EQ(cloud.get_long_string("shape.mesh_src"), long_text.substr(0, 251));
    EXPECT_EQ(cloud.get_long_string("shape.mesh_src"), emitters.cloud->shape.mesh_src.text());
    EXPECT_EQ(cloud.get_string("shape.mesh_src"), nullptr);
    EXPECT_STREQ(cloud.get_name("shape.mesh_src").text(), "<dummy>");
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(EmitterInterface, ThePresetSettersRefreshWhatEmissionReadsAlsoOnAMiss) {
    ps::OmniColor3 omni;
    EXPECT_TRUE(omni.set_emitter_number("rate", 20.0f));
    EXPECT_EQ(omni.emitter_state().emit_interval, 1.0f / 20.0f);
    EXPECT_TRUE(omni.set_emitter_color("initial_particle_color", 1.0f, 0.5f, 0.0f, 1.0f));
    EXPECT_EQ(omni.emitter().initial_particle_color, 0xFFFF7F00u);
    EXPECT_EQ(omni.emitter_state().initial_color[1], 127.0f / 255.0f);
    EXPECT_TRUE(omni.set_emitter_bool("single_shot", true));
    EXPECT_TRUE(omni.emitter_state().base.single_shot);
    EXPECT_TRUE(omni.set_emitter_number("particle_max_velocity", 4.0f));
    EXPECT_EQ(omni.emission().speed_range, 4.0f);

    // A miss answers false and still copies the emitter into what emission reads.
    omni.emitter().rate = 40.0f;
    omni.emitter().particle_life_time.min = 0.5f;
    EXPECT_FALSE(omni.set_emitter_number("no_such.member", 1.0f));
    EXPECT_EQ(omni.emitter_state().base.rate, 40.0f);
    EXPECT_EQ(omni.emitter_state().emit_interval, 1.0f / 40.0f);
    EXPECT_EQ(omni.emitter_state().life_ratio, 3.0f);

    ps::ConeColor3 cone;
    EXPECT_TRUE(cone.set_emitter_number("cone.angle", 45.0f));
    // tan of 45 degrees with the engine's factor 0.017453289, at once.
    EXPECT_EQ(cone.emission().cone_tan, 0.9999997f);
    EXPECT_FALSE(cone.set_emitter_color("cone.angle", 1.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_EQ(cone.emitter().cone.angle, 45.0f);
}

TEST_F(EmitterInterface, BindingsExpandTheirMacrosAndApplyOnce) {
    ps::OmniColor3 omni;
    Serializable& s = *omni.emitter_interface();
    EXPECT_TRUE(s.push_macro("w", "3"));
    EXPECT_TRUE(s.bind("particle_max_velocity", "$(eval 2*$(w))"));
    EXPECT_EQ(omni.emitter().particle_max_velocity, 6.0f);
    EXPECT_FALSE(s.set_float("particle_max_velocity", 1.0f));
    EXPECT_FALSE(omni.set_emitter_number("particle_max_velocity", 1.0f));
    EXPECT_EQ(omni.emitter().particle_max_velocity, 6.0f);
    EXPECT_TRUE(s.bind("particle_max_velocity", "$(eval $(w)+1)")); // one binding, the second text
    EXPECT_EQ(omni.emitter().particle_max_velocity, 4.0f);
    EXPECT_EQ(s.binding_count(), 1u);
    EXPECT_STREQ(s.find_binding("particle_max_velocity")->text.text(), "$(eval $(w)+1)");
    EXPECT_TRUE(s.unbind("particle_max_velocity"));
    EXPECT_TRUE(s.set_float("particle_max_velocity", 1.0f));

    // The binding keeps 59 characters, the value comes from the first 251.
    const std::string text = "$(eval 4)" + std::string(240, ' ') + "$(eval 9)";
    EXPECT_TRUE(s.bind("particle_offset", text.c_str()));
    EXPECT_EQ(s.find_binding("particle_offset")->text.text(), text.substr(0, 59));
    EXPECT_EQ(omni.emitter().particle_offset, 4.0f);
    // A reference without its ")" drops the rest of the text (more below, on a text member).
    EXPECT_TRUE(s.bind("rate", "$(eval 2+3) $(w"));
    EXPECT_EQ(omni.emitter().rate, 5.0f);

    // A bound flag or colour takes no value and still takes its setter.
    EXPECT_TRUE(s.bind("single_shot", "1"));
    EXPECT_TRUE(s.bind("initial_particle_color", "$(eval 5)"));
    EXPECT_FALSE(omni.emitter().single_shot);
    EXPECT_EQ(omni.emitter().initial_particle_color, 0xFFFFFFFFu);
    EXPECT_TRUE(s.set_bool("single_shot", true));
    EXPECT_TRUE(s.set_color("initial_particle_color", 0x11223344u));
    EXPECT_EQ(omni.emitter().initial_particle_color, 0x11223344u);
    EXPECT_TRUE(log.lines().empty());

    // A null text binds the empty text, which is no number: the member keeps its value.
    EXPECT_TRUE(s.bind("burst_count", nullptr));
    EXPECT_TRUE(s.is_bound("burst_count"));
    EXPECT_STREQ(s.find_binding("burst_count")->text.text(), "");
    EXPECT_EQ(omni.emitter().burst_count, 1.0f);
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"warning|Serializable|\"\" is no number, \"burst_count\" keeps its value\n"});

    // Macros are cut to 27 and 59 characters; a long string takes the expanded text.
    PC cloud;
    Serializable& c = *interface_of(cloud);
    const std::string name(30, 'n'), value(70, 'v');
    EXPECT_TRUE(c.push_macro(name.c_str(), value.c_str()));
    EXPECT_TRUE(c.push_macro("w", "3"));
    EXPECT_EQ(c.macro_names()[0].text(), name.substr(0, 27));
    EXPECT_EQ(c.macro_values()[0].text(), value.substr(0, 59));
    const std::string reference = "$(" + name.substr(0, 27) + ")";
    EXPECT_TRUE(c.bind("shape.mesh_src", reference.c_str()));
    EXPECT_EQ(cloud.shape.mesh_src.text(), value.substr(0, 59));
    EXPECT_TRUE(c.bind("shape.mesh_src", "a$(w)b$(w"));
    EXPECT_STREQ(cloud.shape.mesh_src.text(), "a3b");
    EXPECT_FALSE(c.set_long_string("shape.mesh_src", "other"));
}

TEST_F(EmitterInterface, TextsAndTreesMatchTheReferenceAndLoadsMergeOverTheRecord) {
    Emitters emitters;
    Serializable& omni = *emitters.of("omni");
    EXPECT_TRUE(omni.set_float("rate", 250.0f));
    EXPECT_TRUE(omni.set_bool("random_image_frame", true));
    EXPECT_TRUE(omni.set_bool("random_rotation", true));
    EXPECT_TRUE(omni.set_float("particle_size_deviation", 0.25f));
    EXPECT_TRUE(omni.set_color("initial_particle_color", 0xFFFFC080u));
    EXPECT_TRUE(omni.set_float("particle_life_time.min", 0.5f));
    EXPECT_TRUE(omni.set_float("particle_life_time.max", 1.5f));
    EXPECT_TRUE(omni.set_float("initial_particle_acceleration.y", -9.81f));
    EXPECT_EQ(saved_text(omni, folder), test::read_file(fixture("omni_example.tc")));
    EXPECT_EQ(saved_text(*emitters.of("cone"), folder), test::read_file(fixture("cone_default.tc")));
    EXPECT_EQ(saved_text(*emitters.of("point_cloud"), folder), test::read_file(fixture("in_two.expected")));

    // A saved file loads every float back.
    EXPECT_TRUE(emitters.of("cone")->set_float("cone.direction.x", 0.333333f));
    EXPECT_TRUE(emitters.of("cone")->set_float("particle_offset", -2.125f));
    EXPECT_TRUE(emitters.of("point_cloud")->set_float("shape.point[1].position.z", 0.000125f));
    for (const char* kind : Kinds) {
        SCOPED_TRACE(kind);
        Emitters other;
        const std::string text = saved_text(*emitters.of(kind), folder, "kind.tc");
        ASSERT_TRUE(other.of(kind)->load_file(folder.file("kind.tc").c_str()));
        EXPECT_EQ(saved_text(*other.of(kind), folder, "other.tc"), text);
    }

    // Two saves into one node: the first save's values load, the list those of the first "shape" node.
    DataTree tree;
    tree.create_root();
    const DataTree::Node* node = tree.node(u32(tree.add_node(0, "ps__Emitter_PointCloud")));
    Serializable& cloud = *emitters.of("point_cloud");
    ASSERT_TRUE(cloud.save(node, &tree));
    EXPECT_TRUE(cloud.set_float("rate", 12.0f));
    ASSERT_TRUE(cloud.save(node, &tree));
    EXPECT_TRUE(cloud.set_float("rate", 1.0f));
    ASSERT_TRUE(cloud.load(node));
    EXPECT_EQ(emitters.cloud->rate, 100.0f);
    EXPECT_EQ(emitters.cloud->shape.point.count(), 2u);
    EXPECT_EQ(node->children().count(), 12u); // six nested records a save

    // The macros reach any node's tree; the bound texts only the attributes of a child of the root.
    EXPECT_TRUE(omni.push_macro("w", "3"));
    EXPECT_TRUE(omni.bind("rate", "$(eval 5*$(w))"));
    DataTree nested;
    nested.create_root();
    const i32 holder = nested.add_node(0, "holder");
    const DataTree::Node* deep = nested.node(u32(nested.add_node(u32(holder), "ps__Emitter_Omni")));
    const DataTree::Node* top = nested.node(u32(nested.add_node(0, "ps__Emitter_Omni")));
    ASSERT_TRUE(omni.save(deep, &nested));
    ASSERT_NE(nested.find_macro("w"), nullptr);
    EXPECT_EQ(deep->find_attribute("rate")->source_text(), nullptr);
    ASSERT_TRUE(omni.save(top, &nested));
    EXPECT_STREQ(top->find_attribute("rate")->source_text(), "$(eval 5*$(w))");

    // The defaults empty the list and leave the bindings and macros.
    EXPECT_TRUE(cloud.push_macro("w", "3"));
    EXPECT_TRUE(cloud.bind("rate", "$(eval 7)"));
    cloud.set_defaults();
    EXPECT_EQ(emitters.cloud->shape.point.count(), 0u);
    EXPECT_EQ(emitters.cloud->rate, 100.0f);
    EXPECT_TRUE(cloud.is_bound("rate"));
    EXPECT_EQ(cloud.macro_names().count(), 1u);
}

// ---- the models' cases ----

struct ModelCases : EmitterInterface {
    static const std::map<std::string, std::string>& sections() {
        static const auto s = test::script_sections(TARVOS_INTERFACE_REF_SCRIPT);
        return s;
    }
    static std::vector<std::vector<std::string>> lines(const std::string& section) {
        std::vector<std::vector<std::string>> out;
        const auto it = sections().find(section);
        EXPECT_NE(it, sections().end()) << section;
        if (it == sections().end())
            return out;
        std::istringstream in(it->second);
        std::string line;
        while (std::getline(in, line))
            out.push_back(test::split_tabs(line));
        return out;
    }
    static std::string text(const std::string& section) {
        const auto it = sections().find(section);
        return it == sections().end() ? std::string() : it->second;
    }
};

TEST_F(ModelCases, RandomPathsGiveTheModelsAnswersAndText) {
    Emitters emitters;
    for (const char* kind : Kinds) {
        SCOPED_TRACE(kind);
        Serializable& s = *emitters.of(kind);
        const auto cases = lines(std::string("paths ") + kind);
        ASSERT_EQ(cases.size(), 500u);
        for (const std::vector<std::string>& f : cases) {
            ASSERT_EQ(f.size(), 17u);
            const char* path = f[0].c_str();
            log.clear();
            std::vector<std::string> got = {f[0],
                                            flag(s.has_attribute(path)),
                                            flag(s.has_float(path)),
                                            flag(s.has_int(path)),
                                            flag(s.has_bool(path)),
                                            flag(s.has_color(path)),
                                            flag(s.has_long_string(path)),
                                            flag(s.has_string(path)),
                                            bits_of(s.get_float(path)),
                                            flag(s.get_bool(path)),
                                            hex_of(s.get_color(path)),
                                            text_or_dash(s.get_long_string(path)),
                                            std::to_string(s.element_count(path)),
                                            f[13],
                                            f[14]};
            const std::string& action = f[13];
            bool done = false;
            if (action == "float")
                done = s.set_float(path, float_of_bits(f[14]));
            else if (action == "bool")
                done = s.set_bool(path, f[14] == "1");
            else if (action == "color")
                done = s.set_color(path, u32(std::strtoul(f[14].c_str(), nullptr, 16)));
            else if (action == "long_string")
                done = s.set_long_string(path, f[14].c_str());
            else if (action == "reset")
                done = s.reset_to_default(path);
            got.push_back(action.empty() ? "" : flag(done));
            got.push_back(std::to_string(log.lines().size()));
            EXPECT_EQ(got, f) << "path \"" << f[0] << "\"";
        }
        EXPECT_EQ(saved_text(s, folder), text(std::string("paths_text ") + kind));
    }
}

TEST_F(ModelCases, RandomBindTextsGiveTheModelsAnswersAndText) {
    Emitters emitters;
    const auto macros = lines("macros");
    ASSERT_FALSE(macros.empty());
    for (const char* kind : Kinds) {
        SCOPED_TRACE(kind);
        Serializable& s = *emitters.of(kind);
        for (const std::vector<std::string>& m : macros) {
            ASSERT_EQ(m.size(), 2u);
            EXPECT_TRUE(s.push_macro(m[0].c_str(), m[1].c_str()));
        }
        const auto cases = lines(std::string("binds ") + kind);
        ASSERT_EQ(cases.size(), 200u);
        for (const std::vector<std::string>& f : cases) {
            ASSERT_EQ(f.size(), 8u);
            const char* path = f[0].c_str();
            log.clear();
            const bool done = s.bind(path, f[1].c_str());
            const Serializable::Binding* binding = s.find_binding(path);
            const std::vector<std::string> got = {f[0],
                                                  f[1],
                                                  flag(done),
                                                  flag(s.is_bound(path)),
                                                  binding ? binding->text.text() : "-",
                                                  bits_of(s.get_float(path)),
                                                  text_or_dash(s.get_long_string(path)),
                                                  std::to_string(log.lines().size())};
            EXPECT_EQ(got, f) << "path \"" << f[0] << "\", text \"" << f[1] << "\"";
        }
        EXPECT_EQ(saved_text(s, folder), text(std::string("binds_text ") + kind));
    }
}

} // namespace emitter_interface_test
