#include "Core/diag/BugreportScope.h"

#include "Core/app/Core.h"
#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/base/Platform.h"
#include "Core/diag/DebugUtilityWin32.h"
#include "Core/io/io_Stream.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

bool s_entered = false;
bool s_initialised_once = false;
DebugManager::AssertionCallback s_saved_assertion = nullptr;
BugReportHooks s_hooks;

void write_text(OutStream* out, const char* text) {
    if (out && text)
        out->write(text, u32(std::strlen(text)));
}

} // namespace

namespace BugreportScope {

void enter() {
    ASSERT_MSG(!s_entered, "!_SingletonGuard");
    s_entered = true;
    if (!s_initialised_once) {
        DebugManager::initialize();
        AutoBugReport::initialize();
        s_initialised_once = true;
    }
    s_hooks.attachments = &attach_process_list;
    s_saved_assertion = nullptr;
    if (DebugManager::is_initialized()) {
        s_saved_assertion = DebugManager::assertion_callback();
        DebugManager::set_assertion_callback(&on_assertion, &s_hooks);
        // Under a debugger, crashes keep the default report and none is sent.
        if (!Debug::is_debugger_attached())
            DebugManager::set_exception_callback(&on_exception, &s_hooks);
    }
}

void leave() {
    if (!s_entered)
        return;
    if (DebugManager::is_initialized()) {
        DebugManager::set_assertion_callback(s_saved_assertion, nullptr);
        DebugManager::set_exception_callback(nullptr, nullptr);
    } else if (s_saved_assertion) {
        DebugManager::set_assertion_callback(s_saved_assertion, nullptr);
    }
    s_entered = false;
}

bool entered() {
    return s_entered;
}

void on_exception(const char* summary, const char* description, const uintptr_t* frames, u32 count,
                  const ExceptionRecord* record, void* hooks) {
    Log::print("***** Exception *****\nSummary: %s\nDescription: %s\n\n", summary ? summary : "",
               description ? description : "");
    DebugManager::print_call_stack(frames, count);
    AutoBugReport::file_exception(summary, description, frames, count, record, true,
                                  static_cast<BugReportHooks*>(hooks));
}

bool on_assertion(const char* expression, const char* message, const char* file, int line, bool silent, void* hooks) {
    const bool result =
        AutoBugReport::file_assertion(expression, message, file, line, silent, static_cast<BugReportHooks*>(hooks));
    if (silent || Core::Instance()->is_smoke_test() || !isatty(STDIN_FILENO))
        return result;
    char program[256] = {};
    Platform::executable_path(program, sizeof(program));
    char stack[1025] = {};
    DebugManager::format_call_stack(stack, 1024, 2);
    std::fprintf(stderr,
                 "\nApplication has stopped working\nAssertion Failed!\nProgram:%s\nFile: %s\nLine: %i\n\n"
                 "Expression: %s\n%s%s%s%s\n\n(Press OK to terminate the application)\n",
                 program, file ? file : "", line, expression ? expression : "",
                 message && message[0] ? "Message: " : "", message && message[0] ? message : "",
                 message && message[0] ? "\n" : "", stack);
    for (;;) {
        std::fprintf(stderr, "[O]K, [C]ancel? ");
        std::fflush(stderr);
        char answer[64];
        if (!std::fgets(answer, sizeof(answer), stdin))
            return result;
        if (answer[0] == 'o' || answer[0] == 'O')
            _exit(DebugManager::AbortByUserExitCode);
        if (answer[0] == 'c' || answer[0] == 'C')
            return result;
    }
}

void attach_process_list(BugReportAttachment& context) {
    AutoBugReport::begin_attachment(context, "processesList.txt");
    write_text(context.text_writer, "List of running processes\n");
    DebugUtilityWin32::list_processes(
        [](const char* path, void* user) {
            OutStream* out = static_cast<OutStream*>(user);
            write_text(out, path);
            write_text(out, "\n");
        },
        context.data_writer);
    AutoBugReport::end_attachment(context);
}

} // namespace BugreportScope
