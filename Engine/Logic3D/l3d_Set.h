// What the three level-logic sets share: a handle of type 1 in the process-wide table for as long as the set
// exists, the name table that holds every string of its payload, the typed variables of triggers and
// markers, and the checks their loaders make before they allocate.
//
// Every payload starts with the 20-byte record header (byte 12 the format version) and the name table in
// its stored form; a string field holds a name-table index, resolved at load time to the name's text (null
// for an index at or beyond the name count). Numbers are little-endian.
//
// A load reads into new storage and takes it over only when the whole payload was sound: a payload that is
// shorter than its header, name table or counts say fails with an error that names the set, and the set
// keeps what it held (a pool keeps no set whose first load failed). Main thread only.
#pragma once

#include "Core/ct/Handle.h"
#include "Core/io/NameTable.h"
#include "Core/rc/rc_VersionedResource.h"

#include <bit>

namespace l3d {

// A typed variable of a trigger or a marker; 12 bytes when stored: u32 name (index), u32 type code, u32 value.
struct SetVar {
    enum Type : u32 { typeInt = 1, typeFloat = 2, typeBool = 3, typeString = 4 };
    static constexpr u32 StoredBytes = 12;

    const char* name = nullptr;
    u32 type = 0;
    u32 bits = 0;               // the stored value word
    const char* text = nullptr; // a string variable's value (null for a bad index or another type)

    i32 as_int() const { return i32(bits); }
    f32 as_float() const { return std::bit_cast<f32>(bits); }
    bool as_bool() const { return bits != 0; }
};

class Set : public VersionedResource {
public:
    static constexpr u32 HandleType = 1;

    Set(const char* name, const char* channel, u8 version);
    ~Set() override;

    Handle handle() const { return _handle; }
    const NameTable& names() const { return _names; }

    // Prints the value of a variable the way the set dumps do: prefix, then "%i (int)\n", "%f (float)\n",
    // "%s (bool)\n" or "\"%s\" (string)\n"; any other type prints nothing.
    static void dump_value(const char* prefix, const SetVar& var);

protected:
    // A record shorter than its header fails with an error naming the set; the rest as the base does.
    bool do_load(InStream& stream) override;

    // The text of a name-table index of table, or null when it is at or beyond the count.
    static const char* string_at(const NameTable& table, u32 index) {
        return index < table.count() ? table.name(index) : nullptr;
    }
    // Reads a stored name table into table; false with an error naming the set and what the table belongs to.
    bool read_names(InStream& stream, NameTable& table, const char* whose) const;
    // Reads a plain little-endian count of records of at least record_bytes each; false with an error naming
    // the set when fewer than 4 bytes remain or the records cannot fit in the bytes left.
    bool read_count(InStream& stream, const char* what, u64 record_bytes, u32& count) const;
    // Reads one stored variable and resolves its name and, for a string, its value.
    static void read_var(InStream& stream, const NameTable& table, SetVar& var);

    const char* channel() const { return _channel; }

    NameTable _names{MemoryManager::string_allocator()};

private:
    const char* _channel;
    Handle _handle;
};

} // namespace l3d
