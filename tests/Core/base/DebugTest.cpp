#include "Core/base/Debug.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

TEST(Assert, LineFormats) {
    struct Case {
        const char* message;
        bool silent;
        const char* expected;
    };
    const Case cases[] = {
        {"", true, "F(248) : *** Silent Assert ***  \"i < _used\" \n"},
        {"bad node", true, "F(248) : *** Silent Assert ***  \"i < _used, bad node\" \n"},
        {nullptr, true, "F(249) : *** Silent Assert ***  \"i < _used\" \n"},
    };
    for (const Case& c : cases) {
        test::LogSession log;
        Debug::assert_failed("i < _used", c.message, "F", c.message ? 248 : 249, c.silent);
        // A silent check writes no call stack: the line is all there is.
        EXPECT_EQ(log.raw_text(), c.expected);
    }
}

TEST(Assert, ACheckThatKeepsFailingIsLoggedOnceThenWithItsCount) {
    test::AssertRecorder recorder;
    test::LogSession log;
    for (int i = 0; i < 120; ++i) {
        Debug::assert_failed("again", "", "G", 7, true);
        if (i < 3)
            Debug::assert_failed("other", "", "G", 8, true);
    }
    EXPECT_EQ(log.raw_text(), "G(7) : *** Silent Assert ***  \"again\" \n"
                              "G(8) : *** Silent Assert ***  \"other\" \n"
                              "G(7) : *** Silent Assert ***  \"again\" (failed 10 times)\n"
                              "G(7) : *** Silent Assert ***  \"again\" (failed 100 times)\n");
    EXPECT_EQ(recorder.count(), 123u);
}

TEST(Assert, MacroEvaluatesToConditionAndReportsSourcePosition) {
    test::AssertRecorder recorder;
    const int used = 3;
    EXPECT_TRUE(ASSERT(1 < used));
    EXPECT_EQ(recorder.count(), 0u);
    const int line = __LINE__ + 1;
    EXPECT_FALSE(ASSERT(5 < used));
    ASSERT_EQ(recorder.count(), 1u);
    EXPECT_EQ(recorder.failures()[0].expression, "5 < used");
    EXPECT_EQ(recorder.failures()[0].message, "");
    EXPECT_EQ(recorder.failures()[0].line, line);
    EXPECT_NE(recorder.failures()[0].file.find("DebugTest.cpp"), std::string::npos);
    EXPECT_FALSE(ASSERT_MSG(false, "why"));
    EXPECT_EQ(recorder.failures()[1].message, "why");
    EXPECT_FALSE(SILENT_ASSERT(false));
    EXPECT_TRUE(recorder.failures()[2].silent);
}

TEST(Assert, CallbackDecidesTheBreak) {
    Debug::AssertCallback previous = Debug::assert_callback();
    int user = 0;
    Debug::set_assert_callback(
        [](const char*, const char*, const char*, int, bool, void* data) {
            ++*static_cast<int*>(data);
            return true;
        },
        &user);
    EXPECT_TRUE(Debug::assert_failed("x", "", "F", 1, true));
    EXPECT_EQ(user, 1);
    Debug::set_assert_callback(nullptr, nullptr);
    EXPECT_FALSE(Debug::assert_failed("x", "", "F", 1, true));
    Debug::set_assert_callback(previous, nullptr);
}

// A check failing inside the handler is swallowed on that thread.
TEST(Assert, NestedFailureIsSwallowed) {
    test::LogSession log;
    Debug::AssertCallback previous = Debug::assert_callback();
    static int calls;
    calls = 0;
    Debug::set_assert_callback(
        [](const char*, const char*, const char*, int, bool, void*) {
            ++calls;
            EXPECT_FALSE(Debug::assert_failed("inner", "", "F", 2, true));
            return false;
        },
        nullptr);
    Debug::assert_failed("outer", "", "F", 1, true);
    Debug::set_assert_callback(previous, nullptr);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(log.raw_text().find("inner"), std::string::npos);
}

// While one thread is inside the handler, a failure on another thread is still reported.
TEST(Assert, ConcurrentFailuresAreAllReported) {
    test::LogSession log;
    Debug::AssertCallback previous = Debug::assert_callback();
    static std::atomic<int> reports;
    static std::atomic<bool> second_done;
    static std::atomic<bool> first_inside;
    reports = 0;
    second_done = false;
    first_inside = false;
    Debug::set_assert_callback(
        [](const char* expression, const char*, const char*, int, bool, void*) {
            ++reports;
            if (std::string(expression) == "first") {
                first_inside = true;
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                while (!second_done && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return false;
        },
        nullptr);
    std::thread first([] { Debug::assert_failed("first", "", "F", 1, true); });
    while (!first_inside)
        std::this_thread::yield();
    std::thread second([&] {
        Debug::assert_failed("second", "", "F", 2, true);
        second_done = true;
    });
    second.join();
    first.join();
    Debug::set_assert_callback(previous, nullptr);
    EXPECT_EQ(reports.load(), 2);
    EXPECT_NE(log.raw_text().find("\"second\""), std::string::npos);
}

} // namespace

// The debugger channel on standard error: shown it writes at once; held it keeps what it is given, in order and
// within its store, until shown (written first) or hidden (dropped); hidden, with no debugger attached, nothing.
TEST(DebugOutput, HeldTextIsWrittenWhenShownAndDroppedWhenHidden) {
    ASSERT_FALSE(Debug::is_debugger_attached());
    ASSERT_EQ(Debug::debug_output(), Debug::DebugOutput::shown);
    struct Case {
        Debug::DebugOutput released_to;
        const char* expected;
    };
    const Case cases[] = {
        {Debug::DebugOutput::shown, "one\ntwo\nthree\n"},
        {Debug::DebugOutput::hidden, ""},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        Debug::set_debug_output(Debug::DebugOutput::held);
        Debug::output_debug_string("one\n");
        Debug::output_debug_string("two\n");
        const std::string while_held = testing::internal::GetCapturedStderr();
        testing::internal::CaptureStderr();
        Debug::set_debug_output(c.released_to);
        Debug::output_debug_string("three\n");
        const std::string released = testing::internal::GetCapturedStderr();
        Debug::set_debug_output(Debug::DebugOutput::shown);
        EXPECT_EQ(while_held, "");
        EXPECT_EQ(released, c.expected);
    }
}

TEST(DebugOutput, AHeldStoreThatIsFullDropsWhatNoLongerFits) {
    const std::string line(1000, 'x');
    testing::internal::CaptureStderr();
    Debug::set_debug_output(Debug::DebugOutput::held);
    // 70 lines of a thousand characters and their line feeds: 65 fit into 64 KiB, the 66th would not.
    for (int i = 0; i < 70; ++i)
        Debug::output_debug_string((line + "\n").c_str());
    Debug::output_debug_string("end\n");
    Debug::set_debug_output(Debug::DebugOutput::shown);
    const std::string text = testing::internal::GetCapturedStderr();
    EXPECT_EQ(text.size(), 65u * 1001u + 4u);
    EXPECT_EQ(text.substr(text.size() - 4), "end\n");
}
