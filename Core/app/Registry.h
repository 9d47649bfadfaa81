// Registry: open a key, read a string value and enumerate the sub-keys of a key, over the registry calls
// of the platform layer.
#pragma once

#include "Core/app/linux/win32_Registry.h"
#include "Core/base/Types.h"

class Registry {
public:
    // The opened key (the caller closes it with RegCloseKey), or null when it cannot be opened. A null path
    // is reported with the assertion "sKey".
    static HKEY open_key(const char* path, REGSAM access, HKEY parent);

    // Reads a REG_SZ value into the buffer, terminated within it. 0 on success; otherwise the registry's
    // error code with the buffer empty: ERROR_FILE_NOT_FOUND (2) for a missing value, ERROR_MORE_DATA (234)
    // when it does not fit, ERROR_BAD_ARGUMENTS (160) for a value of another type. A null buffer or size 0
    // is reported with the assertion "buffer && buffer_sz" and gives ERROR_INVALID_PARAMETER (87).
    static LONG read_string(HKEY key, const char* name, char* buffer, u32 buffer_sz);

    // Enumerates the sub-key names of a key into the caller's buffer, from index 0.
    class KeyIterator {
    public:
        KeyIterator(HKEY key, char* buffer, u32 buffer_sz);
        // The current sub-key name, or null when the last fetch failed (no more sub-keys or an error).
        const char* name() const { return _result == ERROR_SUCCESS ? _buffer : nullptr; }
        void next();
        // The result of the last fetch (ERROR_NO_MORE_ITEMS after the last sub-key).
        LONG result() const { return _result; }

    private:
        void fetch();

        HKEY _key;
        char* _buffer;
        u32 _buffer_sz;
        u32 _index = 0;
        LONG _result = ERROR_NO_MORE_ITEMS;
    };
};
