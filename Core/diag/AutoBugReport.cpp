#include "Core/diag/AutoBugReport.h"

#include "Core/app/SystemInfo.h"
#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/base/Platform.h"
#include "Core/base/mt_Mutex.h"
#include "Core/ct/Array.h"
#include "Core/diag/AutobugStream.h"
#include "Core/diag/DebugUtilityWin32.h"
#include "Core/mem/MemoryManager.h"
#include "Core/str/StringUtil.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

constexpr u32 ScratchSize = 50000;
constexpr u32 MaxCallStack = 100;

CriticalSection& report_lock() {
    static CriticalSection lock("CS");
    return lock;
}

std::atomic<u32> s_depth{0};
std::atomic<bool> s_report_sent{false};
std::atomic<u32> s_silent_reports{0};
bool s_initialized = false;
bool s_program_info_built = false;
char s_server_host[256] = {};
char s_built_version[SystemInfo::MaxCodeVersion + 2] = "";
char s_scratch[ScratchSize];

// Growable texts on the string allocator.
Array<char>& program_summary() {
    static Array<char> text(MemoryManager::string_allocator());
    return text;
}
Array<char>& program_head() {
    static Array<char> text(MemoryManager::string_allocator());
    return text;
}
Array<char>& module_list() {
    static Array<char> text(MemoryManager::string_allocator());
    return text;
}

void append(Array<char>& text, const char* piece) {
    if (text.count() && text.data()[text.count() - 1] == 0)
        text.resize(text.count() - 1);
    text.append(u32(std::strlen(piece)) + 1, piece);
}

const char* text_of(const Array<char>& text) {
    return text.count() ? text.data() : "";
}

void write_text(OutStream* out, const char* text) {
    if (text && text[0])
        out->write(text, u32(std::strlen(text)));
}

void write_zero(OutStream* out) {
    out->write_int8(0);
}

// "name=\"escaped value\"\n" built in the scratch.
const char* attribute_line(const char* name, const char* value) {
    const int head = std::snprintf(s_scratch, ScratchSize, "%s=\"", name);
    if (head < 0 || u32(head) + 3 >= ScratchSize)
        return "";
    StringUtil::xml_escape(value ? value : "", ScratchSize - u32(head) - 2, s_scratch + head);
    const size_t used = std::strlen(s_scratch);
    s_scratch[used] = '"';
    s_scratch[used + 1] = '\n';
    s_scratch[used + 2] = 0;
    return s_scratch;
}

void write_attribute(OutStream* out, const char* name, const char* value) {
    write_text(out, attribute_line(name, value));
}

void append_attribute(Array<char>& text, const char* name, const char* value) {
    append(text, attribute_line(name, value));
}

void write_escaped(OutStream* out, const char* text) {
    StringUtil::xml_escape(text ? text : "", ScratchSize, s_scratch);
    write_text(out, s_scratch);
}

const char* platform_name(u32 code) {
    switch (code) {
    case 1:
        return "Win32";
    case 2:
        return "XBox";
    case 3:
        return "X360";
    case 4:
        return "PS3";
    case 5:
        return "PSP";
    case 6:
        return "PSP2";
    case 7:
        return "PS4";
    case 8:
        return "GA";
    case 9:
        return "iOS";
    case 777:
        return "Any";
    default:
        return "<unknown platform>";
    }
}

void build_module_list() {
    static ModuleInfo records[AutoBugReport::MaxModules];
    const u32 count = DebugUtilityWin32::enumerate_modules(records, AutoBugReport::MaxModules, false);
    Array<char>& text = module_list();
    text.clear();
    char number[64];
    append(text, "<modules\n");
    std::snprintf(number, sizeof(number), "%u", count);
    append_attribute(text, "numModules", number);
    append(text, ">\n");
    for (u32 i = 0; i < count; ++i) {
        const ModuleInfo& m = records[i];
        append(text, "<module\n");
        append_attribute(text, "platform", platform_name(m.platform));
        append_attribute(text, "name", m.name);
        append_attribute(text, "pdbPath", m.pdb_path);
        std::snprintf(number, sizeof(number), "%llu", static_cast<unsigned long long>(m.base_address));
        append_attribute(text, "baseAddress", number);
        std::snprintf(number, sizeof(number), "%u", m.size);
        append_attribute(text, "size", number);
        std::snprintf(number, sizeof(number), "%u", m.time_stamp);
        append_attribute(text, "timeStamp", number);
        std::snprintf(number, sizeof(number), "%u", m.guid_data1);
        append_attribute(text, "guid1", number);
        std::snprintf(number, sizeof(number), "%u", m.guid_data2);
        append_attribute(text, "guid2", number);
        std::snprintf(number, sizeof(number), "%u", m.guid_data3);
        append_attribute(text, "guid3", number);
        const u8* g = m.guid_data4;
        std::snprintf(number, sizeof(number), "%u, %u, %u, %u, %u, %u, %u, %u", g[0], g[1], g[2], g[3], g[4], g[5],
                      g[6], g[7]);
        append_attribute(text, "guid4", number);
        std::snprintf(number, sizeof(number), "%u", m.age);
        append_attribute(text, "age", number);
        append_attribute(text, "buildID", "");
        append(text, "/>\n");
    }
    append(text, "</modules>\n");
}

void build_program_info() {
    const char* version = SystemInfo::code_version();
    if (s_program_info_built && std::strcmp(s_built_version, version) == 0)
        return;
    std::snprintf(s_built_version, sizeof(s_built_version), "%s", version);
    SystemDescription system;
    SystemInfo::collect(system);
    char os[300];
    std::snprintf(os, sizeof(os), "%s%s%s", SystemInfo::os_name(), system.details[0] ? " " : "", system.details);
    const char* program = SystemInfo::exe_path();

    Array<char>& summary = program_summary();
    summary.clear();
    char line[1024];
    std::snprintf(line, sizeof(line), "Program: %s\nPlatform: %s\nCode Version: %s", program, "PC", s_built_version);
    append(summary, line);

    Array<char>& head = program_head();
    head.clear();
    append(head, "<ProgramInfo\n");
    append_attribute(head, "platform", "PC");
    append_attribute(head, "os", os);
    append_attribute(head, "program", program);
    append_attribute(head, "commandLine", SystemInfo::command_line());
    append_attribute(head, "codeVersion", s_built_version);
    append(head, "resourceVersion=\"00.00.00.0000\"\n");
    append_attribute(head, "userName", SystemInfo::user_id());
    append_attribute(head, "computerName", SystemInfo::computer_id());
    append_attribute(head, "application", "Game");
    append(head, "/>\n");
    build_module_list();
    s_program_info_built = true;
}

// Rows 1 to 6: the document's start and the program information.
void write_program_info(OutStream* out) {
    write_text(out, "<root><document><BugReport>");
    write_text(out, text_of(program_head()));
}

// Rows 9 and 10: the call stack as addresses and resolved.
void write_callstack(OutStream* out, const char* comment, const uintptr_t* frames, u32 count) {
    write_text(out, "<Callstack>\n");
    write_text(out, text_of(module_list()));
    write_text(out, "<comment\n");
    write_attribute(out, "str", comment);
    write_text(out, "/>\n<callstack\n");
    char number[32];
    std::snprintf(number, sizeof(number), "%u", count);
    write_attribute(out, "callstack_size", number);
    write_text(out, "callstack_data=\"");
    for (u32 i = 0; i < count; ++i) {
        std::snprintf(number, sizeof(number), "%s%llu", i ? ", " : "", static_cast<unsigned long long>(frames[i]));
        write_text(out, number);
    }
    write_text(out, "\"/>\n</Callstack>\n");
    write_text(out, "<ResolvedCallstack>\n<callstack>");
    if (OutStream* encoded = AutobugStream::open_encoded(out)) {
        DebugManager::write_call_stack(*encoded, frames, count);
        delete encoded;
    }
    write_text(out, "</callstack>\n</ResolvedCallstack>\n");
    write_text(out, "</BugReport>\n</document>\n</root>\n");
    write_zero(out);
}

void write_log_part(OutStream* out, InStream& log, u32 limit) {
    u32 read = 0;
    while (read < limit) {
        char chunk[121] = {};
        const u32 want = limit - read < 120 ? limit - read : 120;
        const u32 got = log.read(want, chunk);
        if (got == 0)
            break;
        read += got;
        write_escaped(out, chunk);
    }
}

// Row 12: the log document, with the head and the tail of a long log.
void write_log(OutStream* out) {
    write_text(out, "<root><document><BugDetail><Log>\n");
    if (LogFileView* view = DebugUtilityWin32::open_log_file_view()) {
        const u32 size = view->size();
        const u32 limit = size <= AutoBugReport::WholeLogLimit ? size : AutoBugReport::LogPartSize;
        if (size > 0) {
            view->seek(0);
            write_log_part(out, *view, limit);
        }
        if (limit < size) {
            // Escaped, so that the document stays well-formed.
            write_escaped(out, "\n\n<-- Some log contents omitted in bug report due to length limit -->\n\n");
            view->seek(size - limit);
            write_log_part(out, *view, limit);
        }
        delete view;
    }
    write_text(out, "</Log>\n</BugDetail>\n</document>\n</root>\n");
}

// Rows 13 and 14.
void write_extensions(OutStream* out, BugReportHooks* hooks, const void* user, bool extra) {
    if (hooks && hooks->attachments) {
        OutStream* encoded = AutobugStream::open_encoded(out);
        if (encoded) {
            BugReportAttachment context;
            context.text_writer = encoded;
            context.data_writer = encoded;
            context.raw = out;
            context.user = user;
            hooks->attachments(context);
            ASSERT(!context.m_started);
            delete encoded;
        }
    }
    if (extra && hooks && hooks->extra_detail) {
        OutStream* encoded = AutobugStream::open_encoded(out);
        if (encoded) {
            write_zero(out);
            write_text(out, "<root><document><BugDetail>");
            BugReportAttachment context;
            context.text_writer = encoded;
            context.raw = out;
            hooks->extra_detail(context);
            delete encoded;
            write_text(out, "</BugDetail>\n</document>\n</root>\n");
        }
    }
}

OutStream* open_connection() {
    OutStream* out = AutobugStream::connect();
    if (!out)
        Log::error("AutoBugReport", "Failed to connect to bugsubmitter. Submission failed.\n");
    return out;
}

// Not inlined: the call stack leaves out this function and its caller.
__attribute__((noinline)) void send_assertion_report(const char* repro, const char* expression, const char* message,
                                                     const char* file, int line, bool silent, BugReportHooks* hooks) {
    build_program_info();
    uintptr_t frames[MaxCallStack];
    const u32 count = DebugManager::capture_call_stack(frames, MaxCallStack, 2);
    OutStream* out = open_connection();
    if (!out)
        return;
    write_program_info(out);
    write_text(out, "<ReproSteps>");
    write_escaped(out, repro);
    write_text(out, "</ReproSteps>\n<Verify\n");
    char number[16];
    std::snprintf(number, sizeof(number), "%d", line);
    write_attribute(out, "failure", expression);
    write_attribute(out, "message", message);
    write_attribute(out, "file", file);
    write_attribute(out, "line", number);
    write_attribute(out, "silent", silent ? "true" : "false");
    write_text(out, " />\n");
    char comment[AutoBugReport::CommentLimit + 1];
    std::snprintf(comment, sizeof(comment), "Assert Failure: %s\nMessage: %s\nAt %s(%i)\n\nRepro steps: %s\n%s",
                  expression, message, file, line, repro, text_of(program_summary()));
    write_callstack(out, comment, frames, count);
    write_log(out);
    write_extensions(out, hooks, nullptr, !silent);
    write_zero(out);
    delete out;
}

class DepthGuard {
public:
    DepthGuard() {
        report_lock().lock();
        _depth = s_depth.fetch_add(1) + 1;
    }
    ~DepthGuard() {
        s_depth.fetch_sub(1);
        report_lock().unlock();
    }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

    // False, with the message, for a filing from inside a filing.
    bool alone() const {
        if (_depth > 1)
            Log::error("AutoBugReport", "Bug report filing from inside another bug report filing is not supported.\n");
        return _depth <= 1;
    }

private:
    u32 _depth;
};

} // namespace

namespace AutoBugReport {

void set_server_host(const char* host) {
    std::snprintf(s_server_host, sizeof(s_server_host), "%s", host ? host : "");
}

void initialize() {
    report_lock().lock();
    build_program_info();
    if (!s_initialized)
        AutobugStream::add_host(s_server_host);
    s_initialized = true;
    report_lock().unlock();
}

bool file_assertion(const char* expression, const char* message, const char* file, int line, bool silent,
                    BugReportHooks* hooks) {
    expression = expression ? expression : "";
    message = message ? message : "";
    file = file ? file : "";
    DepthGuard guard;
    if (!guard.alone())
        return !silent;
    // With no report server configured nothing is built, tried or said.
    if (SystemInfo::code_version_set() && !s_report_sent.load() && AutobugStream::host_count() > 0) {
        char repro[1024] = {};
        bool send = true;
        if (silent) {
            const u32 n = s_silent_reports.fetch_add(1) + 1;
            if (n > SilentReportLimit) {
                Log::error("AutoBugReport",
                           "Bug not submitted because this session has already sent %i, which is above the limit: "
                           "%i\n",
                           int(n), int(SilentReportLimit));
                send = false;
            }
        } else {
            s_report_sent.store(true);
            if (hooks && hooks->repro_steps)
                hooks->repro_steps(repro, sizeof(repro), expression, message, file, line);
            repro[sizeof(repro) - 1] = 0;
        }
        if (send)
            send_assertion_report(repro, expression, message, file, line, silent, hooks);
    }
    if (hooks && hooks->assertion_forward)
        return hooks->assertion_forward(expression, message, file, line, silent, hooks);
    return !silent;
}

void file_exception(const char* summary, const char* description, const uintptr_t* frames, u32 count,
                    const ExceptionRecord* record, bool append_crash_location, BugReportHooks* hooks) {
    summary = summary ? summary : "";
    description = description ? description : "";
    DepthGuard guard;
    if (!guard.alone())
        return;
    if (SystemInfo::code_version_set() && AutobugStream::host_count() > 0 && !s_report_sent.exchange(true)) {
        build_program_info();
        if (OutStream* out = open_connection()) {
            write_program_info(out);
            write_text(out, "<RuntimeException\n");
            write_attribute(out, "summary", summary);
            write_attribute(out, "description", description);
            if (append_crash_location)
                write_attribute(out, "appendCrashLocationToSummary", "true");
            write_text(out, " />\n");
            char comment[CommentLimit + 1];
            std::snprintf(comment, sizeof(comment), "%s\n%s\n%s\n", text_of(program_summary()), summary, description);
            write_callstack(out, comment, frames, frames ? count : 0);
            write_log(out);
            write_extensions(out, hooks, record, true);
            delete out;
        }
    }
    if (hooks && hooks->exception_forward)
        hooks->exception_forward(summary, description, frames, count, record, hooks->exception_user);
}

void begin_attachment(BugReportAttachment& context, const char* file_name) {
    ASSERT(!context.m_started);
    if (!context.raw)
        return;
    context.m_started = true;
    write_zero(context.raw);
    write_text(context.raw, "<root><document><BugDetail><Attachment ");
    write_attribute(context.raw, "filename", file_name);
    write_text(context.raw, ">");
}

void end_attachment(BugReportAttachment& context) {
    if (!ASSERT(context.m_started) || !context.raw)
        return;
    context.m_started = false;
    write_text(context.raw, "</Attachment>\n</BugDetail>\n</document>\n</root>\n");
}

void reset_limits() {
    s_report_sent.store(false);
    s_silent_reports.store(0);
}

} // namespace AutoBugReport
