// The debugger channel and debugger detection. The channel is standard error.
#include "Core/base/Debug.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Debug {

void output_debug_string(const char* text) {
    if (!text)
        return;
    // The viewer's clear command has no meaning on a terminal.
    if (std::strcmp(text, "DBGVIEWCLEAR") == 0)
        return;
    std::fputs(text, stderr);
    std::fflush(stderr);
}

bool is_debugger_attached() {
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return false;
    char line[256];
    long tracer = 0;
    while (std::fgets(line, sizeof(line), status)) {
        if (std::strncmp(line, "TracerPid:", 10) == 0) {
            tracer = std::strtol(line + 10, nullptr, 10);
            break;
        }
    }
    std::fclose(status);
    return tracer != 0;
}

void debug_break() {
    if (is_debugger_attached())
        std::raise(SIGTRAP);
}

} // namespace Debug
