// DataTree: the in-memory form of every configuration document, a tree of named nodes each holding
// named, typed attributes. Nodes are addressed by absolute paths ("/config/module/InputSystem") and by
// integer ids (the root is 0; ids follow creation order and are never reused).
//
// A tree owns all of its memory: nodes, attributes and texts live in pools that are released as wholes
// by clear() and the destructor, so a node or attribute pointer stays valid until then. Nodes and
// attributes are never removed one by one. Names are not unique; look-ups return the first match in
// insertion order. Errors are logged on the channel "DataTree". One thread at a time; no lock.
#pragma once

#include "Core/base/Debug.h"
#include "Core/base/Timespan.h"
#include "Core/base/Types.h"
#include "Core/ct/Array.h"
#include "Core/ct/FixedHashTab.h"
#include "Core/da/da_Pool.h"
#include "Core/str/HString.h"

#include <new>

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
    class Node;

    // The children or the attributes of a node, in insertion order. The entries live in the tree's
    // pools (never on the general heap) and stay valid until the tree is cleared. Reads like a const
    // Array: an index out of range asserts "i < _count" and then gives null.
    template <class T> class List {
    public:
        u32 count() const { return _count; }
        bool empty() const { return _count == 0; }
        T* const* begin() const { return _items; }
        T* const* end() const { return _items + _count; }
        T* at(u32 i) const {
            if (!ASSERT(i < _count))
                return nullptr;
            return _items[i];
        }
        T* operator[](u32 i) const { return at(i); }

    private:
        friend class DataTree;
        T** _items = nullptr;
        u32 _count = 0;
        u32 _capacity = 0;
    };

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
        const List<Node>& children() const { return _children; }
        const List<Attribute>& attributes() const { return _attributes; }

    private:
        friend class DataTree;
        Node(DataTree* tree, const char* name, i32 id) : _name(name), _id(id), _tree(tree) {}
        ~Node() = default;

        List<Node> _children;
        List<Attribute> _attributes;
        const char* _name;
        i32 _id;
        DataTree* _tree;
    };

    class Attribute {
    public:
        const char* name() const { return _name; }
        u32 name_hash() const { return _name_hash; }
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
        };
        Attribute() = default;
        // A reader's attribute, typed as it is read; the name is a copy in the string pool.
        Attribute(const char* pooled_name, u32 hash, i32 type, Value value)
            : _name(pooled_name), _name_hash(hash), _type(type), _value(value) {}
        ~Attribute() = default;

        // The name lives in the tree's string pool.
        const char* _name = "";
        u32 _name_hash = 0;
        i32 _type = typeNone;
        Value _value = {};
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
    u32 attribute_count() const { return _attribute_count; }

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
    friend class DataParser;

    template <class T> T* new_record(DataPool& pool);
    template <class T> bool append(List<T>& list, T* item) {
        if (list._count == list._capacity) {
            // A list's first block comes straight from the pool; the later ones through grow.
            if (!list._capacity) {
                T** items = static_cast<T**>(_list_pool.alloc(first_capacity(list) * u32(sizeof(T*))));
                if (!items)
                    return false;
                list._items = items;
                list._capacity = first_capacity(list);
            } else if (!grow(list)) {
                return false;
            }
        }
        list._items[list._count++] = item;
        return true;
    }
    template <class T> bool grow(List<T>& list);
    // Attribute lists start at 8 entries (nodes usually hold several), child lists at 4.
    static constexpr u32 first_capacity(const List<Attribute>&) { return 8; }
    static constexpr u32 first_capacity(const List<Node>&) { return 4; }
    Node* walk(const char* path) const;
    // The shared tail of add_node and the readers: the name is already a copy in the string pool.
    [[gnu::always_inline]] i32 append_node(u32 parent_id, const char* pooled_name) {
        void* memory = _node_pool.alloc(u32(sizeof(Node)));
        if (!memory)
            return -1;
        const i32 id = i32(_nodes.count());
        Node* n = new (memory) Node(this, pooled_name, id);
        if (_nodes.count() == _nodes.capacity() && !grow_list(_nodes, _node_growth))
            return -1;
        _nodes.push_back(n);
        if (!append(_nodes[parent_id]->_children, n))
            report_unlisted(u32(id), parent_id);
        return id;
    }
    static void report_unlisted(u32 id, u32 parent_id);
    // The shared tail of add_attribute and the readers: name and source are already copies in the
    // string pool (the source may be null) and hash is StringUtil::hash of the name.
    [[gnu::always_inline]] Attribute* append_attribute(u32 node_id, const char* pooled_name, u32 hash,
                                                       const char* pooled_source) {
        return append_attribute(_nodes[node_id], pooled_name, hash, pooled_source);
    }
    // The typed attribute of a reader, without a source text, for a node of this tree that it holds.
    [[gnu::always_inline]] Attribute* append_typed(Node* node, const char* pooled_name, u32 hash, i32 type,
                                                   Attribute::Value value) {
        void* memory = _attribute_pool.alloc(u32(sizeof(Attribute)));
        if (!memory)
            return nullptr;
        Attribute* a = new (memory) Attribute(pooled_name, hash, type, value);
        if (!append(node->_attributes, a))
            return nullptr;
        ++_attribute_count;
        return a;
    }
    // An attribute of type none, with the source (null or a copy in the string pool), for a node of this
    // tree that the caller holds.
    [[gnu::always_inline]] Attribute* append_attribute(Node* node, const char* pooled_name, u32 hash,
                                                       const char* pooled_source) {
        Attribute* a = append_typed(node, pooled_name, hash, typeNone, Attribute::Value{});
        if (a)
            a->_source = pooled_source;
        return a;
    }
    // For a reader that knows how many attributes a node without any will get: a block of that many
    // attributes (not yet made) and a list of that capacity, or null (nothing changed) when either cannot
    // be had. The reader makes them in order and lists each with append_reserved.
    Attribute* reserve_attributes(Node* node, u32 count) {
        if (node->_attributes._capacity)
            return nullptr;
        void* block = _attribute_pool.alloc(count * u32(sizeof(Attribute)));
        void* items = block ? _list_pool.alloc(count * u32(sizeof(Attribute*))) : nullptr;
        if (!items)
            return nullptr;
        node->_attributes._items = static_cast<Attribute**>(items);
        node->_attributes._capacity = count;
        return static_cast<Attribute*>(block);
    }
    [[gnu::always_inline]] void append_reserved(Node* node, Attribute* a) {
        List<Attribute>& list = node->_attributes;
        list._items[list._count++] = a;
        ++_attribute_count;
    }
    // append_node for a reader that holds the parent and knows how many attributes the new node gets:
    // the node, a block of that many attributes (not yet made) and their list come from one allocation.
    // The node, or null (nothing added) when that cannot be had; the reader then goes on with
    // append_node. slots is the block (null for no attributes).
    [[gnu::always_inline]] Node* append_child_with(Node* parent, const char* pooled_name, u32 attributes,
                                                   Attribute*& slots) {
        slots = nullptr;
        constexpr u32 Head = (u32(sizeof(Node)) + 7) & ~7u;
        constexpr u32 PerAttribute = u32(sizeof(Attribute) + sizeof(Attribute*));
        u8* memory = static_cast<u8*>(_node_pool.alloc(Head + attributes * PerAttribute));
        if (!memory || (_nodes.count() == _nodes.capacity() && !grow_list(_nodes, _node_growth)))
            return nullptr;
        const i32 id = i32(_nodes.count());
        Node* n = new (memory) Node(this, pooled_name, id);
        _nodes.push_back(n);
        if (!append(parent->_children, n))
            report_unlisted(u32(id), u32(parent->_id));
        if (attributes) {
            slots = reinterpret_cast<Attribute*>(memory + Head);
            n->_attributes._items = reinterpret_cast<Attribute**>(memory + Head + attributes * u32(sizeof(Attribute)));
            n->_attributes._capacity = attributes;
        }
        return n;
    }
    // The reader's own listing of the attributes it made in a reserved block: their list entries are
    // written through reserved_items, then list_reserved makes count of them listed (and counted).
    static Attribute** reserved_items(Node* node) { return node->_attributes._items; }
    void list_reserved(Node* node, u32 count) {
        _attribute_count += count - node->_attributes._count;
        node->_attributes._count = count;
    }
    // The same for the children: a child list of that capacity, when the node has none yet and it can
    // be had (else the list grows as children are added).
    void reserve_children(Node* node, u32 count) {
        if (node->_children._capacity)
            return;
        if (void* items = _list_pool.alloc(count * u32(sizeof(Node*)))) {
            node->_children._items = static_cast<Node**>(items);
            node->_children._capacity = count;
        }
    }
    // Grows a tree list to the next multiple of growth entries beyond twice its count.
    template <class T> static bool grow_list(Array<T*>& list, u32 growth);

    i32 _root = -1;
    Array<Node*> _nodes;
    // Attributes are listed by their nodes only; the tree counts them.
    u32 _attribute_count = 0;
    DataPool _strings{128, 128};
    DataPool _wstrings{256, 256};
    DataPool _node_pool{NodeBlockSize, NodeBlockSize};
    DataPool _attribute_pool{AttributeBlockSize, AttributeBlockSize};
    DataPool _list_pool{NodeBlockSize, NodeBlockSize};
    u32 _node_growth = 16;
    FixedHashTab<Macro, MaxMacros> _macros;
    u32 _macro_count = 0;
};
