#include "Core/StringUtil.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace StringUtil {

namespace {

inline void mix(u32& a, u32& b, u32& c) {
    a -= b; a -= c; a ^= (c >> 13);
    b -= c; b -= a; b ^= (a << 8);
    c -= a; c -= b; c ^= (b >> 13);
    a -= b; a -= c; a ^= (c >> 12);
    b -= c; b -= a; b ^= (a << 16);
    c -= a; c -= b; c ^= (b >> 5);
    a -= b; a -= c; a ^= (c >> 3);
    b -= c; b -= a; b ^= (a << 10);
    c -= a; c -= b; c ^= (b >> 15);
}

// A byte of the text as the signed value the stored hashes were computed with.
inline u32 k(const char* p, u32 i) { return u32(i32(static_cast<signed char>(p[i]))); }

// Formats with room for `room` characters including the terminator; the result follows the rules
// of format and vformat (count written, or size when cut).
int bounded(char* buffer, u32 size, u32 room, const char* fmt, va_list args) {
    int n;
    if (room == 0) {
        n = std::vsnprintf(nullptr, 0, fmt, args);
        buffer[0] = 0;
    } else {
        n = std::vsnprintf(buffer, room, fmt, args);
    }
    if (n < 0) {
        buffer[0] = 0;
        return -1;
    }
    return u32(n) >= room ? int(size) : n;
}

} // namespace

u32 hash(const char* text) {
    const u32 length = u32(std::strlen(text));
    u32 a = 0x9e3779b9u, b = 0x9e3779b9u, c = 0;
    const char* p = text;
    u32 remaining = length;
    while (remaining >= 12) {
        a += k(p, 0) + (k(p, 1) << 8) + (k(p, 2) << 16) + (k(p, 3) << 24);
        b += k(p, 4) + (k(p, 5) << 8) + (k(p, 6) << 16) + (k(p, 7) << 24);
        c += k(p, 8) + (k(p, 9) << 8) + (k(p, 10) << 16) + (k(p, 11) << 24);
        mix(a, b, c);
        p += 12;
        remaining -= 12;
    }
    c += length;
    switch (remaining) {
    case 11: c += k(p, 10) << 24; [[fallthrough]];
    case 10: c += k(p, 9) << 16; [[fallthrough]];
    case 9: c += k(p, 8) << 8; [[fallthrough]];
    case 8: b += k(p, 7) << 24; [[fallthrough]];
    case 7: b += k(p, 6) << 16; [[fallthrough]];
    case 6: b += k(p, 5) << 8; [[fallthrough]];
    case 5: b += k(p, 4); [[fallthrough]];
    case 4: a += k(p, 3) << 24; [[fallthrough]];
    case 3: a += k(p, 2) << 16; [[fallthrough]];
    case 2: a += k(p, 1) << 8; [[fallthrough]];
    case 1: a += k(p, 0); break;
    default: break;
    }
    mix(a, b, c);
    return c;
}

int format(char* buffer, u32 size, const char* fmt, ...) {
    if (!buffer || size == 0 || !fmt)
        return -1;
    va_list args;
    va_start(args, fmt);
    const int result = bounded(buffer, size, size - 1, fmt, args);
    va_end(args);
    return result;
}

int vformat(char* buffer, u32 size, const char* fmt, va_list args) {
    if (!buffer || size == 0 || !fmt)
        return -1;
    return bounded(buffer, size, size, fmt, args);
}

const char* system_error_text() {
    const int code = errno;
    thread_local char text[512];
    if (code == 0)
        return "";
    char scratch[512];
    const char* message = strerror_r(code, scratch, sizeof(scratch));
    std::snprintf(text, sizeof(text), "%s", message ? message : "");
    size_t n = std::strlen(text);
    while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n'))
        text[--n] = 0;
    return text;
}

} // namespace StringUtil
