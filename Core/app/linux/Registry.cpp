#include "Core/app/Registry.h"

#include "Core/base/Debug.h"
#include "Core/ct/ContainerSupport.h"

HKEY Registry::open_key(const char* path, REGSAM access, HKEY parent) {
    if (!ASSERT_TEXT(path != nullptr, "sKey"))
        return nullptr;
    HKEY key = nullptr;
    if (RegOpenKeyExA(parent, path, 0, access, &key) != ERROR_SUCCESS)
        return nullptr;
    return key;
}

LONG Registry::read_string(HKEY key, const char* name, char* buffer, u32 buffer_sz) {
    if (!ASSERT(buffer && buffer_sz))
        return ERROR_INVALID_PARAMETER;
    buffer[0] = 0;
    DWORD type = REG_NONE;
    DWORD size = buffer_sz;
    const LONG result = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<u8*>(buffer), &size);
    if (result != ERROR_SUCCESS) {
        buffer[0] = 0;
        return result;
    }
    if (type != REG_SZ) {
        buffer[0] = 0;
        return ERROR_BAD_ARGUMENTS;
    }
    buffer[size < buffer_sz ? size : buffer_sz - 1] = 0;
    return ERROR_SUCCESS;
}

Registry::KeyIterator::KeyIterator(HKEY key, char* buffer, u32 buffer_sz)
    : _key(key), _buffer(buffer), _buffer_sz(buffer_sz) {
    fetch();
}

void Registry::KeyIterator::next() {
    ++_index;
    fetch();
}

void Registry::KeyIterator::fetch() {
    DWORD size = _buffer_sz;
    _result = RegEnumKeyExA(_key, _index, _buffer, &size, nullptr, nullptr, nullptr, nullptr);
}
