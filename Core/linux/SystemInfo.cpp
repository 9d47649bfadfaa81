// The system information from the kernel: uname for the system, /proc/cpuinfo for the processor.
#include "Core/SystemInfo.h"

#include "Core/StringUtil.h"

#include <cstdio>
#include <cstring>
#include <sys/utsname.h>

namespace {

// The text after "name<blanks>: " of a /proc/cpuinfo line, or null when the line is another key.
const char* value_of(const char* line, const char* key) {
    const size_t n = std::strlen(key);
    if (std::strncmp(line, key, n) != 0)
        return nullptr;
    line += n;
    while (*line == ' ' || *line == '\t')
        ++line;
    if (*line != ':')
        return nullptr;
    ++line;
    while (*line == ' ')
        ++line;
    return line;
}

void copy_line(char* out, u32 size, const char* text) {
    StringUtil::format(out, size, "%s", text);
    for (char* c = out; *c; ++c)
        if (*c == '\n') {
            *c = 0;
            break;
        }
}

bool has_flag(const char* flags, const char* flag) {
    const size_t n = std::strlen(flag);
    for (const char* at = flags; (at = std::strstr(at, flag)) != nullptr; at += n) {
        const bool starts = at == flags || at[-1] == ' ';
        const bool ends = at[n] == ' ' || at[n] == '\n' || at[n] == 0;
        if (starts && ends)
            return true;
    }
    return false;
}

void collect_features(char* out, u32 size, const char* flags) {
    static const struct {
        const char* flag;
        const char* name;
    } known[] = {{"mmx", "MMX"},       {"sse", "SSE"},       {"sse2", "SSE2"}, {"pni", "SSE3"}, {"ssse3", "SSSE3"},
                 {"sse4_1", "SSE4.1"}, {"sse4_2", "SSE4.2"}, {"avx", "AVX"},   {"avx2", "AVX2"}};
    out[0] = 0;
    for (const auto& k : known) {
        if (!has_flag(flags, k.flag))
            continue;
        const size_t used = std::strlen(out);
        StringUtil::format(out + used, u32(size - used), "%s%s", used ? " " : "", k.name);
    }
}

} // namespace

bool SystemInfo::collect(SystemInfo& info) {
    info.os_name[0] = info.os_version[0] = info.cpu_name[0] = info.cpu_features[0] = 0;
    utsname names;
    if (uname(&names) == 0) {
        StringUtil::format(info.os_name, sizeof(info.os_name), "%s", names.sysname);
        StringUtil::format(info.os_version, sizeof(info.os_version), "%s", names.release);
    }
    FILE* file = std::fopen("/proc/cpuinfo", "r");
    if (!file)
        return false;
    char line[4096];
    bool name_found = false, flags_found = false;
    while ((!name_found || !flags_found) && std::fgets(line, sizeof(line), file)) {
        if (const char* v = name_found ? nullptr : value_of(line, "model name")) {
            copy_line(info.cpu_name, sizeof(info.cpu_name), v);
            name_found = true;
        } else if (const char* f = flags_found ? nullptr : value_of(line, "flags")) {
            collect_features(info.cpu_features, sizeof(info.cpu_features), f);
            flags_found = true;
        }
    }
    std::fclose(file);
    return name_found || flags_found;
}
