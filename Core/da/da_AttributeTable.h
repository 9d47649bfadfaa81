// AttributeTable: the reflection schema of one configurable type. A table is an ordered list of
// AttributeRecords, one per member, each naming the member, giving its kind (which fixes the member's
// type in memory), its place in the object and its default. Nested records (attrStruct) and fixed-capacity
// arrays of records (attrStructArray) are reached through small handler objects that know the nested
// type's own table.
//
// Every generic operation on configurable objects is implemented once, here, and walks these tables:
//  - access to single members by dotted path ("speed", "posteffect.enabled", "tracker[2].bone_name");
//  - loading from a DataTree node, writing defaults, saving into a DataTree;
//  - text output in the configuration format and dumps into the log.
// A configurable class contributes data only: its static table, built by add operations in member
// order and closed by finish(), and for each nested type the table that the handlers point to.
//
// Member types by kind: attrInt i32, attrFloat f32, attrBool one byte (nonzero is true), attrColor a u32
// word (alpha 24-31, red 16-23, green 8-15, blue 0-7), attrString FixedString<64>, attrDate Date,
// attrTimespan Timespan, attrLongString FixedString<256>, attrWString FixedWString<256>, attrLongWString
// FixedWString<2048>, attrName ShortName, attrEnum Enum, attrTagSet TagSet, attrStruct the nested record
// by value, attrStructArray a CArray of nested records.
//
// The texts a record points to (name, type name, semantics, comment, options, text defaults) are the
// declaring code's literals; they are never copied or freed. Tables are built before main and never
// change afterwards; everything here runs on the main thread.
#pragma once

#include "Core/base/Timespan.h"
#include "Core/base/Types.h"
#include "Core/ct/Array.h"
#include "Core/ct/CArray.h"
#include "Core/da/da_Attribute.h"
#include "Core/da/da_Enum.h"
#include "Core/da/da_TagSet.h"
#include "Core/da/da_Tree.h"
#include "Core/str/FixedString.h"

class AttributeAccessor;
class AttributeTable;
class OutStream;
class Serializable;
class StructArrayHandler;
class StructHandler;

enum AttributeKind : u32 {
    attrInt = 0,
    attrFloat = 1,
    attrBool = 2,
    attrColor = 3,
    attrString = 4,
    attrDate = 5,
    attrTimespan = 6,
    attrLongString = 7,
    attrWString = 8,
    attrLongWString = 9,
    attrName = 10,
    attrEnum = 11,
    attrTagSet = 12,
    attrStruct = 13,
    attrStructArray = 14,
    attrKindCount = 15,
};

// The typed member families: X(suffix, kind, value type returned by get, value type taken by set).
#define TV_ATTRIBUTE_FAMILIES(X)                                                                                       \
    X(int, attrInt, i32, i32)                                                                                          \
    X(float, attrFloat, f32, f32)                                                                                      \
    X(bool, attrBool, bool, bool)                                                                                      \
    X(color, attrColor, u32, u32)                                                                                      \
    X(string, attrString, const char*, const char*)                                                                    \
    X(date, attrDate, Date, Date)                                                                                      \
    X(timespan, attrTimespan, Timespan, Timespan)                                                                      \
    X(long_string, attrLongString, const char*, const char*)                                                           \
    X(wstring, attrWString, const char16_t*, const char16_t*)                                                          \
    X(long_wstring, attrLongWString, const char16_t*, const char16_t*)                                                 \
    X(name, attrName, const ShortName&, const char*)                                                                   \
    X(enum, attrEnum, Enum, const char*)                                                                               \
    X(tag_set, attrTagSet, TagSet, const char*)

// A member path split at '.': at most MaxParts parts of a copy of at most MaxLength characters. A longer
// text is refused as naming nothing (with a warning on the channel "Serializable").
struct AttributePath {
    static constexpr u32 MaxParts = 8;
    static constexpr u32 MaxLength = 219;

    char text[MaxLength + 1];
    const char* parts[MaxParts];
    u32 count;
};
void split_attribute_path(AttributePath& out, const char* path, const char* separators = ".");

// One member description of AttributeTable::list_attributes; the texts are the record's own.
struct AttributeInfo {
    const char* name;
    u32 kind;
    const char* semantics;
    const char* comment;
    const char* options;
};

struct AttributeRecord {
    const char* stored_name; // see name()
    u32 kind;
    const char* type_name; // attrEnum: the Enum type, attrTagSet: the TagSet type, else null
    const char* semantics; // "" when none; "Binary" in an attrFloat record keeps its exact bits in text
    const char* comment;
    const char* options;
    AttributeValidator validator; // carried for tools; the reflection operations do not consult it
    u32 offset;                   // byte offset of the member (attrStruct, attrStructArray: the handler's)
    StructHandler* structure;     // attrStruct only, owned by the table
    StructArrayHandler* array;    // attrStructArray only, owned by the table
    union Default {
        u64 bits; // attrInt, attrFloat, attrColor: the low 32 bits; attrBool: the low byte; date, timespan
        const char* text;
        const char16_t* wtext;
    } def;

    // The member's key: attrStructArray always the element type's name; attrStruct the stored name when
    // there is one, else the handler's type name; every other kind the stored name. Asked at each use,
    // because a nested table may be built after the table that embeds it. Never null.
    const char* name() const;
    // An attrFloat record whose semantics contain "Binary".
    bool is_binary() const;
};

class AttributeTable {
public:
    // A type's factory: a new object of the class, zero-filled and constructed, with its interface.
    using Factory = Serializable* (*)();

    // Stores both names; registry_name (may be null) is the class name the factory is registered under
    // with Serializable::register_tables. Registration is explicit, never a side effect of static set-up,
    // so the order in which equal names are met is decided in one place.
    AttributeTable(const char* name, const char* registry_name = nullptr, Factory factory = nullptr);
    // Deletes the handlers of the nested members.
    virtual ~AttributeTable();
    AttributeTable(const AttributeTable&) = delete;
    AttributeTable& operator=(const AttributeTable&) = delete;

    // Never null ("" while the table is not constructed yet is only seen through a null table pointer).
    const char* name() const { return _name ? _name : ""; }
    const char* registry_name() const { return _registry_name; }
    Factory factory() const { return _factory; }
    u32 record_count() const { return _records.count(); }
    const AttributeRecord& record(u32 i) const { return _records[i]; }

    // ---- building (static set-up); each returns the new record, or null when it could not be stored ----
    AttributeRecord* add_int(const char* name, u32 offset, i32 def, const char* semantics = "",
                             const char* comment = "", const char* options = "");
    AttributeRecord* add_float(const char* name, u32 offset, f32 def, const char* semantics = "",
                               const char* comment = "", const char* options = "");
    AttributeRecord* add_bool(const char* name, u32 offset, u8 def, const char* semantics = "",
                              const char* comment = "", const char* options = "");
    AttributeRecord* add_color(const char* name, u32 offset, u32 def, const char* semantics = "",
                               const char* comment = "", const char* options = "");
    AttributeRecord* add_string(const char* name, u32 offset, const char* def, const char* semantics = "",
                                const char* comment = "", const char* options = "");
    AttributeRecord* add_date(const char* name, u32 offset, i64 def, const char* semantics = "",
                              const char* comment = "", const char* options = "");
    AttributeRecord* add_timespan(const char* name, u32 offset, i64 def, const char* semantics = "",
                                  const char* comment = "", const char* options = "");
    AttributeRecord* add_long_string(const char* name, u32 offset, const char* def, const char* semantics = "",
                                     const char* comment = "", const char* options = "");
    // The default is accepted and not used: a wide string's default is always the empty text.
    AttributeRecord* add_wstring(const char* name, u32 offset, const char16_t* def, const char* semantics = "",
                                 const char* comment = "", const char* options = "");
    AttributeRecord* add_long_wstring(const char* name, u32 offset, const char16_t* def, const char* semantics = "",
                                      const char* comment = "", const char* options = "");
    AttributeRecord* add_name(const char* name, u32 offset, const char* def, const char* semantics = "",
                              const char* comment = "", const char* options = "");
    AttributeRecord* add_enum(const char* name, u32 offset, const char* enum_type, const char* def_item,
                              const char* semantics = "", const char* comment = "", const char* options = "");
    AttributeRecord* add_tag_set(const char* name, u32 offset, const char* tag_set_type, const char* def_tags,
                                 const char* semantics = "", const char* comment = "", const char* options = "");
    // An embedded record described by nested (which may be constructed later). name may be null: the
    // member is then known by the nested table's name.
    AttributeRecord* add_struct(u32 offset, const AttributeTable* nested, const char* name = nullptr,
                                const char* comment = "", const char* options = "", const char* semantics = "");
    // A CArray<Element, Capacity> of records described by element_table, known by the element table's name.
    template <class Element, u32 Capacity>
    AttributeRecord* add_struct_array(u32 offset, const CArray<Element, Capacity>*, const AttributeTable* element_table,
                                      const char* comment = "", const char* options = "", const char* semantics = "") {
        return add_struct_array(offset, element_table, carray_items_offset<Element>(), u32(sizeof(Element)), Capacity,
                                comment, options, semantics);
    }
    // The same with the layout given: the elements start items_offset bytes into the array member.
    AttributeRecord* add_struct_array(u32 offset, const AttributeTable* element_table, u32 items_offset,
                                      u32 element_size, u32 capacity, const char* comment = "",
                                      const char* options = "", const char* semantics = "");
    // Stores the handlers' type names in the nested records (null for a nested table not built yet).
    void finish();

    // Where the elements of a CArray<Element, N> start: after its u32 count, aligned for the element.
    template <class Element> static constexpr u32 carray_items_offset() {
        return u32((4 + alignof(Element) - 1) / alignof(Element) * alignof(Element));
    }

    // ---- look-ups ----
    // First record of any kind whose name equals the text; brackets are not interpreted.
    const AttributeRecord* find_by_name(const char* name) const;
    // The record of the kind for one path part. A part ending in "[n]" stores n in *index (when given) and
    // matches the whole name before the bracket; a bad index text matches nothing.
    const AttributeRecord* find(u32 kind, const char* part, u32* index = nullptr) const;

    // ---- access by path (parts of a split path) ----
    // An absent member reads as 0, 0.0, false, opaque white (all bits set), a null text, the current time
    // (date), zero (timespan), a ShortName holding "<dummy>", the default Enum or an empty "Default" TagSet.
    bool has_attribute(void* object, const char* const* parts, u32 count) const;
#define TV_DECLARE_TABLE_FAMILY(suffix, kind, Get, Set)                                                                \
    bool has_##suffix(void* object, const char* const* parts, u32 count) const;                                        \
    Get get_##suffix(void* object, const char* const* parts, u32 count) const;                                         \
    bool set_##suffix(void* object, const char* const* parts, u32 count, Set value) const;                             \
    static Get get_##suffix##_absent();
    TV_ATTRIBUTE_FAMILIES(TV_DECLARE_TABLE_FAMILY)
#undef TV_DECLARE_TABLE_FAMILY
    // Resets every member the last part names exactly (any kind) to its default; false.
    bool reset_to_default(void* object, const char* const* parts, u32 count) const;

    // The member of the kind at the end of the path and the address of the record that holds it; null when
    // the path names nothing, an element index at or past its array's count included (with a warning at or
    // beyond the capacity).
    const AttributeRecord* resolve(void* object, const char* const* parts, u32 count, u32 kind, u8** owner) const;

    // ---- array members, by one member name ----
    u32 element_count(void* object, const char* name) const;
    u32 element_capacity(const char* name) const;
    // A new accessor (the caller deletes it) for the nested record or element index of the array; null
    // when the name is no nested member, or the index lies at or beyond the capacity.
    AttributeAccessor* create_accessor(void* object, const char* name, u32 index) const;
    bool remove_element(void* object, const char* name, u32 index) const;
    bool clear_array(void* object, const char* name) const;
    bool insert_element(void* object, const char* name, u32 index) const;
    // Fills one description per record (after the present entries when append is set, else replacing
    // them); returns the record count, or 0 when the list could not grow (it is then unchanged).
    u32 list_attributes(Array<AttributeInfo>& out, bool append) const;

    // ---- trees and defaults ----
    // False when node or object is null; members the node does not mention keep their values.
    bool load(const DataTree::Node* node, void* object) const;
    // Adds the members as attributes and child nodes of the node; true.
    bool save(void* object, u32 node_id, DataTree* tree) const;
    // Writes every member's default; nested records recursively, arrays emptied.
    void set_defaults(void* object) const;

    // ---- text ----
    static void write_block_begin(u32 level, const char* name, OutStream* stream);
    static void write_block_end(u32 level, OutStream* stream);
    // The member lines of the object at the indent level; true.
    bool write_text(void* object, u32 level, OutStream* stream) const;
    bool dump(void* object, u32 level, OutStream* stream) const {
        return write_text(object, level, stream);
    }
    // The members into the log, two spaces per level.
    void print(void* object, u32 level) const;

private:
    AttributeRecord* append(const char* name, u32 kind, u32 offset, const char* semantics, const char* comment,
                            const char* options);
    void set_default(const AttributeRecord& r, u8* object) const;

    const char* _name;
    const char* _registry_name;
    Factory _factory;
    Array<AttributeRecord> _records;
};

// The handler of an attrStruct member: the nested type's table applied at object + offset.
class StructHandler {
public:
    StructHandler(const AttributeTable* table, u32 offset, const char* name)
        : _table(table), _offset(offset), _name(name) {}
    virtual ~StructHandler() = default;

    const AttributeTable* table() const { return _table; }
    u32 offset() const { return _offset; }
    // The name given to add_struct, else the nested table's name ("" while that is not built).
    const char* type_name() const;
    const char* name() const { return type_name(); }
    u8* record(void* object) const { return static_cast<u8*>(object) + _offset; }

    // Loads the embedded record from node's first child named name (type_name() when null); true, also
    // when there is no such child.
    virtual bool load(const DataTree::Node* node, void* object, const char* name) const;
    virtual bool save(void* object, u32 node_id, DataTree* tree) const;
    // A block named type_name() at the level, holding the record's member lines.
    virtual bool write_text(void* object, u32 level, OutStream* stream) const;
    virtual void print(void* object, u32 level) const;
    virtual void set_defaults(void* object) const;
    AttributeAccessor* create_accessor(void* object) const;

    bool has_attribute(void* object, const char* const* parts, u32 count) const;
#define TV_DECLARE_STRUCT_FAMILY(suffix, kind, Get, Set)                                                               \
    bool has_##suffix(void* object, const char* const* parts, u32 count) const {                                       \
        return _table && _table->has_##suffix(record(object), parts, count);                                           \
    }                                                                                                                  \
    Get get_##suffix(void* object, const char* const* parts, u32 count) const {                                        \
        return _table ? _table->get_##suffix(record(object), parts, count) : AttributeTable::get_##suffix##_absent();  \
    }                                                                                                                  \
    bool set_##suffix(void* object, const char* const* parts, u32 count, Set value) const {                            \
        return _table && _table->set_##suffix(record(object), parts, count, value);                                    \
    }
    TV_ATTRIBUTE_FAMILIES(TV_DECLARE_STRUCT_FAMILY)
#undef TV_DECLARE_STRUCT_FAMILY
    bool reset_to_default(void* object, const char* const* parts, u32 count) const;

private:
    const AttributeTable* _table;
    u32 _offset;
    const char* _name;
};

// The handler of an attrStructArray member: a CArray of records at object + offset, a u32 count followed
// by the elements. Every per-element operation names only members of the list: the handler's own (has_,
// get_, set_ and reset_to_default with an index), the tables' dotted paths through "name[n]" and the element
// accessors, which look at the count at each use; an index at or past the count gives false or the kind's
// empty value, silently below the capacity and with a warning at or beyond it. element and create_accessor
// check the index against the capacity only, so an accessor made for a slot behind the count reaches it once
// the count has grown over it.
class StructArrayHandler {
public:
    StructArrayHandler(const AttributeTable* table, u32 offset, u32 items_offset, u32 element_size, u32 capacity)
        : _table(table), _offset(offset), _items_offset(items_offset), _element_size(element_size),
          _capacity(capacity) {}
    virtual ~StructArrayHandler() = default;

    const AttributeTable* table() const { return _table; }
    u32 offset() const { return _offset; }
    u32 element_size() const { return _element_size; }
    // The element table's name ("" while it is not built).
    const char* type_name() const;

    const char* name() const { return type_name(); }

    u32 count(void* object) const;
    u32 capacity() const { return _capacity; }
    void clear(void* object) const;
    u32 element_count(void* object) const { return count(object); }
    u32 element_capacity() const { return _capacity; }
    void clear_array(void* object) const { clear(object); }
    // False when index >= count; otherwise the later elements move down by one.
    bool remove_element(void* object, u32 index) const;
    // False when index > count or the array is full; otherwise the elements from index on move up by one
    // and the new element keeps the bytes that were there.
    bool insert_element(void* object, u32 index) const;
    // Element index's address, or null (with a warning) when index >= capacity.
    u8* element(void* object, u32 index) const;
    // Element index's address when index is below the count, else null (with element's warning beyond the
    // capacity).
    u8* live_element(void* object, u32 index) const;
    // Element accessors of this array name members of every slot below the capacity, counted or not (off: only
    // of live elements). Record types whose slots are written whole by their reset turn it on.
    void set_accessors_reach_slots(bool on) { _accessors_reach_slots = on; }
    // What an element accessor at index works on: live_element, or element when accessors reach the slots.
    u8* accessor_element(void* object, u32 index) const {
        return _accessors_reach_slots ? element(object, index) : live_element(object, index);
    }

    // Replaces the elements by the node's children named type_name(), at most the capacity, each loaded
    // over the element type's defaults; true.
    virtual bool load(const DataTree::Node* node, void* object) const;
    // One child node per element; false at the first element that fails.
    virtual bool save(void* object, u32 node_id, DataTree* tree) const;
    virtual bool write_text(void* object, u32 level, OutStream* stream) const;
    virtual void print(void* object, u32 level) const;
    AttributeAccessor* create_accessor(void* object, u32 index) const;

    bool has_attribute(void* object, u32 index, const char* const* parts, u32 count) const;
#define TV_DECLARE_ARRAY_FAMILY(suffix, kind, Get, Set)                                                                \
    bool has_##suffix(void* object, u32 index, const char* const* parts, u32 count) const {                            \
        u8* e = live_element(object, index);                                                                           \
        return e && _table && _table->has_##suffix(e, parts, count);                                                   \
    }                                                                                                                  \
    Get get_##suffix(void* object, u32 index, const char* const* parts, u32 count) const {                             \
        u8* e = live_element(object, index);                                                                           \
        return e && _table ? _table->get_##suffix(e, parts, count) : AttributeTable::get_##suffix##_absent();          \
    }                                                                                                                  \
    bool set_##suffix(void* object, u32 index, const char* const* parts, u32 count, Set value) const {                 \
        u8* e = live_element(object, index);                                                                           \
        return e && _table && _table->set_##suffix(e, parts, count, value);                                            \
    }
    TV_ATTRIBUTE_FAMILIES(TV_DECLARE_ARRAY_FAMILY)
#undef TV_DECLARE_ARRAY_FAMILY
    bool reset_to_default(void* object, u32 index, const char* const* parts, u32 count) const;

private:
    const AttributeTable* _table;
    u32 _offset;
    u32 _items_offset;
    u32 _element_size;
    u32 _capacity;
    bool _accessors_reach_slots = false;
};
