#include "Core/io/NameTable.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/io/io_Stream.h"
#include "Core/str/StringUtil.h"

#include <cstring>

NameTable::NameTable(Allocator* alloc) : _alloc(alloc) {
    ASSERT(_alloc);
}

const char* NameTable::name(u32 i) const {
    if (!ASSERT(i < _count))
        return "";
    return _strings[i];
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
