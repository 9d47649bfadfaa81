#include "Core/base/Platform.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {

// Copies text, cut to fit and always terminated; true when nothing was cut.
bool copy_text(char* buffer, u32 size, const char* text) {
    const int n = std::snprintf(buffer, size, "%s", text);
    return n >= 0 && u32(n) < size;
}

} // namespace

LocalTime local_time() {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    tm parts;
    localtime_r(&ts.tv_sec, &parts);
    LocalTime t;
    t.year = u32(parts.tm_year + 1900);
    t.month = u32(parts.tm_mon + 1);
    t.day = u32(parts.tm_mday);
    t.hours = parts.tm_hour;
    t.minutes = parts.tm_min;
    t.seconds = parts.tm_sec;
    t.milliseconds = i32(ts.tv_nsec / 1000000);
    return t;
}

bool computer_name(char* buffer, u32 size) {
    if (!buffer || size == 0)
        return false;
    char name[256];
    if (gethostname(name, sizeof(name)) != 0) {
        buffer[0] = 0;
        return false;
    }
    name[sizeof(name) - 1] = 0;
    copy_text(buffer, size, name);
    return true;
}

bool executable_path(char* buffer, u32 size) {
    if (!buffer || size == 0)
        return false;
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0) {
        buffer[0] = 0;
        return false;
    }
    path[n] = 0;
    return copy_text(buffer, size, path);
}

bool user_data_dir(char* buffer, u32 size) {
    if (!buffer || size == 0)
        return false;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/')
        return copy_text(buffer, size, xdg);
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        {
        const int n = std::snprintf(buffer, size, "%s/.local/share", home);
        return n >= 0 && u32(n) < size;
    }
    buffer[0] = 0;
    return false;
}

bool create_directories(const char* path) {
    if (!path || !path[0])
        return false;
    char partial[4096];
    const size_t length = std::strlen(path);
    if (length >= sizeof(partial))
        return false;
    std::memcpy(partial, path, length + 1);
    for (size_t i = 1; i <= length; ++i) {
        if (partial[i] != '/' && partial[i] != 0)
            continue;
        const char saved = partial[i];
        partial[i] = 0;
        if (mkdir(partial, 0755) != 0 && errno != EEXIST)
            return false;
        partial[i] = saved;
    }
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace Platform
