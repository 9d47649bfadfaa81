// The crash manager's names, descriptions, default callbacks and address-list printers.
#include "Core/diag/DebugManager.h"

#include "Core/app/Core.h"
#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/base/Platform.h"
#include "Core/io/io_Stream.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

struct ExceptionName {
    u32 code;
    const char* name;
};

const ExceptionName s_names[] = {
    {DebugManager::codeAccessViolation, "ACCESS_VIOLATION"},
    {DebugManager::codeArrayBoundsExceeded, "ARRAY_BOUNDS_EXCEEDED"},
    {DebugManager::codeBreakpoint, "BREAKPOINT"},
    {DebugManager::codeDatatypeMisalignment, "DATATYPE_MISALIGNMENT"},
    {DebugManager::codeFltDenormalOperand, "FLT_DENORMAL_OPERAND"},
    {DebugManager::codeFltDivideByZero, "FLT_DIVIDE_BY_ZERO"},
    {DebugManager::codeFltInexactResult, "FLT_INEXACT_RESULT"},
    {DebugManager::codeFltInvalidOperation, "FLT_INVALID_OPERATION"},
    {DebugManager::codeFltOverflow, "FLT_OVERFLOW"},
    {DebugManager::codeFltStackCheck, "FLT_STACK_CHECK"},
    {DebugManager::codeFltUnderflow, "FLT_UNDERFLOW"},
    {DebugManager::codeGuardPage, "GUARD_PAGE"},
    {DebugManager::codeIllegalInstruction, "ILLEGAL_INSTRUCTION"},
    {DebugManager::codeInPageError, "IN_PAGE_ERROR"},
    {DebugManager::codeIntDivideByZero, "INT_DIVIDE_BY_ZERO"},
    {DebugManager::codeInvalidDisposition, "INVALID_DISPOSITION"},
    {DebugManager::codeInvalidHandle, "INVALID_HANDLE"},
    {DebugManager::codeNoncontinuableException, "NONCONTINUABLE_EXCEPTION"},
    {DebugManager::codePrivInstruction, "PRIV_INSTRUCTION"},
    {DebugManager::codeSingleStep, "SINGLE_STEP"},
    {DebugManager::codeStackOverflow, "STACK_OVERFLOW"},
};

// By the first parameter of an access violation, values above 9 taken as 9.
const char* access_kind(uintptr_t kind) {
    switch (kind > 9 ? 9 : kind) {
    case 0:
        return "reading from ";
    case 1:
        return "writing to ";
    case 8:
        return "executing protected ";
    default:
        return "";
    }
}

std::atomic<DebugManager::ExceptionCallback> s_exception_callback{nullptr};
std::atomic<void*> s_exception_user_data{nullptr};
std::atomic<void*> s_assertion_user_data{nullptr};
std::atomic<bool> s_force_terminate{false};

const char HyphenRule130[] =
    "------------------------------------------------------------------------------------------"
    "----------------------------------------";
static_assert(sizeof(HyphenRule130) == 131, "130 hyphens");

// The dialog's text, without its closing line; cut to the buffer.
void build_assertion_text(char* text, u32 size, const char* expression, const char* message, const char* file,
                          int line) {
    char program[256] = {};
    Platform::executable_path(program, sizeof(program));
    char stack[1025] = {};
    DebugManager::format_call_stack(stack, 1024, 2);
    std::snprintf(text, size, "Assertion Failed!\nProgram:%s\nFile: %s\nLine: %i\n\nExpression: %s\n%s%s%s%s\n",
                  program, file ? file : "", line, expression ? expression : "",
                  message && message[0] ? "Message: " : "", message && message[0] ? message : "",
                  message && message[0] ? "\n" : "", stack);
}

} // namespace

const char* DebugManager::exception_name(u32 code) {
    for (const ExceptionName& n : s_names)
        if (n.code == code)
            return n.name;
    return "Unknown";
}

void DebugManager::describe_exception(const ExceptionRecord& record, const char* thread_name, uintptr_t address,
                                      char* out) {
    if (!out)
        return;
    if (!thread_name)
        thread_name = "unknown";
    ResolvedAddress where;
    where.address = address;
    const bool resolved = resolve_address(where);
    const char* name = exception_name(record.code);
    const unsigned long code_address = static_cast<unsigned long>(address);
    if (record.code == codeAccessViolation && record.parameter_count >= 2) {
        const unsigned long touched = static_cast<unsigned long>(record.parameters[1]);
        if (resolved)
            std::snprintf(out, DescriptionSize,
                          "Access violation in thread \"%s\" %saddress 0x%08lx! @summary Crash: %s %s", thread_name,
                          access_kind(record.parameters[0]), touched, name, where.name);
        else
            std::snprintf(out, DescriptionSize,
                          "Access violation in thread \"%s\" %saddress 0x%08lx! @summary Crash: %s @codeAddress "
                          "0x%016lX",
                          thread_name, access_kind(record.parameters[0]), touched, name, code_address);
    } else if (resolved) {
        std::snprintf(out, DescriptionSize,
                      "An unhandled exception of type %s occurred in thread \"%s\"! @summary %s "
                      "Exception %s",
                      name, thread_name, name, where.name);
    } else {
        std::snprintf(out, DescriptionSize,
                      "An unhandled exception of type %s occurred in thread \"%s\"! @summary %s "
                      "Exception @codeAddress 0x%016lX",
                      name, thread_name, name, code_address);
    }
    out[DescriptionSize - 1] = 0;
}

void DebugManager::set_force_terminate(bool on) {
    s_force_terminate.store(on);
}

bool DebugManager::force_terminate() {
    return s_force_terminate.load();
}

DebugManager::ExceptionCallback DebugManager::exception_callback() {
    return s_exception_callback.load();
}

void* DebugManager::exception_user_data() {
    return s_exception_user_data.load();
}

void DebugManager::set_exception_callback(ExceptionCallback callback, void* user_data) {
    s_exception_user_data.store(user_data);
    s_exception_callback.store(callback);
}

DebugManager::AssertionCallback DebugManager::assertion_callback() {
    return Debug::assert_callback();
}

void DebugManager::set_assertion_callback(AssertionCallback callback, void* user_data) {
    s_assertion_user_data.store(user_data);
    Debug::set_assert_callback(callback, user_data);
}

void DebugManager::report_exception(const char* summary, const char* description, const uintptr_t* frames, u32 count,
                                    const ExceptionRecord*, void*) {
    Log::print("***** Unhandled exception *****\nSummary: %s\nDescription: %s\n\n", summary ? summary : "",
               description ? description : "");
    print_call_stack(frames, count);
}

bool DebugManager::assertion_dialog(const char* expression, const char* message, const char* file, int line,
                                    bool silent, void*) {
    if (silent)
        return false;
    if (Debug::is_debugger_attached())
        return true;
    char text[2048];
    build_assertion_text(text, sizeof(text), expression, message, file, line);
    // No prompt in smoke tests, and none that could block a run without a terminal.
    if (Core::Instance()->is_smoke_test() || !isatty(STDIN_FILENO))
        return false;
    std::fprintf(stderr, "\nAssertion FAILED!\n%s\n(Press Retry to debug the application)\n", text);
    for (;;) {
        std::fprintf(stderr, "[A]bort, [R]etry, [I]gnore? ");
        std::fflush(stderr);
        char answer[64];
        if (!std::fgets(answer, sizeof(answer), stdin))
            return false;
        switch (answer[0]) {
        case 'a':
        case 'A':
            _exit(AbortByUserExitCode);
        case 'r':
        case 'R':
            return true;
        case 'i':
        case 'I':
            return false;
        default:
            break;
        }
    }
}

void DebugManager::print_call_stack(const uintptr_t* frames, u32 count) {
    for (u32 i = 0; frames && i < count; ++i) {
        ResolvedAddress r;
        r.address = frames[i];
        if (!resolve_address(r)) {
            Log::print("0x%08llX\n", static_cast<unsigned long long>(frames[i]));
            continue;
        }
        Log::print("%s\n", HyphenRule130);
        if (!r.name[0])
            Log::print("0x%08llX\n", static_cast<unsigned long long>(r.module_offset ? r.module_offset : r.address));
        else if (r.displacement && r.file[0])
            Log::print("%s() + 0x%08X  %s:%u\n", r.name, r.displacement, r.file, r.line);
        else if (r.displacement)
            Log::print("%s() + 0x%08X\n", r.name, r.displacement);
        else
            Log::print("%s()  %s:%u\n", r.name, r.file, r.line);
    }
}

void DebugManager::write_call_stack(OutStream& out, const uintptr_t* frames, u32 count) {
    for (u32 i = 0; frames && i < count; ++i) {
        if (frames[i] == 0)
            continue;
        ResolvedAddress r;
        r.address = frames[i];
        char line[384];
        int length;
        if (resolve_address(r) && r.name[0]) {
            if (r.displacement)
                length = std::snprintf(line, sizeof(line), "0x%08X %s + 0x%08X  %s(%u)\n", r.module_offset, r.name,
                                       r.displacement, r.file, r.line);
            else
                length =
                    std::snprintf(line, sizeof(line), "0x%08X %s  %s(%u)\n", r.module_offset, r.name, r.file, r.line);
        } else {
            length = std::snprintf(line, sizeof(line), "0x%08llX\n",
                                   static_cast<unsigned long long>(r.module_offset ? r.module_offset : r.address));
        }
        // A line that does not fit is dropped.
        if (length >= 0 && length < int(sizeof(line)))
            out.write(line, u32(length));
    }
}
