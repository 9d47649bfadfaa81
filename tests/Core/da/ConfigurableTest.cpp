#include "Core/app/Core.h"
#include "Core/da/Configurable.h"
#include "Core/da/da_FileSource.h"
#include "Core/da/da_Serializable.h"
#include "Core/io/io_Stream.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <cstddef>
#include <map>
#include <string>

namespace {

struct Camera {
    f32 distance;
};

const AttributeTable& camera_table() {
    static struct Table : AttributeTable {
        Table() : AttributeTable("camera") {
            add_float("distance", offsetof(Camera, distance), 1.0f);
            finish();
        }
    } table;
    return table;
}

// The package slot's files, with write times on a fake clock; counts the time queries.
class FakePackage : public DataFileSource {
public:
    FakePackage() { DataFileSource::set_instance(ArchiveSlot, this); }
    ~FakePackage() override { DataFileSource::set_instance(ArchiveSlot, nullptr); }

    bool exists(const char* path) override { return contents.count(path) != 0; }
    InStream* open(const char* path) override {
        auto it = contents.find(path);
        return it == contents.end() ? nullptr : new InMemStream(it->second.data(), u32(it->second.size()));
    }
    void close(InStream* stream) override { delete stream; }
    Date file_time(const char* path) override {
        ++time_queries;
        return Date(u32(times[path]), 0);
    }
    std::map<std::string, std::string> contents;
    std::map<std::string, u32> times;
    int time_queries = 0;
};

// Counts how often it is loaded from a node.
class Watched : public Serializable {
public:
    Watched() : Serializable(&camera, &camera_table()) {}
    bool load(const DataTree::Node* node) override {
        ++loads;
        paths.push_back(node ? node->name() : "(none)");
        return Serializable::load(node);
    }
    Camera camera{0.0f};
    int loads = 0;
    std::vector<std::string> paths;
};

std::string file_with(f32 distance) {
    return "location\n{\n    camera\n    {\n        distance = " + std::to_string(distance) +
           "\n    }\n    colors\n    {\n    }\n}\n";
}

class ConfigurableTest : public testing::Test {
protected:
    void SetUp() override {
        Core::Instance()->set_auto_reload(true);
        // The countdown is process-wide: bring it back to 0, where the next call with any dt > 0 scans
        // (every dt of these tests is a multiple of 0.25).
        Configurable::clear_watch_list();
        while (Configurable::countdown() < 0.0f)
            Configurable::check_reload(0.0f);
        while (Configurable::countdown() > 0.0f)
            Configurable::check_reload(0.25f);
        files.time_queries = 0;
    }
    void TearDown() override {
        Configurable::clear_watch_list();
        Core::Instance()->set_auto_reload(false);
    }
    FakePackage files;
    Watched objects[2];
};

TEST_F(ConfigurableTest, WatchLoadsAtOnceAndKeepsOneEntryPerObjectAndFile) {
    files.contents["config/minimap.tc"] = file_with(4.0f);
    files.times["config/minimap.tc"] = 10;
    files.contents["CONFIG\\Minimap.tc"] = file_with(5.0f);
    Configurable::watch(&objects[0], "config/minimap.tc", "/location/camera");
    ASSERT_EQ(objects[0].loads, 1);
    EXPECT_EQ(objects[0].paths[0], "camera");
    EXPECT_EQ(objects[0].camera.distance, 4.0f);

    Configurable::watch(&objects[0], "CONFIG\\Minimap.tc", "/location/colors");
    EXPECT_EQ(Configurable::watch_count(), 1u);
    EXPECT_EQ(objects[0].paths.back(), "colors");
    Configurable::watch(&objects[1], "config/minimap.tc", "/location/camera");
    EXPECT_EQ(Configurable::watch_count(), 2u);
}

TEST_F(ConfigurableTest, ChangedFileReloadsOnceAfterThePeriod) {
    test::LogSession log;
    Log::set_level(5);
    files.contents["level.tc"] = file_with(1.0f);
    files.times["level.tc"] = 100;
    Configurable::watch(&objects[0], "level.tc", "/location/camera");
    objects[0].loads = 0;

    struct Step {
        f32 dt;
        u32 file_time;
        int loads; // total so far
    };
    const Step steps[] = {
        {0.5f, 100, 0},                 // scans at once (0 - 0.5 < 0): unchanged; countdown now 0.5
        {0.5f, 200, 0},                 // 0.5 - 0.5 = 0 is not below 0: no scan although the file changed
        {0.5f, 200, 1},                 // scans: later time, one reload
        {0.5f, 200, 1}, {0.5f, 200, 1}, // scans again: the stored time is current, nothing
        {0.5f, 201, 1}, {0.5f, 201, 2}, // touched without a change of content still reloads
    };
    for (const Step& s : steps) {
        files.times["level.tc"] = s.file_time;
        Configurable::check_reload(s.dt);
        EXPECT_EQ(objects[0].loads, s.loads) << s.dt << " " << s.file_time;
    }
    u32 messages = 0;
    for (const std::string& l : log.lines())
        messages += l == "note|Configurable|re-loaded \"/location/camera\"\n";
    EXPECT_EQ(messages, 2u);
    EXPECT_FLOAT_EQ(Configurable::countdown(), 0.5f);
}

TEST_F(ConfigurableTest, SwitchOffAndBrokenFiles) {
    files.contents["a.tc"] = file_with(2.0f);
    files.times["a.tc"] = 1;
    Configurable::watch(&objects[0], "a.tc", "/location/camera");
    objects[0].loads = 0;
    files.time_queries = 0;

    Core::Instance()->set_auto_reload(false);
    files.times["a.tc"] = 2;
    Configurable::check_reload(5.0f);
    EXPECT_EQ(objects[0].loads, 0);
    EXPECT_EQ(files.time_queries, 0) << "no file-system work while the switch is off";

    // A file that does not parse is not tried again until it changes.
    test::LogSession log;
    Core::Instance()->set_auto_reload(true);
    files.contents["a.tc"] = "location { camera } }";
    Configurable::check_reload(0.5f);
    Configurable::check_reload(1.5f);
    EXPECT_EQ(objects[0].loads, 0);
    EXPECT_EQ(objects[0].camera.distance, 2.0f);
    u32 errors = 0;
    for (const std::string& l : log.lines())
        errors += l.rfind("error|", 0) == 0;
    EXPECT_EQ(errors, 1u);
}

TEST_F(ConfigurableTest, ADestroyedInterfaceLeavesTheList) {
    files.contents["a.tc"] = file_with(2.0f);
    auto* watched = new Watched();
    Configurable::watch(watched, "a.tc", "/location/camera");
    Configurable::watch(&objects[0], "a.tc", "/location/camera");
    EXPECT_EQ(Configurable::watch_count(), 2u);
    delete watched;
    EXPECT_EQ(Configurable::watch_count(), 1u);
}

// An object watched through the Configurable interface: counts the nodes it is handed.
class Reloaded : public Configurable {
public:
    bool load_config(const DataTree::Node* node) override {
        names.push_back(node ? node->name() : "(none)");
        if (node && node->find_attribute("distance"))
            distance = node->find_attribute("distance")->get_number();
        return node != nullptr;
    }
    f32 distance = 0.0f;
    std::vector<std::string> names;
};

TEST_F(ConfigurableTest, ConfigurableFormLoadsAtOnceReloadsWithTheSameLineAndLeavesWhenDestroyed) {
    test::LogSession log;
    Log::set_level(5);
    files.contents["a.tc"] = file_with(3.0f);
    files.times["a.tc"] = 1;
    auto* object = new Reloaded();
    Configurable::watch(object, "a.tc", "/location/camera");
    Configurable::watch(object, "a.tc", "/location/camera");
    Configurable::watch(&objects[0], "a.tc", "/location/camera");
    EXPECT_EQ(Configurable::watch_count(), 2u) << "one entry per object and file, beside the Serializable's";
    ASSERT_EQ(object->names.size(), 2u);
    EXPECT_EQ(object->names[0], "camera");
    EXPECT_EQ(object->distance, 3.0f);

    files.contents["a.tc"] = file_with(7.0f);
    files.times["a.tc"] = 2;
    Configurable::check_reload(0.5f);
    EXPECT_EQ(object->distance, 7.0f);
    u32 messages = 0;
    for (const std::string& l : log.lines())
        messages += l == "note|Configurable|re-loaded \"/location/camera\"\n";
    EXPECT_EQ(messages, 2u) << "one line for each of the two objects";

    // A node the file lacks is handed over as null.
    Configurable::watch(object, "a.tc", "/location/missing");
    EXPECT_EQ(object->names.back(), "(none)");

    delete object;
    EXPECT_EQ(Configurable::watch_count(), 1u);
}

} // namespace
