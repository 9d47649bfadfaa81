#include "Platform/win32/win32_Sync.h"

#include "Platform/win32/win32_Internal.h"

#include <cerrno>

using namespace win32;
using namespace win32::detail;

namespace {

struct Event {
    bool used;
    bool manual_reset;
    bool signalled;
    u16 generation;
};

Event s_events[MaxEvents];

Event* find_event(HANDLE handle) {
    u32 index = 0;
    u16 generation = 0;
    if (!split_handle(handle, kindEvent, index, generation) || index >= MaxEvents)
        return nullptr;
    Event& e = s_events[index];
    return e.used && e.generation == generation ? &e : nullptr;
}

} // namespace

namespace win32::detail {

void shutdown_events() {
    for (Event& e : s_events) {
        const u16 generation = e.generation;
        e = Event{};
        e.generation = generation;
    }
}

} // namespace win32::detail

bool win32::is_event(HANDLE handle) {
    return find_event(handle) != nullptr;
}

HANDLE CreateEventA(SECURITY_ATTRIBUTES* attributes, BOOL manual_reset, BOOL initial_state, const char* name) {
    if (attributes || name)
        return fail(EINVAL, HANDLE(nullptr));
    for (u32 i = 0; i < MaxEvents; ++i) {
        Event& e = s_events[i];
        if (e.used)
            continue;
        if (++e.generation == 0)
            e.generation = 1;
        e.used = true;
        e.manual_reset = manual_reset != FALSE;
        e.signalled = initial_state != FALSE;
        return make_handle<HANDLE>(kindEvent, i, e.generation);
    }
    return fail(EMFILE, HANDLE(nullptr));
}

BOOL SetEvent(HANDLE event) {
    Event* e = find_event(event);
    if (!e)
        return fail(EBADF, FALSE);
    e->signalled = true;
    return TRUE;
}

BOOL ResetEvent(HANDLE event) {
    Event* e = find_event(event);
    if (!e)
        return fail(EBADF, FALSE);
    e->signalled = false;
    return TRUE;
}

BOOL CloseHandle(HANDLE handle) {
    Event* e = find_event(handle);
    if (!e)
        return fail(EBADF, FALSE);
    e->used = false;
    e->signalled = false;
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    Event* e = find_event(handle);
    if (!e)
        return fail(EBADF, WAIT_FAILED);
    if (milliseconds != 0)
        return fail(EINVAL, WAIT_FAILED);
    if (!e->signalled)
        return WAIT_TIMEOUT;
    if (!e->manual_reset)
        e->signalled = false;
    return WAIT_OBJECT_0;
}
