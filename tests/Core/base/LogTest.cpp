#include "Core/base/Log.h"
#include "Core/base/LogOutputs.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::string host_name() {
    char name[256] = {};
    gethostname(name, sizeof(name) - 1);
    return std::string(name).substr(0, 15);
}

TEST(Log, LevelDecidesWhichKindsAreWritten) {
    struct Case {
        u32 level;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {0, {}},
        {1, {}},
        {2, {"error|c|e\n"}},
        {3, {"warning|c|w\n", "error|c|e\n"}},
        {4, {"note|c|n\n", "warning|c|w\n", "error|c|e\n"}},
        {5, {"note|c|d\n", "note|c|n\n", "warning|c|w\n", "error|c|e\n"}},
    };
    for (const Case& c : cases) {
        test::LogSession log;
        Log::set_level(c.level);
        Log::debug("c", "d\n");
        Log::note("c", "n\n");
        Log::warning("c", "w\n");
        Log::error("c", "e\n");
        EXPECT_EQ(log.lines(), c.expected) << "level " << c.level;
        // Raw text ignores the level.
        log.clear();
        Log::print("p%d\n", 1);
        Log::write("w%d\n", 2);
        EXPECT_EQ(log.lines(), (std::vector<std::string>{"raw|p1\n", "raw|w2\n"})) << "level " << c.level;
    }
}

TEST(Log, KindMessagesNeedAnOpenSession) {
    test::LogSession log;
    Log::close_session();
    EXPECT_FALSE(Log::is_session_open());
    LogOutput::create(test::RecordingLogOutput::type_id_of());
    Log::enable_output(test::RecordingLogOutput::type_id_of(), true);
    log.clear();
    Log::error("c", "lost\n");
    Log::fatal("c", "returns before the session\n");
    Log::print("raw needs no session\n");
    EXPECT_EQ(log.lines(), std::vector<std::string>{"raw|raw needs no session\n"});
}

TEST(Log, SetLevelClampsToDebug) {
    Log::set_level(9);
    EXPECT_EQ(Log::level(), 5u);
    Log::set_level(4);
}

TEST(Log, FatalReturnsAtLevelZero) {
    test::LogSession log;
    Log::set_level(0);
    Log::fatal("c", "ignored\n");
    EXPECT_TRUE(log.lines().empty());
}

TEST(LogDeathTest, FatalEndsTheProcessWithCode13) {
    EXPECT_EXIT(
        {
            test::LogSession log;
            Log::fatal("main", "boom %d\n", 7);
        },
        testing::ExitedWithCode(13), "FATAL ERROR\nFATAL error occured :\nboom 7\n\nProgram will be terminated");
}

TEST(Log, SessionBanners) {
    test::LogSession log;
    Log::close_session();
    log.clear();
    LogOutput::create(test::RecordingLogOutput::type_id_of());
    Log::enable_output(test::RecordingLogOutput::type_id_of(), true);
    Log::open_session();
    Log::close_session();
    const std::vector<std::string>& lines = log.lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(note\|Log\|\[dev\] session open at \d\d:\d\d:\d\d'\d\d\d on \d{4}-\d\d-\d\d\n)")))
        << lines[0];
    EXPECT_EQ(lines[1], "raw|Tarvos alive and kicking!\n");
    EXPECT_TRUE(std::regex_match(lines[2], std::regex(R"(note\|Log\|closed at \d\d:\d\d:\d\d'\d\d\d\n)"))) << lines[2];
}

TEST(Log, MessagesAreCutAtTheBufferSize) {
    test::LogSession log;
    const std::string big(5000, 'x');
    Log::note("c", "%s", big.c_str());
    Log::print("%s", big.c_str());
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(log.lines()[0], "note|c|" + std::string(4095, 'x'));
    EXPECT_EQ(log.lines()[1], "raw|" + std::string(4095, 'x'));
}

TEST(Log, DisabledOutputsGetNoTextButFrames) {
    test::LogSession log;
    LogOutput* outputs[Log::MaxOutputs];
    u32 count = 0;
    ASSERT_TRUE(Log::get_outputs(outputs, count));
    ASSERT_EQ(count, 1u);
    auto* recorder = static_cast<test::RecordingLogOutput*>(outputs[0]);
    Log::enable_output(test::RecordingLogOutput::type_id_of(), false);
    Log::error("c", "lost\n");
    Log::set_frame(77);
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(recorder->frame(), 77u);
}

TEST(Log, OutputFactory) {
    test::LogSession log;
    EXPECT_EQ(LogOutput::create(0x12345678u), nullptr);
    // The table holds eight outputs; a ninth is made but never written to.
    std::vector<LogOutput*> made;
    for (int i = 0; i < 8; ++i)
        made.push_back(LogOutput::create(test::RecordingLogOutput::type_id_of()));
    Log::enable_output(test::RecordingLogOutput::type_id_of(), true);
    u32 count = 0;
    Log::get_outputs(nullptr, count);
    EXPECT_EQ(count, 8u);
    ASSERT_NE(made.back(), nullptr);
    log.clear();
    Log::print("x");
    EXPECT_EQ(log.lines().size(), 8u);
    delete made.back();
}

TEST(Log, LinesOfThreadsNeverInterleave) {
    Log::close_session();
    LogOutput::create(FileLogOutput::type_id_of());
    Log::enable_output(FileLogOutput::type_id_of(), true);
    Log::open_session();
    const std::string payload(300, 'p');
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &payload] {
            for (int i = 0; i < 200; ++i)
                Log::note("worker", "%d %d %s\n", t, i, payload.c_str());
        });
    for (std::thread& thread : threads)
        thread.join();
    Log::close_session();
    std::istringstream lines(test::read_file("Tarvos[" + host_name() + "].log"));
    const std::regex well_formed("0000\\[i\\] worker          > \\d \\d+ " + payload);
    std::string line;
    int workers = 0;
    while (std::getline(lines, line)) {
        if (line.find("worker") == std::string::npos)
            continue;
        ++workers;
        EXPECT_TRUE(std::regex_match(line, well_formed)) << line.substr(0, 60);
    }
    EXPECT_EQ(workers, 800);
}

// --- the outputs' line formats ---

struct CapturedLines {
    std::string debug, file, std_out;
};

CapturedLines emit(const char* kind, const char* channel, const char* text) {
    CapturedLines captured;
    DebugLogOutput debug;
    FileLogOutput file;
    StdLogOutput std_output;
    debug.open();
    file.open();
    std_output.open();
    for (LogOutput* output : std::initializer_list<LogOutput*>{&debug, &file, &std_output}) {
        output->set_enabled(true);
        output->set_frame(12);
    }
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    for (LogOutput* output : std::initializer_list<LogOutput*>{&debug, &file, &std_output}) {
        const std::string k = kind;
        if (k == "raw")
            output->write_raw(text);
        else if (k == "note")
            output->note(channel, text);
        else if (k == "warning")
            output->warning(channel, text);
        else if (k == "error")
            output->error(channel, text);
        else
            output->fatal(channel, text);
    }
    captured.std_out = testing::internal::GetCapturedStdout();
    captured.debug = testing::internal::GetCapturedStderr();
    const std::string name = file.session_file_name();
    file.close();
    captured.file = test::read_file(name);
    return captured;
}

TEST(LogOutputs, LineFormatsOfEveryKind) {
    struct Case {
        const char* kind;
        const char* channel;
        CapturedLines expected;
    };
    const Case cases[] = {
        {"raw", "c", {"text\n", "text\n", ""}},
        {"note", "Core", {"Note(Core) > text\n", "0012[i] Core            > text\n", ""}},
        {"warning", "Core", {"Warning(Core) > text\n", "0012[W] Core            > text\n", ""}},
        {"error", "Core", {"ERROR(Core) > text\n", "0012[E] Core            > text\n", "ERROR(Core) > text\n"}},
        {"fatal", "Core", {"FATAL!!!(Core) > text\n", "0012[F] Core            > text\n", "FATAL!!!(Core) > text\n"}},
        {"note", nullptr, {"Note() > text\n", "0012[i]                 > text\n", ""}},
        {"error", "a-channel-name-longer-than-16",
         {"ERROR(a-channel-name-longer-than-16) > text\n", "0012[E] a-channel-name-longer-than-16> text\n",
          "ERROR(a-channel-name-longer-than-16) > text\n"}},
    };
    for (const Case& c : cases) {
        const CapturedLines got = emit(c.kind, c.channel, "text\n");
        EXPECT_EQ(got.debug, c.expected.debug) << c.kind;
        EXPECT_EQ(got.file, c.expected.file) << c.kind;
        EXPECT_EQ(got.std_out, c.expected.std_out) << c.kind;
    }
}

TEST(LogOutputs, StandardOutputCutsAt1024) {
    StdLogOutput output;
    output.set_enabled(true);
    testing::internal::CaptureStdout();
    output.error("c", std::string(2000, 'e').c_str());
    // Bounded formatting into 1024 characters keeps 1023 of them.
    EXPECT_EQ(testing::internal::GetCapturedStdout().size(), 1023u);
}

TEST(LogOutputs, FileNames) {
    FileLogOutput file;
    EXPECT_TRUE(file.open());
    file.close();
    EXPECT_EQ(std::string(file.session_file_name()), "Tarvos[" + host_name() + "].log");
    EXPECT_EQ(access(file.session_file_name(), F_OK), 0);
    const std::string dated = file.dated_file_name();
    const std::string folder = std::string(std::getenv("XDG_DATA_HOME")) + "/tarvos/";
    ASSERT_EQ(dated.rfind(folder, 0), 0u) << dated;
    EXPECT_TRUE(std::regex_match(dated.substr(folder.size()),
                                 std::regex(R"(core_base_tests--\d{4}-\d\d-\d\d--\d\d-\d\d-\d\d'\d\d\d\.log)")))
        << dated;
    EXPECT_EQ(access(dated.c_str(), F_OK), 0);
}

TEST(LogOutputs, WithoutAnApplicationDataFolderOnlyTheSessionFile) {
    const std::string home = std::getenv("HOME");
    const std::string xdg = std::getenv("XDG_DATA_HOME");
    unsetenv("HOME");
    unsetenv("XDG_DATA_HOME");
    FileLogOutput file;
    EXPECT_TRUE(file.open());
    EXPECT_STREQ(file.dated_file_name(), "");
    EXPECT_STRNE(file.session_file_name(), "");
    file.close();
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", xdg.c_str(), 1);
}

// --- hex dumps ---

TEST(Log, HexDumpLayout) {
    struct Case {
        std::string bytes;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"ABCDEFGHIJ",
         {"41 42 43 44   45 46 47 48  | ABCDEFGH\n", "49 4A                      | IJ\n", "\n"}},
        {"", {"\n"}},
        {std::string("\x20\xAF\x21\xAE", 4), {"20 AF 21 AE                | ..!\xAE\n", "\n"}},
        {std::string("\x00\x01\xFF", 3), {"00 01 FF                   | ...\n", "\n"}},
    };
    for (const Case& c : cases) {
        test::LogSession log;
        Log::hex_dump(c.bytes.data(), u32(c.bytes.size()));
        std::vector<std::string> expected;
        for (const std::string& line : c.lines)
            expected.push_back("raw|" + line);
        EXPECT_EQ(log.lines(), expected);
    }
    // A full line is 37 characters.
    EXPECT_EQ(std::string("41 42 43 44   45 46 47 48  | ABCDEFGH").size(), 37u);
}

} // namespace
