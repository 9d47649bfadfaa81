#include "Core/io/NameTable.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/io/io_Stream.h"
#include "Core/str/StringUtil.h"

#include <cstring>
#include <emmintrin.h>
#include <utility>

NameTable::NameTable(Allocator* alloc) : _alloc(alloc) {
    ASSERT(_alloc);
}

void NameTable::clear() {
    if (!ASSERT(_alloc))
        return;
    if (_single_block) {
        _alloc->free(_strings);
        _alloc->free(_block);
    } else {
        for (u32 i = 0; i < _count; ++i)
            _alloc->free(_strings[i]);
        _alloc->free(_strings);
    }
    _alloc->free(_index);
    _count = 0;
    _block = nullptr;
    _strings = nullptr;
    _index = nullptr;
    _index_slots = 0;
    _capacity = 0;
}

i32 NameTable::find(const char* text) const {
    if (!text || !_strings)
        return -1;
    if (_index) {
        const u32 mask = _index_slots - 1;
        for (u32 slot = StringUtil::hash(text) & mask;; slot = (slot + 1) & mask) {
            const u32 entry = _index[slot];
            if (entry == 0)
                return -1;
            if (std::strcmp(_strings[entry - 1], text) == 0)
                return i32(entry - 1);
        }
    }
    for (u32 i = 0; i < _count; ++i)
        if (std::strcmp(_strings[i], text) == 0)
            return i32(i);
    return -1;
}

void NameTable::index_insert(u32 i) {
    const u32 mask = _index_slots - 1;
    u32 slot = StringUtil::hash(_strings[i]) & mask;
    while (_index[slot])
        slot = (slot + 1) & mask;
    _index[slot] = i + 1;
}

void NameTable::rebuild_index(u32 slots) {
    u32* index = static_cast<u32*>(_alloc->alloc(slots * sizeof(u32)));
    _alloc->free(_index);
    _index = index;
    _index_slots = index ? slots : 0;
    if (!index)
        return;
    std::memset(_index, 0, slots * sizeof(u32));
    for (u32 i = 0; i < _count; ++i)
        index_insert(i);
}

i32 NameTable::add(const char* text) {
    if (!ASSERT(_alloc))
        return -1;
    if (!text)
        text = "";
    if (_single_block) {
        clear();
        _single_block = 0;
    }
    // A name already present is found even when the table is full.
    const i32 existing = find(text);
    if (existing >= 0)
        return existing;
    if (_count == MaxNames) {
        Log::error("NameTable", "attempt to add more than 64Kb strings\n");
        return -1;
    }

    if (_count == _capacity) {
        // The pointer array grows by doubling, so that building a large table stays linear.
        const u32 capacity = _capacity ? _capacity * 2 : 16;
        char** strings = static_cast<char**>(_alloc->realloc(_strings, capacity * u32(sizeof(char*))));
        if (!strings) {
            Log::error("NameTable", "failed to alloc mem for name \"%s\"\n", text);
            return -1;
        }
        _strings = strings;
        _capacity = capacity;
    }
    const size_t length = std::strlen(text);
    char* copy = static_cast<char*>(_alloc->alloc(u32(length + 1)));
    if (!copy) {
        Log::error("NameTable", "failed to alloc mem for name \"%s\"\n", text);
        return -1;
    }
    std::memcpy(copy, text, length + 1);
    _strings[_count++] = copy;

    // Keep the index at most half full; without one, look-ups fall back to a linear search.
    if (u32(_count) * 2 > _index_slots)
        rebuild_index(_index_slots ? _index_slots * 2 : 64);
    else if (_index)
        index_insert(_count - 1u);
    return _count - 1;
}

u32 NameTable::serialized_size() const {
    u32 bytes = 8;
    for (u32 i = 0; i < _count; ++i)
        bytes += padded_size(u32(std::strlen(_strings[i])));
    return bytes;
}

u32 NameTable::write(OutStream& stream) const {
    u32 written = stream.write_uint32(serialized_size() - 8);
    written += stream.write_uint32(_count);
    for (u32 i = 0; i < _count; ++i) {
        const u32 length = u32(std::strlen(_strings[i]));
        written += stream.write(_strings[i], length);
        written += stream.fill(padded_size(length) - length, 0);
    }
    return written;
}

bool NameTable::fail_read(const char* reason) {
    Log::error("NameTable", "damaged name table: %s\n", reason);
    clear();
    return false;
}

bool NameTable::read(InStream& stream) {
    if (!ASSERT(_alloc))
        return false;
    clear();
    _single_block = 1;
    if (stream.remaining() < 8)
        return fail_read("shorter than its header");
    const u32 bytes = stream.read_uint32();
    const u32 names = stream.read_uint32();
    if (names > MaxNames)
        return fail_read("more than 65535 names");
    if ((bytes == 0) != (names == 0))
        return fail_read("name count and name area disagree");
    if (bytes > stream.remaining())
        return fail_read("name area runs past the end of the data");
    if (bytes / 4 < names)
        return fail_read("name area too small for its names");
    if (names == 0)
        return true;

    _block = static_cast<char*>(_alloc->alloc(bytes));
    _strings = static_cast<char**>(_alloc->alloc(names * u32(sizeof(char*))));
    if (!_block || !_strings) {
        Log::error("NameTable", "failed to alloc %u bytes for a stored name table\n", bytes);
        clear();
        return false;
    }
    if (stream.read(bytes, _block) != bytes)
        return fail_read("name area could not be read");

    // A sound area is taken at once; a damaged one (or one without memory for the scan) is walked name
    // by name, which says why it is refused.
    Allocator* tmp = MemoryManager::tmp_allocator();
    u32* offsets = static_cast<u32*>(tmp->alloc(names * u32(sizeof(u32))));
    const bool sound = offsets && scan(reinterpret_cast<const u8*>(_block), bytes, names, offsets);
    for (u32 i = 0; sound && i < names; ++i)
        _strings[i] = _block + offsets[i];
    tmp->free(offsets);
    if (sound) {
        _count = u16(names);
        return true;
    }

    u32 offset = 0;
    for (u32 i = 0; i < names; ++i) {
        const char* start = _block + offset;
        const void* end = std::memchr(start, 0, bytes - offset);
        if (!end)
            return fail_read("a name runs past the name area");
        const u32 size = padded_size(u32(static_cast<const char*>(end) - start));
        if (size > bytes - offset)
            return fail_read("a name's padding runs past the name area");
        _strings[i] = _block + offset;
        offset += size;
    }
    if (offset != bytes)
        return fail_read("name area larger than its names");
    _count = u16(names);
    return true;
}

// Names start at multiples of 4 and each ends in the first 4-byte word that holds a zero byte, so the
// area is sound when it is whole words, the last one ending a name, and exactly count words end one;
// each name starts after the word that ends the one before.
bool NameTable::scan(const u8* area, u32 bytes, u32 count, u32* offsets, u32 stride) {
    if (bytes % 4)
        return false;
    const u32 words = bytes / 4;
    u32 found = 0, start = 0;
    // The words that end a name, 64 at a time (blocks of 64 bytes, then of 16 bytes, then the words left).
    const __m128i zero = _mm_setzero_si128();
    for (u32 w = 0; w < words; w += 64) {
        u64 ends = 0;
        const u32 block_end = words - w < 64 ? words - w : 64;
        u32 k = 0;
        for (; k + 16 <= block_end; k += 16) {
            const __m128i* p = reinterpret_cast<const __m128i*>(area + 4 * u64(w + k));
            // All ones for each word without a zero byte, packed to one byte per word.
            const __m128i a = _mm_cmpeq_epi32(_mm_cmpeq_epi8(_mm_loadu_si128(p), zero), zero);
            const __m128i b = _mm_cmpeq_epi32(_mm_cmpeq_epi8(_mm_loadu_si128(p + 1), zero), zero);
            const __m128i c = _mm_cmpeq_epi32(_mm_cmpeq_epi8(_mm_loadu_si128(p + 2), zero), zero);
            const __m128i d = _mm_cmpeq_epi32(_mm_cmpeq_epi8(_mm_loadu_si128(p + 3), zero), zero);
            const __m128i packed = _mm_packs_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d));
            ends |= u64(~u32(_mm_movemask_epi8(packed)) & 0xFFFF) << k;
        }
        for (; k + 4 <= block_end; k += 4) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(area + 4 * u64(w + k)));
            const __m128i zero_bytes = _mm_cmpeq_epi8(v, _mm_setzero_si128());
            const __m128i no_zero = _mm_cmpeq_epi32(zero_bytes, _mm_setzero_si128());
            ends |= u64(~u32(_mm_movemask_ps(_mm_castsi128_ps(no_zero))) & 0xF) << k;
        }
        for (; k < block_end; ++k) {
            const u32 word = streambytes::load_le32(area + 4 * u64(w + k));
            ends |= u64(((word - 0x01010101u) & ~word & 0x80808080u) != 0) << k;
        }
        for (; ends; ends &= ends - 1) {
            if (found == count)
                return false; // the area is larger than its names
            offsets[u64(found++) * stride] = 4 * start;
            start = w + u32(__builtin_ctzll(ends)) + 1;
        }
    }
    return found == count && start == words;
}

void NameTable::swap(NameTable& other) {
    std::swap(_alloc, other._alloc);
    std::swap(_count, other._count);
    std::swap(_single_block, other._single_block);
    std::swap(_block, other._block);
    std::swap(_strings, other._strings);
    std::swap(_capacity, other._capacity);
    std::swap(_index, other._index);
    std::swap(_index_slots, other._index_slots);
}
