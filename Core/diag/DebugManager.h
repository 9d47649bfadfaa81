// The crash manager: turns every way in which the process can die into a log entry, a report or a
// prompt, and walks, resolves and prints call stacks.
//
// Faults (bad memory accesses, arithmetic and illegal-instruction faults, stack overflows) are
// named with the exception codes of the table in DebugManager.cpp and passed, with a description and
// the faulting thread's frame list, to the exception callback; aborts, pure virtual calls and
// std::terminate log their call stack with parameters and locals and end the process with code 13.
// Reports run on a reporting thread while the failing thread waits at most ReportTimeoutMs; a fault
// while a report runs ends the process at once.
//
// The call-stack operations work on the calling thread. Captures store bare code addresses and
// resolve nothing; resolution names the function, source file and line.
#pragma once

#include "Core/base/Types.h"

class OutStream;

// What a fault report knows of the fault, in the layout of the platform's exception record.
struct ExceptionRecord {
    static constexpr u32 MaxParameters = 15;

    u32 code = 0;  // one of the exception codes (0xC0000005 and so on)
    u32 flags = 0; // 1 when the process cannot continue
    uintptr_t address = 0;
    u32 parameter_count = 0;
    // For an access violation: the access kind (0 read, 1 write, 8 execute) and the address touched.
    uintptr_t parameters[MaxParameters] = {};
    int signal = 0; // the signal and its code that raised the fault; 0 when none did
    int signal_code = 0;
};

// One code address with what is known of it.
struct ResolvedAddress {
    static constexpr u32 NameSize = 128;
    static constexpr u32 FileSize = 128;

    uintptr_t address = 0;    // set by the caller
    u32 module_offset = 0;    // address minus the base of its module
    u32 displacement = 0;     // address minus the start of its function
    char name[NameSize] = {}; // the function, without parameters
    char file[FileSize] = {}; // at most 127 characters of the source file's path
    u32 line = 0;
};

class DebugManager {
public:
    // (summary, description, frames, count (at least 1), record, user data). frames[0] is the fault
    // address.
    using ExceptionCallback = void (*)(const char* summary, const char* description, const uintptr_t* frames, u32 count,
                                       const ExceptionRecord* record, void* user_data);
    // (expression, message, file, line, silent, user data) -> true to break into the debugger.
    using AssertionCallback = bool (*)(const char* expression, const char* message, const char* file, int line,
                                       bool silent, void* user_data);

    static constexpr u32 MaxFrames = 64;
    static constexpr u32 DescriptionSize = 1024;
    // How long a failing thread waits for its report before it ends the process with ReportTimeoutExitCode.
    static constexpr u32 ReportTimeoutMs = 120000;
    static constexpr int ReportTimeoutExitCode = 119;
    static constexpr int CrashExitCode = 13;
    static constexpr int AbortByUserExitCode = 22;

    // Exception codes that the handlers produce.
    enum : u32 {
        codeAccessViolation = 0xC0000005,
        codeArrayBoundsExceeded = 0xC000008C,
        codeBreakpoint = 0x80000003,
        codeDatatypeMisalignment = 0x80000002,
        codeFltDenormalOperand = 0xC000008D,
        codeFltDivideByZero = 0xC000008E,
        codeFltInexactResult = 0xC000008F,
        codeFltInvalidOperation = 0xC0000090,
        codeFltOverflow = 0xC0000091,
        codeFltStackCheck = 0xC0000092,
        codeFltUnderflow = 0xC0000093,
        codeGuardPage = 0x80000001,
        codeIllegalInstruction = 0xC000001D,
        codeInPageError = 0xC0000006,
        codeIntDivideByZero = 0xC0000094,
        codeInvalidDisposition = 0xC0000026,
        codeInvalidHandle = 0xC0000008,
        codeNoncontinuableException = 0xC0000025,
        codePrivInstruction = 0xC0000096,
        codeSingleStep = 0x80000004,
        codeStackOverflow = 0xC00000FD,
    };

    // Installs the fault, abort, pure-call and terminate handlers, opens the symbol session and starts
    // the reporting thread. Always true; a second call while initialised changes nothing. When the
    // symbol session cannot be opened it warns "failed to initialize\n" and stays uninitialised, with
    // the handlers installed.
    static bool initialize();
    // Puts the previous handlers back and stops the reporting thread; nothing unless initialised.
    static void uninitialize();
    static bool is_initialized();

    // With the flag set, a fault report ends the process with exit code 13 right after the callback;
    // without it the fault ends the process the system's way (the signal's default action).
    static void set_force_terminate(bool on);
    static bool force_terminate();

    // The callback slots. The assertion slot is the one the assertion handler calls (Debug.h).
    static ExceptionCallback exception_callback();
    static void* exception_user_data();
    static void set_exception_callback(ExceptionCallback callback, void* user_data);
    static AssertionCallback assertion_callback();
    static void set_assertion_callback(AssertionCallback callback, void* user_data);

    // The name of an exception code ("ACCESS_VIOLATION", ...), "Unknown" for any other code.
    static const char* exception_name(u32 code);
    // Builds the description of a fault into out (DescriptionSize bytes, always terminated).
    static void describe_exception(const ExceptionRecord& record, const char* thread_name, uintptr_t address,
                                   char* out);

    // The defaults: the exception report prints the summary, the description and the frame list;
    // the assertion prompt asks on the terminal (only when standard input is one and the run is not a
    // smoke test; otherwise it answers false at once). Abort ends the process with code 22.
    static void report_exception(const char* summary, const char* description, const uintptr_t* frames, u32 count,
                                 const ExceptionRecord* record, void* user_data);
    static bool assertion_dialog(const char* expression, const char* message, const char* file, int line, bool silent,
                                 void* user_data);

    // Stores the code addresses of the caller's stack, leaving out the first skip frames (skip 0: the
    // first address lies in the caller); returns how many were stored (at most max). Each address is
    // the last byte of a call instruction, so that it lies inside the calling function.
    static u32 capture_call_stack(uintptr_t* out, u32 max, u32 skip);
    // Fills the record for record.address; false, with the record cleared, when no function holds it
    // (false and the record untouched for the address 0).
    static bool resolve_address(ResolvedAddress& record);
    // Writes the caller's stack as text into the buffer, cut to fit and always terminated.
    static void format_call_stack(char* buffer, u32 size, u32 skip);
    // Writes at most max frames of the caller's stack, with each frame's parameters and locals, to
    // the log as raw text.
    static void log_call_stack(u32 max, u32 skip);
    // Writes an address list, resolved, to the log as raw text.
    static void print_call_stack(const uintptr_t* frames, u32 count);
    // Writes an address list, resolved, one line per address, to a stream; entries of 0 are skipped.
    static void write_call_stack(OutStream& out, const uintptr_t* frames, u32 count);

    // The process's handlers, installed by initialize. They do not return.
    [[noreturn]] static void on_pure_call();
    [[noreturn]] static void on_terminate();
};
