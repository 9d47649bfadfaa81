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

#include "Core/Types.h"

namespace Debug {

// (expression, message, source file, line, silent, user data) -> true to break into the debugger.
using AssertCallback = bool (*)(const char* expression, const char* message, const char* file, int line, bool silent,
                                void* user_data);

// Logs "%s(%d) : %s  \"%s%s%s\" \n" and, unless silent, 20 call-stack frames. Returns the callback's
// answer, or false when no callback is installed. A check failing inside the handler on the same
// thread is swallowed (returns false without output); other threads are never blocked out.
bool assert_failed(const char* expression, const char* message, const char* file, int line, bool silent);

// Installs the assertion callback (the crash manager's, or a test's recorder); null removes it.
void set_assert_callback(AssertCallback callback, void* user_data);
AssertCallback assert_callback();

// Writes text to the debugger channel (standard error here), unchanged.
void output_debug_string(const char* text);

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
