#include "Core/Configurable.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace {

// File times on a fake clock, and a record of every load.
class FakeHost : public ConfigurableHost {
public:
    bool auto_reload() const override { return reload; }
    Date file_time(const char* file) override {
        ++time_queries;
        return Date(u32(times[file]), 0);
    }
    bool load(Serializable* object, const char* file, const char* node_path) override {
        loads.push_back({object, file, node_path});
        return parses;
    }
    struct Load {
        Serializable* object;
        std::string file, path;
    };
    bool reload = true;
    bool parses = true;
    int time_queries = 0;
    std::map<std::string, u32> times;
    std::vector<Load> loads;
};

// Objects are opaque to the watch list; any distinct addresses stand for them.
int g_objects[2];
Serializable* object(int i) {
    return reinterpret_cast<Serializable*>(&g_objects[i]);
}

class ConfigurableTest : public testing::Test {
protected:
    void SetUp() override {
        Configurable::set_host(&host);
        // The countdown is process-wide: bring it back to 0, where the next call with any dt > 0 scans
        // (every dt of these tests is a multiple of 0.25).
        Configurable::clear_watch_list();
        while (Configurable::countdown() < 0.0f)
            Configurable::check_reload(0.0f);
        while (Configurable::countdown() > 0.0f)
            Configurable::check_reload(0.25f);
        host.time_queries = 0;
    }
    void TearDown() override {
        Configurable::clear_watch_list();
        Configurable::set_host(nullptr);
    }
    FakeHost host;
};

TEST_F(ConfigurableTest, WatchLoadsAtOnceAndKeepsOneEntryPerObjectAndFile) {
    host.times["config/minimap.tc"] = 10;
    Configurable::watch(object(0), "config/minimap.tc", "/minimap");
    ASSERT_EQ(host.loads.size(), 1u);
    EXPECT_EQ(host.loads[0].path, "/minimap");
    EXPECT_EQ(host.loads[0].object, object(0));

    Configurable::watch(object(0), "CONFIG\\Minimap.tc", "/minimap/colors");
    EXPECT_EQ(Configurable::watch_count(), 1u);
    EXPECT_EQ(host.loads.back().path, "/minimap/colors");
    Configurable::watch(object(1), "config/minimap.tc", "/minimap");
    EXPECT_EQ(Configurable::watch_count(), 2u);
}

TEST_F(ConfigurableTest, ChangedFileReloadsOnceAfterThePeriod) {
    test::LogSession log;
    Log::set_level(5);
    host.times["level.tc"] = 100;
    Configurable::watch(object(0), "level.tc", "/location/camera");
    host.loads.clear();

    struct Step {
        f32 dt;
        u32 file_time;
        size_t loads; // total so far
    };
    const Step steps[] = {
        {0.5f, 100, 0},                 // scans at once (0 - 0.5 < 0): unchanged; countdown now 0.5
        {0.5f, 200, 0},                 // 0.5 - 0.5 = 0 is not below 0: no scan although the file changed
        {0.5f, 200, 1},                 // scans: later time, one reload
        {0.5f, 200, 1}, {0.5f, 200, 1}, // scans again: the stored time is current, nothing
        {0.5f, 201, 1}, {0.5f, 201, 2}, // touched without a change of content still reloads
    };
    for (const Step& s : steps) {
        host.times["level.tc"] = s.file_time;
        Configurable::check_reload(s.dt);
        EXPECT_EQ(host.loads.size(), s.loads) << s.dt << " " << s.file_time;
    }
    u32 messages = 0;
    for (const std::string& l : log.lines())
        messages += l == "note|Configurable|re-loaded \"/location/camera\"\n";
    EXPECT_EQ(messages, 2u);
    EXPECT_FLOAT_EQ(Configurable::countdown(), 0.5f);
}

TEST_F(ConfigurableTest, SwitchOffAndBrokenFiles) {
    host.times["a.tc"] = 1;
    Configurable::watch(object(0), "a.tc", "/a");
    host.loads.clear();
    host.time_queries = 0;

    host.reload = false;
    host.times["a.tc"] = 2;
    Configurable::check_reload(5.0f);
    EXPECT_TRUE(host.loads.empty());
    EXPECT_EQ(host.time_queries, 0) << "no file-system work while the switch is off";

    // A file that does not parse is not tried again until it changes.
    host.reload = true;
    host.parses = false;
    Configurable::check_reload(0.5f);
    EXPECT_EQ(host.loads.size(), 1u);
    Configurable::check_reload(1.5f);
    EXPECT_EQ(host.loads.size(), 1u);
}

} // namespace
