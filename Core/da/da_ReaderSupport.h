// What the configuration readers (text, JSON, XML) share to build a tree in one pass: the exact values
// StringUtil::parse_float gives decimals, read without it; the f32 conversions of their values; the truth
// words; and a cache of the names a document copies into its tree, so that each distinct name is copied
// and hashed once per document.
//
// The functions that look at a text read whole words from it: where they take a readable end, the bytes
// up to that end may be read whatever the text's own length.
#pragma once

#include "Core/base/Types.h"
#include "Core/da/da_Pool.h"
#include "Core/str/StringUtil.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace dataread {

// A decimal's digits as a number, exactly as StringUtil::parse_float computes it.
[[gnu::always_inline]] inline f64 decimal_value(const StringUtil::Mantissa& digits, bool negative) {
    const f64 v = digits.value();
    if (v == 0.0)
        return 0.0;
    const f64 scaled = StringUtil::scale_decimal(v, digits.exponent);
    return negative ? 0.0 - scaled : scaled;
}

// The same for a whole below 10^8 with k (at most 7) digits behind the dot: scale_decimal multiplies
// by 1e-4, 1e-2 and 1e-1 for the set bits of k, the highest first; a factor of 1 for a bit that is
// not set leaves the product exactly as it was.
[[gnu::always_inline]] inline f64 short_decimal_value(u32 whole, u32 k, bool negative) {
    if (whole == 0)
        return 0.0;
    f64 v = f64(whole);
    v *= k & 4 ? 1e-4 : 1.0;
    v *= k & 2 ? 1e-2 : 1.0;
    v *= k & 1 ? 1e-1 : 1.0;
    return negative ? 0.0 - v : v;
}

// 0x80 in each byte of the result whose byte in v is zero, and 0 in the others.
inline u64 zero_bytes(u64 v) {
    return ~(((v & 0x7F7F7F7F7F7F7F7Full) + 0x7F7F7F7F7F7F7F7Full) | v) & 0x8080808080808080ull;
}

// The first m characters (1 to 8) of word, in text order from its lowest byte: 1 when they are digits,
// 2 when they are digits and one dot with a digit beside it, 0 otherwise. The digits' value (at most
// eight of them, so it fits) goes to whole and, for 2, the dot's index to dot_at.
inline u32 short_number(u64 word, u32 m, u32& whole, u32& dot_at) {
    const u64 within = 0x8080808080808080ull >> (8 * (8 - m));
    const u64 digits = zero_bytes(((word & 0xF0F0F0F0F0F0F0F0ull) ^ 0x3030303030303030ull) |
                                  (((word & 0x0F0F0F0F0F0F0F0Full) + 0x0606060606060606ull) & 0x1010101010101010ull)) &
                       within;
    const u64 dots = zero_bytes(word ^ 0x2E2E2E2E2E2E2E2Eull) & within;
    if ((digits | dots) != within || (dots & (dots - 1)))
        return 0;
    u32 count = m;
    if (dots) {
        if (m == 1)
            return 0;
        // The dot is taken out: the digits behind it move down one byte.
        dot_at = u32(__builtin_ctzll(dots)) / 8;
        const u64 below = (u64(1) << (8 * dot_at)) - 1;
        word = (word & below) | ((word >> 8) & ~below);
        count = m - 1;
    }
    // Digit values, the first one highest, behind leading zeros; then pairs, fours and all eight.
    u64 v = (word - 0x3030303030303030ull) << (8 * (8 - count));
    v = v * 10 + (v >> 8);
    v = ((v & 0x000000FF000000FFull) * 0x000F424000000064ull +
         ((v >> 16) & 0x000000FF000000FFull) * 0x0000271000000001ull) >>
        32;
    whole = u32(v);
    return dots ? 2 : 1;
}

// The truth value of a text of n characters: 1 for "true" or "yes", 0 for "false" or "no" (in any
// ASCII case), -1 for anything else. The eight bytes from text are read when they lie before readable_end.
[[gnu::always_inline]] inline i32 truth_value(const char* text, u32 n, const u8* readable_end) {
    if (n - 2 > 3)
        return -1;
    // The two to five characters as one word, their letters made lower case, in text order from its
    // lowest byte. Setting 0x20 turns only 'A' to 'Z' into the letters compared with.
    u64 word = 0;
    if (reinterpret_cast<const u8*>(text) + 8 <= readable_end)
        std::memcpy(&word, text, 8);
    else
        std::memcpy(&word, text, n);
    word = (word | 0x2020202020202020ull) & (~0ull >> (64 - 8 * n));
    if (word == 0x65757274u /* true */ || word == 0x736579u /* yes */)
        return 1;
    if (word == 0x65736C6166ull /* false */ || word == 0x6F6Eu /* no */)
        return 0;
    return -1;
}

// A copy of n characters (no terminator among them) in the pool; texts shorter than 32 characters move
// as 32 bytes when those lie before readable_end.
[[gnu::always_inline]] inline char* store_text(DataPool& strings, const char* text, u32 n, const u8* readable_end) {
    if (n >= 32 || reinterpret_cast<const u8*>(text) + 32 > readable_end)
        return strings.store_exact(text, n);
    return strings.store_short(text, n);
}

// The names one document has copied into its tree's string pool, with their StringUtil::hash: a name
// met again is found here instead of being copied and hashed again. A direct-mapped cache: a name
// that meets another in its slot takes the slot over. Reset it whenever the tree's pool is.
class NameCache {
public:
    NameCache() { reset(); }
    // An empty slot holds a length no name has.
    void reset() { std::memset(_entries, 0xFF, sizeof(_entries)); }

    // The copy of the length characters at name (no terminator among them) and their hash; false when
    // no memory could be had.
    [[gnu::always_inline]] bool intern(DataPool& strings, const u8* name, u32 length, const u8* readable_end,
                                       const char*& text, u32& hash) {
        u64 head = 0;
        if (readable_end - name >= 8) {
            std::memcpy(&head, name, 8);
            if (length < 8)
                head &= (u64(1) << (length * 8)) - 1;
        } else {
            for (u32 i = 0; i < length && i < 8; ++i)
                head |= u64(name[i]) << (8 * i);
        }
        const u32 slot = u32(((head ^ (u64(length) << 58)) * 0x9E3779B97F4A7C15ull) >> 56) % Slots;
        Entry& e = _entries[slot];
        if (e.length == length && e.head == head &&
            (length <= 8 || std::memcmp(e.text + 8, name + 8, length - 8) == 0)) {
            text = e.text;
            hash = e.hash;
            return true;
        }
        char* copy = strings.store_exact(reinterpret_cast<const char*>(name), length);
        if (!copy)
            return false;
        e.text = copy;
        e.head = head;
        e.length = length;
        e.hash = StringUtil::hash(copy);
        text = copy;
        hash = e.hash;
        return true;
    }

private:
    struct Entry {
        const char* text;
        u64 head;
        u32 length;
        u32 hash;
    };
    static constexpr u32 Slots = 256;
    Entry _entries[Slots];
};

} // namespace dataread
