// The request server: reading request heads, and answers over the loopback interface from the request
// registries (JSON before HTTP), with 404 and 400 for what it cannot serve.
#include "Core/net/net_RequestServer.h"

#include "Core/app/SimpleConfig.h"
#include "Core/da/RemoteRequest.h"
#include "Core/io/io_Stream.h"
#include "HttpTestClient.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

TEST(NetRequestServerHead, NamesAndParametersAreDecodedAndMalformedHeadsRefused) {
    struct Case {
        const char* head;
        RequestServer::Status status;
        const char* name;
        std::vector<std::pair<std::string, std::string>> params;
    };
    const std::vector<Case> cases = {
        {"GET /script-env/cur-line HTTP/1.1\r\nHost: x\r\n\r\n", RequestServer::statusOk, "script-env/cur-line", {}},
        {"GET /a?tid=3&file_id=-1&line=12 HTTP/1.0\n\n",
         RequestServer::statusOk,
         "a",
         {{"tid", "3"}, {"file_id", "-1"}, {"line", "12"}}},
        // %XX and '+' decode in names, keys and values; a key without '=' has an empty value.
        {"GET /x%2Fy?na%6De=two+words%21&flag HTTP/1.1\r\n\r\n",
         RequestServer::statusOk,
         "x/y",
         {{"name", "two words!"}, {"flag", ""}}},
        {"GET /r?level=0&level=2 HTTP/1.1\r\n\r\n", RequestServer::statusOk, "r", {{"level", "2"}}},
        {"POST /a HTTP/1.1\r\n\r\n", RequestServer::statusBadRequest, "", {}},
        {"GET a HTTP/1.1\r\n\r\n", RequestServer::statusBadRequest, "", {}},
        {"GET / HTTP/1.1\r\n\r\n", RequestServer::statusBadRequest, "", {}},
        {"GET /a\r\n\r\n", RequestServer::statusBadRequest, "", {}},
        {"GET /a HTTP/2.0\r\n\r\n", RequestServer::statusBadRequest, "", {}},
        {"GET /a?x=%4 HTTP/1.1\r\n\r\n", RequestServer::statusBadRequest, "", {}},
        {"GET /a?x=%00 HTTP/1.1\r\n\r\n", RequestServer::statusBadRequest, "", {}},
        {"GET /a?=1 HTTP/1.1\r\n\r\n", RequestServer::statusBadRequest, "", {}},
        {"GET /a%zz HTTP/1.1\r\n\r\n", RequestServer::statusBadRequest, "", {}},
    };
    for (const Case& c : cases) {
        char name[RequestServer::MaxNameLength + 1];
        SimpleConfig params;
        EXPECT_EQ(RequestServer::parse_head(c.head, name, params), c.status) << c.head;
        if (c.status != RequestServer::statusOk)
            continue;
        EXPECT_STREQ(name, c.name) << c.head;
        ASSERT_EQ(params.entry_count(), c.params.size()) << c.head;
        for (u32 i = 0; i < params.entry_count(); ++i) {
            EXPECT_EQ(params.entry(i).key.text(), c.params[i].first) << c.head;
            EXPECT_EQ(params.entry(i).value.text(), c.params[i].second) << c.head;
        }
    }
    // Names and values longer than their stores are refused rather than cut.
    char name[RequestServer::MaxNameLength + 1];
    SimpleConfig params;
    const std::string long_name = "GET /" + std::string(RequestServer::MaxNameLength + 1, 'n') + " HTTP/1.1\r\n\r\n";
    EXPECT_EQ(RequestServer::parse_head(long_name.c_str(), name, params), RequestServer::statusBadRequest);
    const std::string long_value = "GET /a?v=" + std::string(256, 'v') + " HTTP/1.1\r\n\r\n";
    EXPECT_EQ(RequestServer::parse_head(long_value.c_str(), name, params), RequestServer::statusBadRequest);
}

// Handlers that show which registry answered and what they were given.
void on__echo_json(const SimpleConfig& params, OutStream* out) {
    out->printf("{ \"json\" : %g }", f64(params.get_number("n")));
}
void on__echo_http(const SimpleConfig& params, OutStream* out) {
    out->printf("http %s", params.find("word") ? params.find("word") : "-");
}
void on__busy(const SimpleConfig&, OutStream* out) {
    RequestServer::set_answer_status(RequestServer::statusUnavailable);
    out->printf("later");
}

class NetRequestServerTest : public testing::Test {
protected:
    void SetUp() override {
        RemoteRequest::register_json_handler("test-server/both", &on__echo_json);
        RemoteRequest::register_http_handler("test-server/both", &on__echo_http);
        RemoteRequest::register_http_handler("test-server/http-only", &on__echo_http);
        RemoteRequest::register_http_handler("test-server/busy", &on__busy);
        port = test::free_loopback_port();
        ASSERT_NE(port, 0);
        ASSERT_TRUE(server.start("127.0.0.1", port, "TestServer"));
    }
    void TearDown() override { server.stop(); }

    test::LogSession log;
    RequestServer server;
    unsigned short port = 0;
};

TEST_F(NetRequestServerTest, AnswersFromTheRegistriesJsonFirstWithStatusAndLength) {
    struct Case {
        std::string request;
        int status;
        std::string body;
        std::string content_type;
    };
    const std::string tail = " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    const std::vector<Case> cases = {
        {"GET /test-server/both?n=-1" + tail, 200, "{ \"json\" : -1 }", "application/json"},
        {"GET /Test-Server/HTTP-Only?word=a%20b" + tail, 200, "http a b", "text/plain"},
        {"GET /test-server/http-only" + tail, 200, "http -", "text/plain"},
        {"GET /test-server/busy" + tail, 503, "later", "text/plain"},
        {"GET /test-server/none" + tail, 404, "unknown request\n", "text/plain"},
        {"DELETE /test-server/both" + tail, 400, "malformed request\n", "text/plain"},
        // The head ends at the first blank line, with bare line feeds too.
        {"GET /test-server/both?n=7 HTTP/1.0\n\n", 200, "{ \"json\" : 7 }", "application/json"},
    };
    for (const Case& c : cases) {
        const test::HttpAnswer a = test::http_exchange(port, c.request);
        EXPECT_EQ(a.status, c.status) << c.request;
        EXPECT_EQ(a.body, c.body) << c.request;
        EXPECT_NE(a.head.find("Content-Type: " + c.content_type + "\r\n"), std::string::npos) << a.head;
        EXPECT_NE(a.head.find("Content-Length: " + std::to_string(c.body.size()) + "\r\n"), std::string::npos)
            << a.head;
    }
}

TEST_F(NetRequestServerTest, AnOversizedOrUnfinishedHeadIsRefusedAndTheServerGoesOn) {
    // More than 8 KiB without a blank line.
    const std::string huge = "GET /test-server/both?n=1&pad=" + std::string(RequestServer::MaxHeadSize, 'p');
    EXPECT_EQ(test::http_exchange(port, huge).status, 400);
    // A head that fits exactly is still read.
    std::string exact = "GET /test-server/both?n=2 HTTP/1.1\r\nX: ";
    exact += std::string(RequestServer::MaxHeadSize - exact.size() - 4, 'x') + "\r\n\r\n";
    ASSERT_EQ(exact.size(), RequestServer::MaxHeadSize);
    EXPECT_EQ(test::http_exchange(port, exact).body, "{ \"json\" : 2 }");
    // A client that closes its side before the blank line.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ::send(fd, "GET /test", 9, MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    char buffer[256] = {};
    const ssize_t n = ::recv(fd, buffer, sizeof buffer - 1, 0);
    ::close(fd);
    EXPECT_EQ(std::string(buffer, n > 0 ? size_t(n) : 0).rfind("HTTP/1.0 400 Bad Request\r\n", 0), 0u);
    EXPECT_EQ(test::http_get(port, "test-server/both?n=3").body, "{ \"json\" : 3 }");
}

TEST_F(NetRequestServerTest, StopEndsTheThreadAndClosesThePort) {
    ASSERT_TRUE(server.is_running());
    EXPECT_FALSE(server.start("127.0.0.1", port, "TestServer"));
    server.stop();
    EXPECT_FALSE(server.is_running());
    EXPECT_EQ(server.port(), 0);
    EXPECT_EQ(test::http_get(port, "test-server/both").status, 0);
    // Nothing to serve on without a port or an address that resolves.
    RequestServer other;
    EXPECT_FALSE(other.start("127.0.0.1", 0, "TestServer"));
    EXPECT_FALSE(other.start("", port, "TestServer"));
    EXPECT_FALSE(other.is_running());
}

} // namespace
