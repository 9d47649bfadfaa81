// TagSet: a set of named flags of a tag-set type registered at run time.
//
// A type is a name with up to 32 tags, each owning one bit of a 32-bit mask in the order of
// registration (bit 0 first). Types are keyed by StringUtil::hash of their exact name in a table of
// 256 types; tags by the hash of their name exactly as passed (case-sensitive). Tag names are kept by
// pointer: callers register literals or texts that live as long as the process.
//
// The type "Default", without tags, always exists and stands in for a type that is not found. The
// registry is created on first use and types are never removed; a type's tags may be dropped and
// registered again, and values keep their masks across that. Main thread only; no lock. Messages go to
// the channel "TagSet".
#pragma once

#include "Core/base/Types.h"
#include "Core/ct/FixedHashTab.h"

struct TagSetTag {
    u32 mask;         // the tag's one bit
    const char* name; // the registering caller's text
};

// One registered type. Records never move once registered, so values may keep pointers to them.
struct TagSetType {
    static constexpr u32 MaxTags = 32;
    static constexpr u32 Slots = 64;
    static constexpr u32 MaxNameLength = 123;

    u32 hash;
    char name[MaxNameLength + 1];
    FixedHashTab<TagSetTag, Slots> tags;
    u32 tag_count;
};

class TagSet {
public:
    static constexpr u32 MaxTypes = 256;
    static constexpr u32 MaxNamesInText = 32;
    static constexpr u32 MaxTextLength = 379; // characters of a name list that are read
    static constexpr u32 TextSize = 256;      // bytes of to_text's result, terminator included

    // The text of a value, owned by the caller.
    struct Text {
        char text[TextSize];
        const char* c_str() const { return text; }
        operator const char*() const { return text; }
    };

    // Mask 0 of "Default".
    TagSet();
    // Mask 0 of the type with that hash (see set_type).
    explicit TagSet(u32 type_hash);

    TagSet(const TagSet&) = default;
    TagSet& operator=(const TagSet&) = default;

    // Switches to the type with that hash and keeps the mask. An unknown hash logs
    // "unknown type [%08X], using Default\n" and takes "Default"; hash 0 takes a nameless type
    // without tags, silently.
    void set_type(u32 type_hash);

    // Replaces the mask with the mask of the names in the list (see mask_from_names).
    void assign(const char* tag_name_list);

    // Writes the names of the set tags, in slot order, separated by ',', into buffer (size bytes,
    // terminator included; at most size - 1 characters, a name that does not fit is cut). Bits that no
    // tag owns are not written. Returns the characters written.
    u32 to_text(u32 size, char* buffer) const;
    // The same text, at most 255 characters, in a value of its own.
    Text to_text() const;

    void set(u32 bits) { _mask |= bits; }
    void clear(u32 bits) { _mask &= ~bits; }
    bool test(u32 bits) const { return (_mask & bits) != 0; }

    u32 mask() const { return _mask; }
    void set_mask(u32 mask) { _mask = mask; }
    // Never null.
    const TagSetType* type() const { return _type; }

    // Adds a type; a name already present logs "\"%s\" already registered, ignoring registration\n".
    // The name is cut to 123 characters. A full table logs an error and stores nothing.
    static void register_type(const char* type_name);
    // Gives the tag the type's next free bit. A tag already present keeps its bit (a warning says so);
    // a type whose 32 bits are taken refuses the tag with an error.
    static void register_tag(const char* type_name, const char* tag_name);
    // Drops every tag of the type; the next tag registered gets bit 0 again.
    static void unregister_tags(const char* type_name);
    static bool is_registered(const char* type_name);
    // True when the type exists and the tag is "*" or one of its tags.
    static bool is_tag_registered(const char* type_name, const char* tag_name);
    // "*" gives 0xFFFFFFFF. Otherwise the list is split at ',', ';' and '|' (spaces before a name are
    // skipped, spaces after it belong to it, empty names are skipped; at most 32 names among the first
    // 379 characters) and the bits of the names registered in the type are ORed; other names add
    // nothing, silently. 0 when the registry does not exist yet or the type is not registered.
    static u32 mask_from_names(const char* type_name, const char* tag_name_list);

private:
    u32 _mask;
    const TagSetType* _type;
};
