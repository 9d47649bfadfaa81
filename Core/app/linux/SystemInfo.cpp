// The system information on Linux: os-release and uname for the system, the registry stand-in (seeded
// from /proc/cpuinfo) for the processor's name, CPUID for its features, the host name and the user
// database for the anonymous identifiers.
#include "Core/app/SystemInfo.h"

#include "Core/app/Registry.h"
#include "Core/base/Platform.h"
#include "Core/base/mt_Mutex.h"
#include "Core/ct/Array.h"
#include "Core/ct/ContainerSupport.h"
#include "Core/str/StringUtil.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace {

constexpr const char* NoCodeVersion = "TITLEID.0";

// Formats into the buffer, keeping up to size - 1 characters.
void put(char* buffer, u32 size, const char* format, ...) TV_PRINTF_FORMAT(3, 4);
void put(char* buffer, u32 size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    StringUtil::vformat(buffer, size, format, args);
    va_end(args);
}

// The value of "KEY=value" when the line sets the key: quotes removed, backslash escapes resolved.
bool os_release_value(const char* line, const char* key, char* out, u32 size) {
    const size_t n = std::strlen(key);
    if (std::strncmp(line, key, n) != 0 || line[n] != '=')
        return false;
    const char* v = line + n + 1;
    const char quote = (*v == '"' || *v == '\'') ? *v++ : 0;
    u32 used = 0;
    for (; *v && *v != '\n' && *v != quote; ++v) {
        char c = *v;
        if (c == '\\' && quote != '\'' && v[1] && v[1] != '\n')
            c = *++v;
        if (used + 1 < size)
            out[used++] = c;
    }
    out[used] = 0;
    return true;
}

// The distribution's PRETTY_NAME, else NAME and VERSION; "" when neither os-release file names it.
void os_release_name(char* out, u32 size) {
    out[0] = 0;
    FILE* file = std::fopen("/etc/os-release", "r");
    if (!file)
        file = std::fopen("/usr/lib/os-release", "r");
    if (!file)
        return;
    char line[512], pretty[128] = "", name[128] = "", version[128] = "";
    while (std::fgets(line, sizeof(line), file)) {
        if (!os_release_value(line, "PRETTY_NAME", pretty, sizeof(pretty)) &&
            !os_release_value(line, "NAME", name, sizeof(name)))
            os_release_value(line, "VERSION", version, sizeof(version));
    }
    std::fclose(file);
    if (pretty[0])
        put(out, size, "%s", pretty);
    else if (name[0])
        put(out, size, version[0] ? "%s %s" : "%s", name, version);
}

// The first processor under the registry's CentralProcessor key that has a "ProcessorNameString".
void processor_name(char* out, u32 size) {
    static const char* const Path = "HARDWARE\\DESCRIPTION\\System\\CentralProcessor";
    out[0] = 0;
    HKEY parent = Registry::open_key(Path, KEY_READ, HKEY_LOCAL_MACHINE);
    if (!parent)
        return;
    char sub_key[256];
    for (Registry::KeyIterator it(parent, sub_key, sizeof(sub_key)); it.name(); it.next()) {
        char path[512];
        put(path, sizeof(path), "%s\\%s", Path, it.name());
        HKEY cpu = Registry::open_key(path, KEY_READ, HKEY_LOCAL_MACHINE);
        if (!cpu)
            continue;
        char name[128];
        const bool found = Registry::read_string(cpu, "ProcessorNameString", name, sizeof(name)) == ERROR_SUCCESS;
        RegCloseKey(cpu);
        if (found) {
            put(out, size, "%s", name);
            break;
        }
    }
    RegCloseKey(parent);
}

void processor_features(char* out, u32 size) {
    out[0] = 0;
#if defined(__i386__) || defined(__x86_64__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
        return;
    put(out, size, "%s %s %s %s", (edx & (1u << 23)) ? "MMX" : "", (edx & (1u << 25)) ? "SSE" : "",
        (edx & (1u << 26)) ? "SSE2" : "", (ecx & 1u) ? "SSE3" : "");
#else
    (void)size;
#endif
}

void user_name(char* out, u32 size) {
    out[0] = 0;
    passwd entry;
    passwd* found = nullptr;
    char buffer[16384];
    if (getpwuid_r(geteuid(), &entry, buffer, sizeof(buffer), &found) == 0 && found && found->pw_name)
        put(out, size, "%s", found->pw_name);
}

// The arguments of /proc/self/cmdline joined by blanks, those holding a blank quoted; "" when unreadable.
void read_command_line(Array<char>& out) {
    out.clear();
    FILE* file = std::fopen("/proc/self/cmdline", "rb");
    Array<char> raw;
    if (file) {
        char chunk[4096];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof(chunk), file)) > 0)
            if (raw.append(u32(n), chunk) == Array<char>::npos)
                break;
        std::fclose(file);
    }
    for (u32 at = 0; at < raw.count();) {
        const char* arg = raw.data() + at;
        const u32 length = u32(strnlen(arg, raw.count() - at));
        const bool quote = std::memchr(arg, ' ', length) != nullptr;
        if (out.count())
            out.push_back(' ');
        if (quote)
            out.push_back('"');
        out.append(length, arg);
        if (quote)
            out.push_back('"');
        at += length + 1;
    }
    out.push_back(0);
}

struct Table {
    char os_name[SystemInfo::MaxOsName + 1];
    char exe_path[4096];
    char code_version[SystemInfo::MaxCodeVersion + 2];
    bool code_version_set = false;
    Mutex lock;
    char computer_id[16];
    char user_id[16];

    Table() {
        SystemDescription description;
        SystemInfo::collect(description);
        put(os_name, sizeof(os_name), "%s", description.os_name[0] ? description.os_name : "Unknown OS");
        if (!Platform::executable_path(exe_path, sizeof(exe_path)))
            exe_path[0] = 0;
        // There is no version resource here: the code version stays unset until the game sets it.
        put(code_version, sizeof(code_version), "%s", NoCodeVersion);
        char name[300];
        if (!Platform::computer_name(name, 16))
            name[0] = 0;
        put(computer_id, sizeof(computer_id), "pc-%x", StringUtil::hash(name));
        user_name(name, sizeof(name));
        put(user_id, sizeof(user_id), "usr-%x", StringUtil::hash(name));
    }
};

Table& table() {
    static Table t;
    return t;
}

} // namespace

SystemDescription::SystemDescription() {
    os_name[0] = details[0] = cpu_name[0] = cpu_features[0] = 0;
}

void SystemInfo::collect(SystemDescription& out) {
    os_release_name(out.os_name, sizeof(out.os_name));
    out.details[0] = 0;
    utsname names;
    if (uname(&names) == 0)
        put(out.details, sizeof(out.details), "%s %s", names.sysname, names.release);
    processor_name(out.cpu_name, sizeof(out.cpu_name));
    processor_features(out.cpu_features, sizeof(out.cpu_features));
}

const char* SystemInfo::os_name() {
    return table().os_name;
}

const char* SystemInfo::exe_path() {
    return table().exe_path;
}

const char* SystemInfo::code_version() {
    return table().code_version;
}

bool SystemInfo::code_version_set() {
    return table().code_version_set;
}

const char* SystemInfo::computer_id() {
    return table().computer_id;
}

const char* SystemInfo::user_id() {
    return table().user_id;
}

const char* SystemInfo::command_line() {
    table();
    static Array<char> text;
    static bool read = false;
    if (!read) {
        read_command_line(text);
        read = true;
    }
    return text.count() ? text.data() : "";
}

void SystemInfo::set_code_version(const char* tag, int number) {
    Table& t = table();
    if (!ASSERT(tag))
        return;
    t.lock.lock();
    put(t.code_version, MaxCodeVersion + 1, "%s.%d", tag, number);
    t.code_version_set = std::strcmp(t.code_version, NoCodeVersion) != 0;
    t.lock.unlock();
}
