#include "Core/str/StringUtil.h"

#include "Core/base/Debug.h"

namespace StringUtil {

namespace {

constexpr u32 Replacement = 0xFFFDu;

inline bool in(u8 byte, u8 low, u8 high) {
    return byte >= low && byte <= high;
}

// The range the second byte of a well-formed sequence takes after a lead byte; false for a byte that leads none.
bool second_range(u8 lead, u32& length, u8& low, u8& high) {
    low = 0x80;
    high = 0xBF;
    if (in(lead, 0xC2, 0xDF))
        length = 2;
    else if (in(lead, 0xE0, 0xEF))
        length = 3, low = lead == 0xE0 ? 0xA0 : 0x80, high = lead == 0xED ? 0x9F : 0xBF;
    else if (in(lead, 0xF0, 0xF4))
        length = 4, low = lead == 0xF0 ? 0x90 : 0x80, high = lead == 0xF4 ? 0x8F : 0xBF;
    else
        return false;
    return true;
}

// Decodes one character at p and moves p past it. A sequence that is not well-formed gives U+FFFD for its longest
// start that a well-formed sequence could have (at least one byte); the three-byte form of a surrogate, which the
// encoder writes for a surrogate that has no partner, gives that surrogate back.
u32 decode(const u8*& p) {
    const u8 lead = *p;
    if (lead < 0x80) {
        ++p;
        return lead;
    }
    if (lead == 0xED && in(p[1], 0xA0, 0xBF) && in(p[2], 0x80, 0xBF)) {
        const u32 value = 0xD000u | u32(p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
        p += 3;
        return value;
    }
    u32 length = 0;
    u8 low = 0, high = 0;
    if (!second_range(lead, length, low, high)) {
        ++p;
        return Replacement;
    }
    u32 value = lead & (0xFFu >> (length + 1));
    for (u32 i = 1; i < length; ++i) {
        const u8 byte = p[i];
        if (!in(byte, i == 1 ? low : 0x80, i == 1 ? high : 0xBF)) {
            p += i;
            return Replacement;
        }
        value = value << 6 | (byte & 0x3Fu);
    }
    p += length;
    return value;
}

// The contract check shared by the converters; false when nothing may be written.
inline bool usable(const void* destination, u32 capacity) {
    return ASSERT_TEXT(destination != nullptr && capacity >= 1, "capacity >= 1");
}

inline bool is_high_surrogate(u32 unit) {
    return unit >= 0xD800u && unit <= 0xDBFFu;
}
inline bool is_low_surrogate(u32 unit) {
    return unit >= 0xDC00u && unit <= 0xDFFFu;
}

} // namespace

u32 utf8_to_utf16(const char* text, u32 capacity, char16_t* destination, u32* out_bytes) {
    if (out_bytes)
        *out_bytes = 0;
    if (!usable(destination, capacity))
        return 0;
    const u8* p = reinterpret_cast<const u8*>(text ? text : "");
    u32 written = 0;
    while (*p) {
        const u32 c = decode(p);
        const u32 units = c > 0xFFFFu ? 2 : 1;
        if (written + units > capacity - 1)
            break;
        if (units == 2) {
            destination[written++] = char16_t(0xD800u + ((c - 0x10000u) >> 10));
            destination[written++] = char16_t(0xDC00u + ((c - 0x10000u) & 0x3FFu));
        } else {
            destination[written++] = char16_t(c);
        }
    }
    destination[written] = 0;
    if (out_bytes)
        *out_bytes = 2 * written + 2;
    return written;
}

u32 utf16_to_utf8(const char16_t* text, u32 capacity, char* destination, u32* out_count) {
    if (out_count)
        *out_count = 0;
    if (!usable(destination, capacity))
        return 0;
    const char16_t* p = text ? text : u"";
    u32 units = 0, pos = 0;
    while (*p) {
        u32 c = *p;
        u32 taken = 1;
        if (is_high_surrogate(c) && is_low_surrogate(p[1])) {
            c = 0x10000u + ((c - 0xD800u) << 10) + (p[1] - 0xDC00u);
            taken = 2;
        }
        const u32 n = c <= 0x7Fu ? 1 : c <= 0x7FFu ? 2 : c <= 0xFFFFu ? 3 : 4;
        if (pos + n >= capacity)
            break;
        if (n == 1) {
            destination[pos++] = char(c);
        } else if (n == 2) {
            destination[pos++] = char(0xC0u | (c >> 6));
            destination[pos++] = char(0x80u | (c & 0x3Fu));
        } else if (n == 3) {
            destination[pos++] = char(0xE0u | (c >> 12));
            destination[pos++] = char(0x80u | ((c >> 6) & 0x3Fu));
            destination[pos++] = char(0x80u | (c & 0x3Fu));
        } else {
            destination[pos++] = char(0xF0u | (c >> 18));
            destination[pos++] = char(0x80u | ((c >> 12) & 0x3Fu));
            destination[pos++] = char(0x80u | ((c >> 6) & 0x3Fu));
            destination[pos++] = char(0x80u | (c & 0x3Fu));
        }
        p += taken;
        units += taken;
    }
    destination[pos] = 0;
    if (out_count)
        *out_count = pos;
    return units;
}

u32 copy_wstring(const char16_t* text, u32 capacity, char16_t* destination, u32* out_bytes) {
    if (out_bytes)
        *out_bytes = 0;
    if (!usable(destination, capacity))
        return 0;
    const char16_t* p = text ? text : u"";
    u32 kept = 0;
    while (p[kept] && kept + 1 < capacity) {
        destination[kept] = p[kept];
        ++kept;
    }
    destination[kept] = 0;
    if (out_bytes)
        *out_bytes = 2 * kept + 2;
    return kept;
}

u32 wstring_length(const char16_t* text) {
    u32 n = 0;
    if (text)
        while (text[n])
            ++n;
    return n;
}

} // namespace StringUtil
