#include "Core/diag/DebugManager.h"

#include "Core/diag/linux/DebugSymbols.h"
#include "Core/io/io_MemStream.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string run_command(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char buffer[512];
    while (std::fgets(buffer, sizeof(buffer), pipe))
        out += buffer;
    pclose(pipe);
    return out;
}

std::string executable() {
    char path[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    return n > 0 ? std::string(path, size_t(n)) : std::string();
}

// What addr2line says of a module offset of this executable: the function (parameters cut off) and
// "file:line".
std::pair<std::string, std::string> addr2line(u32 module_offset) {
    char command[5000];
    std::snprintf(command, sizeof(command), "addr2line -f -C -e '%s' 0x%x", executable().c_str(), module_offset);
    const std::string out = run_command(command);
    const size_t newline = out.find('\n');
    std::string function = out.substr(0, newline);
    std::string where = newline == std::string::npos ? "" : out.substr(newline + 1);
    if (!where.empty() && where.back() == '\n')
        where.pop_back();
    // "file:line (discriminator n)"
    if (const size_t blank = where.find(' '); blank != std::string::npos)
        where.resize(blank);
    return {function, where};
}

__attribute__((noinline)) u32 capture_here(uintptr_t* out, u32 max, u32 skip) {
    const u32 n = DebugManager::capture_call_stack(out, max, skip);
    asm volatile("" ::: "memory");
    return n;
}

__attribute__((noinline)) u32 capture_from_caller(uintptr_t* out, u32 max, u32 skip) {
    const u32 n = capture_here(out, max, skip);
    asm volatile("" ::: "memory");
    return n;
}

std::string name_of(uintptr_t address) {
    ResolvedAddress r;
    r.address = address;
    return DebugManager::resolve_address(r) ? r.name : "";
}

TEST(CallStack, CaptureSkipsFramesAndResolvesLikeAddr2line) {
    uintptr_t frames[8] = {};
    EXPECT_EQ(DebugManager::capture_call_stack(frames, 0, 0), 0u);

    ASSERT_GE(capture_from_caller(frames, 8, 0), 2u);
    EXPECT_EQ(name_of(frames[0]), "(anonymous namespace)::capture_here");
    EXPECT_EQ(name_of(frames[1]), "(anonymous namespace)::capture_from_caller");
    ASSERT_GE(capture_from_caller(frames, 8, 1), 1u);
    EXPECT_EQ(name_of(frames[0]), "(anonymous namespace)::capture_from_caller");
    EXPECT_EQ(capture_from_caller(frames, 3, 0), 3u) << "max bounds the count";

    ResolvedAddress r;
    r.address = frames[0];
    ASSERT_TRUE(DebugManager::resolve_address(r));
    EXPECT_GT(r.displacement, 0u);
    EXPECT_NE(std::string(r.file).find("DebugManagerTest.cpp"), std::string::npos) << r.file;
    const auto [function, where] = addr2line(r.module_offset);
    EXPECT_EQ(function.rfind(r.name, 0), 0u) << function << " / " << r.name;
    const std::string ours = std::string(r.file) + ":" + std::to_string(r.line);
    EXPECT_TRUE(ours.size() >= where.size() ? ours.compare(ours.size() - where.size(), where.size(), where) == 0
                                            : where.compare(where.size() - ours.size(), ours.size(), ours) == 0)
        << ours << " / " << where;

    ResolvedAddress zero;
    std::strcpy(zero.name, "kept");
    EXPECT_FALSE(DebugManager::resolve_address(zero));
    EXPECT_STREQ(zero.name, "kept") << "the address 0 leaves the record untouched";
    ResolvedAddress nowhere;
    nowhere.address = 0x10;
    EXPECT_FALSE(DebugManager::resolve_address(nowhere));
}

TEST(CallStack, UndecoratedNames) {
    const struct {
        const char* symbol;
        const char* name;
    } cases[] = {
        {"main", "main"},
        {"_ZN5crash17write_bad_pointerEPii", "crash::write_bad_pointer"},
        {"_ZNK3Foo3barEv", "Foo::bar"},
        {"_ZN12_GLOBAL__N_13runEv", "(anonymous namespace)::run"},
        {"_Z3maxIiET_S0_S0_", "max<int>"},
        {"_ZN3FooclEi", "Foo::operator()"},
        {"_ZN3FoonwEm", "Foo::operator new"},
        {"__libc_start_main@@GLIBC_2.34", "__libc_start_main@@GLIBC_2.34"},
    };
    for (const auto& c : cases) {
        char out[128];
        debugsym::undecorate(c.symbol, out, sizeof(out));
        EXPECT_STREQ(out, c.name) << c.symbol;
    }
    char tiny[5];
    debugsym::undecorate("_ZN5crash17write_bad_pointerEPii", tiny, sizeof(tiny));
    EXPECT_STREQ(tiny, "cras");
}

struct Pair {
    int first;
    short second;
};

struct Nest {
    Pair inner;
    float weight;
};

std::vector<std::string> g_locals;

__attribute__((noinline, optimize("O0"))) void with_locals(int count, const char* text) {
    Pair pair = {5, 6};
    Nest nest = {{1, 2}, 0.5f};
    const char* unreadable = reinterpret_cast<const char*>(0x10);
    double ratio = 2.5;
    debugsym::Frame frames[1];
    ASSERT_EQ(debugsym::walk(frames, 1, 0), 1u);
    debugsym::Frame own = frames[0];
    // walk names this function by its call; the locals are this frame's.
    debugsym::enumerate_locals(
        own, [](const char* line, void*) { g_locals.push_back(line); }, nullptr);
    asm volatile("" ::"r"(&pair), "r"(&nest), "r"(&unreadable), "r"(&ratio), "r"(count), "r"(text) : "memory");
}

TEST(CallStack, ParametersAndLocals) {
    g_locals.clear();
    with_locals(-3, "some readable text that is longer than thirty-one characters");
    std::string all;
    for (const std::string& l : g_locals)
        all += l;
    EXPECT_NE(all.find("\tParam 'count' = -3 (FFFFFFFD)\n"), std::string::npos) << all;
    EXPECT_NE(all.find("\tParam 'text' = \"some readable text that is long\"\n"), std::string::npos) << all;
#if defined(TARVOS_SANITIZE)
    GTEST_SKIP() << "the address sanitizer moves locals whose address is taken into frames of its own";
#endif
    EXPECT_NE(all.find("\tLocal 'pair' Pair\n         first = 5 (5)\n         second = 6\n\n"), std::string::npos)
        << all;
    EXPECT_NE(all.find("\tLocal 'nest' Nest\n         inner\n             first = 1 (1)\n             second = 2\n"
                       "         weight = 0.500000\n"),
              std::string::npos)
        << all;
    EXPECT_NE(all.find("\tLocal 'unreadable' = 10\n"), std::string::npos) << all;
    EXPECT_NE(all.find("\tLocal 'ratio' = 2.500000\n"), std::string::npos) << all;
    EXPECT_LT(all.find("Param 'text'"), all.find("Local 'pair'")) << "parameters come first";
}

TEST(CallStack, LogAndFormatForms) {
    test::LogSession log;
    DebugManager::log_call_stack(2, 0);
    const std::string raw = log.raw_text();
    EXPECT_EQ(raw.rfind(std::string(70, '-') + "\n", 0), 0u) << raw;
    EXPECT_NE(raw.find("CallStack_LogAndFormatForms_Test::TestBody() +"), std::string::npos) << raw;
    EXPECT_NE(raw.find("  at  "), std::string::npos) << raw;
    log.clear();
    DebugManager::log_call_stack(0, 0);
    EXPECT_EQ(log.raw_text(), "");

    char text[1025];
    std::memset(text, 'x', sizeof(text));
    DebugManager::format_call_stack(text, 1024, 0);
    EXPECT_LT(std::strlen(text), 1024u);
    EXPECT_EQ(std::string(text).rfind(std::string(130, '-') + "\n", 0), 0u);
    EXPECT_NE(std::string(text).find("CallStack_LogAndFormatForms_Test::TestBody() +"), std::string::npos);
    char small[200];
    DebugManager::format_call_stack(small, sizeof(small), 0);
    EXPECT_LT(std::strlen(small), sizeof(small)) << "pieces that do not fit add nothing";
}

__attribute__((noinline)) void function_start_marker() {
    asm volatile("");
}

TEST(CallStack, AddressListPrintAndWrite) {
    const uintptr_t start = reinterpret_cast<uintptr_t>(&function_start_marker);
    uintptr_t inside[1];
    capture_here(inside, 1, 0);
    const uintptr_t frames[] = {0, start, inside[0], 0x10};
    ResolvedAddress at_start, in_body;
    at_start.address = start;
    in_body.address = inside[0];
    ASSERT_TRUE(DebugManager::resolve_address(at_start));
    ASSERT_TRUE(DebugManager::resolve_address(in_body));
    EXPECT_EQ(at_start.displacement, 0u);

    test::LogSession log;
    DebugManager::print_call_stack(frames, 4);
    const std::string rule = std::string(130, '-') + "\n";
    char expected[2048];
    std::snprintf(expected, sizeof(expected), "0x00000000\n%s%s()  %s:%u\n%s%s() + 0x%08X  %s:%u\n0x00000010\n",
                  rule.c_str(), at_start.name, at_start.file, at_start.line, rule.c_str(), in_body.name,
                  in_body.displacement, in_body.file, in_body.line);
    EXPECT_EQ(log.raw_text(), expected);

    GrowOutMemStream out;
    DebugManager::write_call_stack(out, frames, 4);
    std::snprintf(expected, sizeof(expected), "0x%08X %s  %s(%u)\n0x%08X %s + 0x%08X  %s(%u)\n0x00000010\n",
                  at_start.module_offset, at_start.name, at_start.file, at_start.line, in_body.module_offset,
                  in_body.name, in_body.displacement, in_body.file, in_body.line);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data()), out.size()), expected);
}

TEST(CrashManager, ExceptionNames) {
    const struct {
        u32 code;
        const char* name;
    } cases[] = {
        {0xC0000005, "ACCESS_VIOLATION"},
        {0xC000008C, "ARRAY_BOUNDS_EXCEEDED"},
        {0x80000003, "BREAKPOINT"},
        {0x80000002, "DATATYPE_MISALIGNMENT"},
        {0xC000008D, "FLT_DENORMAL_OPERAND"},
        {0xC000008E, "FLT_DIVIDE_BY_ZERO"},
        {0xC000008F, "FLT_INEXACT_RESULT"},
        {0xC0000090, "FLT_INVALID_OPERATION"},
        {0xC0000091, "FLT_OVERFLOW"},
        {0xC0000092, "FLT_STACK_CHECK"},
        {0xC0000093, "FLT_UNDERFLOW"},
        {0x80000001, "GUARD_PAGE"},
        {0xC000001D, "ILLEGAL_INSTRUCTION"},
        {0xC0000006, "IN_PAGE_ERROR"},
        {0xC0000094, "INT_DIVIDE_BY_ZERO"},
        {0xC0000026, "INVALID_DISPOSITION"},
        {0xC0000008, "INVALID_HANDLE"},
        {0xC0000025, "NONCONTINUABLE_EXCEPTION"},
        {0xC0000096, "PRIV_INSTRUCTION"},
        {0x80000004, "SINGLE_STEP"},
        {0xC00000FD, "STACK_OVERFLOW"},
        {0xC0000095, "Unknown"},
        {0, "Unknown"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(DebugManager::exception_name(c.code), c.name) << std::hex << c.code;
}

TEST(CrashManager, Descriptions) {
    uintptr_t frames[1];
    capture_here(frames, 1, 0);
    const uintptr_t inside = frames[0];
    const std::string name = name_of(inside);
    ASSERT_FALSE(name.empty());
    const struct {
        u32 code;
        uintptr_t kind;
        u32 parameters;
        uintptr_t address;
        std::string expected;
    } cases[] = {
        {0xC0000005, 1, 2, inside,
         "Access violation in thread \"unknown\" writing to address 0x00000010! @summary Crash: ACCESS_VIOLATION " +
             name},
        {0xC0000005, 0, 2, inside,
         "Access violation in thread \"unknown\" reading from address 0x00000010! @summary Crash: ACCESS_VIOLATION " +
             name},
        {0xC0000005, 8, 2, inside,
         "Access violation in thread \"unknown\" executing protected address 0x00000010! @summary Crash: "
         "ACCESS_VIOLATION " +
             name},
        {0xC0000005, 3, 2, inside,
         "Access violation in thread \"unknown\" address 0x00000010! @summary Crash: ACCESS_VIOLATION " + name},
        {0xC0000005, 12, 2, inside,
         "Access violation in thread \"unknown\" address 0x00000010! @summary Crash: ACCESS_VIOLATION " + name},
        {0xC0000005, 1, 2, 0x20,
         "Access violation in thread \"unknown\" writing to address 0x00000010! @summary Crash: ACCESS_VIOLATION "
         "@codeAddress 0x0000000000000020"},
        {0xC0000094, 0, 0, inside,
         "An unhandled exception of type INT_DIVIDE_BY_ZERO occurred in thread \"unknown\"! @summary "
         "INT_DIVIDE_BY_ZERO Exception " +
             name},
        {0x12345678, 0, 0, 0x20,
         "An unhandled exception of type Unknown occurred in thread \"unknown\"! @summary Unknown Exception "
         "@codeAddress 0x0000000000000020"},
        // An access violation without its two parameters takes the general form.
        {0xC0000005, 1, 1, inside,
         "An unhandled exception of type ACCESS_VIOLATION occurred in thread \"unknown\"! @summary ACCESS_VIOLATION "
         "Exception " +
             name},
    };
    for (const auto& c : cases) {
        ExceptionRecord record;
        record.code = c.code;
        record.address = c.address;
        record.parameter_count = c.parameters;
        record.parameters[0] = c.kind;
        record.parameters[1] = 0x10;
        char out[DebugManager::DescriptionSize];
        DebugManager::describe_exception(record, "unknown", c.address, out);
        EXPECT_EQ(out, c.expected);
    }
}

TEST(CrashManager, InitialiseTwiceAndUninitialiseBeforehand) {
    test::LogSession log;
    DebugManager::uninitialize();
    EXPECT_TRUE(log.lines().empty()) << "nothing happens before initialisation";
    test::AssertRecorder recorder;
    ASSERT_TRUE(DebugManager::initialize());
    EXPECT_TRUE(DebugManager::is_initialized());
    EXPECT_EQ(DebugManager::assertion_callback(), &DebugManager::assertion_dialog);
    EXPECT_EQ(DebugManager::exception_callback(), &DebugManager::report_exception);
    DebugManager::set_assertion_callback(nullptr, nullptr);
    EXPECT_TRUE(DebugManager::initialize());
    EXPECT_EQ(DebugManager::assertion_callback(), nullptr) << "a second call changes nothing";
    DebugManager::uninitialize();
    EXPECT_FALSE(DebugManager::is_initialized());
    ASSERT_GE(log.lines().size(), 2u);
    EXPECT_EQ(log.lines().front().rfind("note|DebugManager|initialized, using libdw ", 0), 0u) << log.lines().front();
    EXPECT_EQ(log.lines().back(), "note|DebugManager|uninitialized\n");
}

TEST(CrashManager, AssertionDialogNeverBlocksWithoutATerminal) {
    EXPECT_FALSE(DebugManager::assertion_dialog("x", "", "f", 1, true, nullptr)) << "silent";
    if (isatty(STDIN_FILENO))
        GTEST_SKIP() << "standard input is a terminal";
    EXPECT_FALSE(DebugManager::assertion_dialog("x", "m", "f", 1, false, nullptr));
}

// The log and the assertion handler write call stacks through the crash manager.
TEST(Assert, LogsFailureWithCallStack) {
    test::LogSession log;
    test::AssertRecorder recorder;
    EXPECT_FALSE(Debug::assert_failed("i < _used", "", "F", 248, false));
    const std::string raw = log.raw_text();
    EXPECT_EQ(raw.rfind("F(248) : *** Assert failure ***  \"i < _used\" \n", 0), 0u) << raw;
    // The call stack follows the line.
    EXPECT_GT(raw.size(), std::string("F(248) : *** Assert failure ***  \"i < _used\" \n").size());
    ASSERT_EQ(recorder.count(), 1u);
    EXPECT_EQ(recorder.failures()[0].expression, "i < _used");
    EXPECT_EQ(recorder.failures()[0].file, "F");
    EXPECT_EQ(recorder.failures()[0].line, 248);
    EXPECT_FALSE(recorder.failures()[0].silent);
}

TEST(Log, CallStackFollowsWarningsWhenSwitchedOn) {
    test::LogSession log;
    Log::warning("c", "quiet\n");
    EXPECT_EQ(log.lines().size(), 1u);
    Log::set_warning_callstack(true);
    Log::warning("c", "loud\n");
    EXPECT_GT(log.lines().size(), 2u);
    EXPECT_EQ(log.lines()[1], "warning|c|loud\n");
    EXPECT_EQ(log.lines()[2].rfind("raw|", 0), 0u);
}

} // namespace
