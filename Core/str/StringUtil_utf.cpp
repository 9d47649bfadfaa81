#include "Core/str/StringUtil.h"

#include "Core/base/Debug.h"

namespace StringUtil {

namespace {

// Number of leading 1-bits of a byte.
inline u32 leading_ones(u8 byte) {
    u32 k = 0;
    while (k < 8 && (byte & (0x80u >> k)))
        ++k;
    return k;
}

// The contract check shared by the converters; false when nothing may be written.
inline bool usable(const void* destination, u32 capacity) {
    return ASSERT_TEXT(destination != nullptr && capacity >= 1, "capacity >= 1");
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
        const u8 lead = *p++;
        const u32 k = leading_ones(lead);
        u32 value;
        if (k == 0) {
            value = lead;
        } else if (k == 1) {
            value = lead & 0x7Fu;
        } else {
            value = lead & (0xFFu >> k);
            for (u32 i = 1; i < k && *p; ++i)
                value = value * 64 + (*p++ & 0x3Fu);
        }
        const char16_t unit = char16_t(value & 0xFFFFu);
        if (unit == 0)
            break;
        destination[written++] = unit;
        if (written == capacity) {
            --written;
            break;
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
    for (; *p; ++p, ++units) {
        const u32 c = *p;
        const u32 n = c <= 0x7Fu ? 1 : c <= 0x7FFu ? 2 : 3;
        if (pos + n >= capacity)
            break;
        if (n == 1) {
            destination[pos++] = char(c);
        } else if (n == 2) {
            destination[pos++] = char(0xC0u | (c >> 6));
            destination[pos++] = char(0x80u | (c & 0x3Fu));
        } else {
            destination[pos++] = char(0xE0u | (c >> 12));
            destination[pos++] = char(0x80u | ((c >> 6) & 0x3Fu));
            destination[pos++] = char(0x80u | (c & 0x3Fu));
        }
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
