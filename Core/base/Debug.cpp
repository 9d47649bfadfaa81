#include "Core/base/Debug.h"

#include "Core/diag/DebugManager.h"
#include "Core/base/Log.h"

#include <atomic>

namespace Debug {

namespace {

std::atomic<AssertCallback> s_callback{nullptr};
std::atomic<void*> s_callback_user_data{nullptr};

// Set while this thread runs the handler, so that a check failing inside it is swallowed without
// blocking reports from other threads.
thread_local bool t_in_handler = false;

} // namespace

void set_assert_callback(AssertCallback callback, void* user_data) {
    s_callback_user_data.store(user_data);
    s_callback.store(callback);
}

AssertCallback assert_callback() { return s_callback.load(); }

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
        DebugManager::log_call_stack(20, 1);
    bool result = false;
    if (const AssertCallback callback = s_callback.load())
        result = callback(expression, message, file, line, silent, s_callback_user_data.load());
    t_in_handler = false;
    return result;
}

} // namespace Debug
