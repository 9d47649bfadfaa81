#include "Core/base/Platform.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {

// Copies text, cut to fit and always terminated; true when nothing was cut.
bool copy_text(char* buffer, u32 size, const char* text) {
    const int n = std::snprintf(buffer, size, "%s", text);
    return n >= 0 && u32(n) < size;
}

// Writes every byte, across short writes and interruptions; false on the first error.
bool write_all(int fd, const u8* data, u32 size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        data += n;
        size -= u32(n);
    }
    return true;
}

// Makes a rename inside the file's folder durable; file systems that cannot flush a folder are accepted.
void flush_folder_of(const char* path) {
    char folder[4096];
    const char* slash = std::strrchr(path, '/');
    if (!slash)
        std::snprintf(folder, sizeof(folder), ".");
    else if (!copy_text(folder, u32(sizeof(folder)), path) || slash == path)
        folder[1] = 0; // cut at the root, or a path too long to flush its folder: the root is flushed
    else
        folder[slash - path] = 0;
    const int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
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
    if (home && home[0] == '/') {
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

ReplaceStep replace_file(const char* path, const char* temporary, const void* data, u32 size,
                         int (*rename_step)(const char* from, const char* to)) {
    if (!path || !temporary || (!data && size > 0)) {
        errno = EINVAL;
        return replaceCreate;
    }
    const int fd = ::open(temporary, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return replaceCreate;
    ReplaceStep failed = replaceDone;
    if (!write_all(fd, static_cast<const u8*>(data), size))
        failed = replaceWrite;
    else if (::fsync(fd) != 0)
        failed = replaceFlush;
    int error = errno;
    if (::close(fd) != 0 && failed == replaceDone) {
        failed = replaceClose;
        error = errno;
    }
    if (failed == replaceDone && (rename_step ? rename_step : ::rename)(temporary, path) != 0) {
        failed = replaceRename;
        error = errno;
    }
    if (failed != replaceDone) {
        ::unlink(temporary);
        errno = error;
        return failed;
    }
    flush_folder_of(path);
    return replaceDone;
}

const char* replace_step_text(ReplaceStep step) {
    switch (step) {
    case replaceDone:
        return "";
    case replaceCreate:
        return "cannot create";
    case replaceWrite:
        return "cannot write";
    case replaceFlush:
        return "cannot flush";
    case replaceClose:
        return "cannot close";
    case replaceRename:
        return "cannot rename";
    }
    return "";
}

} // namespace Platform
