#include "Core/app/linux/win32_Registry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <strings.h>

namespace {

constexpr u32 MaxKeyName = 255;
constexpr u32 MaxValueName = 16383;
constexpr u32 MaxValueSize = 1u << 20;
constexpr u32 MaxHandles = 1024;
constexpr uintptr_t HandleBase = 0x10000;
constexpr u32 RootCount = 4;

struct Value {
    char* name;
    DWORD type;
    u8* data;
    DWORD size;
    Value* next;
};

struct Key {
    char name[MaxKeyName + 1];
    Key* children; // sorted without case
    Key* next;
    Value* values;
};

struct OpenKey {
    Key* key;
    REGSAM sam;
};

pthread_mutex_t s_lock = PTHREAD_MUTEX_INITIALIZER;
Key s_roots[RootCount];
OpenKey s_handles[MaxHandles];
bool s_seeded = false;

class Locked {
public:
    Locked() { pthread_mutex_lock(&s_lock); }
    ~Locked() { pthread_mutex_unlock(&s_lock); }
};

Key* child(Key* parent, const char* name, size_t length) {
    for (Key* k = parent->children; k; k = k->next)
        if (std::strlen(k->name) == length && strncasecmp(k->name, name, length) == 0)
            return k;
    return nullptr;
}

Key* add_child(Key* parent, const char* name, size_t length) {
    if (length == 0 || length > MaxKeyName)
        return nullptr;
    Key* k = static_cast<Key*>(std::calloc(1, sizeof(Key)));
    if (!k)
        return nullptr;
    std::memcpy(k->name, name, length);
    Key** at = &parent->children;
    while (*at && strcasecmp((*at)->name, k->name) < 0)
        at = &(*at)->next;
    k->next = *at;
    *at = k;
    return k;
}

// Walks the path below the key; with create, missing keys are made. *created tells whether any was.
Key* walk(Key* from, const char* path, bool create, bool* created) {
    Key* k = from;
    while (path && *path) {
        const char* sep = std::strchr(path, '\\');
        const size_t length = sep ? size_t(sep - path) : std::strlen(path);
        if (length > 0) {
            Key* next = child(k, path, length);
            if (!next && create) {
                next = add_child(k, path, length);
                if (next && created)
                    *created = true;
            }
            if (!next)
                return nullptr;
            k = next;
        }
        path = sep ? sep + 1 : path + length;
    }
    return k;
}

Value* find_value(Key* key, const char* name) {
    if (!name)
        name = "";
    for (Value* v = key->values; v; v = v->next)
        if (strcasecmp(v->name, name) == 0)
            return v;
    return nullptr;
}

bool set_value(Key* key, const char* name, DWORD type, const u8* data, DWORD size) {
    if (!name)
        name = "";
    u8* copy = static_cast<u8*>(std::malloc(size ? size : 1));
    if (!copy)
        return false;
    if (size)
        std::memcpy(copy, data, size);
    Value* v = find_value(key, name);
    if (!v) {
        v = static_cast<Value*>(std::calloc(1, sizeof(Value)));
        char* n = v ? strdup(name) : nullptr;
        if (!n) {
            std::free(v);
            std::free(copy);
            return false;
        }
        v->name = n;
        v->next = key->values;
        key->values = v;
    } else {
        std::free(v->data);
    }
    v->type = type;
    v->data = copy;
    v->size = size;
    return true;
}

void trim(char* text) {
    size_t n = std::strlen(text);
    while (n && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == ' ' || text[n - 1] == '\t'))
        text[--n] = 0;
}

// One key per processor of /proc/cpuinfo, with its model name and clock.
void seed() {
    Key* cpus = walk(&s_roots[2], "HARDWARE\\DESCRIPTION\\System\\CentralProcessor", true, nullptr);
    FILE* f = cpus ? std::fopen("/proc/cpuinfo", "r") : nullptr;
    if (!f)
        return;
    char line[512];
    Key* current = nullptr;
    while (std::fgets(line, sizeof(line), f)) {
        char* colon = std::strchr(line, ':');
        if (!colon)
            continue;
        *colon = 0;
        char* value = colon + 1;
        while (*value == ' ' || *value == '\t')
            ++value;
        trim(line);
        trim(value);
        if (std::strcmp(line, "processor") == 0) {
            current = walk(cpus, value, true, nullptr);
        } else if (current && std::strcmp(line, "model name") == 0) {
            set_value(current, "ProcessorNameString", REG_SZ, reinterpret_cast<const u8*>(value),
                      DWORD(std::strlen(value) + 1));
        } else if (current && std::strcmp(line, "cpu MHz") == 0) {
            const DWORD mhz = DWORD(std::strtod(value, nullptr) + 0.5);
            set_value(current, "~MHz", REG_DWORD, reinterpret_cast<const u8*>(&mhz), sizeof(mhz));
        }
    }
    std::fclose(f);
}

void ensure_seeded() {
    if (s_seeded)
        return;
    s_seeded = true;
    for (u32 i = 0; i < RootCount; ++i)
        s_roots[i].name[0] = 0;
    seed();
}

// The key and rights behind a handle, or null for a handle that is not open.
Key* resolve(HKEY handle, REGSAM* sam) {
    const uintptr_t h = reinterpret_cast<uintptr_t>(handle);
    if (h >= 0x80000000u && h < 0x80000000u + RootCount) {
        *sam = KEY_ALL_ACCESS;
        return &s_roots[h - 0x80000000u];
    }
    if (h < HandleBase || h >= HandleBase + MaxHandles)
        return nullptr;
    OpenKey& open = s_handles[h - HandleBase];
    *sam = open.sam;
    return open.key;
}

LONG open_handle(Key* key, REGSAM sam, HKEY* result) {
    for (u32 i = 0; i < MaxHandles; ++i) {
        if (s_handles[i].key)
            continue;
        s_handles[i] = {key, sam};
        *result = reinterpret_cast<HKEY>(HandleBase + i);
        return ERROR_SUCCESS;
    }
    return ERROR_NOT_ENOUGH_MEMORY;
}

} // namespace

LONG RegOpenKeyExA(HKEY key, const char* sub_key, DWORD, REGSAM sam, HKEY* result) {
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    Locked lock;
    ensure_seeded();
    REGSAM rights = 0;
    Key* from = resolve(key, &rights);
    if (!from)
        return ERROR_INVALID_HANDLE;
    Key* k = walk(from, sub_key, false, nullptr);
    if (!k)
        return ERROR_FILE_NOT_FOUND;
    return open_handle(k, sam, result);
}

LONG RegCreateKeyExA(HKEY key, const char* sub_key, DWORD, char*, DWORD, REGSAM sam, void*, HKEY* result,
                     DWORD* disposition) {
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    Locked lock;
    ensure_seeded();
    REGSAM rights = 0;
    Key* from = resolve(key, &rights);
    if (!from)
        return ERROR_INVALID_HANDLE;
    if (!(rights & KEY_CREATE_SUB_KEY))
        return ERROR_ACCESS_DENIED;
    bool created = false;
    Key* k = walk(from, sub_key, true, &created);
    if (!k)
        return ERROR_INVALID_PARAMETER;
    if (disposition)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return open_handle(k, sam, result);
}

LONG RegQueryValueExA(HKEY key, const char* value_name, DWORD*, DWORD* type, u8* data, DWORD* data_size) {
    if (data && !data_size)
        return ERROR_INVALID_PARAMETER;
    Locked lock;
    REGSAM rights = 0;
    Key* k = resolve(key, &rights);
    if (!k)
        return ERROR_INVALID_HANDLE;
    if (!(rights & KEY_QUERY_VALUE))
        return ERROR_ACCESS_DENIED;
    const Value* v = find_value(k, value_name);
    if (!v)
        return ERROR_FILE_NOT_FOUND;
    if (type)
        *type = v->type;
    if (!data) {
        if (data_size)
            *data_size = v->size;
        return ERROR_SUCCESS;
    }
    if (*data_size < v->size) {
        *data_size = v->size;
        return ERROR_MORE_DATA;
    }
    if (v->size)
        std::memcpy(data, v->data, v->size);
    *data_size = v->size;
    return ERROR_SUCCESS;
}

LONG RegSetValueExA(HKEY key, const char* value_name, DWORD, DWORD type, const u8* data, DWORD size) {
    if ((size && !data) || size > MaxValueSize || (value_name && std::strlen(value_name) > MaxValueName))
        return ERROR_INVALID_PARAMETER;
    Locked lock;
    REGSAM rights = 0;
    Key* k = resolve(key, &rights);
    if (!k)
        return ERROR_INVALID_HANDLE;
    if (!(rights & KEY_SET_VALUE))
        return ERROR_ACCESS_DENIED;
    return set_value(k, value_name, type, data, size) ? ERROR_SUCCESS : ERROR_NOT_ENOUGH_MEMORY;
}

LONG RegEnumKeyExA(HKEY key, DWORD index, char* name, DWORD* name_size, DWORD*, char*, DWORD*, FILETIME* last_write) {
    if (!name || !name_size)
        return ERROR_INVALID_PARAMETER;
    Locked lock;
    REGSAM rights = 0;
    Key* k = resolve(key, &rights);
    if (!k)
        return ERROR_INVALID_HANDLE;
    if (!(rights & KEY_ENUMERATE_SUB_KEYS))
        return ERROR_ACCESS_DENIED;
    const Key* c = k->children;
    for (DWORD i = 0; c && i < index; ++i)
        c = c->next;
    if (!c)
        return ERROR_NO_MORE_ITEMS;
    const DWORD length = DWORD(std::strlen(c->name));
    if (length + 1 > *name_size)
        return ERROR_MORE_DATA;
    std::memcpy(name, c->name, length + 1);
    *name_size = length;
    if (last_write)
        *last_write = {0, 0};
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
    const uintptr_t h = reinterpret_cast<uintptr_t>(key);
    if (h >= 0x80000000u && h < 0x80000000u + RootCount)
        return ERROR_SUCCESS;
    Locked lock;
    if (h < HandleBase || h >= HandleBase + MaxHandles || !s_handles[h - HandleBase].key)
        return ERROR_INVALID_HANDLE;
    s_handles[h - HandleBase] = {nullptr, 0};
    return ERROR_SUCCESS;
}
