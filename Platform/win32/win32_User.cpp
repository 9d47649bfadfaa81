#include "Platform/win32/win32_User.h"

#include "Core/str/StringUtil.h"

#include <cerrno>
#include <cstring>
#include <pwd.h>
#include <unistd.h>

namespace {

// The login name of the effective user, or null (errno ENOENT) when the database does not know it.
const char* login_name(passwd& entry, char* storage, size_t size) {
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, storage, size, &found) != 0 || !found || !found->pw_name) {
        errno = ENOENT;
        return nullptr;
    }
    return found->pw_name;
}

} // namespace

BOOL GetUserNameW(WCHAR* buffer, DWORD* size) {
    if (!buffer || !size || *size == 0) {
        errno = EINVAL;
        return FALSE;
    }
    char storage[4096];
    passwd entry{};
    const char* name = login_name(entry, storage, sizeof(storage));
    if (!name)
        return FALSE;
    // The whole name first, to tell a buffer that is too small.
    char16_t whole[256];
    const u32 units = StringUtil::utf8_to_utf16(name, 256, whole);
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

BOOL GetUserNameA(char* buffer, DWORD* size) {
    if (!buffer || !size || *size == 0) {
        errno = EINVAL;
        return FALSE;
    }
    char storage[4096];
    passwd entry{};
    const char* name = login_name(entry, storage, sizeof(storage));
    if (!name)
        return FALSE;
    const size_t bytes = std::strlen(name);
    if (bytes + 1 > *size) {
        *size = DWORD(bytes + 1);
        errno = ENOSPC;
        return FALSE;
    }
    std::memcpy(buffer, name, bytes + 1);
    *size = DWORD(bytes + 1);
    return TRUE;
}
