#include "Core/io/io_DiskFile.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/str/StringUtil.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <utility>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace streambytes;

namespace {
const char* const Channel = "InputDiskFile";
// Files up to this size are read whole into a buffer; larger ones are mapped with their pages, which
// costs a fraction of copying them (a megabyte maps in about a fifth of the time it takes to read).
constexpr u32 ReadLimit = 32u << 10;

// The buffers of closed files, kept for the next ones: loading many files one after another then
// faults in no new pages. Nested reads (a package opening its references) take further buffers;
// at most two are kept, the larger ones.
struct ReadBuffers {
    struct Buffer {
        u8* data = nullptr;
        u32 capacity = 0;
    };

    Buffer take(u32 size) {
        {
            std::lock_guard<std::mutex> hold(lock);
            int best = -1;
            for (int i = 0; i < KeptMax; ++i)
                if (kept[i].data && kept[i].capacity >= size && (best < 0 || kept[i].capacity < kept[best].capacity))
                    best = i;
            if (best >= 0) {
                const Buffer found = kept[best];
                kept[best] = Buffer{};
                return found;
            }
        }
        // Every buffer holds the largest file read, so any kept one serves the next file.
        return Buffer{static_cast<u8*>(std::malloc(ReadLimit)), ReadLimit};
    }

    void give(Buffer buffer) {
        {
            std::lock_guard<std::mutex> hold(lock);
            int smallest = 0;
            for (int i = 1; i < KeptMax; ++i)
                if (kept[i].capacity < kept[smallest].capacity)
                    smallest = i;
            if (kept[smallest].capacity < buffer.capacity)
                std::swap(kept[smallest], buffer);
        }
        std::free(buffer.data);
    }

    static constexpr int KeptMax = 2;
    std::mutex lock;
    Buffer kept[KeptMax];
};

ReadBuffers g_read_buffers;

// The whole file into data; false with errno set when it cannot be read.
bool read_whole(int fd, u8* data, u32 size) {
    u32 done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO; // the file shrank under us
            return false;
        }
        done += u32(n);
    }
    return true;
}
} // namespace

InputDiskFile::~InputDiskFile() {
    if (!_start)
        return;
    if (_capacity) {
        g_read_buffers.give({const_cast<u8*>(_start), _capacity});
        return;
    }
    if (munmap(const_cast<u8*>(_start), _size) != 0)
        Log::warning(Channel, "error unmapping view of file :\n%s\n", StringUtil::system_error_text());
}

bool InputDiskFile::open(const char* path) {
    if (!path || _start)
        return false;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        Log::error(Channel, "can't open \"%s\" :\n%s\n", path, StringUtil::system_error_text());
        return false;
    }
    struct stat info;
    if (fstat(fd, &info) != 0 || info.st_size < 0 || u64(info.st_size) >= 0xFFFFFFFFull) {
        Log::error(Channel, "can't get size of \"%s\"\n", path);
        ::close(fd);
        return false;
    }
    const u32 size = u32(info.st_size);
    if (size && size <= ReadLimit) {
        const ReadBuffers::Buffer buffer = g_read_buffers.take(size);
        if (buffer.data && read_whole(fd, buffer.data, size)) {
            ::close(fd);
            _start = buffer.data;
            _capacity = buffer.capacity;
            _size = size;
            _pos = 0;
            return true;
        }
        const int read_errno = buffer.data ? errno : ENOMEM;
        if (buffer.data)
            g_read_buffers.give(buffer);
        ::close(fd);
        errno = read_errno;
        Log::error(Channel, "can't read \"%s\" :\n%s\n", path, StringUtil::system_error_text());
        return false;
    }
    // Populated at once unless the caller reads only parts: read whole, a fault per page costs more.
    const int populate = _partial ? 0 : MAP_POPULATE;
    void* view = size ? mmap(nullptr, size, PROT_READ, MAP_PRIVATE | populate, fd, 0) : MAP_FAILED;
    if (!size)
        errno = EINVAL;
    const int map_errno = errno;
    ::close(fd);
    if (view == MAP_FAILED) {
        errno = map_errno;
        Log::error(Channel, "failed to create file mapping for \"%s\" :\n%s\n", path, StringUtil::system_error_text());
        return false;
    }
    _start = static_cast<const u8*>(view);
    _size = size;
    _pos = 0;
    return true;
}

bool InputDiskFile::open(const char16_t* path) {
    if (!path)
        return false;
    char utf8[1024];
    StringUtil::utf16_to_utf8(path, sizeof(utf8), utf8);
    return open(utf8);
}

void InputDiskFile::seek(u32 pos) {
    if (pos > _size) {
        Log::warning(Channel, "attempt to set position beyond file, forcing to file end\n");
        _pos = _size ? _size - 1 : 0;
        return;
    }
    _pos = pos;
}

u32 InputDiskFile::skip(u32 n) {
    _pos += n;
    return n;
}

void InputDiskFile::back(u32 n) {
    if (n > _pos) {
        Log::warning(Channel, "skipping set pos before file, forcing to begin\n");
        _pos = 0;
        return;
    }
    _pos -= n;
}

const u8* InputDiskFile::take(u32 width, const char* type_name) {
    if (_pos > _size || _size - _pos < width) {
        Log::error(Channel, "attempt to read %s beyond of file, returning 0\n", type_name);
        return nullptr;
    }
    const u8* p = _start + _pos;
    _pos += width;
    return p;
}

u32 InputDiskFile::read(u32 size, void* dst) {
    if (!dst) {
        Log::error(Channel, "bad target buffer, aborting\n");
        return 0;
    }
    const u32 left = _pos < _size ? u32(_size - _pos) : 0;
    const u32 n = size < left ? size : left;
    if (n)
        std::memcpy(dst, _start + _pos, n);
    _pos += n;
    return n;
}

void InputDiskFile::read_line(u32 max_len, char* dst) {
    if (!ASSERT(max_len))
        return;
    if (!dst) {
        Log::error(Channel, "bad target string buffer, aborting\n");
        return;
    }
    u32 stored = 0;
    while (stored + 1 < max_len && _pos < _size) {
        const u8 c = _start[_pos++];
        if (c == 13 || c == 10) {
            if (_pos < _size) {
                const u8 next = _start[_pos++];
                if (next != 13 && next != 10)
                    back(1);
            }
            break;
        }
        dst[stored++] = char(c);
    }
    dst[stored] = 0;
}

const u8* InputDiskFile::peek(u32 n) {
    return _pos < _size && _size - _pos > n ? _start + _pos : nullptr;
}
