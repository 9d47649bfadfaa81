// The scenic and vehicle camera configuration records: their tables against the documented schema, the
// reset, loads from nodes and files, the area list's element operations, text files, the print, paths and
// the camera and box records' own holders. Expected texts and input files come from config_ref.py.
#include "Engine/Camera/cam_ScenicConfig.h"
#include "Engine/Camera/cam_VehicleConfig.h"

#include "Core/da/da_AttributeTable.h"
#include "Core/da/da_Serializable.h"
#include "Core/da/da_Utility.h"
#include "Core/mem/MemoryManager.h"
#include "Core/str/StringUtil.h"
#include "TestSupport.h"
#include "Engine/Camera/CameraTestEnums.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

namespace camera_config_test {

using cam::ScenicConfig;
using cam::VehicleConfig;
using Area = ScenicConfig::Area;

const std::string& fixtures() {
    static const std::string folder = [] {
        const std::string command = "/usr/bin/python3 '" TARVOS_CAMERA_CONFIG_SCRIPT "' '" TARVOS_CAMERA_CONFIG_DIR "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return std::string(TARVOS_CAMERA_CONFIG_DIR);
    }();
    return folder;
}
std::string fixture(const char* name) {
    return fixtures() + "/" + name;
}

// Records are large (64 areas); the fixture keeps them off the stack.
struct CameraConfig : ::testing::Test {
    CameraConfig() {
        camera_test::register_core_enums();
        scenic->reset();
        log.clear();
    }
    // The file's block "name" parsed into the tree.
    const DataTree::Node* node_of(const char* file, const char* name = "Config") {
        tree.clear();
        EXPECT_TRUE(DataUtility::parse_file(fixture(file).c_str(), &tree)) << file;
        return tree.get_node((std::string("/") + name).c_str());
    }
    std::string temp_file(const char* name) {
        if (dir.empty()) {
            char pattern[] = "/tmp/camera-config-XXXXXX";
            EXPECT_NE(mkdtemp(pattern), nullptr);
            dir = pattern;
        }
        return dir + "/" + name;
    }
    ~CameraConfig() override {
        if (!dir.empty()) {
            EXPECT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
        }
    }

    std::unique_ptr<ScenicConfig> scenic = std::make_unique<ScenicConfig>();
    DataTree tree;
    std::string dir;
    test::LogSession log;
};

void expect_xyz(const cam::ConfigXyz& v, f32 x, f32 y, f32 z, const char* what) {
    EXPECT_EQ(v.x, x) << what;
    EXPECT_EQ(v.y, y) << what;
    EXPECT_EQ(v.z, z) << what;
}

void expect_default_area(const Area& a, const std::string& what) {
    SCOPED_TRACE(what);
    EXPECT_STREQ(a.name.text(), "");
    EXPECT_EQ(a.target_distance, 10.0f);
    EXPECT_EQ(a.translation_interpolation.value(), 3u);
    EXPECT_STREQ(a.translation_interpolation.type()->name, "Interpolation");
    EXPECT_EQ(a.rotation_interpolation.value(), 3u);
    EXPECT_EQ(a.blend.time, 1.0f);
    expect_xyz(a.camera.position, 0, 10, 10, "camera.position");
    expect_xyz(a.camera.rotation, 0, 0, 0, "camera.rotation");
    expect_xyz(a.camera.offset, 0, 0, 0, "camera.offset");
    expect_xyz(a.box.center, 0, 0, 0, "box.center");
    expect_xyz(a.box.extent, 10, 10, 10, "box.extent");
    expect_xyz(a.box.rotation, 0, 0, 0, "box.rotation");
    EXPECT_FALSE(a.blend_by_distance.enabled);
    EXPECT_EQ(a.blend_by_distance.major_axis.value(), 0u);
    EXPECT_STREQ(a.blend_by_distance.major_axis.type()->name, "Axis");
    EXPECT_EQ(a.blend_by_distance.interpolation.value(), 3u);
    EXPECT_EQ(a.blend_by_distance.max_distance, 50.0f);
    EXPECT_EQ(a.blend_by_distance.min_distance, 5.0f);
}

void expect_default_limits(const ScenicConfig& c) {
    EXPECT_EQ(c.player_radius, 1.0f);
    EXPECT_EQ(c.lin_proportion_k, 1.0f);
    EXPECT_EQ(c.max_lin_speed, 200.0f);
    EXPECT_EQ(c.max_lin_acceleration, 0.1f);
    EXPECT_EQ(c.full_slerp_time, 0.2f);
    EXPECT_EQ(c.max_ang_speed, 180.0f);
}

void set_xyz(cam::ConfigXyz& v, f32 x, f32 y, f32 z) {
    v.x = x;
    v.y = y;
    v.z = z;
}

void set_item(Enum& e, const char* type, const char* item) {
    e.set_type(StringUtil::hash(type));
    e.assign(item);
}

// The three areas of config_ref.py's AREAS.
void set_three_areas(ScenicConfig& c) {
    c.area.set_count(3);
    Area& a = c.area[0];
    a.name.assign("north gate");
    a.target_distance = 12.5f;
    set_item(a.translation_interpolation, "Interpolation", "Linear");
    set_item(a.rotation_interpolation, "Interpolation", "Square");
    a.blend.time = 0.75f;
    set_xyz(a.camera.position, -3.25f, 8, 14.5f);
    set_xyz(a.camera.rotation, -30, 45.5f, 0);
    set_xyz(a.camera.offset, 0, 1.5f, -2);
    set_xyz(a.box.center, 10, 0, -20);
    set_xyz(a.box.extent, 4.5f, 3, 6.25f);
    set_xyz(a.box.rotation, 0, 90, 0);
    a.blend_by_distance.enabled = true;
    set_item(a.blend_by_distance.major_axis, "Axis", "Y");
    set_item(a.blend_by_distance.interpolation, "Interpolation", "Linear");
    a.blend_by_distance.max_distance = 40.5f;
    a.blend_by_distance.min_distance = 2.25f;

    Area& b = c.area[1];
    b.name.assign("bridge");
    b.target_distance = 7;
    set_item(b.translation_interpolation, "Interpolation", "Bicubic");
    set_item(b.rotation_interpolation, "Interpolation", "Linear");
    b.blend.time = 2;
    set_xyz(b.camera.position, 1, 2, 3);
    set_xyz(b.camera.rotation, 10, -20, 30);
    set_xyz(b.camera.offset, -0.5f, 0, 0.5f);
    set_xyz(b.box.center, -100, 5, 0.125f);
    set_xyz(b.box.extent, 1, 1, 1);
    set_xyz(b.box.rotation, 0, 0, -45);
    b.blend_by_distance.enabled = false;
    set_item(b.blend_by_distance.major_axis, "Axis", "Z");
    set_item(b.blend_by_distance.interpolation, "Interpolation", "Square");
    b.blend_by_distance.max_distance = 60;
    b.blend_by_distance.min_distance = 10;

    Area& d = c.area[2];
    d.name.assign("cave end 3");
    d.target_distance = 0.5f;
    set_item(d.translation_interpolation, "Interpolation", "Square");
    set_item(d.rotation_interpolation, "Interpolation", "Bicubic");
    d.blend.time = 0.1f;
    set_xyz(d.box.rotation, 5, 0, 0);
    d.blend_by_distance.enabled = true;
    set_item(d.blend_by_distance.major_axis, "Axis", "none");
}

// Whole areas compared byte for byte are not meaningful (enum type pointers, string tails); the members are.
void expect_same_area(const Area& a, const Area& b, u32 i) {
    SCOPED_TRACE("area " + std::to_string(i));
    EXPECT_STREQ(a.name.text(), b.name.text());
    EXPECT_EQ(a.target_distance, b.target_distance);
    EXPECT_EQ(a.translation_interpolation.value(), b.translation_interpolation.value());
    EXPECT_EQ(a.rotation_interpolation.value(), b.rotation_interpolation.value());
    EXPECT_EQ(a.blend.time, b.blend.time);
    EXPECT_EQ(0, std::memcmp(&a.camera, &b.camera, sizeof(a.camera)));
    EXPECT_EQ(0, std::memcmp(&a.box, &b.box, sizeof(a.box)));
    EXPECT_EQ(a.blend_by_distance.enabled, b.blend_by_distance.enabled);
    EXPECT_EQ(a.blend_by_distance.major_axis.value(), b.blend_by_distance.major_axis.value());
    EXPECT_EQ(a.blend_by_distance.interpolation.value(), b.blend_by_distance.interpolation.value());
    EXPECT_EQ(a.blend_by_distance.max_distance, b.blend_by_distance.max_distance);
    EXPECT_EQ(a.blend_by_distance.min_distance, b.blend_by_distance.min_distance);
}

void expect_same_vehicle(const VehicleConfig& a, const VehicleConfig& b) {
    EXPECT_EQ(a.distance, b.distance);
    EXPECT_EQ(a.height, b.height);
    EXPECT_EQ(a.lookahead_distance, b.lookahead_distance);
    EXPECT_EQ(a.lookahead_height, b.lookahead_height);
    EXPECT_EQ(a.fullslerp_time, b.fullslerp_time);
    EXPECT_EQ(a.lock_orientation_horizontal, b.lock_orientation_horizontal);
}

// ---------------------------------------------------------------------------------------------------------------

TEST_F(CameraConfig, TheTablesHoldTheDocumentedKeysKindsAndDefaults) {
    struct Labelled {
        const char* label;
        const AttributeTable& table;
    };
    const Labelled tables[] = {
        {"Config", ScenicConfig::attribute_table()},
        {"area", Area::attribute_table()},
        {"blend", ScenicConfig::Blend::attribute_table()},
        {"camera", ScenicConfig::Camera::attribute_table()},
        {"position", ScenicConfig::Position::attribute_table()},
        {"camera.rotation", ScenicConfig::CameraRotation::attribute_table()},
        {"offset", ScenicConfig::Offset::attribute_table()},
        {"box", ScenicConfig::Box::attribute_table()},
        {"center", ScenicConfig::Center::attribute_table()},
        {"extent", ScenicConfig::Extent::attribute_table()},
        {"box.rotation", ScenicConfig::BoxRotation::attribute_table()},
        {"blend_by_distance", ScenicConfig::BlendByDistance::attribute_table()},
        {"vehicle", VehicleConfig::attribute_table()},
    };
    std::string actual;
    for (const Labelled& t : tables) {
        for (u32 i = 0; i < t.table.record_count(); ++i) {
            const AttributeRecord& r = t.table.record(i);
            std::string def = "-";
            if (r.kind == attrFloat) {
                f32 v;
                const u32 bits = u32(r.def.bits);
                std::memcpy(&v, &bits, 4);
                char text[64];
                std::snprintf(text, sizeof(text), "%.6f", double(v));
                def = text;
                def.erase(def.find_last_not_of('0') + 1);
                if (def.back() == '.')
                    def.pop_back();
            } else if (r.kind == attrBool) {
                def = std::to_string(u32(r.def.bits & 0xFF));
            } else if (r.kind == attrString) {
                def = std::string("\"") + r.def.text + "\"";
            } else if (r.kind == attrEnum) {
                def = r.def.text;
            }
            actual += std::string(t.label) + "|" + r.name() + "|" + std::to_string(r.kind) + "|" + def + "|" +
                      r.semantics + "|" + r.comment + "\n";
            EXPECT_STREQ(r.options, "") << r.name();
            EXPECT_EQ(r.validator.mode(), u32(AttributeValidator::modeNone)) << r.name();
        }
        const std::string label = t.label;
        const std::string expected = label.find('.') != std::string::npos ? "rotation"
                                     : label == "vehicle"                 ? "Config"
                                                                          : label;
        EXPECT_EQ(t.table.name(), expected);
    }
    EXPECT_EQ(actual, test::read_file(fixture("defaults.txt")));
    // The enum members name their types.
    EXPECT_STREQ(Area::attribute_table().find_by_name("rotation_interpolation")->type_name, "Interpolation");
    EXPECT_STREQ(ScenicConfig::BlendByDistance::attribute_table().find_by_name("major_axis")->type_name, "Axis");
    EXPECT_EQ(ScenicConfig::attribute_table().element_capacity("area"), 64u);
}

TEST_F(CameraConfig, RegistrationKeepsTheFirstFactoryOfAName) {
    VehicleConfig::register_tables();
    for (const char* name : {"Config", "area", "blend", "camera", "position", "rotation", "offset", "box", "center",
                             "extent", "blend_by_distance"}) {
        EXPECT_NE(Serializable::find_class(name), nullptr) << name;
    }
    EXPECT_EQ(Serializable::find_class("Config"), ScenicConfig::attribute_table().factory());
    EXPECT_EQ(Serializable::find_class("rotation"), ScenicConfig::CameraRotation::attribute_table().factory());

    // "Config" makes a scenic record: zero-filled, constructed, with an empty list.
    Serializable* made = Serializable::create_object("Config");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->table(), &ScenicConfig::attribute_table());
    auto* object = static_cast<ScenicConfig*>(made->object());
    EXPECT_EQ(object->area.count(), 0u);
    EXPECT_EQ(object->max_ang_speed, 0.0f);
    EXPECT_EQ(made->element_capacity("area"), 64u);
    Serializable::release(object);
    object->~ScenicConfig();
    MemoryManager::free(object);
}

TEST_F(CameraConfig, ResetFillsEverySlotWhileSetDefaultsOnlyEmptiesTheList) {
    ScenicConfig& c = *scenic;
    c.area.set_count(64);
    for (Area& a : c.area) {
        a.name.assign("dirty");
        a.camera.position.y = -1;
        a.blend_by_distance.min_distance = 99;
    }
    c.max_ang_speed = 1;
    c.reset();
    expect_default_limits(c);
    EXPECT_EQ(c.area.count(), 0u);
    for (u32 i = 0; i < 64; ++i)
        expect_default_area(c.area.data()[i], "slot " + std::to_string(i));

    c.area.set_count(3);
    c.area[1].name.assign("kept");
    c.max_ang_speed = 1;
    ScenicConfig::attribute_table().set_defaults(&c);
    EXPECT_EQ(c.max_ang_speed, 180.0f);
    EXPECT_EQ(c.area.count(), 0u);
    EXPECT_STREQ(c.area.data()[1].name.text(), "kept");
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(CameraConfig, ScenicLoadsStartFromTheResetAndKeepAtMost64Areas) {
    ScenicConfig& c = *scenic;
    ASSERT_TRUE(c.load(node_of("many.tc")));
    ASSERT_EQ(c.area.count(), 64u);
    for (u32 i = 0; i < 64; ++i) {
        EXPECT_EQ(std::string(c.area[i].name.text()), "area " + std::to_string(i));
        EXPECT_EQ(c.area[i].target_distance, f32(i));
    }
    EXPECT_TRUE(log.lines().empty());

    ASSERT_TRUE(c.load(node_of("sparse.tc")));
    EXPECT_EQ(c.max_ang_speed, 90.0f);
    EXPECT_EQ(c.player_radius, 2.5f);
    EXPECT_EQ(c.max_lin_speed, 200.0f);
    ASSERT_EQ(c.area.count(), 4u);
    EXPECT_STREQ(c.area[0].name.text(), "lonely");
    Area only_name = c.area[0];
    only_name.name.assign("");
    expect_default_area(only_name, "an area with only its name");
    std::string long_name;
    for (int i = 0; i < 59; ++i)
        long_name += char('a' + i % 26);
    EXPECT_EQ(std::string(c.area[1].name.text()), long_name);
    EXPECT_EQ(c.area[1].blend_by_distance.major_axis.value(), 4u);
    EXPECT_STREQ(c.area[1].blend_by_distance.major_axis.name(), "none");
    EXPECT_EQ(c.area[2].translation_interpolation.value(), 3u) << "an unknown item keeps the value";
    EXPECT_EQ(c.area[2].rotation_interpolation.value(), 1u);
    EXPECT_EQ(c.area[3].box.center.x, 7.0f);
    expect_xyz(c.area[3].box.extent, 10, 10, 10, "the rest of a given block");
    expect_xyz(c.area[3].camera.position, 0, 10, 10, "a missing block");
    u32 unknown = 0;
    for (const std::string& line : log.lines())
        unknown +=
            line.find("unknown item \"Quintic\" of \"Interpolation\", ignoring assignment\n") != std::string::npos;
    EXPECT_EQ(unknown, 1u);

    // Again from a node without max_ang_speed and with one area.
    ASSERT_TRUE(c.load(node_of("reload.tc")));
    EXPECT_EQ(c.max_ang_speed, 180.0f);
    EXPECT_EQ(c.player_radius, 3.0f);
    ASSERT_EQ(c.area.count(), 1u);
    EXPECT_STREQ(c.area[0].name.text(), "only");

    // No node: the record is only reset.
    EXPECT_FALSE(c.load(nullptr));
    expect_default_limits(c);
    EXPECT_EQ(c.area.count(), 0u);

    // Straight through the table, over slots that hold other values: each element is reset before it loads.
    for (u32 i = 0; i < 64; ++i)
        c.area.data()[i].camera.position.x = 55;
    ASSERT_TRUE(ScenicConfig::attribute_table().load(node_of("sparse.tc"), &c));
    EXPECT_EQ(c.area[3].camera.position.x, 0.0f);
    EXPECT_EQ(c.area.data()[4].camera.position.x, 55.0f) << "slots past the list are untouched";
}

TEST_F(CameraConfig, AFileWithoutTheConfigBlockLoadsNothing) {
    ScenicConfig& c = *scenic;
    c.max_ang_speed = 7;
    Serializable holder(&c, &ScenicConfig::attribute_table());
    const std::string file = fixture("other.tc");
    EXPECT_FALSE(holder.load_file(file.c_str()));
    EXPECT_EQ(c.max_ang_speed, 7.0f);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0], "warning|Config|there's no root-node named \"Config\" in \"" + file + "\"\n");
}

TEST_F(CameraConfig, VehicleLoadsChangeOnlyTheKeysGiven) {
    VehicleConfig v;
    v.distance = 8;
    ASSERT_TRUE(v.load(node_of("vehicle_height.tc")));
    EXPECT_EQ(v.height, 4.0f);
    EXPECT_EQ(v.distance, 8.0f);
    EXPECT_EQ(v.lookahead_distance, 10.0f);
    EXPECT_EQ(v.lookahead_height, 0.0f);
    EXPECT_EQ(v.fullslerp_time, 500.0f);
    EXPECT_FALSE(v.lock_orientation_horizontal);

    ASSERT_TRUE(v.load(node_of("vehicle_nodistance.tc")));
    EXPECT_EQ(v.distance, 8.0f) << "the value of the previous load";
    EXPECT_EQ(v.height, 4.0f);
    EXPECT_EQ(v.lookahead_height, 1.5f);
    EXPECT_TRUE(v.lock_orientation_horizontal);

    const VehicleConfig before = v;
    EXPECT_FALSE(v.load(nullptr));
    expect_same_vehicle(before, v);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(CameraConfig, TheAreaListInsertsAndRemovesWithinItsCount) {
    ScenicConfig& c = *scenic;
    Serializable holder(&c, &ScenicConfig::attribute_table());
    set_three_areas(c);
    c.area.data()[3].name.assign("old slot");

    EXPECT_TRUE(holder.remove_element("area", 2)) << "the last element";
    EXPECT_EQ(c.area.count(), 2u);
    EXPECT_STREQ(c.area.data()[2].name.text(), "cave end 3") << "nothing moved";
    EXPECT_FALSE(holder.remove_element("area", 2)) << "at the count";
    EXPECT_FALSE(holder.remove_element("area", 9)) << "past the count";
    EXPECT_EQ(c.area.count(), 2u);

    EXPECT_TRUE(holder.insert_element("area", 0));
    ASSERT_EQ(c.area.count(), 3u);
    EXPECT_STREQ(c.area[0].name.text(), "north gate") << "a copy of the element it displaced";
    EXPECT_STREQ(c.area[1].name.text(), "north gate");
    EXPECT_STREQ(c.area[2].name.text(), "bridge");
    EXPECT_TRUE(holder.insert_element("area", 3)) << "at the count: appends";
    EXPECT_STREQ(c.area[3].name.text(), "old slot") << "what its slot last held";
    EXPECT_FALSE(holder.insert_element("area", 5)) << "one past the count";
    c.area.set_count(64);
    EXPECT_FALSE(holder.insert_element("area", 10)) << "full";
    EXPECT_FALSE(holder.insert_element("area", 64));
    EXPECT_EQ(c.area.count(), 64u);
}

TEST_F(CameraConfig, ElementOperationsPastTheCountNameNothing) {
    ScenicConfig& c = *scenic;
    for (u32 i = 2; i < 64; ++i) {
        c.area.data()[i].camera.position.y = 77;
        c.area.data()[i].name.assign("before");
    }
    c.area.set_count(2);
    const AttributeRecord* list = ScenicConfig::attribute_table().find_by_name("area");
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->array, nullptr);
    const StructArrayHandler& h = *list->array;
    const char* path[] = {"camera", "position", "y"};
    const char* name = "name";
    struct Case {
        u32 index;
        bool member;
    } cases[] = {{0, true}, {1, true}, {2, false}, {3, false}, {63, false}, {64, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.index);
        EXPECT_EQ(h.has_float(&c, k.index, path, 3), k.member);
        EXPECT_EQ(h.has_attribute(&c, k.index, path, 3), k.member);
        EXPECT_EQ(h.set_float(&c, k.index, path, 3, 33.0f), k.member);
        EXPECT_EQ(h.get_float(&c, k.index, path, 3), k.member ? 33.0f : 0.0f);
        EXPECT_EQ(h.set_string(&c, k.index, &name, 1, "set"), k.member);
        EXPECT_EQ(h.get_string(&c, k.index, &name, 1) != nullptr, k.member);
        EXPECT_FALSE(h.reset_to_default(&c, k.index, path, 3));
        if (k.index < 64) {
            const Area& slot = c.area.data()[k.index];
            EXPECT_EQ(slot.camera.position.y, k.member ? 10.0f : 77.0f) << "reset within the list, untouched past it";
            EXPECT_STREQ(slot.name.text(), k.member ? "set" : "before");
        }
    }
    EXPECT_EQ(c.area.count(), 2u);
}

TEST_F(CameraConfig, TextFilesMatchTheFormatAndRoundTrip) {
    ScenicConfig& c = *scenic;
    Serializable holder(&c, &ScenicConfig::attribute_table());
    const std::string empty = temp_file("empty.tc");
    ASSERT_TRUE(holder.save_text_file(empty.c_str()));
    EXPECT_EQ(test::read_file(empty), test::read_file(fixture("empty.tc")));

    set_three_areas(c);
    const std::string three = temp_file("three.tc");
    ASSERT_TRUE(holder.save_text_file(three.c_str()));
    EXPECT_EQ(test::read_file(three), test::read_file(fixture("three.tc")));

    // Python's file read back gives the same record.
    auto loaded = std::make_unique<ScenicConfig>();
    loaded->reset();
    Serializable back(loaded.get(), &ScenicConfig::attribute_table());
    ASSERT_TRUE(back.load_file(fixture("three.tc").c_str()));
    ASSERT_EQ(loaded->area.count(), 3u);
    for (u32 i = 0; i < 3; ++i)
        expect_same_area(c.area[i], loaded->area[i], i);
    expect_default_limits(*loaded);

    // The vehicle record, through its own file.
    VehicleConfig v, w;
    v.distance = -2.75f;
    v.fullslerp_time = 125.5f;
    v.lock_orientation_horizontal = true;
    const std::string vehicle = temp_file("vehicle.tc");
    Serializable vs(&v, &VehicleConfig::attribute_table()), ws(&w, &VehicleConfig::attribute_table());
    ASSERT_TRUE(vs.save_text_file(vehicle.c_str()));
    ASSERT_TRUE(ws.load_file(vehicle.c_str()));
    expect_same_vehicle(v, w);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(CameraConfig, PrintsPathsAndNames) {
    ScenicConfig& c = *scenic;
    set_three_areas(c);
    Serializable holder(&c, &ScenicConfig::attribute_table());
    holder.print();
    EXPECT_EQ(log.raw_text(), test::read_file(fixture("three.print")));

    EXPECT_EQ(holder.get_float("area[0].blend_by_distance.max_distance"), 40.5f);
    EXPECT_TRUE(holder.set_float("area[0].blend_by_distance.max_distance", 41.25f));
    EXPECT_EQ(c.area[0].blend_by_distance.max_distance, 41.25f);
    EXPECT_TRUE(holder.set_float("area[2].camera.position.y", -6.5f));
    EXPECT_EQ(c.area[2].camera.position.y, -6.5f);
    EXPECT_EQ(holder.get_float("area[1].box.rotation.z"), -45.0f);
    EXPECT_EQ(holder.get_enum("area[1].blend_by_distance.major_axis").value(), 2u);
    EXPECT_STREQ(holder.get_string("area[2].name"), "cave end 3");
    for (const char* path : {"player_radius", "area[0].name", "area[1].camera.rotation.x", "nothing"})
        EXPECT_STREQ(holder.get_name(path).text(), "<dummy>") << path;
    VehicleConfig v;
    Serializable vs(&v, &VehicleConfig::attribute_table());
    EXPECT_STREQ(vs.get_name("height").text(), "<dummy>");
    EXPECT_EQ(vs.get_float("fullslerp_time"), 500.0f);
    EXPECT_FALSE(vs.has_float("full_slerp_time"));
}

TEST_F(CameraConfig, TheCameraRecordsOwnHolders) {
    using K = ScenicConfig::Camera;
    const AttributeTable& table = K::attribute_table();
    K camera;
    set_xyz(camera.position, 1, 2, 3);
    set_xyz(camera.rotation, 4, 5, 6);
    set_xyz(camera.offset, 7, 8, 9);
    Serializable holder(&camera, &table);

    Array<AttributeInfo> list;
    ASSERT_EQ(holder.list_attributes(list), 3u);
    const char* names[] = {"position", "rotation", "offset"};
    const char* semantics[] = {"vector3f", "", "vector3f"};
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_STREQ(list[i].name, names[i]);
        EXPECT_EQ(list[i].kind, u32(attrStruct));
        EXPECT_STREQ(list[i].semantics, semantics[i]);
        EXPECT_STREQ(list[i].comment, "");
    }
    ScenicConfig::CameraRotation rotation;
    Serializable rotation_holder(&rotation, &ScenicConfig::CameraRotation::attribute_table());
    ASSERT_EQ(rotation_holder.list_attributes(list), 3u);
    EXPECT_STREQ(list[0].name, "x");
    EXPECT_STREQ(list[2].name, "z");

    EXPECT_EQ(holder.get_float("rotation.z"), 6.0f);
    EXPECT_TRUE(holder.set_float("rotation.z", -1.5f));
    EXPECT_EQ(camera.rotation.z, -1.5f);
    EXPECT_FALSE(holder.has_float("rotation"));

    std::unique_ptr<AttributeAccessor> accessor(holder.create_accessor("rotation", 0));
    ASSERT_NE(accessor, nullptr);
    EXPECT_EQ(accessor->get_float("x"), 4.0f);
    EXPECT_FALSE(accessor->has_float("rotation.x"));
    EXPECT_EQ(accessor->get_float("rotation.x"), 0.0f);
    EXPECT_TRUE(accessor->set_float("y", 0.5f));
    EXPECT_EQ(camera.rotation.y, 0.5f);

    // Files: no "camera" block, then one without "rotation".
    const std::string other = fixture("camera_other.tc");
    EXPECT_FALSE(holder.load_file(other.c_str()));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0], "warning|camera|there's no root-node named \"camera\" in \"" + other + "\"\n");
    ASSERT_TRUE(holder.load_file(fixture("camera_norot.tc").c_str()));
    expect_xyz(camera.position, 1, 2, 3, "position");
    expect_xyz(camera.rotation, 4, 0.5f, -1.5f, "rotation, unchanged");
    expect_xyz(camera.offset, 7, 8, -4, "offset");

    // A box holder's file is one block "box".
    ScenicConfig::Box box;
    Serializable box_holder(&box, &ScenicConfig::Box::attribute_table());
    const std::string file = temp_file("box.tc");
    ASSERT_TRUE(box_holder.save_text_file(file.c_str()));
    std::istringstream text(test::read_file(file));
    std::string line, top;
    while (std::getline(text, line))
        if (!line.empty() && line[0] != ' ')
            top += line + ";";
    EXPECT_EQ(top, "box;{;};");
}

} // namespace camera_config_test
