#include "Core/app/up_SaveDataWin32.h"

#include "Core/base/Log.h"
#include "Core/base/Platform.h"
#include "Core/ct/ContainerSupport.h"
#include "Core/str/StringUtil.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* Channel = "SaveDataWin32";

struct State {
    char folder_name[SaveDataWin32::MaxFolderName * 3 + 1] = "Default";
    char folder_path[SaveDataWin32::MaxFolderPath] = "";
    char file_path[SaveDataWin32::MaxFilePath] = "";
    bool last_complete = false;
};

State& state() {
    static State s;
    return s;
}

void clear_paths() {
    state().folder_path[0] = 0;
    state().file_path[0] = 0;
}

// Reads up to size bytes, across short reads and interruptions, into got; false on an error.
bool read_all(int fd, u8* data, u32 size, u32& got) {
    got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, data + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        got += u32(n);
    }
    return true;
}

// The process id of a temporary save file's name, "savedata.bin.<pid>.tmp"; 0 for any other name.
pid_t leftover_owner(const char* name) {
    constexpr const char* Prefix = "savedata.bin.";
    constexpr size_t PrefixLength = 13;
    if (std::strncmp(name, Prefix, PrefixLength) != 0)
        return 0;
    const char* p = name + PrefixLength;
    u64 pid = 0;
    const char* digits = p;
    for (; *p >= '0' && *p <= '9' && p - digits < 10; ++p)
        pid = pid * 10 + u64(*p - '0');
    if (p == digits || std::strcmp(p, ".tmp") != 0 || pid == 0 || pid > u64(INT32_MAX))
        return 0;
    return pid_t(pid);
}

// Removes the temporary files of saves that were interrupted: those named for a process that no longer
// runs. A file of a running process (this one's too) may be a save in progress and stays, and so does
// anything that is not a plain file.
void remove_leftovers(const char* folder) {
    DIR* dir = ::opendir(folder);
    if (!dir)
        return;
    const pid_t self = getpid();
    while (const dirent* entry = ::readdir(dir)) {
        const pid_t owner = leftover_owner(entry->d_name);
        if (owner == 0 || owner == self)
            continue;
        if (::kill(owner, 0) == 0 || errno != ESRCH)
            continue; // running, or not ours to signal: a process that still exists
        struct stat info;
        if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
            continue;
        if (::unlinkat(::dirfd(dir), entry->d_name, 0) == 0)
            Log::note(Channel, "removed \"%s/%s\", left by an interrupted save of process %d\n", folder, entry->d_name,
                      int(owner));
        else
            Log::warning(Channel, "cannot remove \"%s/%s\": %s\n", folder, entry->d_name,
                         StringUtil::system_error_text());
    }
    ::closedir(dir);
}

} // namespace

void SaveDataWin32::initialize(const char* folder_name) {
    State& s = state();
    clear_paths();
    if (!folder_name) {
        Log::error(Channel, "no folder name, save data is not stored\n");
        return;
    }
    ASSERT_TEXT(!StringUtil::is_absolute_path(folder_name), "!PathIsAbsolute(dir)");
    char16_t wide[MaxFolderName + 1];
    StringUtil::utf8_to_utf16(folder_name, MaxFolderName + 1, wide);
    StringUtil::utf16_to_utf8(wide, sizeof(s.folder_name), s.folder_name);

    char data_dir[MaxFolderPath];
    if (!Platform::user_data_dir(data_dir, sizeof(data_dir))) {
        Log::error(Channel, "no user data folder (neither XDG_DATA_HOME nor HOME is an absolute path), "
                            "save data is not stored\n");
        return;
    }
    char folder[MaxFolderPath];
    const int n = StringUtil::format(folder, sizeof(folder), "%s/Brightfold/%s", data_dir, s.folder_name);
    if (n < 0 || u32(n) >= sizeof(folder)) {
        Log::error(Channel, "save data folder path too long (%u bytes at most): \"%s\"\n", MaxFolderPath - 1, folder);
        return;
    }
    StringUtil::set_path_delimiter(folder, '/');
    char file[MaxFilePath];
    StringUtil::format(file, sizeof(file), "%s/savedata.bin", folder);
    // Existing folders are fine; a folder that cannot be made shows when the file is written.
    Platform::create_directories(folder);
    remove_leftovers(folder);
    StringUtil::format(s.folder_path, sizeof(s.folder_path), "%s", folder);
    StringUtil::format(s.file_path, sizeof(s.file_path), "%s", file);
}

bool SaveDataWin32::write(const void* buffer, u32 size) {
    State& s = state();
    if (!s.file_path[0]) {
        Log::error(Channel, "not initialized, nothing written\n");
        return false;
    }
    if (!buffer && size > 0) {
        Log::error(Channel, "no data to write (%u bytes asked), nothing written\n", size);
        return false;
    }
    char temporary[MaxFilePath + 32];
    StringUtil::format(temporary, sizeof(temporary), "%s.%u.tmp", s.file_path, u32(getpid()));
    const Platform::ReplaceStep step = Platform::replace_file(s.file_path, temporary, buffer, size);
    if (step == Platform::replaceCreate) {
        Log::error(Channel, "cannot create \"%s\": %s\n", temporary, StringUtil::system_error_text());
        return false;
    }
    if (step != Platform::replaceDone) {
        Log::error(Channel, "%s \"%s\": %s; the previous save is kept\n", Platform::replace_step_text(step), temporary,
                   StringUtil::system_error_text());
        s.last_complete = false;
        return false;
    }
    s.last_complete = true;
    return true;
}

bool SaveDataWin32::read(u32 capacity, void* buffer, u32& bytes_read) {
    State& s = state();
    if (!s.file_path[0]) {
        Log::error(Channel, "not initialized, nothing read\n");
        return false;
    }
    const int fd = ::open(s.file_path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT)
            Log::error(Channel, "cannot open \"%s\": %s\n", s.file_path, StringUtil::system_error_text());
        return false;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        Log::error(Channel, "cannot read \"%s\": %s\n", s.file_path, StringUtil::system_error_text());
        ::close(fd);
        s.last_complete = false;
        return false;
    }
    const u32 wanted = u64(info.st_size) < capacity ? u32(info.st_size) : capacity;
    if (!buffer && wanted > 0) {
        Log::error(Channel, "no buffer for %u bytes, nothing read\n", wanted);
        ::close(fd);
        s.last_complete = false;
        return false;
    }
    u32 got = 0;
    const bool ok = read_all(fd, static_cast<u8*>(buffer), wanted, got);
    if (!ok)
        Log::error(Channel, "cannot read \"%s\": %s\n", s.file_path, StringUtil::system_error_text());
    ::close(fd);
    bytes_read = got;
    s.last_complete = ok && got == wanted;
    return ok;
}

bool SaveDataWin32::last_complete() {
    return state().last_complete;
}

const char* SaveDataWin32::file_path() {
    return state().file_path;
}

const char* SaveDataWin32::folder_path() {
    return state().folder_path;
}
