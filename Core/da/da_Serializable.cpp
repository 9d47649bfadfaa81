// The per-object reflection interfaces: record accessors, Serializable's member operations, trees, files and
// text, bound values and macros. The registry and the bound files are in da_Serializable_registry.cpp.
#include "Core/da/da_Serializable.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/da/da_Utility.h"
#include "Core/da/script_ExpressionEvaluator.h"
#include "Core/io/io_FileSystem.h"
#include "Core/io/io_MemStream.h"
#include "Core/io/io_Stream.h"
#include "Core/math/Math.h"
#include "Core/str/StringUtil.h"

#include <cstring>

namespace {

constexpr const char* Channel = "Serializable";

// The float, int, string and long-string setters of an interface leave a bound path alone.
constexpr bool refused_when_bound(u32 kind) {
    return kind == attrFloat || kind == attrInt || kind == attrString || kind == attrLongString;
}

// The value of a bound text: its "$(eval" parts when it has any, else the text read as a number
// (surrounding blanks allowed). False for a text that is neither.
bool number_of_text(const char* text, f32& value) {
    if (std::strstr(text, "$(eval")) {
        value = Serializable::evaluate(text);
        return true;
    }
    const char* end = text;
    const f64 number = StringUtil::parse_float(text, &end);
    if (end == text)
        return false;
    while (*end == ' ' || *end == '\t')
        ++end;
    if (*end)
        return false;
    value = StringUtil::to_f32(number);
    return true;
}

} // namespace

AttributeAccessor::~AttributeAccessor() = default;

// ---------------------------------------------------------------------------------------------------------------
// Record accessors: one member name, never split
// ---------------------------------------------------------------------------------------------------------------

const AttributeTable* RecordAccessor::table() const {
    return _structure ? _structure->table() : _array ? _array->table() : nullptr;
}

u8* RecordAccessor::base() const {
    if (_structure)
        return _structure->record(_object);
    return _array ? _array->accessor_element(_object, _index) : nullptr;
}

u32 RecordAccessor::list_attributes(Array<AttributeInfo>& out) {
    const AttributeTable* t = table();
    if (!t) {
        out.clear();
        return 0;
    }
    return t->list_attributes(out, false);
}

u32 RecordAccessor::element_count(const char* name) {
    const AttributeTable* t = table();
    u8* b = base();
    return t && b ? t->element_count(b, name) : 0;
}

u32 RecordAccessor::element_capacity(const char* name) {
    const AttributeTable* t = table();
    return t ? t->element_capacity(name) : 0;
}

AttributeAccessor* RecordAccessor::create_accessor(const char* name, u32 index) {
    const AttributeTable* t = table();
    u8* b = base();
    return t && b ? t->create_accessor(b, name, index) : nullptr;
}

bool RecordAccessor::remove_element(const char* name, u32 index) {
    const AttributeTable* t = table();
    u8* b = base();
    return t && b && t->remove_element(b, name, index);
}

bool RecordAccessor::clear_array(const char* name) {
    const AttributeTable* t = table();
    u8* b = base();
    return t && b && t->clear_array(b, name);
}

bool RecordAccessor::insert_element(const char* name, u32 index) {
    const AttributeTable* t = table();
    u8* b = base();
    return t && b && t->insert_element(b, name, index);
}

bool RecordAccessor::reset_to_default(const char* path) {
    const AttributeTable* t = table();
    u8* b = base();
    return t && b && path && t->reset_to_default(b, &path, 1);
}

bool RecordAccessor::has_attribute(const char* path) {
    const AttributeTable* t = table();
    u8* b = base();
    return t && b && path && t->has_attribute(b, &path, 1);
}

#define TV_DEFINE_RECORD_FAMILY(suffix, kind, Get, Set)                                                                \
    bool RecordAccessor::has_##suffix(const char* path) {                                                              \
        const AttributeTable* t = table();                                                                             \
        u8* b = base();                                                                                                \
        return t && b && path && t->has_##suffix(b, &path, 1);                                                         \
    }                                                                                                                  \
    Get RecordAccessor::get_##suffix(const char* path) {                                                               \
        const AttributeTable* t = table();                                                                             \
        u8* b = base();                                                                                                \
        return t && b && path ? t->get_##suffix(b, &path, 1) : AttributeTable::get_##suffix##_absent();                \
    }                                                                                                                  \
    bool RecordAccessor::set_##suffix(const char* path, Set value) {                                                   \
        const AttributeTable* t = table();                                                                             \
        u8* b = base();                                                                                                \
        return t && b && path && t->set_##suffix(b, &path, 1, value);                                                  \
    }
TV_ATTRIBUTE_FAMILIES(TV_DEFINE_RECORD_FAMILY)
#undef TV_DEFINE_RECORD_FAMILY

// ---------------------------------------------------------------------------------------------------------------
// Serializable: member operations
// ---------------------------------------------------------------------------------------------------------------

Serializable::Serializable(void* object, const AttributeTable* table, const AttributeTable* base)
    : _object(object), _table(table), _base(base) {}

// Splits the path and hands (table, parts, count) to op: the own table when it has a member of the kind at
// that path (or when there is no base table), else the base table.
template <class F> decltype(auto) Serializable::route(u32 kind, const char* path, F&& op) {
    AttributePath parts;
    split_attribute_path(parts, path);
    const AttributeTable* t = _table;
    if (_base && _table) {
        u8* owner = nullptr;
        if (!_table->resolve(_object, parts.parts, parts.count, kind, &owner))
            t = _base;
    }
    return op(t, parts.parts, parts.count);
}

namespace {
constexpr u32 AnyKind = 0xFFFFFFFFu;
}

u32 Serializable::list_attributes(Array<AttributeInfo>& out) {
    u32 n = 0;
    bool append = false;
    if (_base) {
        n += _base->list_attributes(out, false);
        append = true;
    }
    if (_table)
        n += _table->list_attributes(out, append);
    return n;
}

u32 Serializable::element_count(const char* name) {
    u32 n = _table ? _table->element_count(_object, name) : 0;
    if (n == 0 && _base)
        n = _base->element_count(_object, name);
    return n;
}

u32 Serializable::element_capacity(const char* name) {
    u32 n = _table ? _table->element_capacity(name) : 0;
    if (n == 0 && _base)
        n = _base->element_capacity(name);
    return n;
}

AttributeAccessor* Serializable::create_accessor(const char* name, u32 index) {
    AttributeAccessor* a = _table ? _table->create_accessor(_object, name, index) : nullptr;
    if (!a && _base)
        a = _base->create_accessor(_object, name, index);
    return a;
}

bool Serializable::remove_element(const char* name, u32 index) {
    return _table && _table->remove_element(_object, name, index);
}

bool Serializable::clear_array(const char* name) {
    return _table && _table->clear_array(_object, name);
}

bool Serializable::insert_element(const char* name, u32 index) {
    return _table && _table->insert_element(_object, name, index);
}

bool Serializable::reset_to_default(const char* path) {
    return route(AnyKind, path, [&](const AttributeTable* t, const char* const* parts, u32 count) {
        return t && t->reset_to_default(_object, parts, count);
    });
}

bool Serializable::has_attribute(const char* path) {
    return route(AnyKind, path, [&](const AttributeTable* t, const char* const* parts, u32 count) {
        return t && t->has_attribute(_object, parts, count);
    });
}

#define TV_DEFINE_SERIALIZABLE_FAMILY(suffix, kind, Get, Set)                                                          \
    bool Serializable::has_##suffix(const char* path) {                                                                \
        return route(kind, path, [&](const AttributeTable* t, const char* const* parts, u32 count) {                   \
            return t && t->has_##suffix(_object, parts, count);                                                        \
        });                                                                                                            \
    }                                                                                                                  \
    Get Serializable::get_##suffix(const char* path) {                                                                 \
        return route(kind, path, [&](const AttributeTable* t, const char* const* parts, u32 count) -> Get {            \
            return t ? t->get_##suffix(_object, parts, count) : AttributeTable::get_##suffix##_absent();               \
        });                                                                                                            \
    }                                                                                                                  \
    bool Serializable::set_##suffix(const char* path, Set value) {                                                     \
        if (refused_when_bound(kind) && is_bound(path))                                                                \
            return false;                                                                                              \
        return route(kind, path, [&](const AttributeTable* t, const char* const* parts, u32 count) {                   \
            return t && t->set_##suffix(_object, parts, count, value);                                                 \
        });                                                                                                            \
    }
TV_ATTRIBUTE_FAMILIES(TV_DEFINE_SERIALIZABLE_FAMILY)
#undef TV_DEFINE_SERIALIZABLE_FAMILY

// ---------------------------------------------------------------------------------------------------------------
// Serializable: trees, files and text
// ---------------------------------------------------------------------------------------------------------------

bool Serializable::save(const DataTree::Node* node, DataTree* tree) {
    if (!tree || !_table)
        return false;
    const i32 id = tree->node_id(node);
    if (id < 0)
        return false;
    if (_base && !_base->save(_object, u32(id), tree))
        return false;
    if (!_table->save(_object, u32(id), tree))
        return false;
    save_bindings(_macro_names, _macro_values, _bindings, node, tree);
    return true;
}

bool Serializable::save_text_file(const char* file_name) {
    if (!file_name || !_table)
        return false;
    // The text is made whole before the file is opened, so that a member that cannot be written leaves the
    // file as it was.
    GrowOutMemStream text;
    AttributeTable::write_block_begin(0, _table->name(), &text);
    bool ok = !_base || _base->write_text(_object, 0, &text);
    ok = _table->write_text(_object, 0, &text) && ok;
    AttributeTable::write_block_end(0, &text);
    if (!ok) {
        Log::error(Channel, "\"%s\" is not written: a member could not be written\n", file_name);
        return false;
    }
    FileSystem* disk = FileSystem::Instance(0);
    OutStream* stream = disk->open_output(file_name);
    if (!stream)
        return false;
    const bool written = stream->write(text.data(), text.size()) == text.size();
    disk->close(stream);
    return written;
}

bool Serializable::load(const DataTree::Node* node) {
    if (!node || !_table)
        return false;
    if (_base && !_base->load(node, _object))
        return false;
    return _table->load(node, _object);
}

namespace {

// Loads the interface from the root's block named after its table; the warning names the source.
bool load_block(Serializable& s, DataTree& tree, const char* source) {
    const DataTree::Node* root = tree.node(u32(tree.root()));
    if (!ASSERT(root))
        return false;
    const char* name = s.table()->name();
    const DataTree::Node* block = root->find_child(name);
    if (!block) {
        Log::warning(name, "there's no root-node named \"%s\" in \"%s\"\n", name, source);
        return false;
    }
    return s.load(block);
}

} // namespace

bool Serializable::load_stream(InStream* stream) {
    return load_stream_named(stream, "stream");
}

bool Serializable::load_stream_named(InStream* stream, const char* name) {
    if (!stream || !_table)
        return false;
    name = name ? name : "stream";
    DataTree tree;
    if (!DataUtility::parse_stream(stream, &tree, name))
        return false;
    return load_block(*this, tree, name);
}

bool Serializable::load_file(const char* file_name) {
    if (!file_name || !_table)
        return false;
    DataTree tree;
    if (!DataUtility::parse_file(file_name, &tree))
        return false;
    return load_block(*this, tree, file_name);
}

void Serializable::print() {
    if (_base)
        _base->print(_object, 0);
    if (_table)
        _table->print(_object, 0);
}

void Serializable::set_defaults() {
    if (_base)
        _base->set_defaults(_object);
    if (_table)
        _table->set_defaults(_object);
}

// ---------------------------------------------------------------------------------------------------------------
// Bound values and macros
// ---------------------------------------------------------------------------------------------------------------

bool Serializable::is_bound(const char* path) const {
    return find_binding(path) != nullptr;
}

const Serializable::Binding* Serializable::find_binding(const char* path) const {
    if (!_bindings || !path)
        return nullptr;
    return _bindings->find(StringUtil::hash(path));
}

u32 Serializable::binding_count() const {
    u32 n = 0;
    if (_bindings)
        for (auto it = _bindings->begin(); it != _bindings->end(); ++it)
            ++n;
    return n;
}

bool Serializable::set_bound_value(const char* path, const char* text) {
    if (!path)
        return false;
    if (!text)
        text = "";
    FixedString<256> work(text);
    AttributePath parts;
    split_attribute_path(parts, path);
    if (parts.count == 0)
        return false;

    if (!_bindings)
        _bindings = new Bindings();
    if (_bindings) {
        Binding binding;
        binding.path = path;
        binding.text = text;
        _bindings->insert(StringUtil::hash(path), binding); // a full table records nothing (reported)
    }

    expand_macros(_macro_names, _macro_values, work);
    const char* expanded = work.text();
    // The setters of the tables themselves: a bound path is not refused here.
    auto table_of = [&](u32 kind) {
        u8* owner = nullptr;
        if (_table && _table->resolve(_object, parts.parts, parts.count, kind, &owner))
            return _table;
        return _base && _base->resolve(_object, parts.parts, parts.count, kind, &owner) ? _base : nullptr;
    };
    if (const AttributeTable* t = table_of(attrString))
        t->set_string(_object, parts.parts, parts.count, expanded);
    if (const AttributeTable* t = table_of(attrLongString)) {
        t->set_long_string(_object, parts.parts, parts.count, expanded);
        return true;
    }
    const AttributeTable* float_table = table_of(attrFloat);
    const AttributeTable* int_table = float_table ? nullptr : table_of(attrInt);
    if (!float_table && !int_table)
        return true;
    f32 value = 0.0f;
    if (!number_of_text(expanded, value)) {
        Log::warning(Channel, "\"%s\" is no number, \"%s\" keeps its value\n", expanded, path);
        return true;
    }
    if (float_table)
        float_table->set_float(_object, parts.parts, parts.count, value);
    else
        int_table->set_int(_object, parts.parts, parts.count, Mathf::truncate_to_int(value));
    return true;
}

bool Serializable::unbind(const char* path) {
    if (_bindings && path)
        _bindings->remove(StringUtil::hash(path));
    return true;
}

bool Serializable::clear_macros() {
    _macro_names.clear();
    _macro_values.clear();
    return true;
}

bool Serializable::add_macro(const char* name, const char* value) {
    if (_macro_names.count() >= MaxMacros || _macro_values.count() >= MaxMacros) {
        ASSERT(_macro_names.count() < MaxMacros); // "the container reports its capacity"
        return false;
    }
    _macro_names.push_back(FixedString<32>(name ? name : ""));
    _macro_values.push_back(FixedString<64>(value ? value : ""));
    return true;
}

void Serializable::expand_macros(const MacroNames& names, const MacroValues& values, FixedString<256>& text) {
    if (!ASSERT_MSG(names.count() == values.count(), "macro_name.count() == macro_val.count()"))
        return;
    char out[FixedString<256>::Capacity + 1];
    u32 length = 0;
    auto put = [&](const char* s, u32 n) {
        for (u32 i = 0; i < n && length < FixedString<256>::Capacity; ++i)
            out[length++] = s[i];
    };
    const char* p = text.text();
    while (*p) {
        if (p[0] == '$' && p[1] == '(' && std::strncmp(p + 2, "eval", 4) != 0) {
            const char* close = std::strchr(p + 2, ')');
            if (!close)
                break; // an unfinished reference ends the text
            const u32 n = u32(close - (p + 2));
            for (u32 i = 0; i < names.count(); ++i) {
                const char* name = names[i].text();
                if (std::strlen(name) == n && std::strncmp(name, p + 2, n) == 0) {
                    const char* v = values[i].text();
                    const u32 vl = u32(std::strlen(v));
                    if (vl > 2 && v[0] == '"' && v[vl - 1] == '"')
                        put(v + 1, vl - 2);
                    else
                        put(v, vl);
                    break;
                }
            }
            p = close + 1;
            continue;
        }
        put(p, 1);
        ++p;
    }
    out[length] = 0;
    text.assign(out);
}

f32 Serializable::evaluate(const char* text) {
    f32 value = 0.0f;
    if (!text)
        return value;
    const size_t length = std::strlen(text);
    for (size_t i = 0; i + 6 < length;) {
        if (std::strncmp(text + i, "$(eval", 6) != 0) {
            ++i;
            continue;
        }
        const size_t start = i + 6;
        size_t end = i + 2;
        for (int depth = 1; end < length; ++end) {
            if (text[end] == '(')
                ++depth;
            else if (text[end] == ')' && --depth == 0)
                break;
        }
        if (end >= length)
            break; // no closing ')'
        char expression[256];
        const size_t n = end - start < sizeof(expression) - 1 ? end - start : sizeof(expression) - 1;
        std::memcpy(expression, text + start, n);
        expression[n] = 0;
        ExpressionEvaluator evaluator;
        f32 result = 0.0f;
        if (evaluator.evaluate(expression, &result))
            value = result;
        i = end + 1;
    }
    return value;
}

void Serializable::save_bindings(const MacroNames& names, const MacroValues& values, const Bindings* bindings,
                                 const DataTree::Node* node, DataTree* tree) {
    if (!tree)
        return;
    tree->clear_macros();
    for (u32 i = 0; i < names.count() && i < values.count(); ++i)
        tree->add_macro(names[i].text(), values[i].text());
    if (!bindings || !node)
        return;
    for (auto it = bindings->begin(); it != bindings->end(); ++it) {
        char path[256];
        StringUtil::format(path, sizeof(path), "/%s/%s", node->name(), it->value.path.text());
        if (DataTree::Attribute* a = tree->find_attribute(path))
            a->set_source_text(tree, it->value.text.text());
    }
}
