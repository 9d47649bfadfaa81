// The reflection interfaces of configured objects.
//
//  - AttributeAccessor: reads, writes, tests and resets members by name, lists them and works on array
//    members. create_accessor hands one out for a nested record or an array element; its paths are
//    single member names.
//  - Serializable: the interface of one configured object (one per object, kept in a registry by the
//    object's address). Paths are dotted ("physics.part[0].mass"). It adds loading, saving, text output,
//    defaults, bound values with macros, and binding to a configuration file that is re-read when it
//    changes while the core's auto-reload switch is on.
//
// One generic implementation serves every configurable class: an interface holds the object's address
// and the class's attribute table (and, for a type whose members extend a base type's, the base table).
// Log channel "Serializable". Main thread only.
#pragma once

#include "Core/ct/CArray.h"
#include "Core/ct/FixedHashTab.h"
#include "Core/da/da_AttributeTable.h"

#include <cstring>
#include <new>

class DataParser;
class InStream;

class AttributeAccessor {
public:
    AttributeAccessor() = default;
    virtual ~AttributeAccessor();
    AttributeAccessor(const AttributeAccessor&) = delete;
    AttributeAccessor& operator=(const AttributeAccessor&) = delete;

    // Replaces out with one description per member; the member count.
    virtual u32 list_attributes(Array<AttributeInfo>& out) = 0;
    // Kind 14: its count and capacity; kind 13: 1; anything else: 0.
    virtual u32 element_count(const char* name) = 0;
    virtual u32 element_capacity(const char* name) = 0;
    virtual AttributeAccessor* create_accessor(const char* name, u32 index) = 0;
    virtual bool remove_element(const char* name, u32 index) = 0;
    virtual bool clear_array(const char* name) = 0;
    virtual bool insert_element(const char* name, u32 index) = 0;
    // Resets the member to its declared default; false.
    virtual bool reset_to_default(const char* path) = 0;
    virtual bool has_attribute(const char* path) = 0;
#define TV_DECLARE_ACCESSOR_FAMILY(suffix, kind, Get, Set)                                                             \
    virtual bool has_##suffix(const char* path) = 0;                                                                   \
    virtual Get get_##suffix(const char* path) = 0;                                                                    \
    virtual bool set_##suffix(const char* path, Set value) = 0;
    TV_ATTRIBUTE_FAMILIES(TV_DECLARE_ACCESSOR_FAMILY)
#undef TV_DECLARE_ACCESSOR_FAMILY
};

// The accessor of one nested record or array element: a table applied at an address computed at each call,
// so an element accessor follows its index when elements move, and while its index lies at or past the
// array's count it names no member (its operations answer as for a missing one), unless the array's accessors
// reach every slot below the capacity (StructArrayHandler::set_accessors_reach_slots). It must not outlive the
// object.
class RecordAccessor : public AttributeAccessor {
public:
    RecordAccessor(void* object, const StructHandler* handler) : _object(object), _structure(handler) {}
    RecordAccessor(void* object, const StructArrayHandler* handler, u32 index)
        : _object(object), _array(handler), _index(index) {}

    u32 list_attributes(Array<AttributeInfo>& out) override;
    u32 element_count(const char* name) override;
    u32 element_capacity(const char* name) override;
    AttributeAccessor* create_accessor(const char* name, u32 index) override;
    bool remove_element(const char* name, u32 index) override;
    bool clear_array(const char* name) override;
    bool insert_element(const char* name, u32 index) override;
    bool reset_to_default(const char* path) override;
    bool has_attribute(const char* path) override;
#define TV_DECLARE_RECORD_FAMILY(suffix, kind, Get, Set)                                                               \
    bool has_##suffix(const char* path) override;                                                                      \
    Get get_##suffix(const char* path) override;                                                                       \
    bool set_##suffix(const char* path, Set value) override;
    TV_ATTRIBUTE_FAMILIES(TV_DECLARE_RECORD_FAMILY)
#undef TV_DECLARE_RECORD_FAMILY

private:
    const AttributeTable* table() const;
    u8* base() const; // null when the element index lies at or past the array's count

    void* _object;
    const StructHandler* _structure = nullptr;
    const StructArrayHandler* _array = nullptr;
    u32 _index = 0;
};

class Serializable : public AttributeAccessor {
public:
    static constexpr u32 MaxBindings = 256;
    static constexpr u32 MaxMacros = 16;
    static constexpr u32 MaxClasses = 512;
    static constexpr f32 ReloadPeriod = 1.0f; // seconds between checks of the bound files

    // A member path bound to a text: the path's own copy and the unexpanded text (59 characters).
    struct Binding {
        FixedString<224> path;
        FixedString<64> text;
    };
    using Bindings = FixedHashTab<Binding, MaxBindings>;
    using MacroNames = CArray<FixedString<32>, MaxMacros>;
    using MacroValues = CArray<FixedString<64>, MaxMacros>;

    // The interface of object, described by table (and by base, a table whose members come first, when
    // given). Not registered; see get_or_create.
    Serializable(void* object, const AttributeTable* table, const AttributeTable* base = nullptr);
    // Leaves the registry and drops the object's bound-file entry.
    ~Serializable() override;

    void* object() const { return _object; }
    const AttributeTable* table() const { return _table; }
    const AttributeTable* base_table() const { return _base; }

    // ---- AttributeAccessor, with dotted paths ----
    u32 list_attributes(Array<AttributeInfo>& out) override;
    u32 element_count(const char* name) override;
    u32 element_capacity(const char* name) override;
    AttributeAccessor* create_accessor(const char* name, u32 index) override;
    bool remove_element(const char* name, u32 index) override;
    bool clear_array(const char* name) override;
    bool insert_element(const char* name, u32 index) override;
    bool reset_to_default(const char* path) override;
    bool has_attribute(const char* path) override;
    // The float, int, string and long-string setters refuse (false, nothing changed) a bound path.
#define TV_DECLARE_SERIALIZABLE_FAMILY(suffix, kind, Get, Set)                                                         \
    bool has_##suffix(const char* path) override;                                                                      \
    Get get_##suffix(const char* path) override;                                                                       \
    bool set_##suffix(const char* path, Set value) override;
    TV_ATTRIBUTE_FAMILIES(TV_DECLARE_SERIALIZABLE_FAMILY)
#undef TV_DECLARE_SERIALIZABLE_FAMILY

    // ---- trees, files, text ----
    // The members under the node (the base members first), then the bound texts as the attributes'
    // source texts; false when the tree is null or the node is not one of its nodes.
    virtual bool save(const DataTree::Node* node, DataTree* tree);
    // The object as a text configuration file of one block named after the table (disk file system);
    // false when the file does not open.
    virtual bool save_text_file(const char* file_name);
    // The base members, then the own members, from the node; false for a null node.
    virtual bool load(const DataTree::Node* node);
    // Parses the stream or the file (package file system, format detected) and loads the object from the
    // root's child named after the table. False, with the object unchanged, when parsing fails or that
    // block is missing ("there's no root-node named \"%s\" in \"%s\"\n" on the table's channel).
    virtual bool load_stream(InStream* stream);
    virtual bool load_file(const char* file_name);
    // As load_stream, with the parser's messages and the warning naming the document by name.
    bool load_stream_named(InStream* stream, const char* name);
    bool load_file(InStream* stream) {
        return load_stream(stream);
    }
    // The members into the log.
    virtual void print();
    virtual void set_defaults();

    // ---- bound values and macros ----
    bool is_bound(const char* path) const;
    bool has_binding(const char* path) const {
        return is_bound(path);
    }
    // Records the text for the path, expands the macros in it and sets a string, long-string, float or int
    // member from it (floats and ints from the "$(eval ...)" parts, or from the text as a plain number); true.
    // A null text binds the empty text. False, with nothing recorded, for a path without parts (null, empty
    // or too long).
    bool set_bound_value(const char* path, const char* text);
    bool bind(const char* path, const char* text) {
        return set_bound_value(path, text);
    }
    // Forgets the path's binding; true.
    bool unbind(const char* path);
    bool clear_macros();
    // Appends a macro (name cut to 27, value to 59 characters); false when 16 are defined.
    bool add_macro(const char* name, const char* value);
    bool push_macro(const char* name, const char* value) {
        return add_macro(name, value);
    }
    // The binding of a path, or null.
    const Binding* find_binding(const char* path) const;
    u32 binding_count() const;
    const MacroNames& macro_names() const {
        return _macro_names;
    }
    const MacroValues& macro_values() const {
        return _macro_values;
    }

    // ---- macro texts ----
    // Replaces each "$(name)" by the value of the first macro of that name (a value longer than two
    // characters in double quotes loses them); unknown names insert nothing; "$(eval" parts stay; an
    // unclosed reference ends the text. Result cut to 251 characters.
    static void expand_macros(const MacroNames& names, const MacroValues& values, FixedString<256>& text);
    // The value of the last "$(eval expression)" part that evaluates; 0 when none does.
    static f32 evaluate(const char* text);
    // The tree's macro table becomes the macros; each bound path found under the node gets its text as the
    // attribute's source text.
    static void save_bindings(const MacroNames& names, const MacroValues& values, const Bindings* bindings,
                              const DataTree::Node* node, DataTree* tree);

    // ---- the registry ----
    // Adds a class factory; a name already present (by hash), a null name or factory, or a full table
    // (512 classes) changes nothing.
    static void register_class(const char* registry_name, AttributeTable::Factory factory);
    // Registers the factories of the tables that carry a registry name, in list order: this order alone
    // decides which of two tables with equal names wins (the first).
    static void register_tables(const AttributeTable* const* tables, u32 count);
    // The factory registered under the name, or null.
    static AttributeTable::Factory find_class(const char* registry_name);
    static u32 class_count();
    // A new object of the registered class with its interface, or null (logged) for an unknown name.
    static Serializable* create_object(const char* registry_name);

    // Files the interface under the object's address (replacing an earlier interface of that address).
    static void register_interface(Serializable* interface, void* object);
    static Serializable* find(const void* object);
    // The registered interface of the object, or a new one over table (and base) that is registered.
    static Serializable* get_or_create(void* object, const AttributeTable* table, const AttributeTable* base = nullptr);
    // Deletes the object's interface, if it has one: objects that end before shutdown call it, so that no
    // registry entry, bound file or watch entry outlives them.
    static void release(const void* object);
    static u32 interface_count();
    // Deletes every registered interface once and empties the registry ("deleting %u Serializable
    // interfaces\n", then "Serializable un-initialized\n").
    static void uninitialize();

    // ---- bound files ----
    enum class FileLoad { unopened, unparsed, loaded };
    // Opens the file through the package file system, parses it (format detected, includes through the
    // package file system too) into the tree and loads the interface from the node at the path. Reports
    // nothing itself; after unparsed the parser's error text says why.
    // Parses the file and loads the node; with reset the members go to their defaults first, so that a re-load
    // gives what a first load of the file would.
    FileLoad load_from_file(const char* file_path, const char* node_path, DataParser& parser, DataTree& tree,
                            bool reset = false);

    // Binds the interface to a node of a file (package file system) and loads it at once. A file that does
    // not exist is ignored with a warning; binding again replaces the paths and loads again.
    static void bind_file(Serializable* interface, const char* file_path, const char* node_path);
    // Removes the interface's bound file, if any.
    static void unbind_file(Serializable* interface);
    // While auto-reload is on, about once per second of accumulated dt (seconds): re-reads every bound
    // file whose last-write time became later than the stored one, storing the new time also when the file
    // fails, so that a broken file is tried again only after a newer write.
    static void reload_bound_files(f32 dt);
    // The auto-reload switch that bound files and watched configuration objects follow; Core's
    // set_auto_reload sets it. Off at start.
    static void set_auto_reload(bool enabled);
    static bool is_auto_reload();
    static u32 bound_file_count();
    static f32 reload_countdown();

private:
    template <class F> decltype(auto) route(u32 kind, const char* path, F&& op);

    void* _object;
    const AttributeTable* _table;
    const AttributeTable* _base;
    Bindings* _bindings = nullptr; // created with the first binding
    MacroNames _macro_names;
    MacroValues _macro_values;
};

// The factory of a configurable class T: a zero-filled, constructed T with its interface over
// T::attribute_table() (and T::base_attribute_table() when the class has one). A class whose default constructor
// writes its defaults declares a tag type T::ZeroFilled and a constructor from it that leaves every member zero
// (texts empty); the factory uses that one.
template <class T> Serializable* create_reflected_object() {
    void* memory = MemoryManager::alloc(u32(sizeof(T)));
    if (!memory)
        return nullptr;
    std::memset(memory, 0, sizeof(T));
    T* object;
    if constexpr (requires { typename T::ZeroFilled; })
        object = new (memory) T(typename T::ZeroFilled{});
    else
        object = new (memory) T();
    if constexpr (requires { T::base_attribute_table(); })
        return Serializable::get_or_create(object, &T::attribute_table(), &T::base_attribute_table());
    else
        return Serializable::get_or_create(object, &T::attribute_table());
}
