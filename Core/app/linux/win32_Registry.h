// The registry calls of ADVAPI32 (8-bit character forms) that the engine uses, over an in-memory registry
// of our own. The calls, argument order and result codes are those of the platform's documentation; the
// store lives only as long as the process. On first use it is seeded with what the system information
// reads: one key per processor under HKEY_LOCAL_MACHINE "HARDWARE\DESCRIPTION\System\CentralProcessor"
// ("0", "1", ...) holding "ProcessorNameString" (REG_SZ, the model name of /proc/cpuinfo) and "~MHz"
// (REG_DWORD).
//
// Key paths are separated by '\' and compared without case; sub-keys enumerate in that order. A handle
// has the access rights it was opened with: queries need KEY_QUERY_VALUE, enumeration
// KEY_ENUMERATE_SUB_KEYS, writes KEY_SET_VALUE, creation KEY_CREATE_SUB_KEY. The predefined root keys have
// every right. All calls may be made from any thread.
#pragma once

#include "Core/base/Types.h"

struct RegKeyHandle;
using HKEY = RegKeyHandle*;
using LONG = i32;
using DWORD = u32;
using REGSAM = u32;

struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(uintptr_t(0x80000000u)))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(uintptr_t(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(uintptr_t(0x80000002u)))
#define HKEY_USERS (reinterpret_cast<HKEY>(uintptr_t(0x80000003u)))

constexpr LONG ERROR_SUCCESS = 0;
constexpr LONG ERROR_FILE_NOT_FOUND = 2;
constexpr LONG ERROR_ACCESS_DENIED = 5;
constexpr LONG ERROR_INVALID_HANDLE = 6;
constexpr LONG ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr LONG ERROR_INVALID_PARAMETER = 87;
constexpr LONG ERROR_BAD_ARGUMENTS = 160;
constexpr LONG ERROR_MORE_DATA = 234;
constexpr LONG ERROR_NO_MORE_ITEMS = 259;

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;

constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

// Opens an existing key below key (a null or empty path opens key itself again); *result is null on failure.
LONG RegOpenKeyExA(HKEY key, const char* sub_key, DWORD options, REGSAM sam, HKEY* result);
// Opens the key, creating it and the missing keys on its path; *disposition (optional) tells which.
LONG RegCreateKeyExA(HKEY key, const char* sub_key, DWORD reserved, char* class_name, DWORD options, REGSAM sam,
                     void* security, HKEY* result, DWORD* disposition);
// Reads a value (a null or empty name is the key's default value). With data null, *data_size receives the
// value's size; a buffer smaller than the value gives ERROR_MORE_DATA with the size needed and no data.
LONG RegQueryValueExA(HKEY key, const char* value_name, DWORD* reserved, DWORD* type, u8* data, DWORD* data_size);
// Stores a value of the type given, replacing one of the same name.
LONG RegSetValueExA(HKEY key, const char* value_name, DWORD reserved, DWORD type, const u8* data, DWORD size);
// The name of sub-key index (in characters, *name_size counts the terminator on entry and not on return);
// ERROR_NO_MORE_ITEMS past the last one, ERROR_MORE_DATA when the name does not fit.
LONG RegEnumKeyExA(HKEY key, DWORD index, char* name, DWORD* name_size, DWORD* reserved, char* class_name,
                   DWORD* class_size, FILETIME* last_write);
LONG RegCloseKey(HKEY key);
