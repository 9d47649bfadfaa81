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

// How often each failing check has failed, by the hash of its position and texts; a full table counts nothing
// more (those checks are logged every time).
constexpr u32 CountedChecks = 512;
struct CheckCount {
    u64 key;
    u32 count;
};
CheckCount s_counts[CountedChecks];
std::atomic_flag s_counts_lock = ATOMIC_FLAG_INIT;

u64 hash_text(u64 h, const char* text) {
    for (const char* p = text; *p; ++p)
        h = (h ^ u8(*p)) * 1099511628211ull;
    return (h ^ 0xFF) * 1099511628211ull;
}

// The number of failures of the check so far, this one included; 1 when it is not counted.
u32 count_failure(const char* expression, const char* message, const char* file, int line) {
    u64 key = hash_text(hash_text(hash_text(14695981039346656037ull, file), expression), message);
    key = ((key ^ u64(u32(line))) * 1099511628211ull) | 1; // 0 marks a free slot
    while (s_counts_lock.test_and_set(std::memory_order_acquire)) {
    }
    u32 count = 1;
    for (u32 i = 0, at = u32(key % CountedChecks); i < CountedChecks; ++i, at = (at + 1) % CountedChecks) {
        CheckCount& c = s_counts[at];
        if (c.key == 0)
            c.key = key;
        if (c.key == key) {
            count = ++c.count;
            break;
        }
    }
    s_counts_lock.clear(std::memory_order_release);
    return count;
}

bool is_power_of_ten(u32 n) {
    while (n >= 10 && n % 10 == 0)
        n /= 10;
    return n == 1;
}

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
    // A check that keeps failing (every frame, say) is logged the first time with its call stack, then only with
    // its count at the 10th, 100th, 1000th... failure.
    const u32 count = count_failure(expression, message, file, line);
    const char* kind = silent ? "*** Silent Assert ***" : "*** Assert failure ***";
    if (count == 1) {
        Log::print("%s(%d) : %s  \"%s%s%s\" \n", file, line, kind, expression, message[0] ? ", " : "", message);
        if (!silent)
            log_call_stack(20, 1);
    } else if (is_power_of_ten(count)) {
        Log::print("%s(%d) : %s  \"%s%s%s\" (failed %u times)\n", file, line, kind, expression, message[0] ? ", " : "",
                   message, count);
    }
    bool result = false;
    if (const AssertCallback callback = s_callback.load())
        result = callback(expression, message, file, line, silent, s_callback_user_data.load());
    t_in_handler = false;
    return result;
}

} // namespace Debug
