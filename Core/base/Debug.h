// Assertion handler: every contract check of the engine reports through Debug::assert_failed.
//
// A failed check never stops the program by itself. The handler logs the failure with its source
// position (and, for a loud check, the call stack), asks the installed callback whether to break into
// the debugger, and execution continues after the check. Every check whose failure would lead to a
// memory fault must therefore be followed by a safe path at the call site:
//
//     if (!ASSERT(i < _used))
//         return nullptr;
#pragma once

#include "Core/base/Types.h"

namespace Debug {

// (expression, message, source file, line, silent, user data) -> true to break into the debugger.
using AssertCallback = bool (*)(const char* expression, const char* message, const char* file, int line, bool silent,
                                void* user_data);

// Logs "%s(%d) : %s  \"%s%s%s\" \n" and, unless silent, 20 call-stack frames; a check that fails again (the
// same position and texts) is logged only at its 10th, 100th, 1000th... failure, as that line with
// " (failed %u times)" before its line feed and no call stack. The callback hears of every failure. Returns the callback's
// answer, or false when no callback is installed. A check failing inside the handler on the same
// thread is swallowed (returns false without output); other threads are never blocked out.
bool assert_failed(const char* expression, const char* message, const char* file, int line, bool silent);

// Installs the assertion callback (the crash manager's, or a test's recorder); null removes it.
void set_assert_callback(AssertCallback callback, void* user_data);
AssertCallback assert_callback();

// The call-stack services of the crash manager. The log and the assertion handler sit below it, so it
// hands them its services when it is linked into the program; until then (and in programs without it)
// no call stack is written, captured or formatted.
struct CallStackServices {
    // Writes at most max frames of the caller's stack, skipping the innermost skip, to the log as raw text.
    void (*log)(u32 max, u32 skip) = nullptr;
    // Writes the caller's stack, resolved, into the buffer, terminated within it.
    void (*format)(char* buffer, u32 size, u32 skip) = nullptr;
    // Captures at most max return addresses of the caller's stack; the count captured.
    u32 (*capture)(uintptr_t* out, u32 max, u32 skip) = nullptr;
};
void set_call_stack_services(const CallStackServices& services);

// The services above; each does nothing (capture gives 0, format an empty text) while none is installed.
void log_call_stack(u32 max, u32 skip);
void format_call_stack(char* buffer, u32 size, u32 skip);
u32 capture_call_stack(uintptr_t* out, u32 max, u32 skip);

// Writes text to the debugger channel, unchanged: to standard error while the channel is shown; while it is
// hidden, only when a debugger was attached as it was hidden (the only place the platform shows it); while it is held, into a
// store of HeldOutputSize bytes (what does not fit is dropped) until the channel is shown or hidden.
void output_debug_string(const char* text);

// Where the debugger channel goes. Shown is the default, so that every program and test reads it on standard
// error; a program that learns only later whether its user wants it (a retail player does not) holds it from its
// first allocation on and then shows it, writing what it held first, or hides it, dropping what it held.
enum class DebugOutput { shown, hidden, held };
constexpr u32 HeldOutputSize = 64 * 1024;
void set_debug_output(DebugOutput where);
DebugOutput debug_output();

// True when a debugger is attached to the process.
bool is_debugger_attached();

// Stops in the debugger when one is attached; does nothing otherwise.
void debug_break();

// Evaluates a check for the ASSERT macros: returns the condition, reporting when it is false.
inline bool check(bool condition, const char* expression, const char* message, const char* file, int line,
                  bool silent) {
    if (!condition && assert_failed(expression, message, file, line, silent))
        debug_break();
    return condition;
}

} // namespace Debug

// The checks evaluate to their condition so that the safe path can follow directly.
#define ASSERT(expr) ::Debug::check(static_cast<bool>(expr), #expr, "", __FILE__, __LINE__, false)
#define ASSERT_MSG(expr, msg) ::Debug::check(static_cast<bool>(expr), #expr, (msg), __FILE__, __LINE__, false)
#define SILENT_ASSERT(expr) ::Debug::check(static_cast<bool>(expr), #expr, "", __FILE__, __LINE__, true)
// A check reported under a documented text that differs from the C++ condition evaluated (a member
// renamed here, a condition restated): the log shows the text where ASSERT would show the condition.
#define ASSERT_TEXT(expr, text) ::Debug::check(static_cast<bool>(expr), (text), "", __FILE__, __LINE__, false)
