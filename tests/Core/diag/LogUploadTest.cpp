// The log upload against a loopback HTTP server that parses the multipart form with a standard parser.
#include "Core/diag/LogUpload.h"

#include "LoopbackServer.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

std::string value_of(const std::vector<std::string>& lines, const std::string& key) {
    for (const std::string& line : lines)
        if (line.rfind(key, 0) == 0)
            return line.substr(key.size());
    return "<missing " + key + ">";
}

bool logged(test::LogSession& log, const std::string& line) {
    return std::find(log.lines().begin(), log.lines().end(), line) != log.lines().end();
}

// Each test runs in a folder of its own, which the disk file system lists.
class LogUploadTest : public testing::Test {
protected:
    void SetUp() override {
        unsetenv("http_proxy");
        unsetenv("HTTP_PROXY");
        unsetenv("all_proxy");
        unsetenv("ALL_PROXY");
        _previous = fs::current_path();
        _folder = _previous / ("upload-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(_folder);
        fs::create_directories(_folder / "log");
        fs::current_path(_folder / "log");
        LogUpload::set_timeout(3000);
    }
    void TearDown() override {
        fs::current_path(_previous);
        LogUpload::set_timeout(LogUpload::DefaultTimeoutMs);
    }
    static void write_log(const std::string& name, const std::string& content) {
        std::ofstream(name, std::ios::binary) << content;
    }
    static std::string host(const test::LoopbackServer& server) { return "127.0.0.1:" + std::to_string(server.port()); }

    fs::path _previous, _folder;
};

TEST_F(LogUploadTest, SendsTheFormAndSucceedsOnA2xxAnswer) {
    test::LoopbackServer server("upload_server.py", "ok", "../server");
    ASSERT_GT(server.port(), 0);
    const std::string content = std::string("line one\r\nline two\n") + '\0' + "binary \xff tail";
    write_log("game.log", content);
    test::LogSession log;
    EXPECT_TRUE(LogUpload::send_logs(host(server).c_str(), "ktw1", 512, "it broke"));
    EXPECT_TRUE(logged(log, "raw|sending log...\n"));
    EXPECT_TRUE(logged(log, "raw|log-files found : 1\n"));
    EXPECT_TRUE(logged(log, "raw|log sent [OK]\n"));
    const std::vector<std::string> r = test::split_lines(server.wait_file("request-1.txt", 10000));
    ASSERT_FALSE(r.empty());
    EXPECT_EQ(value_of(r, "path "), "/ktw1/submit_error.php");
    EXPECT_EQ(value_of(r, "user-agent "), "Mozilla/5.0 (Windows NT 6.3; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
                                          "Chrome/42.0.2311.135 Safari/537.36");
    EXPECT_EQ(value_of(r, "accept "), "text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,*/*;q=0.8");
    EXPECT_EQ(value_of(r, "content-type "), "multipart/form-data; boundary=----WebKitFormBoundary9Aza2DNBjEXo0lFK");
    EXPECT_EQ(value_of(r, "multipart "), "True");
    const std::vector<std::string> parts = {"part build filename=None len=3", "part description filename=None len=8",
                                            "part file filename=game.log len=" + std::to_string(content.size()),
                                            "part submit filename=None len=6"};
    std::vector<std::string> seen;
    for (const std::string& line : r)
        if (line.rfind("part ", 0) == 0)
            seen.push_back(line);
    EXPECT_EQ(seen, parts);
    EXPECT_EQ(value_of(r, "value build="), "512");
    EXPECT_EQ(value_of(r, "value description="), "it broke");
    EXPECT_EQ(value_of(r, "value submit="), "Submit");
    EXPECT_FALSE(fs::exists("game.log.tmp")) << "the temporary copy is deleted";
    EXPECT_TRUE(fs::exists("game.log"));
}

TEST_F(LogUploadTest, EmptyLogAndLongDescription) {
    test::LoopbackServer server("upload_server.py", "ok", "../server");
    ASSERT_GT(server.port(), 0);
    write_log("empty.log", "");
    const std::string description(5000, 'd');
    test::LogSession log;
    EXPECT_TRUE(LogUpload::send_logs(host(server).c_str(), "ktw1", 7, description.c_str()))
        << testing::PrintToString(log.lines());
    const std::vector<std::string> r = test::split_lines(server.wait_file("request-1.txt", 10000));
    ASSERT_FALSE(r.empty());
    EXPECT_NE(std::find(r.begin(), r.end(), "part file filename=empty.log len=0"), r.end());
    // The first piece stays within 4,095 bytes with its headers: the description is what gives way.
    const std::string sent = value_of(r, "value description=");
    EXPECT_LT(sent.size(), 4095u - 200u);
    EXPECT_GT(sent.size(), 3500u);
    EXPECT_EQ(sent, std::string(sent.size(), 'd'));
    EXPECT_EQ(value_of(r, "value submit="), "Submit");
}

TEST_F(LogUploadTest, FailuresAreFalse) {
    test::LogSession log;
    write_log("a.log", "text");
    // No host: nothing is sent.
    EXPECT_FALSE(LogUpload::send_logs("", "ktw1", 1, ""));
    EXPECT_TRUE(logged(log, "error|wininet|no report server is configured: nothing sent\n"));
    // A host or project that would change the request's target is refused.
    for (const char* bad : {"evil.example/x?", "a@b", "host name"})
        EXPECT_FALSE(LogUpload::send_logs(bad, "ktw1", 1, ""));
    for (const char* bad : {"../x", "a/b", "..", "q?x=1"})
        EXPECT_FALSE(LogUpload::send_logs("127.0.0.1", bad, 1, ""));

    // A refused connection.
    log.clear();
    const std::string refused = "127.0.0.1:" + std::to_string(test::closed_port());
    EXPECT_FALSE(LogUpload::send_logs(refused.c_str(), "ktw1", 1, ""));
    EXPECT_TRUE(std::any_of(log.lines().begin(), log.lines().end(), [](const std::string& l) {
        return l.rfind("error|wininet|connecting to the report server", 0) == 0;
    })) << testing::PrintToString(log.lines());

    // A server that answers 500 did not accept the log.
    {
        test::LoopbackServer server("upload_server.py", "fail", "../server-fail");
        ASSERT_GT(server.port(), 0);
        log.clear();
        EXPECT_FALSE(LogUpload::send_logs(host(server).c_str(), "ktw1", 1, ""));
        EXPECT_TRUE(logged(log, "error|wininet|failed to send log (HttpSendRequestA)\n"));
        EXPECT_TRUE(logged(log, "error|wininet|the server answered with status 500\n"));
    }
    // A server that never answers costs the time-out.
    {
        test::LoopbackServer server("upload_server.py", "mute", "../server-mute");
        ASSERT_GT(server.port(), 0);
        LogUpload::set_timeout(1000);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(LogUpload::send_logs(host(server).c_str(), "ktw1", 1, ""));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    }
    EXPECT_FALSE(fs::exists("a.log.tmp"));

    // No log file: no request at all.
    fs::remove("a.log");
    log.clear();
    EXPECT_FALSE(LogUpload::send_logs("127.0.0.1", "ktw1", 1, ""));
    EXPECT_TRUE(logged(log, "raw|log-files found : 0\n"));
}

} // namespace
