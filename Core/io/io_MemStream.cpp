#include "Core/io/io_MemStream.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/mem/MemoryManager.h"
#include "Core/str/StringUtil.h"

#include <cstdarg>
#include <cstring>

using namespace streambytes;

namespace {
const char* const InChannel = "InMemStream";
const char* const OutChannel = "OutMemStream";
} // namespace

// ---- InMemStream ----


void InMemStream::seek(u32 pos) {
    if (pos < _size) {
        _cur = _start + pos;
        return;
    }
    Log::warning(InChannel, "attempt to seek beyond end (%ul/%u), ignoring\n", pos, _size);
}

u32 InMemStream::skip(u32 n) {
    const u32 left = u32(_end - _cur);
    if (n <= left) {
        _cur += n;
        return n;
    }
    Log::warning(InChannel, "attempt to skip %u beyond end, ignoring\n", n - left + 1);
    return 0;
}

void InMemStream::back(u32 n) {
    const u32 pos = position();
    if (n <= pos) {
        _cur -= n;
        return;
    }
    Log::warning(InChannel, "attempt to back() %u bytes before begin, forcing to begin\n", n - pos);
    _cur = _start;
}

const u8* InMemStream::take(u32 width, const char* type_name) {
    if (u32(_end - _cur) < width) {
        Log::warning(InChannel, "attempt to read %s beyond end, returning 0\n", type_name);
        return nullptr;
    }
    const u8* p = _cur;
    _cur += width;
    return p;
}

u32 InMemStream::read(u32 size, void* dst) {
    if (!dst)
        return 0;
    const u32 left = u32(_end - _cur);
    const u32 n = size < left ? size : left;
    if (n)
        std::memcpy(dst, _cur, n);
    _cur += n;
    return n;
}

void InMemStream::read_line(u32 max_len, char* dst) {
    if (!Debug::check(max_len != 0, "max_len", "", "io_MemStream.cpp", __LINE__, false) || !dst)
        return;
    u32 stored = 0;
    while (stored + 1 < max_len && _cur < _end) {
        const u8 c = *_cur++;
        if (c == 13 || c == 10) {
            if (_cur < _end) {
                const u8 next = *_cur++;
                if (next != 13 && next != 10)
                    back(1);
            }
            break;
        }
        dst[stored++] = char(c);
    }
    dst[stored] = 0;
}

const u8* InMemStream::peek(u32 n) {
    return u32(_end - _cur) > n ? _cur : nullptr;
}

// ---- OutMemStream ----

OutMemStream::OutMemStream(void* buffer, u32 size) {
    _size = buffer ? size : 0;
    _start = _cur = static_cast<u8*>(buffer);
    _end = _start + _size;
}

void OutMemStream::seek(u32 pos) {
    if (pos < _size) {
        _cur = _start + pos;
        return;
    }
    Log::warning(OutChannel, "attempt to seek beyond end (%ul/%u), ignoring\n", pos, _size);
}

u32 OutMemStream::skip(u32) {
    not_implemented(OutChannel, "OutMemStream::skip");
    return 0;
}

void OutMemStream::back(u32) {
    not_implemented(OutChannel, "OutMemStream::back");
}

u8* OutMemStream::room(u32 width, const char* type_name) {
    if (u32(_end - _cur) < width) {
        Log::warning(OutChannel, "attempt to write %s beyond end, returning 0\n", type_name);
        return nullptr;
    }
    u8* p = _cur;
    _cur += width;
    return p;
}

u32 OutMemStream::put(const u8* bytes, u32 width, const char* type_name) {
    u8* p = room(width, type_name);
    if (!p)
        return 0;
    std::memcpy(p, bytes, width);
    return width;
}

u32 OutMemStream::write(const void* data, u32 size) {
    if (u32(_end - _cur) < size || (!data && size)) {
        Log::warning(OutChannel, "attempt to write bytes beyond end, ignoring\n");
        return 0;
    }
    if (size)
        std::memcpy(_cur, data, size);
    _cur += size;
    return size;
}

u32 OutMemStream::fill(u32 count, u8 byte) {
    if (u32(_end - _cur) < count) {
        Log::warning(OutChannel, "attempt to write bytes beyond end, ignoring\n");
        return 0;
    }
    if (count)
        std::memset(_cur, byte, count);
    _cur += count;
    return count;
}

int OutMemStream::printf(const char* fmt, ...) {
    const u32 space = u32(_end - _cur);
    va_list args;
    va_start(args, fmt);
    int n = StringUtil::vformat(reinterpret_cast<char*>(_cur), space, fmt, args);
    va_end(args);
    if (n < 0)
        return 0; // no room or no format: nothing written
    if (u32(n) > space)
        n = int(space);
    _cur += n;
    return n;
}

// ---- GrowOutMemStream ----

GrowOutMemStream::GrowOutMemStream() : _buffer(MemoryManager::tmp_allocator()) {}

void GrowOutMemStream::seek(u32) {
    Debug::check(false, "NOT_IMPL!", "", "io_MemStream.cpp", __LINE__, false);
}

u32 GrowOutMemStream::skip(u32) {
    Debug::check(false, "NOT_IMPL!", "", "io_MemStream.cpp", __LINE__, false);
    return 0;
}

void GrowOutMemStream::back(u32) {
    Debug::check(false, "NOT_IMPL!", "", "io_MemStream.cpp", __LINE__, false);
}

u32 GrowOutMemStream::append(const u8* bytes, u32 count) {
    if (count == 0)
        return 0;
    const u32 before = _buffer.count();
    _buffer.append(count, bytes);
    return _buffer.count() - before == count ? count : 0;
}

u32 GrowOutMemStream::write(const void* data, u32 size) {
    if (!data)
        return 0;
    return append(static_cast<const u8*>(data), size);
}

u32 GrowOutMemStream::fill(u32 count, u8 byte) {
    u32 done = 0;
    u8 chunk[256];
    std::memset(chunk, byte, sizeof(chunk));
    while (done < count) {
        const u32 n = count - done < sizeof(chunk) ? count - done : u32(sizeof(chunk));
        if (append(chunk, n) != n)
            break;
        done += n;
    }
    return done == count ? count : done;
}

int GrowOutMemStream::printf(const char* fmt, ...) {
    char text[1024];
    va_list args;
    va_start(args, fmt);
    const int n = StringUtil::vformat(text, 1023, fmt, args);
    va_end(args);
    if (n <= 0)
        return 0;
    // A cut text is appended without the terminator the formatter counted.
    const u32 length = u32(std::strlen(text));
    return int(append(reinterpret_cast<const u8*>(text), length));
}
