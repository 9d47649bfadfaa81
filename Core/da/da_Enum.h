// Enum: a value of a named enumeration type registered at run time.
//
// A type is a name with up to 64 items; an item is a name with a 32-bit value. Types are keyed by
// StringUtil::hash of their exact name in a table of 256 types; items are keyed by the hash of their
// name with A-Z lowered and cut to 31 characters, so items match without regard to the case of A-Z
// and only by their first 31 characters, while the name written out is the one registered. Item
// names are kept by pointer: callers register literals or texts that live as long as the process.
//
// The type "Default" with the single item "defaultDefault" = 0 always exists and stands in for a
// type that is not found. The registry is created on first use (static construction included) and
// nothing is ever removed from it. Main thread only; no lock. Messages go to the channel "Enum".
#pragma once

#include "Core/base/Types.h"
#include "Core/ct/FixedHashTab.h"

struct EnumItem {
    u32 value;
    const char* name; // the registering caller's text
};

// One registered type. Records never move once registered, so values may keep pointers to them.
struct EnumType {
    static constexpr u32 MaxItems = 64;
    static constexpr u32 MaxNameLength = 123;

    u32 hash;
    char name[MaxNameLength + 1];
    FixedHashTab<EnumItem, MaxItems> items;
    u32 item_count;
};

class Enum {
public:
    static constexpr u32 MaxTypes = 256;
    static constexpr u32 MaxItemKeyLength = 31;

    // Value 0 of "Default".
    Enum();
    // Value 0 of the type with that hash (see set_type).
    explicit Enum(u32 type_hash);
    // The value, of "Default".
    static Enum of_value(u32 value);

    Enum(const Enum&) = default;
    Enum& operator=(const Enum&) = default;

    // Switches to the type with that hash and keeps the value. An unknown hash logs
    // "unknown type [%08X], using Default\n" and takes "Default"; hash 0 takes a nameless type without
    // items, silently.
    void set_type(u32 type_hash);

    // Sets the value from the item of the current type named item_name (A-Z in any case). An unknown
    // name logs "unknown item \"%s\" of \"%s\", ignoring assignment\n" and keeps the value.
    void assign(const char* item_name);

    // The registered name of the item with the value (the lowest slot when several share it), or
    // "<unknown>". The text lives as long as the registry.
    const char* name() const;

    u32 value() const { return _value; }
    void set_value(u32 value) { _value = value; }
    // Never null.
    const EnumType* type() const { return _type; }

    // Adds a type; a name already present logs "\"%s\" already registered, ignoring registration\n".
    // The name is cut to 123 characters. A full table logs an error and stores nothing.
    static void register_type(const char* type_name);
    // Adds an item to a registered type. An existing item keeps its value (a warning names both);
    // a type holding 64 items refuses the item with "failed to register %u as \"%s\" in \"%s\"\n".
    static void register_item(const char* type_name, u32 value, const char* item_name);
    static bool is_registered(const char* type_name);

private:
    u32 _value;
    const EnumType* _type;
};
