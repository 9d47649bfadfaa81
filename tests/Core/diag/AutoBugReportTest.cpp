// Bug reports sent to a loopback report server that acknowledges each document and parses it with a
// standard XML parser; the connection's pools and letter encoding; the module and process lists.
#include "Core/diag/AutoBugReport.h"
#include "Core/app/SystemInfo.h"
#include "Core/diag/AutobugStream.h"
#include "Core/diag/BugreportScope.h"
#include "Core/diag/DebugUtilityWin32.h"
#include "Core/diag/FixedBlockPool.h"
#include "Core/base/LogOutputs.h"
#include "Core/io/io_MemStream.h"

#include "LoopbackServer.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>

namespace {

std::string decode_letters(const std::string& letters) {
    std::string bytes;
    for (size_t i = 0; i + 1 < letters.size(); i += 2)
        bytes += char((letters[i] - 'a') | (letters[i + 1] - 'a') << 4);
    return bytes;
}

std::string unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            const char c = text[++i];
            out += c == 'n' ? '\n' : c == 'r' ? '\r' : c;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The value of the first summary line that starts with key ("0:root/...@name=").
std::string unescaped_value_of(const std::vector<std::string>& lines, const std::string& key) {
    for (const std::string& line : lines)
        if (line.rfind(key, 0) == 0)
            return unescape(line.substr(key.size()));
    return "<missing " + key + ">";
}

// An attribute value as a standard parser reads it: line breaks become blanks.
std::string as_attribute(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

size_t count_of(const std::vector<std::string>& lines, const std::string& prefix) {
    return size_t(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

std::string self_path() {
    char path[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    return n > 0 ? std::string(path, size_t(n)) : "";
}

class BugReport : public testing::Test {
protected:
    void use_port(int port) {
        AutobugStream::clear_hosts();
        AutobugStream::add_host("127.0.0.1");
        AutobugStream::set_port(u16(port));
    }
    void SetUp() override {
        AutobugStream::set_timeout(2000);
        SystemInfo::set_code_version("KTW1R-STEAM", 512);
        AutoBugReport::reset_limits();
        _hooks.attachments = &BugreportScope::attach_process_list;
    }
    void TearDown() override {
        AutobugStream::clear_hosts();
        AutobugStream::set_port(AutobugStream::ServerPort);
        AutobugStream::set_timeout(AutobugStream::DefaultTimeoutMs);
        SystemInfo::set_code_version("TITLEID", 0);
        AutoBugReport::reset_limits();
    }

    BugReportHooks _hooks;
};

TEST_F(BugReport, AssertionReportDocuments) {
    test::LoopbackServer server("report_server.py", "ack", "reports-assert");
    ASSERT_GT(server.port(), 0);
    use_port(server.port());
    EXPECT_TRUE(AutoBugReport::file_assertion("x > 0 && \"<y>\"", "why", "file.cpp", 12, false, &_hooks));
    const std::vector<std::string> s = test::split_lines(server.wait_file("conn-1.txt", 20000));
    ASSERT_FALSE(s.empty()) << "no report arrived";
    // Report, log, attachment, and the zero byte that ends the last document.
    EXPECT_EQ(s[0], "documents 4");
    for (const char* line : {"doc 0 ok", "doc 1 ok", "doc 2 ok", "doc 3 empty"})
        EXPECT_NE(std::find(s.begin(), s.end(), line), s.end()) << line;

    const std::string info = "0:root/document/BugReport/ProgramInfo@";
    EXPECT_EQ(unescaped_value_of(s, info + "platform="), "PC");
    EXPECT_EQ(unescaped_value_of(s, info + "codeVersion="), "KTW1R-STEAM.512");
    EXPECT_EQ(unescaped_value_of(s, info + "resourceVersion="), "00.00.00.0000");
    EXPECT_EQ(unescaped_value_of(s, info + "application="), "Game");
    EXPECT_EQ(unescaped_value_of(s, info + "program="), self_path());
    EXPECT_EQ(unescaped_value_of(s, info + "userName=").rfind("usr-", 0), 0u);
    EXPECT_EQ(unescaped_value_of(s, info + "computerName=").rfind("pc-", 0), 0u);
    EXPECT_EQ(unescaped_value_of(s, "0:root/document/BugReport/ReproSteps#text="), "");
    const std::string verify = "0:root/document/BugReport/Verify@";
    EXPECT_EQ(unescaped_value_of(s, verify + "failure="), "x > 0 && \"<y>\"");
    EXPECT_EQ(unescaped_value_of(s, verify + "message="), "why");
    EXPECT_EQ(unescaped_value_of(s, verify + "file="), "file.cpp");
    EXPECT_EQ(unescaped_value_of(s, verify + "line="), "12");
    EXPECT_EQ(unescaped_value_of(s, verify + "silent="), "false");

    const std::string stack = "0:root/document/BugReport/Callstack/";
    const std::string modules = unescaped_value_of(s, stack + "modules@numModules=");
    EXPECT_EQ(count_of(s, stack + "modules/module@platform=Win32"), size_t(std::stoul(modules)));
    EXPECT_NE(std::find(s.begin(), s.end(), stack + "modules/module@pdbPath=" + self_path()), s.end());
    const std::string comment = unescaped_value_of(s, stack + "comment@str=");
    EXPECT_EQ(comment, as_attribute("Assert Failure: x > 0 && \"<y>\"\nMessage: why\nAt file.cpp(12)\n\nRepro steps: \n"
                                    "Program: " +
                                    self_path() + "\nPlatform: PC\nCode Version: KTW1R-STEAM.512"));
    const u32 size = u32(std::stoul(unescaped_value_of(s, stack + "callstack@callstack_size=")));
    EXPECT_GT(size, 2u);
    const std::string data = unescaped_value_of(s, stack + "callstack@callstack_data=");
    EXPECT_EQ(u32(std::count(data.begin(), data.end(), ',')), size - 1) << data;

    const std::string letters = unescaped_value_of(s, "0:root/document/BugReport/ResolvedCallstack/callstack#text=");
    EXPECT_EQ(letters.find_first_not_of("abcdefghijklmnop"), std::string::npos);
    const std::string resolved = decode_letters(letters);
    EXPECT_NE(resolved.find("::BugReport_AssertionReportDocuments_Test::TestBody + 0x"), std::string::npos) << resolved;

    EXPECT_EQ(unescaped_value_of(s, "1:root/document/BugDetail/Log#text="), "\n") << "no log file: an empty, closed element";
    EXPECT_EQ(unescaped_value_of(s, "2:root/document/BugDetail/Attachment@filename="), "processesList.txt");
    const std::string processes = decode_letters(unescaped_value_of(s, "2:root/document/BugDetail/Attachment#text="));
    EXPECT_EQ(processes.rfind("List of running processes\n", 0), 0u) << processes;
    EXPECT_NE(processes.find("\n" + self_path() + "\n"), std::string::npos) << processes;
}

TEST_F(BugReport, ExceptionReportEndsWithTheConnection) {
    test::LoopbackServer server("report_server.py", "ack", "reports-exception");
    ASSERT_GT(server.port(), 0);
    use_port(server.port());
    ExceptionRecord record;
    record.code = DebugManager::codeAccessViolation;
    const uintptr_t frames[] = {0x10, 0x20};
    AutoBugReport::file_exception("ACCESS_VIOLATION", "desc <&>", frames, 2, &record, true, &_hooks);
    const std::vector<std::string> s = test::split_lines(server.wait_file("conn-1.txt", 20000));
    ASSERT_FALSE(s.empty());
    EXPECT_EQ(s[0], "documents 3");
    EXPECT_EQ(count_of(s, "doc "), 3u);
    EXPECT_EQ(count_of(s, "doc 2 ok"), 1u) << "the last document ends with the connection";
    const std::string e = "0:root/document/BugReport/RuntimeException@";
    EXPECT_EQ(unescaped_value_of(s, e + "summary="), "ACCESS_VIOLATION");
    EXPECT_EQ(unescaped_value_of(s, e + "description="), "desc <&>");
    EXPECT_EQ(unescaped_value_of(s, e + "appendCrashLocationToSummary="), "true");
    EXPECT_EQ(unescaped_value_of(s, "0:root/document/BugReport/Callstack/callstack@callstack_data="), "16, 32");
    const std::string comment = unescaped_value_of(s, "0:root/document/BugReport/Callstack/comment@str=");
    const std::string end = "\nCode Version: KTW1R-STEAM.512\nACCESS_VIOLATION\ndesc <&>\n";
    ASSERT_GT(comment.size(), end.size());
    EXPECT_EQ(comment.substr(comment.size() - end.size()), as_attribute(end));
    EXPECT_EQ(decode_letters(unescaped_value_of(s, "0:root/document/BugReport/ResolvedCallstack/callstack#text=")),
              "0x00000010\n0x00000020\n");
    EXPECT_EQ(unescaped_value_of(s, "2:root/document/BugDetail/Attachment@filename="), "processesList.txt");
}

// Fills the log file to size bytes: 'a' up to the middle, one 'X', then 'b'.
void fill_log(u32 size) {
    LogOutput* outputs[Log::MaxOutputs];
    u32 count = Log::MaxOutputs;
    Log::get_outputs(outputs, count);
    for (u32 i = 0; i < count; ++i) {
        if (outputs[i]->type_id() != FileLogOutput::type_id_of())
            continue;
        FILE* file = static_cast<FileLogOutput*>(outputs[i])->file();
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(ftruncate(fileno(file), 0), 0);
        std::rewind(file);
        const std::string head(AutoBugReport::LogPartSize, 'a');
        std::fwrite(head.data(), 1, std::min<size_t>(head.size(), size), file);
        if (size > head.size()) {
            std::fputc('X', file);
            const std::string tail(size - head.size() - 1, 'b');
            std::fwrite(tail.data(), 1, tail.size(), file);
        }
        std::fflush(file);
    }
}

TEST_F(BugReport, LongLogIsSentAsHeadAndTail) {
    test::LoopbackServer server("report_server.py", "ack", "reports-log");
    ASSERT_GT(server.port(), 0);
    use_port(server.port());
    test::LogSession log;
    LogOutput::create(FileLogOutput::type_id_of());
    Log::enable_output(FileLogOutput::type_id_of(), true);
    const std::string text = "1:root/document/BugDetail/Log#";

    fill_log(AutoBugReport::WholeLogLimit);
    AutoBugReport::file_assertion("whole", "", "f", 1, true, &_hooks);
    const std::vector<std::string> whole = test::split_lines(server.wait_file("conn-1.txt", 60000));
    // The element's text starts with the line break after "<Log>".
    EXPECT_EQ(unescaped_value_of(whole, text + "len="), std::to_string(AutoBugReport::WholeLogLimit + 1));
    EXPECT_EQ(unescaped_value_of(whole, text + "count-X="), "1");
    EXPECT_EQ(unescaped_value_of(whole, text + "marker-at="), "-1");

    fill_log(AutoBugReport::WholeLogLimit + 1);
    AutoBugReport::file_assertion("split", "", "f", 1, true, &_hooks);
    const std::vector<std::string> split = test::split_lines(server.wait_file("conn-2.txt", 60000));
    const std::string marker = "\n\n<-- Some log contents omitted in bug report due to length limit -->\n\n";
    EXPECT_EQ(unescaped_value_of(split, text + "len="), std::to_string(1 + 2 * AutoBugReport::LogPartSize + marker.size()));
    EXPECT_EQ(unescaped_value_of(split, text + "count-X="), "0") << "the middle byte is left out";
    EXPECT_EQ(unescaped_value_of(split, text + "marker-at="), std::to_string(1 + AutoBugReport::LogPartSize));
    EXPECT_EQ(unescaped_value_of(split, text + "head="), "\n" + std::string(299, 'a'));
    EXPECT_EQ(unescaped_value_of(split, text + "tail="), std::string(300, 'b'));

    // The view switched the file output off while it existed, and on again after.
    Log::note("c", "after the report\n");
    LogOutput* outputs[Log::MaxOutputs];
    u32 count = Log::MaxOutputs;
    Log::get_outputs(outputs, count);
    for (u32 i = 0; i < count; ++i)
        if (outputs[i]->type_id() == FileLogOutput::type_id_of()) {
            EXPECT_TRUE(outputs[i]->enabled());
            EXPECT_GT(std::ftell(static_cast<FileLogOutput*>(outputs[i])->file()), long(AutoBugReport::WholeLogLimit));
        }
}

TEST_F(BugReport, RefusedConnectionsAndTheLimits) {
    use_port(test::closed_port());
    test::LogSession log;
    // The reporter's own lines; the socket reports its refusals on its own channel.
    const auto own = [&log] {
        std::vector<std::string> lines;
        for (const std::string& l : log.lines())
            if (l.find("|AutoBugReport|") != std::string::npos)
                lines.push_back(l);
        return lines;
    };
    const std::string failed = "error|AutoBugReport|Failed to connect to bugsubmitter. Submission failed.\n";
    for (u32 i = 0; i < AutoBugReport::SilentReportLimit; ++i)
        EXPECT_FALSE(AutoBugReport::file_assertion("quiet", "", "f", 1, true, &_hooks));
    EXPECT_EQ(size_t(std::count(log.lines().begin(), log.lines().end(), failed)), AutoBugReport::SilentReportLimit);
    log.clear();
    EXPECT_FALSE(AutoBugReport::file_assertion("quiet", "", "f", 1, true, &_hooks));
    EXPECT_EQ(own(), std::vector<std::string>{"error|AutoBugReport|Bug not submitted because this session has "
                                              "already sent 1001, which is above the limit: 1000\n"});

    log.clear();
    EXPECT_TRUE(AutoBugReport::file_assertion("loud", "", "f", 1, false, &_hooks));
    EXPECT_EQ(own(), std::vector<std::string>{failed});
    log.clear();
    AutoBugReport::file_exception("ACCESS_VIOLATION", "d", nullptr, 0, nullptr, true, &_hooks);
    EXPECT_TRUE(AutoBugReport::file_assertion("loud again", "", "f", 1, false, &_hooks));
    EXPECT_TRUE(own().empty()) << "one non-silent report per run, also when it could not be sent";

    AutoBugReport::reset_limits();
    SystemInfo::set_code_version("TITLEID", 0);
    EXPECT_TRUE(AutoBugReport::file_assertion("no version", "", "f", 1, false, &_hooks));
    EXPECT_TRUE(own().empty()) << "nothing is filed without a code version";
}

TEST_F(BugReport, WithNoServerConfiguredNothingIsTriedOrSaid) {
    AutobugStream::clear_hosts();
    test::LogSession log;
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(AutoBugReport::file_assertion("quiet", "", "f", 1, true, &_hooks));
    EXPECT_TRUE(AutoBugReport::file_assertion("loud", "", "f", 1, false, &_hooks));
    AutoBugReport::file_exception("ACCESS_VIOLATION", "d", nullptr, 0, nullptr, true, &_hooks);
    EXPECT_EQ(log.lines(), std::vector<std::string>{});
}

TEST_F(BugReport, ServerThatNeverAnswersCostsBoundedTime) {
    test::LoopbackServer server("report_server.py", "mute", "reports-mute");
    ASSERT_GT(server.port(), 0);
    use_port(server.port());
    AutobugStream::set_timeout(300);
    test::LogSession log;
    const auto start = std::chrono::steady_clock::now();
    AutoBugReport::file_assertion("x", "", "f", 1, false, &_hooks);
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 15);
    const std::string missing = "error|AutobugStream|We couldn't read an acknowledgment byte. The bug may be "
                                "incomplete on the server.\n";
    EXPECT_NE(std::find(log.lines().begin(), log.lines().end(), missing), log.lines().end());
    // The socket was closed: the next report connects afresh.
    AutoBugReport::reset_limits();
    EXPECT_TRUE(AutoBugReport::file_assertion("y", "", "f", 1, false, &_hooks));
    EXPECT_FALSE(server.wait_file("conn-2.txt", 20000).empty());
}

TEST(BugReportStream, LetterEncoding) {
    char out[4];
    const u8 byte = 0x3C;
    AutobugStream::letter_encode(&byte, 1, out);
    EXPECT_EQ(std::string(out, 2), "md");

    GrowOutMemStream inner;
    OutStream* encoded = AutobugStream::open_encoded(&inner);
    ASSERT_NE(encoded, nullptr);
    std::string bytes;
    for (int i = 0; i < 600; ++i)
        bytes += char(i * 7);
    EXPECT_EQ(encoded->write(bytes.data(), u32(bytes.size())), 600u);
    EXPECT_EQ(encoded->printf("%s", "ignored"), 0);
    EXPECT_EQ(encoded->write("", 0), 0u);
    EXPECT_EQ(decode_letters(std::string(reinterpret_cast<const char*>(inner.data()), inner.size())), bytes);
    delete encoded;
}

TEST(BugReportStream, PoolsHandOutTenBlocks) {
    FixedBlockStaticHolder::Pool pool;
    ASSERT_TRUE(pool.init(40, 10));
    std::set<void*> blocks;
    void* third = nullptr;
    for (int i = 0; i < 10; ++i) {
        void* b = pool.allocate();
        ASSERT_NE(b, nullptr);
        blocks.insert(b);
        if (i == 2)
            third = b;
    }
    EXPECT_EQ(blocks.size(), 10u);
    EXPECT_EQ(pool.allocate(), nullptr);
    pool.release(third);
    EXPECT_EQ(pool.allocate(), third);
    {
        test::AssertRecorder recorder;
        int outside = 0;
        pool.release(&outside);
        EXPECT_EQ(recorder.count(), 1u);
        EXPECT_EQ(pool.allocate(), nullptr) << "a foreign block is refused";
    }
    pool.destroy();

    GrowOutMemStream inner;
    OutStream* writers[11] = {};
    for (OutStream*& w : writers)
        w = AutobugStream::open_encoded(&inner);
    for (int i = 0; i < 10; ++i)
        EXPECT_NE(writers[i], nullptr);
    EXPECT_EQ(writers[10], nullptr);
    delete writers[4];
    writers[4] = AutobugStream::open_encoded(&inner);
    EXPECT_NE(writers[4], nullptr);
    for (OutStream* w : writers)
        delete w;
}

TEST(BugReportLists, ModulesCarryTheirBuildIds) {
    ModuleInfo records[AutoBugReport::MaxModules];
    const u32 count = DebugUtilityWin32::enumerate_modules(records, AutoBugReport::MaxModules, false);
    ASSERT_GT(count, 2u);
    const ModuleInfo& self = records[0];
    EXPECT_EQ(self.platform, 1u);
    EXPECT_EQ(std::string(self.pdb_path), self_path());
    EXPECT_EQ(std::string(self.name), self_path().substr(self_path().rfind('/') + 1));
    const uintptr_t code = reinterpret_cast<uintptr_t>(&decode_letters);
    EXPECT_TRUE(code >= self.base_address && code < self.base_address + self.size);

    // The build id as readelf shows it fills the GUID and the age.
    FILE* pipe = popen(("readelf -n '" + self_path() + "'").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[512];
    std::string id;
    while (std::fgets(line, sizeof(line), pipe))
        if (const char* at = std::strstr(line, "Build ID: "))
            id = std::string(at + 10, std::strcspn(at + 10, "\n"));
    pclose(pipe);
    if (id.size() < 40)
        GTEST_SKIP() << "the executable has no 20-byte build id";
    u8 bytes[20];
    for (int i = 0; i < 20; ++i)
        bytes[i] = u8(std::stoi(id.substr(size_t(2 * i), 2), nullptr, 16));
    u32 data1, age;
    std::memcpy(&data1, bytes, 4);
    std::memcpy(&age, bytes + 16, 4);
    EXPECT_EQ(self.guid_data1, data1);
    EXPECT_EQ(std::memcmp(self.guid_data4, bytes + 8, 8), 0);
    EXPECT_EQ(self.age, age);

    test::AssertRecorder recorder;
    EXPECT_EQ(DebugUtilityWin32::enumerate_modules(records, 1, false), 1u);
    EXPECT_TRUE(recorder.fired("e.cur_index < e.module_count"));
}

TEST(BugReportLists, ProcessesAndTheLogView) {
    std::vector<std::string> paths;
    DebugUtilityWin32::list_processes(
        [](const char* path, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(path); }, &paths);
    EXPECT_NE(std::find(paths.begin(), paths.end(), self_path()), paths.end());

    test::LogSession log;
    EXPECT_EQ(DebugUtilityWin32::open_log_file_view(), nullptr) << "no file output";
    LogOutput::create(FileLogOutput::type_id_of());
    Log::enable_output(FileLogOutput::type_id_of(), true);
    Log::note("c", "before the view\n");
    LogFileView* view = DebugUtilityWin32::open_log_file_view();
    ASSERT_NE(view, nullptr);
    const u32 size = view->size();
    std::string text(size, 0);
    EXPECT_EQ(view->read(size, text.data()), size);
    EXPECT_NE(text.find("before the view\n"), std::string::npos) << text;
    Log::note("c", "while the view exists\n");
    delete view;
    Log::note("c", "after the view\n");
    view = DebugUtilityWin32::open_log_file_view();
    ASSERT_NE(view, nullptr);
    text.assign(view->size(), 0);
    view->read(view->size(), text.data());
    delete view;
    EXPECT_EQ(text.find("while the view exists"), std::string::npos);
    EXPECT_NE(text.find("after the view\n"), std::string::npos);
}

TEST(BugReportScope, EnterAndLeaveSwapTheCallbacks) {
    test::AssertRecorder recorder;
    BugreportScope::leave();
    EXPECT_FALSE(BugreportScope::entered()) << "leaving without entering does nothing";
    BugreportScope::enter();
    ASSERT_TRUE(DebugManager::is_initialized());
    EXPECT_EQ(DebugManager::assertion_callback(), &BugreportScope::on_assertion);
    EXPECT_EQ(DebugManager::exception_callback(), &BugreportScope::on_exception);
    // A second entry is an assertion (filed by the scope itself) and saves the scope's own callback.
    BugreportScope::enter();
    BugreportScope::leave();
    EXPECT_FALSE(BugreportScope::entered());
    EXPECT_EQ(DebugManager::assertion_callback(), &BugreportScope::on_assertion);
    EXPECT_EQ(DebugManager::exception_callback(), nullptr);
    DebugManager::set_assertion_callback(nullptr, nullptr);
    DebugManager::uninitialize();
}

} // namespace
