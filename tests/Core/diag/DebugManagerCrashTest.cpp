// Runs the failing helper program as a child, once per way of failing, and checks its log: the summary,
// the exception name, a call stack that agrees with addr2line, and its exit code.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct ChildResult {
    bool timed_out = false;
    int status = 0;
    std::string log;
    std::string err;
};

// Runs the helper in a folder of its own with standard input from /dev/null and no core files; kills
// it after 60 s.
ChildResult run_child(const std::string& what, bool force) {
    ChildResult result;
    const fs::path dir = fs::current_path() / ("crash-" + what + (force ? "-force" : ""));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string err_path = (dir / "stderr.txt").string();
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0)
            _exit(120);
        const rlimit no_core = {0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        const int in = open("/dev/null", O_RDONLY);
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, STDIN_FILENO);
        dup2(err, STDERR_FILENO);
        execl(TARVOS_CRASH_CHILD, TARVOS_CRASH_CHILD, what.c_str(), force ? "force" : nullptr, nullptr);
        _exit(121);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        const pid_t done = waitpid(pid, &result.status, WNOHANG);
        if (done == pid)
            break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &result.status, 0);
            result.timed_out = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename().string().rfind("Tarvos[", 0) == 0)
            result.log = test::read_file(entry.path());
    result.err = test::read_file(err_path);
    return result;
}

std::string run_command(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char buffer[1024];
    while (std::fgets(buffer, sizeof(buffer), pipe))
        out += buffer;
    pclose(pipe);
    return out;
}

// The helper's own functions by name (parameters cut off) and module offset.
const std::map<std::string, unsigned long>& child_symbols() {
    static const std::map<std::string, unsigned long> symbols = [] {
        std::map<std::string, unsigned long> m;
        std::istringstream lines(run_command(std::string("nm -C --defined-only '") + TARVOS_CRASH_CHILD + "'"));
        for (std::string line; std::getline(lines, line);) {
            if (line.size() < 20 || (line[17] != 'T' && line[17] != 't' && line[17] != 'W'))
                continue;
            std::string name = line.substr(19);
            if (const size_t paren = name.find('('); paren != std::string::npos)
                name.resize(paren);
            m.emplace(name, std::stoul(line.substr(0, 16), nullptr, 16));
        }
        return m;
    }();
    return symbols;
}

struct Frame {
    std::string name, file;
    unsigned long displacement;
    unsigned line;
};

// The frames of an address-list print: "name() + 0xDISP  file:line".
std::vector<Frame> printed_frames(const std::string& text) {
    std::vector<Frame> frames;
    static const std::regex pattern(R"(^(.+)\(\) \+ 0x([0-9A-F]{8})  (.+):([0-9]+)$)");
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_match(line, m, pattern))
            frames.push_back({m[1], m[3], std::stoul(m[2], nullptr, 16), unsigned(std::stoul(m[4]))});
    }
    return frames;
}

// Checks every frame of the helper's own functions against addr2line; returns how many were checked.
int check_against_addr2line(const std::vector<Frame>& frames) {
    int checked = 0;
    std::set<std::pair<std::string, unsigned long>> seen;
    for (const Frame& f : frames) {
        const auto symbol = child_symbols().find(f.name);
        if (symbol == child_symbols().end() || !seen.insert({f.name, f.displacement}).second)
            continue;
        char command[4200];
        std::snprintf(command, sizeof(command), "addr2line -f -C -e '%s' 0x%lx", TARVOS_CRASH_CHILD,
                      symbol->second + f.displacement);
        std::istringstream out(run_command(command));
        std::string function, where;
        std::getline(out, function);
        std::getline(out, where);
        if (const size_t blank = where.find(' '); blank != std::string::npos)
            where.resize(blank);
        EXPECT_EQ(function.rfind(f.name, 0), 0u) << function << " / " << f.name;
        const std::string ours = fs::path(f.file).filename().string() + ":" + std::to_string(f.line);
        EXPECT_EQ(fs::path(where).filename().string(), ours) << where;
        ++checked;
    }
    return checked;
}

struct Case {
    const char* what;
    bool force;
    int exit_code; // -1 when the child must die by a signal
    int signal;    // that signal
    const char* summary;
    const char* description; // the start of the description
    const char* first_frame; // the function of the first frame of the address list
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.what << (c.force ? " force" : "");
}

class CrashReport : public testing::TestWithParam<Case> {};

#if defined(TARVOS_SANITIZE)
// The sanitizer's fault handler was installed first: the crash handler reports, then passes the fault
// on to it, and it ends the process with its own exit code.
constexpr bool Sanitized = true;
#else
constexpr bool Sanitized = false;
#endif

TEST_P(CrashReport, LogsSummaryDescriptionAndFramesAndEndsWithItsCode) {
    const Case& c = GetParam();
    if (Sanitized && std::string(c.what) == "divide")
        GTEST_SKIP() << "the undefined-behaviour sanitizer stops the division before it faults";
    const ChildResult r = run_child(c.what, c.force);
    ASSERT_FALSE(r.timed_out) << c.what << " hung";
    if (Sanitized && c.exit_code < 0) {
        ASSERT_TRUE(WIFEXITED(r.status)) << r.err;
        EXPECT_EQ(WEXITSTATUS(r.status), 1) << r.err;
    } else if (c.exit_code >= 0) {
        ASSERT_TRUE(WIFEXITED(r.status)) << r.err;
        EXPECT_EQ(WEXITSTATUS(r.status), c.exit_code) << r.err;
    } else {
        ASSERT_TRUE(WIFSIGNALED(r.status)) << r.err;
        EXPECT_EQ(WTERMSIG(r.status), c.signal);
    }
    const std::string head =
        std::string("***** Unhandled exception *****\nSummary: ") + c.summary + "\nDescription: " + c.description;
    const size_t at = r.log.find(head);
    ASSERT_NE(at, std::string::npos) << r.log;
    const std::string report = r.log.substr(at);
    const std::vector<Frame> frames = printed_frames(report);
    ASSERT_FALSE(frames.empty()) << report;
    EXPECT_EQ(frames[0].name, c.first_frame) << report;
    EXPECT_GE(check_against_addr2line(frames), 1) << report;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, CrashReport,
    testing::Values(
        Case{"bad-pointer", false, -1, SIGSEGV, "ACCESS_VIOLATION",
             "Access violation in thread \"unknown\" writing to address 0x00000010! @summary Crash: ACCESS_VIOLATION "
             "crash::write_bad_pointer\n",
             "crash::write_bad_pointer"},
        Case{"bad-pointer", true, 13, 0, "ACCESS_VIOLATION",
             "Access violation in thread \"unknown\" writing to address 0x00000010!", "crash::write_bad_pointer"},
        Case{"divide", false, -1, SIGFPE, "INT_DIVIDE_BY_ZERO",
             "An unhandled exception of type INT_DIVIDE_BY_ZERO occurred in thread \"unknown\"! @summary "
             "INT_DIVIDE_BY_ZERO Exception crash::divide\n",
             "crash::divide"},
        Case{"stack-overflow", false, -1, SIGSEGV, "STACK_OVERFLOW",
             "An unhandled exception of type STACK_OVERFLOW occurred in thread \"unknown\"! @summary STACK_OVERFLOW "
             "Exception crash::recurse\n",
             "crash::recurse"},
        Case{"abort", false, 13, 0, "BREAKPOINT", "An unhandled exception of type BREAKPOINT occurred",
             "__pthread_kill_implementation"},
        Case{"pure-call", false, 13, 0, "BREAKPOINT",
             "An unhandled exception of type BREAKPOINT occurred in thread \"unknown\"! @summary BREAKPOINT Exception "
             "__cxa_pure_virtual\n",
             "__cxa_pure_virtual"},
        Case{"terminate", false, 13, 0, "BREAKPOINT", "An unhandled exception of type BREAKPOINT occurred",
             "(anonymous namespace)::on_terminate_handler"}),
    [](const testing::TestParamInfo<Case>& info) {
        std::string name = std::string(info.param.what) + (info.param.force ? "_force" : "");
        for (char& ch : name)
            if (ch == '-')
                ch = '_';
        return name;
    });

TEST(CrashChild, RuntimeFailuresLogTheirStackWithLocals) {
    const ChildResult abort = run_child("abort", false);
    ASSERT_FALSE(abort.timed_out);
    EXPECT_NE(abort.log.find("[E] app             > abort( 6 ) called\n"), std::string::npos) << abort.log;
    const std::string rule = std::string(70, '-') + "\n";
    const size_t frame = abort.log.find(rule + "crash::call_abort() +");
    ASSERT_NE(frame, std::string::npos) << abort.log;
    const std::string locals = abort.log.substr(frame, abort.log.find(rule + "main() +", frame) - frame);
    for (const char* line : {"\tParam 'label' = \"abort here\"\n", "\tParam 'depth' = 3 (3)\n",
                             "\tLocal 'scale' = 1.500000\n", "\tLocal 'ratio' = 0.250000\n"})
        EXPECT_NE(locals.find(line), std::string::npos) << line << "\n" << locals;
    // The address sanitizer moves locals whose address is taken into frames of its own.
    if (!Sanitized) {
        EXPECT_NE(locals.find("\tLocal 'where' Point\n         x = 3 (3)\n         y = 4 (4)\n"), std::string::npos)
            << locals;
    }

    const ChildResult pure = run_child("pure-call", false);
    EXPECT_NE(pure.log.find("[E] app             > pure-function call\n" + rule + "__cxa_pure_virtual() +"),
              std::string::npos)
        << pure.log;
    EXPECT_NE(pure.log.find(rule + "crash::Base::start() +"), std::string::npos);
    const ChildResult terminate = run_child("terminate", false);
    EXPECT_NE(terminate.log.find("[E] app             > terminate called\n"), std::string::npos) << terminate.log;
}

TEST(CrashChild, AFaultWhileReportingEndsTheProcess) {
    const ChildResult r = run_child("second-fault", false);
    ASSERT_FALSE(r.timed_out);
    ASSERT_TRUE(WIFEXITED(r.status));
    EXPECT_EQ(WEXITSTATUS(r.status), 13);
    EXPECT_NE(r.err.find("Crash in the exception handler. Oh crap...\n"), std::string::npos) << r.err;
}

TEST(CrashChild, AssertionPromptDoesNotBlockWithoutATerminal) {
    const ChildResult r = run_child("assert", false);
    ASSERT_FALSE(r.timed_out);
    ASSERT_TRUE(WIFEXITED(r.status));
    EXPECT_EQ(WEXITSTATUS(r.status), 0);
    EXPECT_NE(r.log.find("*** Assert failure ***  \"zero == 1, checked\" \n"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("went on after the assertion\n"), std::string::npos) << r.log;
}

} // namespace
