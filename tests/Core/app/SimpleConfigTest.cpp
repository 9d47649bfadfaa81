#include "Core/app/SimpleConfig.h"
#include "Core/base/Platform.h"

#include "FakeFileReader.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

Entries entries_of(const SimpleConfig& config) {
    Entries out;
    for (u32 i = 0; i < config.entry_count(); ++i)
        out.emplace_back(config.entry(i).key.text(), config.entry(i).value.text());
    return out;
}

TEST(SimpleConfig, StatementForms) {
    struct Case {
        const char* text;
        Entries entries;
    };
    const Case cases[] = {
        {"a = 1; b = \"x y\"; c = yes", {{"a", "1"}, {"b", "x y"}, {"c", "yes"}}},
        {"speed = 2.5; mode = fast", {{"speed", "2.5"}, {"mode", "fast"}}},
        {"a=1,b=2", {{"a", "1"}, {"b", "2"}}},
        {"player { speed = 2 }\nspeed = 3", {{"player.speed", "2"}, {"speed", "3"}}},
        {"p {a = 1; b = 2 }", {{"p.a", "1"}, {"p.b", "2"}}},
        {"p {a = 1; b = 2}", {{"p.a", "1"}, {"p.b", "2}"}}}, // the text's last character is the value's
        {"p { a = 1 }; q { b = 2 } c = 3", {{"p.a", "1"}, {"q.b", "2"}, {"c", "3"}}},
        {"a = 1\nb = 2", {{"a", "1"}, {"b", "2"}}},
        {"a = 1\r\nb = 2\r\n", {{"a", "1"}, {"b", "2"}}},
        {"a = 1 \nb = 2", {{"a", "1"}}}, // after a blank the rest up to ';' is skipped
        {"a = 1 \nb = 2; c = 3", {{"a", "1"}, {"c", "3"}}},
        {"a = \"q\" junk; b = 2", {{"a", "q"}, {"b", "2"}}},
        {"a = 5}", {{"a", "5}"}}}, // the last character belongs to the value
        {"a = 5", {{"a", "5"}}},
        {"a = 5;", {{"a", "5"}}},
        {"a = \"x y\"", {{"a", "x y"}}}, // a closing quote that ends the text is not kept
        {"a = 5 ", {{"a", "5"}}},
        {"a = 1; a = 7; b = 2", {{"a", "7"}, {"b", "2"}}}, // redefinition keeps the place
        {"A = 1; a = 2", {{"A", "2"}}},                    // keys ignore case
        {"a = ;b = 1", {{"a", ""}, {"b", "1"}}},
        {"x = 1 // note", {{"x", "1"}}},
        {"x = 1 // note\ny = 2; z = 3", {{"x", "1"}, {"z", "3"}}},
        {"// only\n// comments\n", {}},
        {"x = 1//c\ny = 2", {{"x", "1y"}}}, // the comment resumes inside the value
        {"key", {}},
        {"a = x\\\"y", {{"a", "x\"y"}}}, // the text is unescaped first
        {"t = \"a;b,c\nd\"", {{"t", "a;b,c\nd"}}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SimpleConfig config;
        EXPECT_TRUE(config.load(c.text));
        EXPECT_EQ(entries_of(config), c.entries) << '"' << c.text << '"';
    }
}

TEST(SimpleConfig, LookUps) {
    SimpleConfig config;
    config.load("a = 1.5; flag = YES; other = True; no = 1; empty = ;");
    EXPECT_FLOAT_EQ(config.get_number("A"), 1.5f);
    EXPECT_EQ(config.get_number("empty"), 0.0f);
    EXPECT_EQ(config.get_number("absent"), 0.0f);
    EXPECT_TRUE(config.get_bool("Flag"));
    EXPECT_TRUE(config.get_bool("other"));
    EXPECT_FALSE(config.get_bool("no"));
    EXPECT_FALSE(config.get_bool("absent"));
    EXPECT_STREQ(config.find("FLAG"), "YES");
    EXPECT_EQ(config.find("absent"), nullptr);
}

TEST(SimpleConfig, LoadReplacesEverything) {
    SimpleConfig config;
    EXPECT_FALSE(config.load(nullptr));
    config.load("s { a = 1 } s { b = 2 } t { c = 3 }");
    EXPECT_EQ(config.section_count(), 3u);
    EXPECT_STREQ(config.section(0), "s");
    EXPECT_STREQ(config.section(1), "s");
    EXPECT_STREQ(config.section(2), "t");
    config.load("z = 1");
    EXPECT_EQ(entries_of(config), (Entries{{"z", "1"}}));
    EXPECT_EQ(config.section_count(), 0u);
    EXPECT_FALSE(config.load(nullptr));
    EXPECT_EQ(config.entry_count(), 1u); // a null text changes nothing
}

TEST(SimpleConfig, LimitsCut) {
    SimpleConfig config;
    config.load(("k" + std::string(100, 'e') + " = " + std::string(300, 'v')).c_str());
    ASSERT_EQ(config.entry_count(), 1u);
    EXPECT_EQ(std::string(config.entry(0).key.text()), "k" + std::string(58, 'e'));
    EXPECT_EQ(std::string(config.entry(0).value.text()), std::string(251, 'v'));
    // Keys that agree in their stored characters are one key.
    config.load((std::string(70, 'k') + "1 = a; " + std::string(70, 'k') + "2 = b").c_str());
    EXPECT_EQ(entries_of(config), (Entries{{std::string(59, 'k'), "b"}}));
}

TEST(SimpleConfig, LongTextIsReportedAndCut) {
    test::AssertRecorder asserts;
    SimpleConfig config;
    // "a = " then 1019 'x' ends at the 1023rd character; the rest is never read.
    const std::string text = "a = " + std::string(1019, 'x') + std::string(977, 'y');
    EXPECT_TRUE(config.load(text.c_str()));
    EXPECT_TRUE(asserts.fired("strlen(text) < (sizeof(buf)/sizeof(buf[0]))"));
    ASSERT_EQ(config.entry_count(), 1u);
    EXPECT_EQ(std::string(config.entry(0).value.text()), std::string(251, 'x'));
    asserts.clear();
    const std::string near = std::string(1020, ' ') + "b=1"; // 1023 characters: no report, all read
    config.load(near.c_str());
    EXPECT_EQ(asserts.count(), 0u);
    EXPECT_EQ(entries_of(config), (Entries{{"b", "1"}}));
}

std::string scratch_pad_path() {
    char executable[1024] = {};
    Platform::executable_path(executable, sizeof(executable));
    std::string dir = executable;
    const size_t slash = dir.find_last_of('/');
    return slash == std::string::npos || slash == 0 ? "scratchpad.txt" : dir.substr(0, slash) + "/scratchpad.txt";
}

// The scratch pad is one per process, so its whole life is one test, on the fake reader's clock.
TEST(SimpleConfig, ScratchPadReloadsWhenTheFileGetsNewer) {
    test::FakeFileReader files;
    test::LogSession log;
    Log::set_level(5);
    const std::string path = scratch_pad_path();
    files.set_now(1000);

    // First step: created, the file missing, the stored time the clock's.
    SimpleConfig::update(0.5f);
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"note|SimpleConfig|file \"" + path + "\" not exists, scratchpad not loaded\n"});
    SimpleConfig* pad = SimpleConfig::scratch_pad();
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad->entry_count(), 0u);
    log.clear();

    // The file appears with an older time than the one stored: not loaded.
    files.put(path, "a = 1", 900);
    SimpleConfig::update(0.6f);
    SimpleConfig::update(0.6f); // the countdown falls below 0
    EXPECT_EQ(pad->entry_count(), 0u);
    EXPECT_TRUE(log.lines().empty());

    // Newer than stored: loaded at the next check, not before the countdown has run out.
    files.file(path)->write_time = 2000;
    SimpleConfig::update(0.9f);
    EXPECT_EQ(pad->entry_count(), 0u);
    SimpleConfig::update(0.2f);
    EXPECT_STREQ(pad->find("a"), "1");
    EXPECT_EQ(log.lines(), std::vector<std::string>{"note|ScratchPad|re-loaded from \"" + path + "\"\n"});
    log.clear();

    // Unchanged time: nothing happens, even though the content changed.
    files.file(path)->content = "a = 2";
    SimpleConfig::update(1.5f);
    EXPECT_STREQ(pad->find("a"), "1");

    // A newer file that cannot be opened keeps the contents; its time is stored all the same.
    files.file(path)->write_time = 3000;
    files.file(path)->readable = false;
    SimpleConfig::update(1.5f);
    EXPECT_STREQ(pad->find("a"), "1");
    files.file(path)->readable = true;
    SimpleConfig::update(1.5f);
    EXPECT_STREQ(pad->find("a"), "1");

    // Only 4095 bytes of the file are read.
    files.file(path)->content = std::string(4090, ' ') + "b=12345";
    files.file(path)->write_time = 4000;
    {
        test::AssertRecorder asserts;
        SimpleConfig::update(1.5f);
        EXPECT_TRUE(asserts.fired("strlen(text) < (sizeof(buf)/sizeof(buf[0]))"));
    }
    EXPECT_EQ(pad->entry_count(), 0u); // the statement lies beyond the first 1023 characters
    files.file(path)->content = "c = yes\n";
    files.file(path)->write_time = 5000;
    SimpleConfig::update(1.5f);
    EXPECT_TRUE(pad->get_bool("C"));
    EXPECT_EQ(files.open_streams, 0);
}

} // namespace

namespace {

TEST(SimpleConfigDeathTest, ScratchPadLoadedAtCreation) {
    // A fresh process, so that the scratch pad is created here.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            test::FakeFileReader files;
            test::LogSession log;
            Log::set_level(5);
            const std::string path = scratch_pad_path();
            files.put(path, "speed = 2.5\n", 100);
            SimpleConfig* pad = SimpleConfig::scratch_pad();
            const bool loaded =
                pad->get_number("speed") == 2.5f &&
                log.lines() == std::vector<std::string>{"note|SimpleConfig|scratchpas loaded from \"" + path + "\"\n"};
            log.clear();
            files.file(path)->content = "speed = 3\n";
            SimpleConfig::update(2.0f); // same time stamp: kept
            const bool kept = pad->get_number("speed") == 2.5f && log.lines().empty();
            std::exit(loaded && kept ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
