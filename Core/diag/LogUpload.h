// The upload of a log file to the report server: an HTTP POST of a multipart form with the fields
// build, description, file and submit to "/<project>/submit_error.php". The application's send_logs
// forwards here.
#pragma once

#include "Core/base/Types.h"

namespace LogUpload {

constexpr u32 DefaultTimeoutMs = 30000;

// The time-out of connecting and of the whole request (0 is taken as 1 ms).
void set_timeout(u32 milliseconds);

// Sends the first "*.log" file of the disk file system's current directory to host (a name or
// address, optionally with ":port"; port 80 otherwise). True only when the server answered with a
// 2xx status. An empty host, a host or project that could change the request's target, no log file or
// a failure anywhere gives false with the reason in the log.
bool send_logs(const char* host, const char* project, int build, const char* description);

} // namespace LogUpload
