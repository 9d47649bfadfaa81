// 32-bit handles that stand for objects and detect stale use. Objects take a handle when they are
// constructed and give it back when they are destroyed; holders resolve it on each use, and a
// handle whose object has gone resolves to null instead of a dangling pointer.
//
// A handle is index | counter << 16: bits 0 to 15 the entry of the one process-wide table,
// bits 16 to 29 the entry's reuse counter (1 to 16383, wrapping to 1), bits 30 and 31 zero. A
// valid handle is never 0, which is the null handle. At most 65,535 objects hold a handle at once;
// handles are unique only within one cycle of their entry's counter. Every operation may be called
// from any thread: create and release hold the table's lock, get takes none (it resolves handles on the
// draw path) and reads the entry so that it sees either the live object or null, never a torn pair.
#pragma once

#include "Core/base/Types.h"

class Handle {
public:
    static constexpr u32 MaxCounter = 16383;

    constexpr Handle() = default;
    constexpr explicit Handle(u32 value) : _value(value) {}

    constexpr u32 value() const { return _value; }
    constexpr u32 index() const { return _value & 0xFFFF; }
    constexpr u32 counter() const { return (_value >> 16) & 0x3FFF; }
    constexpr bool is_null() const { return _value == 0; }
    constexpr bool operator==(const Handle& other) const { return _value == other._value; }

    // Takes a free entry for the object and writes its handle to out. type is a small class
    // number below 31; it is checked, not stored. A full table is an assertion failure and
    // writes the null handle.
    static void create(Handle& out, void* object, u32 type);
    // Gives the handle back. A stale, free or null handle is an assertion failure and changes
    // nothing.
    static void release(Handle handle);
    // The object of a live handle; null for stale, released, never-issued and null handles.
    static void* get(Handle handle);

private:
    u32 _value = 0;
};
