#include "Core/base/Error.h"

#include "ErrorTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

class Source : public ErrorSource {};

using test::RecordingHandler;
using ScopedHandler = test::ScopedHandler<ErrorHandlerRegistry>;

TEST(ErrorReporting, KindNamesByExactValue) {
    const std::pair<u32, const char*> named[] = {
        {UnknownError, "UnknownError"},
        {NotFoundError, "NotFoundError"},
        {TimeoutError, "TimeoutError"},
        {SystemError, "SystemError"},
        {IOError, "IOError"},
        {FileError, "FileError"},
        {FileExistsError, "FileExistsError"},
        {FileNotFoundError, "FileNotFoundError"},
        {PathNotFoundError, "PathNotFoundError"},
        {FileReadOnlyError, "FileReadOnlyError"},
        {FileAccessDeniedError, "FileAccessDeniedError"},
        {CreateFileError, "CreateFileError"},
        {OpenFileError, "OpenFileError"},
        {WriteFileError, "WriteFileError"},
        {ReadFileError, "ReadFileError"},
        {NoThreadAvailableError, "NoThreadAvailableError"},
        {DataError, "DataError"},
        {SyntaxError, "SyntaxError"},
        {DataFormatError, "DataFormatError"},
    };
    for (const auto& [kind, name] : named)
        EXPECT_STREQ(Error::kind_name(kind), name);
    EXPECT_EQ(SystemError, 0x100u);
    EXPECT_EQ(DataFormatError, 0x800000u);
    for (u32 unnamed : {0x0u, 0x2u, 0x4u, 0x8u, 0x10u, 0x20u, 0x3u, 0x101u, 0x1000000u, 0xFFFFFFFFu})
        EXPECT_STREQ(Error::kind_name(unnamed), "") << unnamed;
}

TEST(ErrorReporting, DefaultHandlerLogsOnTheKindsChannelAndLeavesTheSourceFailed) {
    test::LogSession log;
    Source source;
    EXPECT_TRUE(source.ok());
    source.error(SystemError, "cannot create %s", "thread");
    EXPECT_FALSE(source.ok());
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(log.lines()[0], "error|SystemError|cannot create thread");
    EXPECT_EQ(log.lines()[1], "raw|\n");

    // The message is data for the log, not a format.
    log.clear();
    source.error(DataError, "%s", "100% done %d");
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(log.lines()[0], "error|DataError|100% done %d");
}

TEST(ErrorReporting, LongMessagesAreCutAt2047Characters) {
    RecordingHandler handler(ErrorHandler::resultResolved);
    ScopedHandler scoped(SystemError, &handler);
    Source source;
    const std::string text(3000, 'x');
    source.error(SystemError, "%s", text.c_str());
    ASSERT_EQ(handler.calls.size(), 1u);
    EXPECT_EQ(handler.calls[0], "SystemError|" + std::string(2047, 'x'));
}

TEST(ErrorReporting, KindReachesEveryEntryThatSharesABit) {
    test::LogSession log;
    RecordingHandler first(ErrorHandler::resultPass), second(7 /* counts as pass */), other(ErrorHandler::resultPass);
    ScopedHandler a(0x1, &first), b(0x2, &second), c(0x4, &other);
    Source source;
    source.error(0x3, "two bits");
    EXPECT_EQ(first.calls, std::vector<std::string>{"|two bits"});
    EXPECT_EQ(second.calls, std::vector<std::string>{"|two bits"});
    EXPECT_TRUE(other.calls.empty());
    // The default entry takes every kind and comes last.
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(log.lines()[0], "error||two bits");
    EXPECT_FALSE(source.ok());
}

TEST(ErrorReporting, ResolvingOrStoppingEndsTheDispatch) {
    struct Case {
        int result;
        bool ok_after;
    };
    for (const Case& c : {Case{ErrorHandler::resultResolved, true}, Case{ErrorHandler::resultStop, false}}) {
        test::LogSession log;
        RecordingHandler stopper(c.result), behind(ErrorHandler::resultPass);
        ScopedHandler a(SystemError, &stopper), b(SystemError, &behind);
        Source source;
        source.error(SystemError, "cannot signal event");
        EXPECT_EQ(stopper.calls.size(), 1u);
        EXPECT_TRUE(behind.calls.empty());
        EXPECT_TRUE(log.lines().empty()) << "the default handler must not be reached";
        EXPECT_EQ(source.ok(), c.ok_after) << c.result;
    }
}

TEST(ErrorReporting, RegistryRefusesNullHandlersAndKeepsTheDefault) {
    test::LogSession log;
    ErrorHandlerRegistry& registry = ErrorHandlerRegistry::instance();
    EXPECT_FALSE(registry.add_handler(SystemError, nullptr));
    EXPECT_EQ(log.lines().size(), 1u);
    std::vector<RecordingHandler> handlers(40, RecordingHandler(ErrorHandler::resultPass));
    for (RecordingHandler& h : handlers)
        EXPECT_TRUE(registry.add_handler(SystemError, &h));
    Source first;
    first.error(SystemError, "to all");
    for (RecordingHandler& h : handlers)
        EXPECT_EQ(h.calls.size(), 1u);
    for (RecordingHandler& h : handlers)
        registry.remove_handler(&h);
    log.clear();
    Source source;
    source.error(SystemError, "still logged");
    EXPECT_EQ(log.lines().size(), 2u);
    for (RecordingHandler& h : handlers)
        EXPECT_EQ(h.calls.size(), 1u) << "removed handlers must not be called";
}

TEST(ErrorReporting, RegistryIsCreatedAndUsedFromSeveralThreads) {
    struct Counter : ErrorHandler {
        std::atomic<int> count{0};
        int handle(const char*, const char*) override { return ++count, resultResolved; }
        int handle_fatal(const char*, const char*) override { return resultPass; }
    };
    // Run alone (as ctest runs every test), the threads race to create the registry.
    std::atomic<bool> go{false};
    std::vector<ErrorHandlerRegistry*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            while (!go.load()) {
            }
            seen[t] = &ErrorHandlerRegistry::instance();
        });
    go.store(true);
    for (std::thread& thread : threads)
        thread.join();
    for (ErrorHandlerRegistry* registry : seen)
        EXPECT_EQ(registry, seen[0]);

    // Dispatches from several threads while another one adds and removes handlers.
    Counter counter, churn;
    ScopedHandler scoped(TimeoutError, &counter);
    threads.clear();
    std::atomic<bool> done{false};
    std::thread changer([&] {
        while (!done.load()) {
            ErrorHandlerRegistry::instance().add_handler(DataError, &churn);
            ErrorHandlerRegistry::instance().remove_handler(&churn);
        }
    });
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([] {
            Source source;
            for (int i = 0; i < 200; ++i)
                source.error(TimeoutError, "late %d", i);
            EXPECT_TRUE(source.ok());
        });
    for (std::thread& thread : threads)
        thread.join();
    done.store(true);
    changer.join();
    EXPECT_EQ(counter.count.load(), 6 * 200);
}

TEST(ErrorReportingDeathTest, FatalErrorEndsTheProcessWithCode13EvenWhenResolved) {
    EXPECT_EXIT(
        {
            RecordingHandler resolver(ErrorHandler::resultResolved);
            ErrorHandlerRegistry::instance().add_handler(SystemError, &resolver);
            Source source;
            source.fatal_error(SystemError, "no way on");
        },
        testing::ExitedWithCode(13), "");
    // With the default handler the log's fatal path ends it.
    EXPECT_EXIT(
        {
            test::LogSession log;
            Source source;
            source.fatal_error(SystemError, "no way on");
        },
        testing::ExitedWithCode(13), "FATAL error occured :\nno way on");
    // A kind no entry handles still ends the process.
    EXPECT_EXIT({ ErrorHandlerRegistry::instance().dispatch_or_exit(0, "nobody", nullptr); },
                testing::ExitedWithCode(13), "");
}

} // namespace
