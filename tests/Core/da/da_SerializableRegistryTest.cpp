// The Serializable registry: class factories, interfaces by address, bound files and their re-load.
#include "Core/app/Core.h"
#include "Core/da/da_FileSource.h"
#include "Core/da/da_Serializable.h"
#include "Core/io/io_Stream.h"
#include "ConfigTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <string>

namespace {

struct Settings {
    f32 speed;
    i32 level;

    static const AttributeTable& attribute_table();
};

const AttributeTable& Settings::attribute_table() {
    static struct Table : AttributeTable {
        Table() : AttributeTable("settings", "test.Settings", &create_reflected_object<Settings>) {
            add_float("speed", offsetof(Settings, speed), 1.0f);
            add_int("level", offsetof(Settings, level), 2);
            finish();
        }
    } table;
    return table;
}

std::string settings_file(int level) {
    return "config\n{\n    settings\n    {\n        level = " + std::to_string(level) + "\n    }\n}\n";
}

// Counts its loads and deletions.
class CountingSerializable : public Serializable {
public:
    CountingSerializable(void* object, int* deleted)
        : Serializable(object, &Settings::attribute_table()), _deleted(deleted) {}
    ~CountingSerializable() override { ++*_deleted; }
    bool load(const DataTree::Node* node) override {
        ++loads;
        return Serializable::load(node);
    }
    int loads = 0;

private:
    int* _deleted;
};

class SerializableRegistryTest : public testing::Test {
protected:
    void SetUp() override {
        Serializable::uninitialize();
        Core::Instance()->set_auto_reload(true);
        // The countdown is process-wide: a dt equal to it brings it to exactly 0 without a check, and from
        // there any dt > 0 checks at once.
        Serializable::reload_bound_files(Serializable::reload_countdown());
        settings = Settings{0.0f, 0};
    }
    void TearDown() override {
        Serializable::uninitialize();
        Core::Instance()->set_auto_reload(false);
    }
    test::FakePackage package;
    Settings settings;
    int deleted = 0; // interfaces of the counting kind deleted so far
};

TEST_F(SerializableRegistryTest, BindLoadsAtOnceAndKeepsOneEntryPerInterface) {
    test::LogSession log;
    Serializable* s = Serializable::get_or_create(&settings, &Settings::attribute_table());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Serializable::get_or_create(&settings, &Settings::attribute_table()), s);
    EXPECT_EQ(Serializable::find(&settings), s);

    Serializable::bind_file(s, "config/missing.tc", "/config/settings");
    EXPECT_EQ(Serializable::bound_file_count(), 0u);
    EXPECT_EQ(log.lines().back(),
              "warning|Serializable|file named \"config/missing.tc\" doesn't exist, ignoring bind\n");

    package.put("config/a.tc", settings_file(5), 10);
    package.put("config/b.tc", settings_file(6), 10);
    Serializable::bind_file(s, "config/a.tc", "/config/settings");
    EXPECT_EQ(settings.level, 5);
    Serializable::bind_file(s, "config/b.tc", "/config/settings");
    EXPECT_EQ(settings.level, 6);
    EXPECT_EQ(Serializable::bound_file_count(), 1u);

    // A change of the first file is no longer noticed.
    package.put("config/a.tc", settings_file(7), 20);
    Serializable::reload_bound_files(0.5f);
    EXPECT_EQ(settings.level, 6);
}

TEST_F(SerializableRegistryTest, ChangedFilesReloadOnceAndOnlyWhileAutoReloadIsOn) {
    test::LogSession log;
    Log::set_level(5);
    auto* s = new CountingSerializable(&settings, &deleted);
    Serializable::register_interface(s, &settings);
    package.put("level.tc", settings_file(1), 100);
    Serializable::bind_file(s, "level.tc", "/config/settings");
    ASSERT_EQ(s->loads, 1);

    struct Step {
        f32 dt;
        bool auto_reload;
        i64 file_time;
        int level; // written into the file at this step
        int loads; // total so far
    };
    const Step steps[] = {
        {0.5f, true, 100, 1, 1},  // checks at once: unchanged; countdown 0.5
        {0.5f, true, 200, 2, 1},  // countdown 0: no check although the file changed
        {0.5f, true, 200, 2, 2},  // checks: one re-load
        {0.5f, true, 200, 2, 2},  // countdown 0
        {0.5f, true, 200, 2, 2},  // checks: the stored time is current
        {5.0f, false, 300, 3, 2}, // switched off: nothing, the countdown does not move
        {0.5f, true, 300, 3, 2},  // on again, countdown 0: no check yet
        {0.25f, true, 300, 3, 3}, // picked up at the next check; countdown 0.75
        {3.5f, true, 300, 3, 3},  // 0.75 - 3.5 = -2.75: checks, and stays below 0
        {0.1f, true, 400, 4, 4},  // so the next call checks again
        {0.1f, true, 390, 4, 4},  // a time that moved backwards is no change
    };
    for (const Step& step : steps) {
        Core::Instance()->set_auto_reload(step.auto_reload);
        package.put("level.tc", settings_file(step.level), step.file_time);
        Serializable::reload_bound_files(step.dt);
        EXPECT_EQ(s->loads, step.loads) << step.dt << " " << step.file_time;
    }
    EXPECT_EQ(settings.level, 4);
    u32 messages = 0;
    for (const std::string& l : log.lines())
        messages += l == "note|Serializable|re-loaded from \"/config/settings\"\n";
    EXPECT_EQ(messages, 3u);
}

TEST_F(SerializableRegistryTest, AKeyRemovedFromAReloadedFileGoesBackToItsDefault) {
    auto* s = new CountingSerializable(&settings, &deleted);
    Serializable::register_interface(s, &settings);
    package.put("both.tc", "config\n{\n    settings\n    {\n        speed = 7\n        level = 5\n    }\n}\n", 100);
    Serializable::bind_file(s, "both.tc", "/config/settings");
    ASSERT_EQ(settings.speed, 7.0f);
    package.put("both.tc", settings_file(6), 200);
    Serializable::reload_bound_files(1.0f);
    ASSERT_EQ(s->loads, 2);
    EXPECT_EQ(settings.level, 6);
    EXPECT_EQ(settings.speed, 1.0f) << "the table's default, as for a first load of the file";
}

TEST_F(SerializableRegistryTest, AFileThatFailsIsRetriedOnlyAfterANewerWrite) {
    test::LogSession log;
    auto* s = new CountingSerializable(&settings, &deleted);
    Serializable::register_interface(s, &settings);
    package.put("broken.tc", settings_file(1), 10);
    Serializable::bind_file(s, "broken.tc", "/config/settings");
    ASSERT_EQ(settings.level, 1);

    package.put("broken.tc", "config { settings } } level = 2", 20);
    const int opens = package.opens;
    auto failures = [&] {
        u32 n = 0;
        for (const std::string& l : log.lines())
            n += l.rfind("error|Serializable|failed to parse \"broken.tc\":", 0) == 0;
        return n;
    };
    Serializable::reload_bound_files(1.0f);
    EXPECT_EQ(failures(), 1u);
    EXPECT_EQ(package.opens, opens + 1);
    for (int i = 0; i < 3; ++i)
        Serializable::reload_bound_files(1.0f);
    EXPECT_EQ(failures(), 1u) << "not parsed again until it is written again";
    EXPECT_EQ(package.opens, opens + 1);
    EXPECT_EQ(settings.level, 1) << "the object keeps its values";

    package.put("broken.tc", settings_file(3), 30);
    Serializable::reload_bound_files(1.0f);
    EXPECT_EQ(settings.level, 3);

    // A missing file answers the current time: it is tried (silently) and picked up when it is back.
    package.files.erase("broken.tc");
    package.now = 40;
    Serializable::reload_bound_files(1.0f);
    package.put("broken.tc", settings_file(4), 45);
    Serializable::reload_bound_files(1.0f);
    EXPECT_EQ(settings.level, 4);
}

TEST_F(SerializableRegistryTest, UninitializeDeletesEachInterfaceOnce) {
    test::LogSession log;
    Settings other;
    auto* a = new CountingSerializable(&settings, &deleted);
    auto* b = new CountingSerializable(&other, &deleted);
    Serializable::register_interface(a, &settings);
    Serializable::register_interface(a, &other); // replaces nothing of a, but files a twice
    Serializable::register_interface(b, &other); // replaces a for &other
    Settings third;
    Serializable::register_interface(a, &third);
    package.put("x.tc", settings_file(1), 1);
    Serializable::bind_file(a, "x.tc", "/config/settings");
    EXPECT_EQ(Serializable::interface_count(), 3u);
    Serializable::uninitialize();
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(Serializable::interface_count(), 0u);
    EXPECT_EQ(Serializable::bound_file_count(), 0u) << "a bound file never outlives its interface";
    EXPECT_EQ(Serializable::find(&settings), nullptr);
    const std::string raw = log.raw_text();
    EXPECT_NE(raw.find("deleting 3 Serializable interfaces\n"), std::string::npos);
    EXPECT_NE(raw.find("Serializable un-initialized\n"), std::string::npos);

    // An interface deleted early leaves the registry and the bound files.
    auto* c = new CountingSerializable(&settings, &deleted);
    Serializable::register_interface(c, &settings);
    Serializable::bind_file(c, "x.tc", "/config/settings");
    Serializable::register_interface(c, &third);
    Serializable::release(&settings);
    EXPECT_EQ(deleted, 3);
    EXPECT_EQ(Serializable::find(&settings), nullptr);
    EXPECT_EQ(Serializable::find(&third), nullptr) << "no address keeps a deleted interface";
    EXPECT_EQ(Serializable::bound_file_count(), 0u);
    Serializable::release(&settings); // nothing left: nothing happens
    Serializable::reload_bound_files(1.0f);
}

TEST(SerializableClasses, TheFirstRegistrationOfANameWinsInListOrder) {
    const u32 before = Serializable::class_count();
    static AttributeTable first("dup", "test.Duplicate", &create_reflected_object<Settings>);
    static AttributeTable second("dup", "test.Duplicate", [] { return static_cast<Serializable*>(nullptr); });
    static AttributeTable unnamed("plain");
    const AttributeTable* list[] = {&first, &second, &unnamed, &Settings::attribute_table()};
    Serializable::register_tables(list, 4);
    EXPECT_EQ(Serializable::find_class("test.Duplicate"), first.factory());
    Serializable::register_tables(list, 4); // again: nothing changes
    EXPECT_LE(Serializable::class_count(), before + 2);

    Serializable* s = Serializable::create_object("test.Settings");
    ASSERT_NE(s, nullptr);
    auto* created = static_cast<Settings*>(s->object());
    EXPECT_EQ(Serializable::find(created), s);
    s->set_defaults();
    EXPECT_EQ(created->level, 2);
    test::LogSession log;
    EXPECT_EQ(Serializable::create_object("test.Unknown"), nullptr);
    EXPECT_EQ(log.lines().size(), 1u);
    Serializable::uninitialize();
    MemoryManager::free(created);
}

TEST(SerializableClasses, TheClassTableHoldsAtMost512Names) {
    static std::string names[600];
    for (u32 i = 0; i < 600; ++i) {
        names[i] = "test.Many" + std::to_string(i);
        Serializable::register_class(names[i].c_str(), &create_reflected_object<Settings>);
    }
    EXPECT_EQ(Serializable::class_count(), Serializable::MaxClasses);
    EXPECT_EQ(Serializable::find_class("test.Many599"), nullptr);
}

} // namespace
