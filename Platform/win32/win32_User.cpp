#include "Platform/win32/win32_User.h"

#include "Core/str/StringUtil.h"

#include <cerrno>
#include <pwd.h>
#include <unistd.h>

BOOL GetUserNameW(WCHAR* buffer, DWORD* size) {
    if (!buffer || !size || *size == 0) {
        errno = EINVAL;
        return FALSE;
    }
    char storage[4096];
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, storage, sizeof(storage), &found) != 0 || !found || !found->pw_name) {
        errno = ENOENT;
        return FALSE;
    }
    // The whole name first, to tell a buffer that is too small.
    char16_t whole[256];
    const u32 units = StringUtil::utf8_to_utf16(found->pw_name, 256, whole);
    if (units + 1 > *size) {
        *size = units + 1;
        errno = ENOSPC;
        return FALSE;
    }
    for (u32 i = 0; i <= units; ++i)
        buffer[i] = whole[i];
    *size = units + 1;
    return TRUE;
}
