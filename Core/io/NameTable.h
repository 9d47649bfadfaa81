// A de-duplicated, indexed list of names that resource data, compiled configuration files and the
// file archive store once and refer to by index (numbered from 0 in the order of addition or storage).
//
// A table is either built by additions (every name its own allocation) or loaded from a stream (all
// names in one block as stored). Adding to a loaded table drops the loaded names and starts a new built
// table. At most 65,535 names.
//
// Stored form (u32 in the stream's byte order):
//   B: bytes of the name area; C: number of names; then the C names in index order, each its characters,
//   a NUL and further zero bytes up to the next multiple of 4 (a name of length L takes (L + 4) & ~3
//   bytes). B is the sum of those sizes; the record takes 8 + B bytes.
#pragma once

#include "Core/base/Debug.h"
#include "Core/base/Types.h"
#include "Core/mem/MemoryManager.h"

class InStream;
class OutStream;

class NameTable {
public:
    static constexpr u32 MaxNames = 65535;

    // All memory of the table comes from the allocator.
    explicit NameTable(Allocator* alloc = MemoryManager::string_allocator());
    ~NameTable() { clear(); }

    NameTable(const NameTable&) = delete;
    NameTable& operator=(const NameTable&) = delete;

    // The index of the name (case-sensitive), adding a copy when it is new; null counts as "". -1 when
    // the table is full (logged) or no memory is left; the table is then unchanged.
    i32 add(const char* text);
    // The index of the first equal name (case-sensitive), or -1 (also for null).
    i32 find(const char* text) const;
    // Frees every name and array; count 0, the storage mode stays.
    void clear();
    // Exchanges the contents (allocators included) with other; the names keep their addresses.
    void swap(NameTable& other);

    u32 count() const { return _count; }
    // Name i, or "" after the assertion "i < _count" when out of range.
    const char* name(u32 i) const {
        if (!ASSERT(i < _count))
            return "";
        return _strings[i];
    }
    bool is_loaded() const { return _single_block != 0; }

    // 8 + B.
    u32 serialized_size() const;
    // Writes the stored form; returns the sum of the byte counts the stream reports.
    u32 write(OutStream& stream) const;
    // Replaces the table with a stored one read from the stream. Every count and offset is checked
    // against the bytes the stream holds: a damaged table is refused with a logged error, leaving the
    // table empty, and the result is false.
    bool read(InStream& stream);

    // The checks read makes of a stored name area of bytes bytes that holds count names (every name
    // terminated inside the area, its padding too, the names filling the area exactly), made without a
    // message: true when it is sound, with the offset of each name in offsets (count of them, stride
    // entries apart).
    static bool scan(const u8* area, u32 bytes, u32 count, u32* offsets, u32 stride = 1);

private:
    static u32 padded_size(u32 length) { return (length + 4) & ~3u; }
    bool fail_read(const char* reason);
    // Built-mode look-up index by hash (an acceleration only; linear search when it is missing).
    void index_insert(u32 i);
    void rebuild_index(u32 slots);

    Allocator* _alloc;
    u16 _count = 0;
    u16 _single_block = 0;
    char* _block = nullptr;
    char** _strings = nullptr;
    u32 _capacity = 0;     // pointer slots allocated in the built mode
    u32* _index = nullptr; // slots of (index + 1), 0 = empty
    u32 _index_slots = 0;
};
