#include "Core/base/Debug.h"

#include "Core/base/Log.h"

#include <atomic>

namespace Debug {

namespace {

std::atomic<AssertCallback> s_callback{nullptr};
std::atomic<void*> s_callback_user_data{nullptr};
std::atomic<void (*)(u32, u32)> s_log_stack{nullptr};
std::atomic<void (*)(char*, u32, u32)> s_format_stack{nullptr};
std::atomic<u32 (*)(uintptr_t*, u32, u32)> s_capture_stack{nullptr};

// Set while this thread runs the handler, so that a check failing inside it is swallowed without
// blocking reports from other threads.
thread_local bool t_in_handler = false;

} // namespace

void set_assert_callback(AssertCallback callback, void* user_data) {
    s_callback_user_data.store(user_data);
    s_callback.store(callback);
}

AssertCallback assert_callback() { return s_callback.load(); }

void set_call_stack_services(const CallStackServices& services) {
    s_log_stack.store(services.log);
    s_format_stack.store(services.format);
    s_capture_stack.store(services.capture);
}

// Each forwarding function skips its own frame, so callers count frames as they would calling the crash
// manager directly; the empty statement after each call keeps that frame from being replaced by a jump.
__attribute__((noinline)) void log_call_stack(u32 max, u32 skip) {
    if (auto log = s_log_stack.load())
        log(max, skip + 1);
    asm volatile("" ::: "memory");
}

__attribute__((noinline)) void format_call_stack(char* buffer, u32 size, u32 skip) {
    if (auto format = s_format_stack.load()) {
        format(buffer, size, skip + 1);
    } else if (buffer && size) {
        buffer[0] = 0;
    }
    asm volatile("" ::: "memory");
}

__attribute__((noinline)) u32 capture_call_stack(uintptr_t* out, u32 max, u32 skip) {
    u32 count = 0;
    if (auto capture = s_capture_stack.load())
        count = capture(out, max, skip + 1);
    asm volatile("" ::: "memory");
    return count;
}

bool assert_failed(const char* expression, const char* message, const char* file, int line, bool silent) {
    if (t_in_handler)
        return false;
    t_in_handler = true;
    if (!expression)
        expression = "";
    if (!message)
        message = "";
    if (!file)
        file = "";
    Log::print("%s(%d) : %s  \"%s%s%s\" \n", file, line, silent ? "*** Silent Assert ***" : "*** Assert failure ***",
               expression, message[0] ? ", " : "", message);
    if (!silent)
        log_call_stack(20, 1);
    bool result = false;
    if (const AssertCallback callback = s_callback.load())
        result = callback(expression, message, file, line, silent, s_callback_user_data.load());
    t_in_handler = false;
    return result;
}

} // namespace Debug
