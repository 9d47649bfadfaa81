#include "Core/da/da_Tree.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/str/StringUtil.h"

#include <cstring>
#include <new>

namespace {
const char* const Channel = "DataTree";
constexpr u32 MaxAttributePath = 891;
constexpr u32 MaxPathElements = 32;
} // namespace

DataTree::DataTree() = default;

DataTree::~DataTree() {
    clear();
}

namespace {
// Appends to a tree list. Its capacity stays a multiple of growth entries and doubles when full, so a
// tree of n entries costs O(n) copies however large it grows.
template <class T> bool append_grown(Array<T*>& list, T* item, u32 growth) {
    const u32 n = list.count();
    if (n == list.capacity()) {
        const u64 doubled = u64(n) * 2 + growth;
        const u32 capacity = u32((doubled > 0xFFFFFFF0ull ? u64(n) + growth : doubled) / growth * growth);
        if (!list.resize(capacity))
            return false;
        list.resize(n);
    }
    return list.push_back(item) != Array<T*>::npos;
}
} // namespace

template <class T> T* DataTree::new_record(DataPool& pool) {
    void* memory = pool.alloc(u32(sizeof(T)));
    return memory ? static_cast<T*>(memory) : nullptr;
}

// A full node list moves to a block of twice its capacity in the list pool; the old block stays in
// the pool until the tree is cleared, so a list of n entries costs at most 2n slots.
template <class T> bool DataTree::grow(List<T>& list) {
    const u32 capacity = list._capacity ? list._capacity * 2 : first_capacity(list);
    if (capacity <= list._capacity || capacity > 0x0FFFFFFFu)
        return false;
    T** items = static_cast<T**>(_list_pool.alloc(capacity * u32(sizeof(T*))));
    if (!items)
        return false;
    if (list._count)
        std::memcpy(items, list._items, list._count * sizeof(T*));
    list._items = items;
    list._capacity = capacity;
    return true;
}

template bool DataTree::grow(List<Node>&);
template bool DataTree::grow(List<Attribute>&);

template <class T> bool DataTree::grow_list(Array<T*>& list, u32 growth) {
    const u32 n = list.count();
    const u64 doubled = u64(n) * 2 + growth;
    const u32 capacity = u32((doubled > 0xFFFFFFF0ull ? u64(n) + growth : doubled) / growth * growth);
    if (!list.resize(capacity))
        return false;
    list.resize(n);
    return true;
}

template bool DataTree::grow_list(Array<Node*>&, u32);

void DataTree::clear() {
    clear_macros();
    // Nodes keep their lists in the list pool and attribute names are borrowed from the string pool,
    // so no record holds anything beyond the pools: resetting the pools releases everything.
    _nodes.clear();
    _attribute_count = 0;
    _strings.reset();
    _wstrings.reset();
    _node_pool.reset();
    _attribute_pool.reset();
    _list_pool.reset();
    _root = -1;
}

void DataTree::create_root() {
    if (_root != -1)
        return;
    if (!ASSERT(_nodes.count() == 0))
        return;
    void* memory = new_record<Node>(_node_pool);
    const char* name = store_string("/");
    if (!memory || !name)
        return;
    Node* n = new (memory) Node(this, name, 0);
    if (!append_grown(_nodes, n, _node_growth))
        return;
    _root = 0;
}

DataTree::Node* DataTree::node(u32 id) const {
    return id < _nodes.count() ? _nodes[id] : nullptr;
}

i32 DataTree::node_id(const Node* n) const {
    if (!n || n->_tree != this || n->_id < 0 || u32(n->_id) >= _nodes.count() || _nodes[u32(n->_id)] != n)
        return -1;
    return n->_id;
}

i32 DataTree::add_node(u32 parent_id, const char* name) {
    if (!ASSERT(name))
        return -1;
    if (parent_id >= _nodes.count()) {
        Log::error(Channel, "invalid parent ID (%u), aborting add_node()\n", parent_id);
        return -1;
    }
    const char* copy = store_string(name);
    return copy ? append_node(parent_id, copy) : -1;
}

void DataTree::report_unlisted(u32 id, u32 parent_id) {
    Log::error(Channel, "no memory to list node %u under its parent %u\n", id, parent_id);
}

DataTree::Attribute* DataTree::add_attribute(u32 id, const char* name, const char* source) {
    if (id >= _nodes.count()) {
        Log::error(Channel, "invalid node ID (%u), aborting add_attribute()\n", id);
        return nullptr;
    }
    const char* name_copy = store_string(name ? name : "");
    const char* source_copy = source ? store_string(source) : nullptr;
    if (!name_copy || (source && !source_copy))
        return nullptr;
    return append_attribute(id, name_copy, StringUtil::hash(name_copy), source_copy);
}

DataTree::Node* DataTree::walk(const char* path) const {
    if (!path || path[0] != '/') {
        Log::error(Channel, "invalid path (%s), should start with '/'\n", path ? path : "(null)");
        return nullptr;
    }
    if (_root < 0) {
        Log::error(Channel, "attempt to get node in empty tree, aborting\n");
        return nullptr;
    }
    const size_t length = std::strlen(path);
    if (length > MaxPathLength) {
        Log::error(Channel, "path of %u characters is longer than %u, aborting\n", u32(length), MaxPathLength);
        return nullptr;
    }
    Node* at = _nodes[u32(_root)];
    if (path[1] == 0)
        return at;
    char name[MaxPathLength + 1];
    const char* p = path + 1;
    for (;;) {
        const char* slash = std::strchr(p, '/');
        const size_t n = slash ? size_t(slash - p) : std::strlen(p);
        std::memcpy(name, p, n);
        name[n] = 0;
        Node* child = at->find_child(name);
        if (!child) {
            Log::error(Channel, "\"%s\" has no childs named \"%s\"\n", at->_name, name);
            return nullptr;
        }
        at = child;
        if (!slash)
            return at;
        p = slash + 1;
    }
}

DataTree::Node* DataTree::get_node(const char* path) const {
    return walk(path);
}

i32 DataTree::get_node_id(const char* path) const {
    return node_id(walk(path));
}

DataTree::Attribute* DataTree::find_attribute(const char* path) const {
    if (_root < 0) {
        Log::error(Channel, "attempt to get node in empty tree, aborting\n");
        return nullptr;
    }
    if (!path)
        return nullptr;
    if (path[0] == '/')
        ++path;
    if (std::strlen(path) > MaxAttributePath)
        return nullptr;
    char buffer[MaxAttributePath + 1];
    char* elements[MaxPathElements + 1];
    u32 count = 0;
    StringUtil::tokenize(path, "/.", sizeof(buffer), buffer, MaxPathElements + 1, elements, &count);
    if (count < 2 || count > MaxPathElements)
        return nullptr;
    Node* at = _nodes[u32(_root)];
    for (u32 i = 0; i + 1 < count && at; ++i)
        at = at->find_child(elements[i]);
    return at ? at->find_attribute(elements[count - 1]) : nullptr;
}

bool DataTree::copy_node(const Node* source, u32 parent_id, bool recursive) {
    if (!source)
        return false;
    if (source->_tree == this) {
        // A copy into its own tree must not see the children it adds to itself.
        DataTree scratch;
        scratch.create_root();
        if (!scratch.copy_node(source, 0, recursive))
            return false;
        return copy_node(scratch.node(1), parent_id, recursive);
    }
    const i32 id = add_node(parent_id, source->_name);
    if (id < 0)
        return false;
    for (const Attribute* from : source->_attributes) {
        Attribute* to = add_attribute(u32(id), from->_name);
        if (!to)
            return false;
        to->_type = from->_type;
        switch (from->_type) {
        case typeString:
            to->_value.text = store_string(from->_value.text);
            break;
        case typeUTF16String:
            to->_value.wtext = store_wstring(from->_value.wtext);
            break;
        default:
            to->_value.all = 0;
            if (from->_type == typeBool)
                to->_value.flag = from->_value.flag;
            else if (from->_type == typeDate || from->_type == typeTimespan)
                to->_value.all = from->_value.all;
            else
                to->_value.word = from->_value.word;
            to->_source = from->_source ? store_string(from->_source) : nullptr;
            break;
        }
    }
    if (recursive)
        for (const Node* child : source->_children)
            if (!copy_node(child, u32(id), true))
                return false;
    return true;
}

char* DataTree::store_string(const char* text) {
    return _strings.store(text);
}

char16_t* DataTree::store_wstring(const char16_t* text) {
    if (!text)
        return nullptr;
    const u32 units = StringUtil::wstring_length(text);
    auto* copy = static_cast<char16_t*>(_wstrings.alloc((units + 1) * u32(sizeof(char16_t))));
    if (copy) {
        std::memcpy(copy, text, units * sizeof(char16_t));
        copy[units] = 0;
    }
    return copy;
}

char16_t* DataTree::store_wstring_from_utf8(const char* text) {
    char16_t buffer[4096];
    StringUtil::utf8_to_utf16(text, 4096, buffer);
    return store_wstring(buffer);
}

void DataTree::clear_macros() {
    _macros = FixedHashTab<Macro, MaxMacros>();
    _macro_count = 0;
}

void DataTree::add_macro(const char* name, const char* value) {
    if (!name || !value)
        return;
    const u32 key = StringUtil::hash(name);
    const bool known = key != 0 && _macros.find(key) != nullptr;
    if (!known && _macro_count >= MaxMacros)
        return;
    Macro macro{store_string(name), store_string(value)};
    if (!macro.name || !macro.value)
        return;
    if (_macros.insert(key, macro) >= 0 && !known)
        ++_macro_count;
}

const DataTree::Macro* DataTree::find_macro(const char* name) const {
    return name ? _macros.find(StringUtil::hash(name)) : nullptr;
}

// ---- Node ----

DataTree::Node* DataTree::Node::find_child(const char* name) const {
    if (!name)
        return nullptr;
    for (Node* child : _children)
        if (std::strcmp(child->_name, name) == 0)
            return child;
    return nullptr;
}

DataTree::Attribute* DataTree::Node::find_attribute(const char* name) const {
    if (!name)
        return nullptr;
    const u32 key = StringUtil::hash(name);
    for (Attribute* a : _attributes)
        if (a->_name_hash == key)
            return a;
    return nullptr;
}

u32 DataTree::Node::find_children(const char* pattern, Array<Node*>& out) const {
    out.clear();
    for (Node* child : _children)
        if (StringUtil::wildcard_match(pattern, child->_name))
            out.push_back(child);
    return out.count();
}
