// The name of the user the process runs as: the login name from the password database, in UTF-16 (the wide
// form) or as its 8-bit (UTF-8) bytes.
#pragma once

#include "Platform/win32/win32_Types.h"

// Writes the login name and its terminator into buffer (at most *size units) and sets *size to the units
// written, the terminator included. FALSE, with *size set to the units needed, when the buffer is too small
// (errno ENOSPC); FALSE (errno EINVAL or ENOENT) for a null argument or a user the database does not know.
BOOL GetUserNameW(WCHAR* buffer, DWORD* size);

// The same login name as its bytes, with the same buffer rules counted in bytes.
BOOL GetUserNameA(char* buffer, DWORD* size);
