// The debugger channel and debugger detection. The channel is standard error.
#include "Core/base/Debug.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace Debug {

namespace {

// The channel's state. Only the held store takes the lock (several threads write: the heap grows under its own
// lock, the log writes under another), so that a crash report written on a shown channel never waits for it. A
// plain mutex: the engine's critical sections write to this channel.
std::mutex s_lock;
std::atomic<DebugOutput> s_where{DebugOutput::shown};
// Whether a debugger was attached when the channel was hidden.
std::atomic<bool> s_attached{false};
char s_held[HeldOutputSize];
u32 s_held_used = 0;

void write_to_terminal(const char* text, size_t length) {
    std::fwrite(text, 1, length, stderr);
    std::fflush(stderr);
}

// Keeps the text while the channel is held; false when the channel was released meanwhile.
bool hold(const char* text, size_t length) {
    std::lock_guard<std::mutex> lock(s_lock);
    if (s_where.load() != DebugOutput::held)
        return false;
    if (length <= HeldOutputSize - s_held_used) {
        std::memcpy(s_held + s_held_used, text, length);
        s_held_used += u32(length);
    }
    return true;
}

} // namespace

void output_debug_string(const char* text) {
    if (!text)
        return;
    // The viewer's clear command has no meaning on a terminal.
    if (std::strcmp(text, "DBGVIEWCLEAR") == 0)
        return;
    const size_t length = std::strlen(text);
    if (s_where.load() == DebugOutput::held && hold(text, length))
        return;
    if (s_where.load() == DebugOutput::shown || s_attached.load())
        write_to_terminal(text, length);
}

void set_debug_output(DebugOutput where) {
    std::lock_guard<std::mutex> lock(s_lock);
    const bool attached = where == DebugOutput::hidden && is_debugger_attached();
    s_attached.store(attached);
    if (s_where.load() == DebugOutput::held && where != DebugOutput::held) {
        if (where == DebugOutput::shown || attached)
            write_to_terminal(s_held, s_held_used);
        s_held_used = 0;
    }
    s_where.store(where);
}

DebugOutput debug_output() {
    return s_where.load();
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
