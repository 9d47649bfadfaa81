// DataTree: the in-memory form of every configuration document, a tree of named nodes each holding
// named, typed attributes. Nodes are addressed by absolute paths ("/config/module/InputSystem") and by
// integer ids (the root is 0; ids follow creation order and are never reused).
//
// A tree owns all of its memory: nodes, attributes and texts live in pools that are released as wholes
// by clear() and the destructor, so a node or attribute pointer stays valid until then. Nodes and
// attributes are never removed one by one. Names are not unique; look-ups return the first match in
// insertion order. Errors are logged on the channel "DataTree". One thread at a time; no lock.
#pragma once

#include "Core/Array.h"
#include "Core/FixedHashTab.h"
#include "Core/HString.h"
#include "Core/Timespan.h"
#include "Core/Types.h"
#include "Core/da_Pool.h"

class AttributeValidator;
class DataParser;

class DataTree {
public:
    // Value types; the numbers are part of the stored formats.
    enum Type : i32 {
        typeNone = 0,
        typeNumber = 1,
        typeBool = 2,
        typeString = 3,
        typeColor = 4,
        typeUTF16String = 5,
        typeDate = 6,
        typeTimespan = 7,
        typeBinaryFloat = 8,
    };

    class Attribute;

    class Node {
    public:
        // First child whose name equals the text exactly, or null.
        Node* find_child(const char* name) const;
        // First attribute whose name hash equals StringUtil::hash(name), or null.
        Attribute* find_attribute(const char* name) const;
        // Empties out and appends every child whose name matches the wildcard pattern, in child
        // order; returns the count.
        u32 find_children(const char* pattern, Array<Node*>& out) const;

        const char* name() const { return _name; }
        i32 id() const { return _id; }
        DataTree* tree() const { return _tree; }
        const Array<Node*>& children() const { return _children; }
        const Array<Attribute*>& attributes() const { return _attributes; }

    private:
        friend class DataTree;
        Node(DataTree* tree, const char* name, i32 id) : _name(name), _id(id), _tree(tree) {}
        ~Node() = default;

        Array<Node*> _children;
        Array<Attribute*> _attributes;
        const char* _name;
        i32 _id;
        DataTree* _tree;
    };

    class Attribute {
    public:
        const char* name() const { return _name.text(); }
        u32 name_hash() const { return _name.hash(); }
        i32 type() const { return _type; }
        // The unexpanded text the value was written as, or null.
        const char* source_text() const { return _source; }
        // Replaces the source text by a copy in the tree (null clears it); false when it could not be stored.
        bool set_source_text(DataTree* tree, const char* text);
        const AttributeValidator* validator() const { return _validator; }
        void set_validator(const AttributeValidator* validator) { _validator = validator; }

        // Each getter checks the type (assertion on mismatch, then the value field read as its type).
        f32 get_number() const;              // typeNumber or typeBinaryFloat
        bool get_bool() const;               // typeBool
        const char* get_string() const;      // typeString
        u32 get_color() const;               // typeColor: alpha << 24 | red << 16 | green << 8 | blue
        const char16_t* get_wstring() const; // typeUTF16String
        Date get_date() const;               // typeDate or typeTimespan
        Timespan get_timespan() const;       // typeDate or typeTimespan
        // The raw 32-bit value word (a float's bits for numbers).
        u32 value_bits() const { return _value.word; }

        // The setters set value and type together and clear the source text. A number or text the
        // validator rejects leaves the attribute unchanged (the result is then false). binary marks a
        // number that is written back as its raw bits (typeBinaryFloat).
        bool set_number(f32 value, bool binary = false);
        bool set_string(DataTree* tree, const char* text);
        void set_bool(bool value);
        void set_color(u32 argb);
        void set_date(const Date& date);
        void set_timespan(const Timespan& span);
        // Copied into the tree's UTF-16 pool; keeps the source text.
        bool set_wstring(DataTree* tree, const char16_t* text);

    private:
        friend class DataTree;
        friend class DataParser;
        Attribute() = default;
        ~Attribute() = default;

        HString _name;
        i32 _type = typeNone;
        union Value {
            f32 number;
            u8 flag;
            const char* text;
            u32 word;
            const char16_t* wtext;
            struct {
                u32 low, high;
            } time;
            u64 all;
        } _value = {};
        const AttributeValidator* _validator = nullptr;
        const char* _source = nullptr;
    };

    static constexpr u32 NodeBlockSize = 1024;
    static constexpr u32 AttributeBlockSize = 1024;
    static constexpr u32 MaxPathLength = 255;
    static constexpr u32 MaxMacros = 64;

    struct Macro {
        const char* name;
        const char* value;
    };

    DataTree();
    virtual ~DataTree();
    DataTree(const DataTree&) = delete;
    DataTree& operator=(const DataTree&) = delete;

    // Empties the macro table, destroys every node and attribute, releases the pools; root() is -1.
    void clear();
    // Gives an empty tree its root "/" with id 0; nothing when a root exists.
    void create_root();
    i32 root() const { return _root; }
    u32 node_count() const { return _nodes.count(); }
    u32 attribute_count() const { return _attributes.count(); }

    // The node of the id, or null when the id is not below the node count.
    Node* node(u32 id) const;
    // The node's id when it belongs to this tree, else -1 (also for null).
    i32 node_id(const Node* node) const;
    // Id of a new child of the parent, or -1 (logged) for an invalid parent or no memory.
    i32 add_node(u32 parent_id, const char* name);
    // A new attribute (type none) of the node, or null (logged) for an invalid node id. The source text,
    // when given, is copied into the tree.
    Attribute* add_attribute(u32 node_id, const char* name, const char* source = nullptr);

    // "/" or "/" followed by node names separated by '/'; paths of more than 255 characters are refused.
    // A missing child is logged.
    Node* get_node(const char* path) const;
    i32 get_node_id(const char* path) const;
    // Node names ending in an attribute name, separated by '/' or '.', one leading '/' optional; at least
    // one node below the root. Null when anything is missing (no message).
    Attribute* find_attribute(const char* path) const;

    // Copies the source node (of any tree, this one included) with its attributes, and its subtree when
    // recursive, as a new child of the parent. Validators are not copied.
    bool copy_node(const Node* source, u32 parent_id, bool recursive);

    // Copies in the tree's pools, or null for a null text or no memory.
    char* store_string(const char* text);
    char16_t* store_wstring(const char16_t* text);
    // The UTF-8 text converted to UTF-16 (at most 4095 units) in the UTF-16 pool.
    char16_t* store_wstring_from_utf8(const char* text);

    void clear_macros();
    // Records the pair under StringUtil::hash(name); a known name gets the new value; a full table drops
    // the pair silently.
    void add_macro(const char* name, const char* value);
    // The recorded macro of the name, or null.
    const Macro* find_macro(const char* name) const;

private:
    template <class T> T* new_record(DataPool& pool);
    Node* walk(const char* path) const;

    i32 _root = -1;
    Array<Node*> _nodes;
    Array<Attribute*> _attributes;
    DataPool _strings{128, 128};
    DataPool _wstrings{256, 256};
    DataPool _node_pool{NodeBlockSize, NodeBlockSize};
    DataPool _attribute_pool{AttributeBlockSize, AttributeBlockSize};
    u32 _node_growth = 16;
    u32 _attribute_growth = 16;
    FixedHashTab<Macro, MaxMacros> _macros;
    u32 _macro_count = 0;
};
