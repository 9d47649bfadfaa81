// The switch that routes failed assertions and unhandled exceptions into bug reports while the
// application runs: entered by the game's initialisation, left at its shutdown. Every report carries
// the list of running processes, "processesList.txt".
#pragma once

#include "Core/diag/AutoBugReport.h"

namespace BugreportScope {

// Initialises the crash manager and the reporter on the first entry, then installs this scope's
// callbacks (the exception callback only without a debugger). Entering twice is an assertion.
void enter();
// Puts the crash manager's assertion callback back; nothing unless entered.
void leave();
bool entered();

// Logs the exception and files its report.
void on_exception(const char* summary, const char* description, const uintptr_t* frames, u32 count,
                  const ExceptionRecord* record, void* hooks);
// Files the report, then asks on the terminal whether to end the application ("Application has
// stopped working"; OK ends it with exit code 22). No prompt in smoke tests, for silent assertions
// or when standard input is not a terminal.
bool on_assertion(const char* expression, const char* message, const char* file, int line, bool silent, void* hooks);
// The attachment writer: "processesList.txt".
void attach_process_list(BugReportAttachment& context);

} // namespace BugreportScope
