// Process-level error exits.
#pragma once

namespace Error {

// Ends the process at once with exit code 13 (after flushing the C streams).
[[noreturn]] void terminate();

// The exit code of a process ended by a fatal error.
constexpr int FatalExitCode = 13;

} // namespace Error
