#include "Core/net/net_Error.h"

#include "tests/Core/base/ErrorTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class Source : public NetErrorSource {};

using test::RecordingHandler;
using ScopedHandler = test::ScopedHandler<NetErrorHandlerRegistry>;

TEST(NetError, KindNames) {
    const char* names[] = {"NetError",
                           "NetTimeoutError",
                           "InvalidAddressError",
                           "ServiceNotFoundError",
                           "ConnectionAbortedError",
                           "ConnectionResetError",
                           "ConnectionRefusedError",
                           "DNSError",
                           "HostNotFoundError",
                           "NoAddressFoundError",
                           "InterfaceNotFoundError",
                           "FTPError",
                           "HTTPError"};
    for (u32 i = 0; i < 13; ++i)
        EXPECT_STREQ(NetError::kind_name(1u << i), names[i]) << i;
    for (u32 unnamed : {0u, 3u, 8192u, 0xFFFFFFFFu})
        EXPECT_STREQ(NetError::kind_name(unnamed), "") << unnamed;
}

TEST(NetError, DefaultHandlerLogsUnderTheNetworkKindName) {
    test::LogSession log;
    Source source;
    source.error(netTimeoutError, "connect %s timed out", "10.0.0.7:31430");
    EXPECT_FALSE(source.ok());
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(log.lines()[0], "error|NetTimeoutError|connect 10.0.0.7:31430 timed out");
    EXPECT_EQ(log.lines()[1], "raw|\n");
    // The general list does not see network errors.
    RecordingHandler general(ErrorHandler::resultResolved);
    ErrorHandlerRegistry::instance().add_handler(0xFFFFFFFFu, &general);
    NetError::report(netError, "Interrupted\n");
    ErrorHandlerRegistry::instance().remove_handler(&general);
    EXPECT_TRUE(general.calls.empty());
}

TEST(NetError, TheErrorStateIsNotCopied) {
    test::LogSession log;
    Source failed;
    failed.error(netError, "Interrupted\n");
    ASSERT_FALSE(failed.ok());
    const Source copy(failed);
    EXPECT_TRUE(copy.ok());
    Source target;
    target = failed;
    EXPECT_TRUE(target.ok());
    failed = copy; // assignment keeps the target's own state
    EXPECT_FALSE(failed.ok());
}

TEST(NetError, HandlersSeeOnlyTheirKindsInRegistrationOrder) {
    test::LogSession log;
    RecordingHandler timeouts(ErrorHandler::resultPass), all(ErrorHandler::resultPass);
    ScopedHandler a(netTimeoutError, &timeouts), b(0xFFFFFFFFu, &all);
    NetError::report(netError, "Interrupted\n");
    NetError::report(8192, "odd kind");
    EXPECT_TRUE(timeouts.calls.empty());
    EXPECT_EQ(all.calls, (std::vector<std::string>{"NetError|Interrupted\n", "|odd kind"}));
    // The default handler was registered first and logged both.
    ASSERT_EQ(log.lines().size(), 4u);
    EXPECT_EQ(log.lines()[2], "error||odd kind");
}

TEST(NetError, ResolvedAndStopEndTheDispatch) {
    struct Case {
        int result;
        bool ok_after;
    };
    for (const Case& c : {Case{ErrorHandler::resultResolved, true}, Case{ErrorHandler::resultStop, false},
                          Case{ErrorHandler::resultPass, false}}) {
        test::LogSession log;
        RecordingHandler first(c.result), behind(ErrorHandler::resultPass);
        ScopedHandler a(netConnectionResetError, &first), b(netConnectionResetError, &behind);
        Source source;
        source.error(netConnectionResetError, "Connection reset\n");
        EXPECT_EQ(first.calls.size(), 1u);
        EXPECT_EQ(behind.calls.size(), c.result == ErrorHandler::resultPass ? 1u : 0u) << c.result;
        EXPECT_EQ(source.ok(), c.ok_after) << c.result;
    }
}

TEST(NetError, MessagesAreCutAt2047Characters) {
    RecordingHandler handler(ErrorHandler::resultStop);
    ScopedHandler scoped(netError, &handler);
    test::LogSession log;
    const std::string text(3000, 'y');
    Source source;
    source.error(netError, "%s", text.c_str());
    ASSERT_EQ(handler.calls.size(), 1u);
    EXPECT_EQ(handler.calls[0], "NetError|" + std::string(2047, 'y'));
}

TEST(NetErrorDeathTest, FatalErrorsEndTheProcessWithCode13) {
    EXPECT_EXIT(
        {
            RecordingHandler resolver(ErrorHandler::resultResolved);
            NetErrorHandlerRegistry::instance().add_handler(netDNSError, &resolver);
            Source source;
            source.fatal_error(netDNSError, "no server");
        },
        testing::ExitedWithCode(13), "");
    EXPECT_EXIT(
        {
            test::LogSession log;
            Source source;
            source.fatal_error(netHostNotFoundError, "no host %s", "example");
        },
        testing::ExitedWithCode(13), "FATAL error occured :\nno host example");
}

} // namespace
