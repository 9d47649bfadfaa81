#include "Core/app/SimpleConfig.h"
#include "Core/da/RemoteRequest.h"
#include "Core/io/io_Stream.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

void first_handler(const SimpleConfig&, OutStream*) {}
void second_handler(const SimpleConfig&, OutStream*) {}

// Answers with the thread id it was asked about.
void thread_handler(const SimpleConfig& params, OutStream* response) {
    char text[32];
    const int n = std::snprintf(text, sizeof(text), "{ \"tid\" : %i }", int(params.get_number("tid")));
    response->write(text, u32(n));
}

TEST(RemoteRequest, NamesIgnoreCaseAndLastRegistrationWins) {
    test::LogSession log;
    const u32 before = RemoteRequest::http_handlers().count();
    RemoteRequest::register_http_handler("Script-Env/Debug-Run", &first_handler);
    RemoteRequest::register_http_handler("script-env/debug-run", &second_handler);
    EXPECT_EQ(RemoteRequest::http_handlers().count(), before + 1);
    EXPECT_EQ(RemoteRequest::find_http_handler("SCRIPT-ENV/DEBUG-RUN"), &second_handler);
    EXPECT_EQ(RemoteRequest::find_json_handler("script-env/debug-run"), nullptr); // separate registries
    EXPECT_EQ(log.lines(), (Lines{"note|RemoteRequest|registered \"Script-Env/Debug-Run\" HTTP-handler\n",
                                  "note|RemoteRequest|registered \"script-env/debug-run\" HTTP-handler\n"}));
}

TEST(RemoteRequest, HandlersAnswerFromTheirParameters) {
    test::LogSession log;
    RemoteRequest::register_json_handler("script-env/thread-list", &thread_handler);
    EXPECT_EQ(log.lines(), Lines{"note|RemoteRequest|registered \"script-env/thread-list\" JSON-handler\n"});
    RemoteRequest::Handler handler = RemoteRequest::find_json_handler("Script-Env/Thread-List");
    ASSERT_NE(handler, nullptr);
    SimpleConfig params;
    params.load("tid = 7");
    char out[64] = {};
    OutMemStream response(out, sizeof(out) - 1);
    handler(params, &response);
    EXPECT_STREQ(out, "{ \"tid\" : 7 }");
}

TEST(RemoteRequest, NamesMatchByTheirFirst507Characters) {
    const std::string base(507, 'n');
    RemoteRequest::register_json_handler((base + "-one").c_str(), &first_handler);
    EXPECT_EQ(RemoteRequest::find_json_handler((base + "-two").c_str()), &first_handler);
    EXPECT_EQ(RemoteRequest::key_of(nullptr), RemoteRequest::key_of(""));
}

TEST(RemoteRequest, RegistryGrowsAndKeepsEveryName) {
    test::LogSession log;
    EXPECT_GE(RemoteRequest::http_handlers().capacity(), 64u);
    std::vector<std::string> names;
    const u32 start = RemoteRequest::http_handlers().capacity();
    for (u32 i = 0; RemoteRequest::http_handlers().capacity() == start && i < 10000; ++i) {
        names.push_back("test/grow-" + std::to_string(i));
        RemoteRequest::register_http_handler(names.back().c_str(), &first_handler);
    }
    EXPECT_EQ(RemoteRequest::http_handlers().capacity(), start * 2);
    for (const std::string& name : names)
        EXPECT_EQ(RemoteRequest::find_http_handler(name.c_str()), &first_handler) << name;
    EXPECT_EQ(log.lines().size(), names.size());
}

} // namespace
