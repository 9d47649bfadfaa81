// Bug reports: for a failed assertion or an unhandled exception, a short series of XML documents (the
// report with program information, module list and call stack; the log; attachments) written onto a
// connection to the report server (AutobugStream.h).
//
// Reports are filed only when the code version is set, at most one non-silent report (assertion or
// exception) in a run of the process and at most SilentReportLimit reports of silent assertions.
// Nothing is sent unless the report server's host is configured. Filing runs under one re-entrant
// lock; a filing from inside a filing is refused.
#pragma once

#include "Core/diag/DebugManager.h"

class OutStream;

// What an attachment writer gets: the letter-encoded writers for its content and the raw connection.
struct BugReportAttachment {
    OutStream* text_writer = nullptr;
    OutStream* data_writer = nullptr;
    OutStream* raw = nullptr;
    const void* user = nullptr; // the exception record of an exception report, else null
    bool m_started = false;
};

// The optional extensions of a report; every field may be empty.
struct BugReportHooks {
    // After an assertion report, its result is the filing's result.
    DebugManager::AssertionCallback assertion_forward = nullptr;
    // Called after an exception report with its user pointer.
    DebugManager::ExceptionCallback exception_forward = nullptr;
    void* exception_user = nullptr;
    // Writes the repro-steps text of an assertion report into out (size bytes, terminated).
    void (*repro_steps)(char* out, u32 size, const char* expression, const char* message, const char* file,
                        int line) = nullptr;
    // Writes one more report document.
    void (*extra_detail)(BugReportAttachment& context) = nullptr;
    // Writes the report's attachments (each between begin_attachment and end_attachment).
    void (*attachments)(BugReportAttachment& context) = nullptr;
};

namespace AutoBugReport {

constexpr u32 SilentReportLimit = 1000;
constexpr u32 WholeLogLimit = 10485688; // a longer log is sent as its head and its tail
constexpr u32 LogPartSize = 5242844;
constexpr u32 CommentLimit = 1018;
constexpr u32 MaxModules = 1024;

// The report server's host (a setting; empty by default, and then nothing is ever sent). Takes effect
// at initialize.
void set_server_host(const char* host);
// Reports take the build's code version from SystemInfo: while it is "TITLEID.0" (not set) no report
// is filed.

// Builds the program information and adds the server's host to the connection's host list; once.
void initialize();

// Files a report of a failed assertion; returns whether the assertion handler should break.
bool file_assertion(const char* expression, const char* message, const char* file, int line, bool silent,
                    BugReportHooks* hooks);
void file_exception(const char* summary, const char* description, const uintptr_t* frames, u32 count,
                    const ExceptionRecord* record, bool append_crash_location, BugReportHooks* hooks);

// Frame an attachment named file_name on the raw connection.
void begin_attachment(BugReportAttachment& context, const char* file_name);
void end_attachment(BugReportAttachment& context);

// Starts a new run's counts: the report-sent flag and the silent-report counter (for tests).
void reset_limits();

} // namespace AutoBugReport
