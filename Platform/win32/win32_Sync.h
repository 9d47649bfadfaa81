// Event objects of the platform, for the stand-ins that signal them (a DirectInput device's notification).
// Nothing here blocks: the engine runs these calls on its main thread only, where no other thread could
// signal an event during a wait. Main thread only.
#pragma once

#include "Platform/win32/win32_Messages.h"
#include "Platform/win32/win32_Types.h"

struct SECURITY_ATTRIBUTES;

namespace win32 {
constexpr u32 MaxEvents = 64;
// Whether the handle is an open event.
bool is_event(HANDLE handle);
} // namespace win32

// Security attributes and names are not offered: both must be null (else null, EINVAL). Null (EMFILE)
// when MaxEvents events are open.
HANDLE CreateEventA(SECURITY_ATTRIBUTES* attributes, BOOL manual_reset, BOOL initial_state, const char* name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
// Closes an event; FALSE (EBADF) for any other handle.
BOOL CloseHandle(HANDLE handle);
// Polls an event: WAIT_OBJECT_0 when it is signalled (an auto-reset event is reset by it), WAIT_TIMEOUT
// when not. Only a time-out of 0 is offered (else WAIT_FAILED, EINVAL), as is WAIT_FAILED (EBADF) for a
// handle that is not an open event.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
