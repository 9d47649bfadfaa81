#include "Core/io/io_FileSystemHDD.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/io/io_DiskFile.h"
#include "Core/mem/MemoryManager.h"
#include "Core/str/StringUtil.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const Channel = "FileSystemHDD";
constexpr u32 PathSize = 1024;

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// '*' and '?' with backtracking over the last '*'; case-insensitive for ASCII letters.
bool match_plain(const char* p, const char* n) {
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*n) {
        if (*p == '*') {
            star = p++;
            resume = n;
        } else if (*p == '?' || (*p && lower(*p) == lower(*n))) {
            ++p;
            ++n;
        } else if (star) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (*p == '*')
        ++p;
    return *p == 0;
}

bool has_wildcard(const char* text) {
    return std::strpbrk(text, "*?") != nullptr;
}

// Position of the last '/' or '\', or null.
const char* last_separator(const char* path) {
    const char* slash = std::strrchr(path, '/');
    const char* back = std::strrchr(path, '\\');
    return slash > back ? slash : back;
}

// Copies path into dst with '\' turned into '/' and runs of separators collapsed; false when cut.
bool normalise(const char* path, char* dst, u32 size) {
    u32 n = 0;
    for (const char* s = path; *s; ++s) {
        const char c = *s == '\\' ? '/' : *s;
        if (c == '/' && n > 0 && dst[n - 1] == '/')
            continue;
        if (n + 1 >= size) {
            dst[n] = 0;
            return false;
        }
        dst[n++] = c;
    }
    dst[n] = 0;
    return true;
}

// A path argument with '\' turned into '/' (the form the disk takes).
struct NativePath {
    explicit NativePath(const char* path) { normalise(path ? path : "", text, sizeof(text)); }
    char text[PathSize];
};

bool make_name(const char* text, FileSystem::Name* name) {
    const u32 length = u32(::strnlen(text, PathSize - 1));
    name->clear();
    const char terminator = 0;
    name->append(length, text);
    name->append(1, &terminator);
    return name->count() == length + 1;
}

Date date_of(const struct timespec& when) {
    const time_t seconds = when.tv_sec;
    struct tm local;
    if (!localtime_r(&seconds, &local))
        return Date();
    return Date(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                i32(when.tv_nsec / 1000000));
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Copies a regular file's bytes, mode and last write time; refuses to copy a file onto itself.
bool copy_contents(const char* src, const char* dst) {
    const int in = ::open(src, O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat info, target;
    if (fstat(in, &info) != 0 || !S_ISREG(info.st_mode) || (stat(dst, &target) == 0 && same_file(info, target))) {
        ::close(in);
        return false;
    }
    const int out = ::open(dst, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = true;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(out, buffer + done, size_t(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0) {
                ok = false;
                break;
            }
            done += put;
        }
        if (!ok)
            break;
    }
    if (ok) {
        const struct timespec times[2] = {info.st_atim, info.st_mtim};
        futimens(out, times);
        fchmod(out, info.st_mode & 07777);
    }
    ::close(in);
    ok = ::close(out) == 0 && ok;
    if (!ok)
        unlink(dst);
    return ok;
}

// Gives the owner write access to a plain file that lacks it (the read-only attribute).
bool make_writable(const char* path) {
    struct stat info;
    if (lstat(path, &info) != 0)
        return false;
    if (S_ISLNK(info.st_mode) || (info.st_mode & S_IWUSR))
        return true;
    return chmod(path, (info.st_mode & 07777) | S_IWUSR) == 0;
}

// The last component of the wildcard, with its directory part in dir ("." without one); null when the
// directory part does not fit.
const char* split_wildcard(const char* wildcard, char (&dir)[PathSize]) {
    const char* sep = last_separator(wildcard);
    if (!sep) {
        std::strcpy(dir, ".");
        return wildcard;
    }
    const u32 length = u32(sep - wildcard);
    if (length >= sizeof(dir))
        return nullptr;
    std::memcpy(dir, wildcard, length);
    dir[length] = 0;
    return sep + 1;
}

// Listings kept between calls. Reading a folder's entries costs several times a look-up of its attributes, and
// packages are searched for in the same few folders again and again: the entries of a folder, as the kernel gave
// them, are kept with the folder's identity and its modification and change times, and read again while all of
// them are as they were. A folder changed less than SettleSeconds before it was looked at is not kept: a change
// within one tick of the file system's clock (two seconds on FAT) may leave both times as they were. A folder
// whose entries do not fit one buffer is never kept.
constexpr u32 KeptFolders = 4;
constexpr time_t SettleSeconds = 3;
constexpr u32 ListingBytes = 8192;
// Room for the largest entry (a 255-byte name): with less left, the reading stops filling the buffer.
constexpr u32 LargestEntry = 280;

struct KeptListing {
    char path[PathSize];
    dev_t device;
    ino_t inode;
    struct timespec modified;
    struct timespec changed;
    u64 last_use;
    u32 bytes; // 0: the slot is free
    alignas(8) char entries[ListingBytes];
};

struct KeptListings {
    std::mutex lock;
    u64 uses = 0;
    u64 reads = 0;
    KeptListing slots[KeptFolders];
};

KeptListings& kept_listings() {
    static KeptListings listings;
    return listings;
}

bool same_time(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool same_folder(const KeptListing& slot, const char* path, const struct stat& folder) {
    return slot.bytes != 0 && slot.device == folder.st_dev && slot.inode == folder.st_ino &&
           same_time(slot.modified, folder.st_mtim) && same_time(slot.changed, folder.st_ctim) &&
           std::strcmp(slot.path, path) == 0;
}

// The kept entries of the folder at path into entries (their byte count), or 0 when none are kept for it as it is.
u32 read_kept_listing(const char* path, const struct stat& folder, char* entries) {
    KeptListings& kept = kept_listings();
    std::lock_guard<std::mutex> hold(kept.lock);
    for (KeptListing& slot : kept.slots) {
        if (!same_folder(slot, path, folder))
            continue;
        slot.last_use = ++kept.uses;
        ++kept.reads;
        std::memcpy(entries, slot.entries, slot.bytes);
        return slot.bytes;
    }
    return 0;
}

bool settled(const struct timespec& when, const struct timespec& now) {
    return when.tv_sec < now.tv_sec - SettleSeconds;
}

// Keeps a folder's whole listing (at most ListingBytes), taken after now and after folder was looked up, in the
// least recently used slot; path fits PathSize.
void keep_listing(const char* path, const struct stat& folder, const struct timespec& now, const char* entries,
                  u32 bytes) {
    if (bytes == 0 || !settled(folder.st_mtim, now) || !settled(folder.st_ctim, now))
        return;
    KeptListings& kept = kept_listings();
    std::lock_guard<std::mutex> hold(kept.lock);
    KeptListing* oldest = &kept.slots[0];
    for (KeptListing& slot : kept.slots) {
        // A folder kept as it was before gives way to its new listing.
        if (slot.bytes != 0 && std::strcmp(slot.path, path) == 0) {
            oldest = &slot;
            break;
        }
        if (slot.bytes == 0 || slot.last_use < oldest->last_use)
            oldest = &slot;
    }
    std::strcpy(oldest->path, path);
    oldest->device = folder.st_dev;
    oldest->inode = folder.st_ino;
    oldest->modified = folder.st_mtim;
    oldest->changed = folder.st_ctim;
    oldest->last_use = ++kept.uses;
    oldest->bytes = bytes;
    std::memcpy(oldest->entries, entries, bytes);
}

// Fills entries from the open folder with as many reads as fit; whole tells whether the folder's end was read.
u32 read_listing(int handle, char* entries, bool& whole) {
    whole = false;
    u32 filled = 0;
    while (ListingBytes - filled >= LargestEntry) {
        const ssize_t got = getdents64(handle, entries + filled, ListingBytes - filled);
        if (got <= 0) {
            whole = got == 0;
            break;
        }
        filled += u32(got);
    }
    return filled;
}

} // namespace

FileSystemHDD::FileSystemHDD() : _open(MemoryManager::tmp_allocator()) {}

FileSystemHDD::~FileSystemHDD() = default;

u64 FileSystemHDD::kept_listings_read() {
    KeptListings& kept = kept_listings();
    std::lock_guard<std::mutex> hold(kept.lock);
    return kept.reads;
}

bool FileSystemHDD::match_name(const char* pattern, const char* name) {
    if (!pattern || !name)
        return false;
    if (match_plain(pattern, name))
        return true;
    // "x.*" also matches "x": a name without an extension.
    const u32 length = u32(std::strlen(pattern));
    if (length < 2 || pattern[length - 2] != '.' || pattern[length - 1] != '*' || std::strchr(name, '.'))
        return false;
    char shorter[PathSize];
    if (length - 2 >= sizeof(shorter))
        return false;
    std::memcpy(shorter, pattern, length - 2);
    shorter[length - 2] = 0;
    return match_plain(shorter, name);
}

bool FileSystemHDD::lists_alike(const char* a, const char* b) {
    if (!a || !b || !a[0] || !b[0])
        return false;
    char dir_a[PathSize], dir_b[PathSize], clean_a[PathSize], clean_b[PathSize];
    const char* pattern_a = split_wildcard(a, dir_a);
    const char* pattern_b = split_wildcard(b, dir_b);
    return pattern_a && pattern_b && std::strcmp(pattern_a, pattern_b) == 0 &&
           normalise(dir_a, clean_a, sizeof(clean_a)) && normalise(dir_b, clean_b, sizeof(clean_b)) &&
           std::strcmp(clean_a, clean_b) == 0;
}

bool FileSystemHDD::find_files(const char* wildcard, bool want_dirs, Array<Name>* list) {
    if (!list)
        return false;
    list->clear();
    if (!wildcard || !wildcard[0])
        return false;

    char dir[PathSize];
    const char* pattern = split_wildcard(wildcard, dir);
    if (!pattern)
        return false;
    char open_dir[PathSize];
    normalise(dir[0] ? dir : "/", open_dir, sizeof(open_dir));

    // The entries are read straight into a buffer of our own (a directory stream would add a heap buffer to every
    // listing), or copied from the listing kept for the folder as it is now.
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    struct stat folder;
    const bool looked_up = ::stat(open_dir, &folder) == 0 && S_ISDIR(folder.st_mode);
    alignas(8) char entries[ListingBytes];
    ssize_t filled = looked_up ? ssize_t(read_kept_listing(open_dir, folder, entries)) : 0;
    bool whole = filled > 0;
    int handle = -1;
    if (!whole) {
        handle = ::open(open_dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (handle < 0)
            return false;
        filled = read_listing(handle, entries, whole);
        if (whole && looked_up)
            keep_listing(open_dir, folder, now, entries, u32(filled));
    }
    char full[PathSize * 2];
    char clean[PathSize];
    for (ssize_t at = 0;;) {
        if (at >= filled) {
            // A folder larger than the buffer is read on in buffers after the first.
            if (whole)
                break;
            filled = getdents64(handle, entries, sizeof(entries));
            at = 0;
            if (filled <= 0)
                break;
        }
        const dirent64* entry = reinterpret_cast<const dirent64*>(entries + at);
        if (entry->d_reclen == 0)
            break;
        at += entry->d_reclen;
        const char* name = entry->d_name;
        if (!std::strcmp(name, ".") || !std::strcmp(name, "..") || !match_name(pattern, name))
            continue;
        // The entry's type as the directory gives it, else from the file (a symbolic link counts as a file).
        bool is_dir = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN) {
            std::snprintf(full, sizeof(full), "%s/%s", open_dir, name);
            struct stat info;
            if (lstat(full, &info) != 0)
                continue;
            is_dir = S_ISDIR(info.st_mode);
        }
        if (is_dir != want_dirs)
            continue;
        std::snprintf(full, sizeof(full), "%s/%s", dir, name);
        normalise(full, clean, sizeof(clean));
        Name item(MemoryManager::tmp_allocator());
        if (!make_name(clean, &item))
            continue;
        // Sorted insertion keeps listings independent of the directory's own order.
        list->push_back(static_cast<Name&&>(item));
        for (u32 i = list->count() - 1; i > 0 && std::strcmp((*list)[i - 1].data(), (*list)[i].data()) > 0; --i) {
            Name swap = static_cast<Name&&>((*list)[i]);
            (*list)[i] = static_cast<Name&&>((*list)[i - 1]);
            (*list)[i - 1] = static_cast<Name&&>(swap);
        }
    }
    if (handle >= 0)
        ::close(handle);
    return !list->empty();
}

bool FileSystemHDD::exists(const char* path) {
    if (!path || !path[0])
        return false;
    const NativePath native(path);
    path = native.text;
    const char* sep = last_separator(path);
    if (!has_wildcard(sep ? sep + 1 : path)) {
        struct stat info;
        return lstat(path, &info) == 0;
    }
    Array<Name> found(MemoryManager::tmp_allocator());
    return find_files(path, false, &found) || find_files(path, true, &found);
}

bool FileSystemHDD::list_files_w(const char* wildcard, Array<WideName>* list) {
    if (!ASSERT(list))
        return false;
    list->clear();
    Array<Name> found(MemoryManager::tmp_allocator());
    if (!find_files(wildcard, false, &found))
        return false;
    char16_t wide[WideName::Units];
    for (const Name& name : found) {
        StringUtil::utf8_to_utf16(name.data(), WideName::Units, wide);
        list->push_back(WideName(wide));
    }
    return true;
}

bool FileSystemHDD::list_files(const char* wildcard, Array<Name>* list) {
    return find_files(wildcard, false, list);
}

bool FileSystemHDD::list_dirs(const char* wildcard, Array<Name>* list) {
    return find_files(wildcard, true, list);
}

bool FileSystemHDD::dir_exists(const char* dir_path) {
    if (!ASSERT(dir_path))
        return false;
    const NativePath native(dir_path);
    dir_path = native.text;
    struct stat info;
    return dir_path[0] && stat(dir_path, &info) == 0;
}

bool FileSystemHDD::create_dir(const char* dir_path) {
    if (!ASSERT(dir_path))
        return false;
    char path[PathSize];
    if (dir_path[0] == '/' || dir_path[0] == '\\') {
        if (!normalise(dir_path, path, sizeof(path)))
            return false;
    } else {
        char cwd[PathSize];
        char joined[PathSize];
        if (!getcwd(cwd, sizeof(cwd)) || StringUtil::format(joined, sizeof(joined), "%s/%s", cwd, dir_path) < 0 ||
            std::strlen(joined) != std::strlen(cwd) + 1 + std::strlen(dir_path) ||
            !normalise(joined, path, sizeof(path)))
            return false;
    }
    // Creates each partial path in turn.
    for (char* p = path + 1;; ++p) {
        if (*p != '/' && *p != 0)
            continue;
        const char keep = *p;
        *p = 0;
        if (p[-1] != '/' && mkdir(path, 0777) != 0 && errno != EEXIST)
            return false;
        *p = keep;
        if (!keep)
            break;
    }
    return true;
}

bool FileSystemHDD::remove_dir(const char* dir_path) {
    if (!ASSERT(dir_path))
        return false;
    const NativePath native(dir_path);
    dir_path = native.text;
    struct stat info;
    if (lstat(dir_path, &info) != 0 || !S_ISDIR(info.st_mode))
        return false; // never enters a directory through a link
    Array<char> previous(MemoryManager::tmp_allocator());
    if (!current_dir(&previous) || !set_current_dir(dir_path))
        return false;

    bool ok = delete_files("*.*");
    if (ok) {
        Array<Name> subdirs(MemoryManager::tmp_allocator());
        // An empty directory has nothing to list; only a directory that cannot be read fails.
        DIR* probe = opendir(".");
        ok = probe != nullptr;
        if (probe)
            closedir(probe);
        if (ok)
            list_dirs("*", &subdirs);
        for (u32 i = 0; ok && i < subdirs.count(); ++i)
            ok = remove_dir(subdirs[i].data());
    }
    const bool back = set_current_dir(previous.data());
    return ok && back && rmdir(dir_path) == 0;
}

bool FileSystemHDD::delete_files(const char* url_wildcard) {
    if (!ASSERT(url_wildcard))
        return false;
    Array<Name> files(MemoryManager::tmp_allocator());
    list_files(url_wildcard, &files);
    for (const Name& file : files) {
        if (!make_writable(file.data()) || unlink(file.data()) != 0)
            return false;
    }
    return true;
}

bool FileSystemHDD::copy_file(const char* src_file, const char* dst_file) {
    if (!ASSERT(src_file) || !ASSERT(dst_file))
        return false;
    const NativePath src(src_file), dst(dst_file);
    src_file = src.text;
    dst_file = dst.text;
    if (!exists(src_file))
        return false;
    struct stat info;
    if (lstat(dst_file, &info) == 0 && !make_writable(dst_file))
        return false;
    return copy_contents(src_file, dst_file);
}

bool FileSystemHDD::move_file(const char* src_file, const char* dst_file) {
    if (!ASSERT(src_file) || !ASSERT(dst_file))
        return false;
    const NativePath src(src_file), dst(dst_file);
    src_file = src.text;
    dst_file = dst.text;
    if (!exists(src_file))
        return false;
    if (rename(src_file, dst_file) == 0)
        return true;
    if (errno != EXDEV)
        return false;
    // Another file system: copy, then remove the source.
    struct stat info;
    if (lstat(src_file, &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    if (lstat(dst_file, &info) == 0 && !make_writable(dst_file))
        return false;
    return copy_contents(src_file, dst_file) && unlink(src_file) == 0;
}

bool FileSystemHDD::copy_or_move_files(const char* src_wildcard, const char* dst_dir, bool move) {
    if (!ASSERT(src_wildcard) || !ASSERT(dst_dir) || !dir_exists(dst_dir))
        return false;
    Array<Name> files(MemoryManager::tmp_allocator());
    if (!list_files(src_wildcard, &files))
        return false;
    char target[PathSize * 2];
    for (const Name& file : files) {
        const char* sep = last_separator(file.data());
        std::snprintf(target, sizeof(target), "%s/%s", dst_dir, sep ? sep + 1 : file.data());
        if (!(move ? move_file(file.data(), target) : copy_file(file.data(), target)))
            return false;
    }
    return true;
}

bool FileSystemHDD::copy_files(const char* src_wildcard, const char* dst_dir) {
    return copy_or_move_files(src_wildcard, dst_dir, false);
}

bool FileSystemHDD::move_files(const char* src_wildcard, const char* dst_dir) {
    return copy_or_move_files(src_wildcard, dst_dir, true);
}

void FileSystemHDD::current_dir_w(WideName* out) {
    if (!ASSERT(out))
        return;
    char cwd[PathSize];
    if (!getcwd(cwd, sizeof(cwd)))
        return;
    char16_t wide[PathSize];
    StringUtil::utf8_to_utf16(cwd, PathSize, wide);
    out->assign(wide);
}

const char* FileSystemHDD::current_dir(Array<char>* dir) {
    if (!ASSERT(dir))
        return nullptr;
    char cwd[PathSize];
    if (!getcwd(cwd, sizeof(cwd)) || !make_name(cwd, dir))
        return nullptr;
    return dir->data();
}

bool FileSystemHDD::set_current_dir(const char* dir_fullpath) {
    if (!ASSERT(dir_fullpath))
        return false;
    const NativePath native(dir_fullpath);
    return chdir(native.text) == 0;
}

void FileSystemHDD::module_path(Array<char>* path) {
    if (!path)
        return;
    char exe[PathSize];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    if (n <= 0)
        return;
    exe[n] = 0;
    make_name(exe, path);
}

Date FileSystemHDD::file_time(const char* url, u32 which) {
    if (!ASSERT(url))
        return Date();
    const NativePath native(url);
    url = native.text;
    // A missing file fails here as well, so no test for it is made first.
    struct statx info;
    if (statx(AT_FDCWD, url, 0, STATX_BASIC_STATS | STATX_BTIME, &info) != 0)
        return Date();
    statx_timestamp stamp = info.stx_mtime;
    if (which == 0)
        stamp = (info.stx_mask & STATX_BTIME) ? info.stx_btime : info.stx_ctime;
    else if (which == 1)
        stamp = info.stx_atime;
    struct timespec when;
    when.tv_sec = time_t(stamp.tv_sec);
    when.tv_nsec = long(stamp.tv_nsec);
    return date_of(when);
}

u32 FileSystemHDD::open_count() {
    std::lock_guard<std::mutex> hold(_open_lock);
    return _open.count();
}

bool FileSystemHDD::track(Stream* stream) {
    std::lock_guard<std::mutex> hold(_open_lock);
    const u32 before = _open.count();
    _open.push_back(stream); // the list grows to the next multiple of 8 entries
    return _open.count() == before + 1;
}

InStream* FileSystemHDD::open_input_w(const char16_t* path) {
    if (!path)
        return nullptr;
    InputDiskFile* file = new InputDiskFile();
    if (!file->open(path) || !track(file)) {
        delete file;
        return nullptr;
    }
    return file;
}

InStream* FileSystemHDD::open_input(const char* path) {
    return open_input_mode(path, false);
}

InStream* FileSystemHDD::open_input_partial(const char* path) {
    return open_input_mode(path, true);
}

InStream* FileSystemHDD::open_input_mode(const char* path, bool partial) {
    if (!path)
        return nullptr;
    const NativePath native(path);
    path = native.text;
    InputDiskFile* file = new InputDiskFile();
    file->set_partial(partial);
    if (!file->open(path) || !track(file)) {
        delete file;
        return nullptr;
    }
    return file;
}

OutStream* FileSystemHDD::open_output(const char* path) {
    if (!path)
        return nullptr;
    const NativePath native(path);
    path = native.text;
    OutputDiskFile* file = new OutputDiskFile();
    if (!file->open(path) || !track(file)) {
        delete file;
        return nullptr;
    }
    return file;
}

void FileSystemHDD::close(Stream* stream) {
    bool found = false;
    {
        std::lock_guard<std::mutex> hold(_open_lock);
        for (u32 i = 0; i < _open.count(); ++i) {
            if (_open[i] == stream) {
                _open.erase(&_open[i]);
                found = true;
                break;
            }
        }
    }
    // Once out of the list the stream is the caller's alone.
    if (found)
        delete stream;
    else
        Log::warning(Channel, "attempt to close not open file, ignoring\n");
}
