// The generic operations on attribute tables.
//
//   1. Records and building
//   2. Look-ups and paths
//   3. Typed member families
//   4. Array members and listing
//   5. Loading, saving and defaults
//   6. Text output and log dumps
//   7. Handlers
#include "Core/da/da_AttributeTable.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/da/da_Serializable.h"
#include "Core/io/io_Stream.h"
#include "Core/math/Math.h"
#include "Core/str/StringUtil.h"

#include <cmath>
#include <cstring>

namespace {

constexpr const char* Channel = "Serializable";
constexpr u32 AnyKind = 0xFFFFFFFFu;

template <class T> T& member(u8* base, const AttributeRecord& r) {
    return *reinterpret_cast<T*>(base + r.offset);
}

const char* safe(const char* text) {
    return text ? text : "";
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// 1. Records and building
// ---------------------------------------------------------------------------------------------------------------

const char* AttributeRecord::name() const {
    if (kind == attrStructArray)
        return array ? array->type_name() : safe(stored_name);
    if (kind == attrStruct && !stored_name)
        return structure ? structure->type_name() : "";
    return safe(stored_name);
}

bool AttributeRecord::is_binary() const {
    return kind == attrFloat && semantics && std::strstr(semantics, "Binary");
}

AttributeTable::AttributeTable(const char* name, const char* registry_name, Factory factory)
    : _name(name), _registry_name(registry_name), _factory(factory), _records(MemoryManager::tmp_allocator()) {}

AttributeTable::~AttributeTable() {
    for (AttributeRecord& r : _records) {
        delete r.structure;
        delete r.array;
        r.structure = nullptr;
        r.array = nullptr;
    }
}

AttributeRecord* AttributeTable::append(const char* name, u32 kind, u32 offset, const char* semantics,
                                        const char* comment, const char* options) {
    AttributeRecord r{};
    r.stored_name = name;
    r.kind = kind;
    r.semantics = safe(semantics);
    r.comment = safe(comment);
    r.options = safe(options);
    r.offset = offset;
    const u32 at = _records.push_back(r);
    if (at == Array<AttributeRecord>::npos) {
        Log::error(Channel, "no room for attribute \"%s\" in \"%s\"\n", safe(name), this->name());
        return nullptr;
    }
    return &_records[at];
}

#define TV_ADD_SCALAR(fn, kind, Type, store)                                                                           \
    AttributeRecord* AttributeTable::fn(const char* name, u32 offset, Type def, const char* semantics,                 \
                                        const char* comment, const char* options) {                                    \
        AttributeRecord* r = append(name, kind, offset, semantics, comment, options);                                  \
        if (r)                                                                                                         \
            store;                                                                                                     \
        return r;                                                                                                      \
    }
TV_ADD_SCALAR(add_int, attrInt, i32, r->def.bits = u32(def))
TV_ADD_SCALAR(add_float, attrFloat, f32, r->def.bits = streambytes::float_bits(def))
TV_ADD_SCALAR(add_bool, attrBool, u8, r->def.bits = def)
TV_ADD_SCALAR(add_color, attrColor, u32, r->def.bits = def)
TV_ADD_SCALAR(add_string, attrString, const char*, r->def.text = def)
TV_ADD_SCALAR(add_date, attrDate, i64, r->def.bits = u64(def))
TV_ADD_SCALAR(add_timespan, attrTimespan, i64, r->def.bits = u64(def))
TV_ADD_SCALAR(add_long_string, attrLongString, const char*, r->def.text = def)
TV_ADD_SCALAR(add_wstring, attrWString, const char16_t*, ((void)def, r->def.wtext = u""))
TV_ADD_SCALAR(add_long_wstring, attrLongWString, const char16_t*, r->def.wtext = def)
TV_ADD_SCALAR(add_name, attrName, const char*, r->def.text = def)
#undef TV_ADD_SCALAR

AttributeRecord* AttributeTable::add_enum(const char* name, u32 offset, const char* enum_type, const char* def_item,
                                          const char* semantics, const char* comment, const char* options) {
    AttributeRecord* r = append(name, attrEnum, offset, semantics, comment, options);
    if (r) {
        r->type_name = enum_type;
        r->def.text = def_item;
    }
    return r;
}

AttributeRecord* AttributeTable::add_tag_set(const char* name, u32 offset, const char* tag_set_type,
                                             const char* def_tags, const char* semantics, const char* comment,
                                             const char* options) {
    AttributeRecord* r = append(name, attrTagSet, offset, semantics, comment, options);
    if (r) {
        r->type_name = tag_set_type;
        r->def.text = def_tags;
    }
    return r;
}

AttributeRecord* AttributeTable::add_struct(u32 offset, const AttributeTable* nested, const char* name,
                                            const char* comment, const char* options, const char* semantics) {
    AttributeRecord* r = append(name, attrStruct, offset, semantics, comment, options);
    if (r)
        r->structure = new StructHandler(nested, offset, name);
    return r;
}

AttributeRecord* AttributeTable::add_struct_array(u32 offset, const AttributeTable* element_table, u32 items_offset,
                                                  u32 element_size, u32 capacity, const char* comment,
                                                  const char* options, const char* semantics) {
    AttributeRecord* r = append("", attrStructArray, offset, semantics, comment, options);
    if (r)
        r->array = new StructArrayHandler(element_table, offset, items_offset, element_size, capacity);
    return r;
}

void AttributeTable::finish() {
    for (AttributeRecord& r : _records) {
        if (r.kind == attrStruct && r.structure) {
            const char* n = r.structure->type_name();
            r.stored_name = n[0] ? n : nullptr;
        } else if (r.kind == attrStructArray && r.array) {
            const char* n = r.array->type_name();
            r.stored_name = n[0] ? n : nullptr;
        }
    }
}

// ---------------------------------------------------------------------------------------------------------------
// 2. Look-ups and paths
// ---------------------------------------------------------------------------------------------------------------

void split_attribute_path(AttributePath& out, const char* path, const char* separators) {
    out.count = 0;
    out.text[0] = 0;
    if (!path || !path[0])
        return;
    if (std::strlen(path) > AttributePath::MaxLength) {
        Log::warning(Channel, "attribute path longer than %u characters, ignored: \"%.40s...\"\n",
                     AttributePath::MaxLength, path);
        return;
    }
    char* tokens[AttributePath::MaxParts];
    StringUtil::tokenize(path, separators ? separators : ".", sizeof(out.text), out.text, AttributePath::MaxParts,
                         tokens, &out.count);
    for (u32 i = 0; i < out.count; ++i)
        out.parts[i] = tokens[i];
}

const AttributeRecord* AttributeTable::find_by_name(const char* name) const {
    if (!name)
        return nullptr;
    for (const AttributeRecord& r : _records)
        if (std::strcmp(r.name(), name) == 0)
            return &r;
    return nullptr;
}

const AttributeRecord* AttributeTable::find(u32 kind, const char* part, u32* index) const {
    if (!part)
        return nullptr;
    const size_t length = std::strlen(part);
    size_t name_length = length;
    if (length > 0 && part[length - 1] == ']') {
        const char* open = std::strrchr(part, '[');
        if (!open)
            return nullptr;
        u64 value = 0;
        for (const char* p = open + 1; p < part + length - 1; ++p) {
            if (*p < '0' || *p > '9')
                return nullptr;
            value = value * 10 + u64(*p - '0');
            if (value > 0xFFFFFFFFull)
                value = 0xFFFFFFFFull; // far beyond every capacity; refused where the element is taken
        }
        name_length = size_t(open - part);
        for (const AttributeRecord& r : _records) {
            if (r.kind != kind)
                continue;
            const char* n = r.name();
            if (std::strlen(n) == name_length && std::strncmp(n, part, name_length) == 0) {
                if (index)
                    *index = u32(value);
                return &r;
            }
        }
        return nullptr;
    }
    for (const AttributeRecord& r : _records)
        if (r.kind == kind && std::strcmp(r.name(), part) == 0)
            return &r;
    return nullptr;
}

const AttributeRecord* AttributeTable::resolve(void* object, const char* const* parts, u32 count, u32 kind,
                                               u8** owner) const {
    if (!object || !parts || count == 0)
        return nullptr;
    u8* base = static_cast<u8*>(object);
    if (count == 1) {
        const AttributeRecord* r = kind == AnyKind ? find_by_name(parts[0]) : find(kind, parts[0]);
        if (r && owner)
            *owner = base;
        return r;
    }
    u32 index = 0;
    if (const AttributeRecord* r = find(attrStructArray, parts[0], &index)) {
        u8* element = r->array ? r->array->live_element(base, index) : nullptr;
        const AttributeTable* t = r->array ? r->array->table() : nullptr;
        return element && t ? t->resolve(element, parts + 1, count - 1, kind, owner) : nullptr;
    }
    if (const AttributeRecord* r = find(attrStruct, parts[0], &index)) {
        const AttributeTable* t = r->structure ? r->structure->table() : nullptr;
        return t ? t->resolve(r->structure->record(base), parts + 1, count - 1, kind, owner) : nullptr;
    }
    return nullptr;
}

bool AttributeTable::has_attribute(void* object, const char* const* parts, u32 count) const {
    return resolve(object, parts, count, AnyKind, nullptr) != nullptr;
}

bool AttributeTable::reset_to_default(void* object, const char* const* parts, u32 count) const {
    if (!object || !parts || count == 0)
        return false;
    u8* base = static_cast<u8*>(object);
    if (count > 1) {
        u32 index = 0;
        if (const AttributeRecord* r = find(attrStructArray, parts[0], &index)) {
            // Paths name only the live elements, as the other path operations do.
            u8* element = r->array ? r->array->live_element(base, index) : nullptr;
            return element && r->array->table() && r->array->table()->reset_to_default(element, parts + 1, count - 1);
        }
        if (const AttributeRecord* r = find(attrStruct, parts[0], &index))
            return r->structure && r->structure->reset_to_default(base, parts + 1, count - 1);
        return false;
    }
    for (const AttributeRecord& r : _records)
        if (std::strcmp(r.name(), parts[0]) == 0)
            set_default(r, base);
    return false;
}

// ---------------------------------------------------------------------------------------------------------------
// 3. Typed member families
// ---------------------------------------------------------------------------------------------------------------

namespace {

// Reading and writing one member of each kind at its address.
i32 read_int(u8* p) {
    return *reinterpret_cast<i32*>(p);
}
f32 read_float(u8* p) {
    return *reinterpret_cast<f32*>(p);
}
bool read_bool(u8* p) {
    return *p != 0;
}
u32 read_color(u8* p) {
    return *reinterpret_cast<u32*>(p);
}
const char* read_string(u8* p) {
    return reinterpret_cast<FixedString<64>*>(p)->text();
}
Date read_date(u8* p) {
    return *reinterpret_cast<Date*>(p);
}
Timespan read_timespan(u8* p) {
    return *reinterpret_cast<Timespan*>(p);
}
const char* read_long_string(u8* p) {
    return reinterpret_cast<FixedString<256>*>(p)->text();
}
const char16_t* read_wstring(u8* p) {
    return reinterpret_cast<FixedWString<256>*>(p)->text();
}
const char16_t* read_long_wstring(u8* p) {
    return reinterpret_cast<FixedWString<2048>*>(p)->text();
}
const ShortName& read_name(u8* p) {
    return *reinterpret_cast<ShortName*>(p);
}
Enum read_enum(u8* p) {
    return *reinterpret_cast<Enum*>(p);
}
TagSet read_tag_set(u8* p) {
    return *reinterpret_cast<TagSet*>(p);
}

bool write_int(u8* p, i32 v) {
    *reinterpret_cast<i32*>(p) = v;
    return true;
}
bool write_float(u8* p, f32 v) {
    *reinterpret_cast<f32*>(p) = v;
    return true;
}
bool write_bool(u8* p, bool v) {
    *p = v ? 1 : 0;
    return true;
}
bool write_color(u8* p, u32 v) {
    *reinterpret_cast<u32*>(p) = v;
    return true;
}
bool write_string(u8* p, const char* v) {
    if (!v)
        return false;
    reinterpret_cast<FixedString<64>*>(p)->assign(v);
    return true;
}
bool write_date(u8* p, Date v) {
    *reinterpret_cast<Date*>(p) = v;
    return true;
}
bool write_timespan(u8* p, Timespan v) {
    *reinterpret_cast<Timespan*>(p) = v;
    return true;
}
bool write_long_string(u8* p, const char* v) {
    if (!v)
        return false;
    reinterpret_cast<FixedString<256>*>(p)->assign(v);
    return true;
}
bool write_wstring(u8* p, const char16_t* v) {
    if (!v)
        return false;
    reinterpret_cast<FixedWString<256>*>(p)->assign(v);
    return true;
}
bool write_long_wstring(u8* p, const char16_t* v) {
    if (!v)
        return false;
    reinterpret_cast<FixedWString<2048>*>(p)->assign(v);
    return true;
}
bool write_name(u8* p, const char* v) {
    if (!v)
        return false;
    reinterpret_cast<ShortName*>(p)->assign(v);
    return true;
}
// Within the member's current type: an unknown item is reported by the Enum and keeps the value.
bool write_enum(u8* p, const char* v) {
    if (!v)
        return false;
    reinterpret_cast<Enum*>(p)->assign(v);
    return true;
}
bool write_tag_set(u8* p, const char* v) {
    if (!v)
        return false;
    reinterpret_cast<TagSet*>(p)->assign(v);
    return true;
}

} // namespace

i32 AttributeTable::get_int_absent() {
    return 0;
}
f32 AttributeTable::get_float_absent() {
    return 0.0f;
}
bool AttributeTable::get_bool_absent() {
    return false;
}
u32 AttributeTable::get_color_absent() {
    return 0xFFFFFFFFu;
}
const char* AttributeTable::get_string_absent() {
    return nullptr;
}
Date AttributeTable::get_date_absent() {
    return Date();
}
Timespan AttributeTable::get_timespan_absent() {
    return Timespan();
}
const char* AttributeTable::get_long_string_absent() {
    return nullptr;
}
const char16_t* AttributeTable::get_wstring_absent() {
    return nullptr;
}
const char16_t* AttributeTable::get_long_wstring_absent() {
    return nullptr;
}
const ShortName& AttributeTable::get_name_absent() {
    static const ShortName dummy("<dummy>");
    return dummy;
}
Enum AttributeTable::get_enum_absent() {
    return Enum();
}
TagSet AttributeTable::get_tag_set_absent() {
    return TagSet();
}

#define TV_DEFINE_TABLE_FAMILY(suffix, kind, Get, Set)                                                                 \
    bool AttributeTable::has_##suffix(void* object, const char* const* parts, u32 count) const {                       \
        return resolve(object, parts, count, kind, nullptr) != nullptr;                                                \
    }                                                                                                                  \
    Get AttributeTable::get_##suffix(void* object, const char* const* parts, u32 count) const {                        \
        u8* owner = nullptr;                                                                                           \
        const AttributeRecord* r = resolve(object, parts, count, kind, &owner);                                        \
        return r ? read_##suffix(owner + r->offset) : get_##suffix##_absent();                                         \
    }                                                                                                                  \
    bool AttributeTable::set_##suffix(void* object, const char* const* parts, u32 count, Set value) const {            \
        u8* owner = nullptr;                                                                                           \
        const AttributeRecord* r = resolve(object, parts, count, kind, &owner);                                        \
        return r && write_##suffix(owner + r->offset, value);                                                          \
    }
TV_ATTRIBUTE_FAMILIES(TV_DEFINE_TABLE_FAMILY)
#undef TV_DEFINE_TABLE_FAMILY

// ---------------------------------------------------------------------------------------------------------------
// 4. Array members and listing
// ---------------------------------------------------------------------------------------------------------------

namespace {

const AttributeRecord* find_nested(const Array<AttributeRecord>& records, const char* name) {
    if (!name)
        return nullptr;
    for (const AttributeRecord& r : records)
        if ((r.kind == attrStruct || r.kind == attrStructArray) && std::strcmp(r.name(), name) == 0)
            return &r;
    return nullptr;
}

const AttributeRecord* find_array(const Array<AttributeRecord>& records, const char* name) {
    if (!name)
        return nullptr;
    for (const AttributeRecord& r : records)
        if (r.kind == attrStructArray && r.array && std::strcmp(r.name(), name) == 0)
            return &r;
    return nullptr;
}

} // namespace

u32 AttributeTable::element_count(void* object, const char* name) const {
    const AttributeRecord* r = find_nested(_records, name);
    if (!r || !object)
        return 0;
    if (r->kind == attrStruct)
        return 1;
    return r->array ? r->array->count(object) : 0;
}

u32 AttributeTable::element_capacity(const char* name) const {
    const AttributeRecord* r = find_nested(_records, name);
    if (!r)
        return 0;
    if (r->kind == attrStruct)
        return 1;
    return r->array ? r->array->capacity() : 0;
}

AttributeAccessor* AttributeTable::create_accessor(void* object, const char* name, u32 index) const {
    const AttributeRecord* r = find_nested(_records, name);
    if (!r || !object)
        return nullptr;
    if (r->kind == attrStruct)
        return r->structure ? r->structure->create_accessor(object) : nullptr;
    return r->array ? r->array->create_accessor(object, index) : nullptr;
}

bool AttributeTable::remove_element(void* object, const char* name, u32 index) const {
    const AttributeRecord* r = find_array(_records, name);
    return r && object && r->array->remove_element(object, index);
}

bool AttributeTable::insert_element(void* object, const char* name, u32 index) const {
    const AttributeRecord* r = find_array(_records, name);
    return r && object && r->array->insert_element(object, index);
}

bool AttributeTable::clear_array(void* object, const char* name) const {
    const AttributeRecord* r = find(attrStructArray, name);
    if (!r || !r->array || !object)
        return false;
    r->array->clear(object);
    return true;
}

u32 AttributeTable::list_attributes(Array<AttributeInfo>& out, bool append) const {
    const u32 first = append ? out.count() : 0;
    if (!out.resize(first + _records.count())) {
        Log::error(Channel, "no room to list the attributes of \"%s\"\n", name());
        return 0;
    }
    for (u32 i = 0; i < _records.count(); ++i) {
        const AttributeRecord& r = _records[i];
        out[first + i] = AttributeInfo{r.name(), r.kind, r.semantics, r.comment, r.options};
    }
    return _records.count();
}

// ---------------------------------------------------------------------------------------------------------------
// 5. Loading, saving and defaults
// ---------------------------------------------------------------------------------------------------------------

namespace {

// Whether a tree value of the type can be read into a member of the kind.
bool accepts(u32 kind, i32 type) {
    switch (kind) {
    case attrInt:
    case attrFloat:
        return type == DataTree::typeNumber || type == DataTree::typeBinaryFloat;
    case attrBool:
        return type == DataTree::typeBool;
    case attrColor:
        return type == DataTree::typeColor;
    case attrDate:
    case attrTimespan:
        return type == DataTree::typeDate || type == DataTree::typeTimespan;
    case attrWString:
    case attrLongWString:
        return type == DataTree::typeUTF16String;
    default:
        return type == DataTree::typeString;
    }
}

// For a member that takes text, the text of a quoted value the reader typed otherwise ("01" read as a number): its
// source text, when that is no reference to expand. Null for everything else.
const char* quoted_text(u32 kind, const DataTree::Attribute& a) {
    if ((kind != attrString && kind != attrLongString && kind != attrName) || a.type() == DataTree::typeString)
        return nullptr;
    const char* source = a.source_text();
    return source && !std::strstr(source, "$(") ? source : nullptr;
}

// Reports a value of the wrong type through the getter's own check.
void report_type(u32 kind, const DataTree::Attribute& a) {
    switch (kind) {
    case attrInt:
    case attrFloat:
        (void)a.get_number();
        break;
    case attrBool:
        (void)a.get_bool();
        break;
    case attrColor:
        (void)a.get_color();
        break;
    case attrDate:
    case attrTimespan:
        (void)a.get_date();
        break;
    case attrWString:
    case attrLongWString:
        (void)a.get_wstring();
        break;
    default:
        (void)a.get_string();
        break;
    }
}

} // namespace

bool AttributeTable::load(const DataTree::Node* node, void* object) const {
    if (!node || !object)
        return false;
    u8* base = static_cast<u8*>(object);
    for (const AttributeRecord& r : _records) {
        if (r.kind == attrStruct) {
            if (r.structure)
                r.structure->load(node, base, r.name());
            continue;
        }
        if (r.kind == attrStructArray) {
            if (r.array)
                r.array->load(node, base);
            continue;
        }
        if (r.kind >= attrKindCount)
            continue;
        const DataTree::Attribute* a = node->find_attribute(safe(r.stored_name));
        if (!a)
            continue;
        if (const char* text = quoted_text(r.kind, *a)) {
            u8* p = base + r.offset;
            if (r.kind == attrString)
                write_string(p, text);
            else if (r.kind == attrLongString)
                write_long_string(p, text);
            else
                write_name(p, text);
            continue;
        }
        if (!accepts(r.kind, a->type())) {
            report_type(r.kind, *a); // the member keeps its value
            continue;
        }
        u8* p = base + r.offset;
        switch (r.kind) {
        case attrInt:
            write_int(p, Mathf::truncate_to_int(a->get_number()));
            break;
        case attrFloat:
            write_float(p, a->get_number());
            break;
        case attrBool:
            write_bool(p, a->get_bool());
            break;
        case attrColor:
            write_color(p, a->get_color());
            break;
        case attrString:
            write_string(p, a->get_string());
            break;
        case attrDate:
            write_date(p, a->get_date());
            break;
        case attrTimespan:
            write_timespan(p, a->get_timespan());
            break;
        case attrLongString:
            write_long_string(p, a->get_string());
            break;
        case attrWString:
            write_wstring(p, a->get_wstring());
            break;
        case attrLongWString:
            write_long_wstring(p, a->get_wstring());
            break;
        case attrName:
            write_name(p, a->get_string());
            break;
        case attrEnum:
            write_enum(p, a->get_string());
            break;
        case attrTagSet:
            write_tag_set(p, a->get_string());
            break;
        default:
            break;
        }
    }
    return true;
}

bool AttributeTable::save(void* object, u32 node_id, DataTree* tree) const {
    if (!object || !tree)
        return false;
    u8* base = static_cast<u8*>(object);
    bool ok = true;
    for (const AttributeRecord& r : _records) {
        if (r.kind == attrStruct) {
            if (!r.structure)
                continue;
            const i32 child = tree->add_node(node_id, r.name());
            ok = child >= 0 && r.structure->save(base, u32(child), tree) && ok;
            continue;
        }
        if (r.kind == attrStructArray) {
            ok = (!r.array || r.array->save(base, node_id, tree)) && ok;
            continue;
        }
        if (r.kind >= attrKindCount)
            continue;
        DataTree::Attribute* a = tree->add_attribute(node_id, safe(r.stored_name));
        if (!a) {
            ok = false;
            continue;
        }
        u8* p = base + r.offset;
        switch (r.kind) {
        case attrInt:
            a->set_number(f32(read_int(p)));
            break;
        case attrFloat:
            a->set_number(read_float(p), r.is_binary());
            break;
        case attrBool:
            a->set_bool(read_bool(p));
            break;
        case attrColor:
            a->set_color(read_color(p));
            break;
        case attrString:
            a->set_string(tree, read_string(p));
            break;
        case attrDate:
            a->set_date(read_date(p));
            break;
        case attrTimespan:
            a->set_timespan(read_timespan(p));
            break;
        case attrLongString:
            a->set_string(tree, read_long_string(p));
            break;
        case attrWString:
            a->set_wstring(tree, read_wstring(p));
            break;
        case attrLongWString:
            a->set_wstring(tree, read_long_wstring(p));
            break;
        case attrName:
            a->set_string(tree, read_name(p).text());
            break;
        case attrEnum:
            a->set_string(tree, read_enum(p).name());
            break;
        case attrTagSet:
            a->set_string(tree, read_tag_set(p).to_text().c_str());
            break;
        default:
            break;
        }
    }
    return ok;
}

void AttributeTable::set_default(const AttributeRecord& r, u8* base) const {
    u8* p = base + r.offset;
    switch (r.kind) {
    case attrInt:
    case attrFloat:
    case attrColor:
        *reinterpret_cast<u32*>(p) = u32(r.def.bits);
        break;
    case attrBool:
        *p = u8(r.def.bits);
        break;
    case attrString:
        reinterpret_cast<FixedString<64>*>(p)->assign(safe(r.def.text));
        break;
    case attrLongString:
        reinterpret_cast<FixedString<256>*>(p)->assign(safe(r.def.text));
        break;
    case attrDate:
        *reinterpret_cast<Date*>(p) = Date(u32(r.def.bits), u32(r.def.bits >> 32));
        break;
    case attrTimespan:
        *reinterpret_cast<Timespan*>(p) = Timespan(u32(r.def.bits), u32(r.def.bits >> 32));
        break;
    case attrWString:
        reinterpret_cast<FixedWString<256>*>(p)->assign(u"");
        break;
    case attrLongWString:
        reinterpret_cast<FixedWString<2048>*>(p)->assign(r.def.wtext ? r.def.wtext : u"");
        break;
    case attrName:
        reinterpret_cast<ShortName*>(p)->assign(safe(r.def.text));
        break;
    case attrEnum: {
        Enum& e = *reinterpret_cast<Enum*>(p);
        e.set_type(StringUtil::hash(safe(r.type_name)));
        if (r.def.text)
            e.assign(r.def.text);
        break;
    }
    case attrTagSet: {
        TagSet& t = *reinterpret_cast<TagSet*>(p);
        t.set_type(StringUtil::hash(safe(r.type_name)));
        t.assign(safe(r.def.text));
        break;
    }
    case attrStruct:
        if (r.structure)
            r.structure->set_defaults(base);
        break;
    case attrStructArray:
        if (r.array)
            r.array->clear(base);
        break;
    default:
        break;
    }
}

void AttributeTable::set_defaults(void* object) const {
    if (!object)
        return;
    for (const AttributeRecord& r : _records)
        set_default(r, static_cast<u8*>(object));
}

// ---------------------------------------------------------------------------------------------------------------
// 6. Text output and log dumps
// ---------------------------------------------------------------------------------------------------------------

namespace {

constexpr u32 IndentSize = 128;

// count spaces, at most IndentSize - 1.
const char* indentation(char (&buffer)[IndentSize], u32 count) {
    if (count > IndentSize - 1)
        count = IndentSize - 1;
    std::memset(buffer, ' ', count);
    buffer[count] = 0;
    return buffer;
}

// Bounded output of the text encoders; a piece that does not fit is dropped with everything after it.
struct TextOut {
    char* out;
    u32 size;
    u32 length = 0;
    bool full = false;
    TextOut(char* buffer, u32 bytes) : out(buffer), size(bytes) { out[0] = 0; }
    void put(const char* text, u32 n) {
        if (full || length + n + 1 > size) {
            full = true;
            return;
        }
        std::memcpy(out + length, text, n);
        length += n;
        out[length] = 0;
    }
};

// "$()" is the empty reference, which the reader removes from a value once it has read it: written between two
// characters that would otherwise mean something together, it keeps them apart. The pairs it separates: a
// reference "$(" (which the text's own "$(" would start), "*/" (an error outside a block comment), and in long
// brackets also the comment openers "//" and "/*" and the early close "]]".
constexpr const char* Guard = "$()";

bool is_marker(char a, char b, bool brackets) {
    if ((a == '$' && b == '(') || (a == '*' && b == '/'))
        return true;
    return brackets && ((a == '/' && (b == '/' || b == '*')) || (a == ']' && b == ']'));
}

// One written character, with the guard before it when it would form a marker with the one before.
void put_char(TextOut& o, char c, bool brackets) {
    if (o.length > 0 && is_marker(o.out[o.length - 1], c, brackets))
        o.put(Guard, 3);
    o.put(&c, 1);
}

// The body of a quoted text value (between the quotes). A backslash is doubled when the reader would otherwise
// take it with what follows it: the letter n, a quote or a backslash, also those an escape begins with, and the
// closing quote. The reader has no form of a carriage return (every one it reads is a line break), so carriage
// returns are dropped and a CR LF reads back as one line break.
void escape_config_text(const char* src, TextOut& o) {
    const char* p = src ? src : "";
    auto next = [](const char* q) {
        while (*q == '\r')
            ++q;
        return *q;
    };
    for (; *p && !o.full; ++p) {
        const char c = *p;
        if (c == '\r')
            continue;
        if (c == '"') {
            put_char(o, '\\', false);
            put_char(o, '"', false);
        } else if (c == '\n') {
            put_char(o, '\\', false);
            put_char(o, 'n', false);
        } else if (c == '\\') {
            const char n = next(p + 1);
            put_char(o, '\\', false);
            if (n == 'n' || n == '"' || n == '\\' || n == '\n' || n == 0)
                put_char(o, '\\', false);
        } else {
            put_char(o, c, false);
        }
    }
    // A backslash right after the opening quote or right before the closing one is kept from it.
    if (!o.full && o.length > 0 && o.out[0] == '\\') {
        if (o.length + 3 + 1 > o.size) {
            o.full = true;
        } else {
            std::memmove(o.out + 3, o.out, o.length + 1);
            std::memcpy(o.out, Guard, 3);
            o.length += 3;
        }
    }
    if (!o.full && o.length > 0 && o.out[o.length - 1] == '\\')
        o.put(Guard, 3);
}

// The body of a long-bracket value (between "[[" and "]]"); carriage returns are dropped as in quoted texts.
void escape_config_wide_text(const char* src, TextOut& o) {
    for (const char* p = src ? src : ""; *p && !o.full; ++p)
        if (*p != '\r')
            put_char(o, *p, true);
    // "]" before the closing "]]" would close the value one character early.
    if (!o.full && o.length > 0 && o.out[o.length - 1] == ']')
        o.put(Guard, 3);
}

// Whether the reader gives the body back as written, else logs why the member's text is not written: a text
// holding an expression "$(eval" with anything after it (the reader evaluates every such expression, and no
// written form avoids it), or one longer than a value the reader takes.
bool writable_body(const TextOut& o, const char* table, const char* member) {
    if (o.full) {
        Log::error(Channel, "the text of \"%s\" in \"%s\" is too long to write; the member is not written\n", member,
                   table);
        return false;
    }
    // What the reader has after removing the guards, which is what it looks for expressions in.
    constexpr u32 MaxValueText = 1023;
    char expanded[MaxValueText + 2];
    u32 n = 0;
    for (u32 i = 0; i < o.length && n <= MaxValueText;) {
        if (std::strncmp(o.out + i, Guard, 3) == 0) {
            i += 3;
            continue;
        }
        expanded[n++] = o.out[i++];
    }
    expanded[n] = 0;
    for (const char* e = std::strstr(expanded, "$(eval"); e; e = std::strstr(e + 1, "$(eval")) {
        if (e[6] != 0) {
            Log::error(Channel,
                       "the text of \"%s\" in \"%s\" holds an expression \"$(eval\" that reading would evaluate; the "
                       "member is not written\n",
                       member, table);
            return false;
        }
    }
    if (n > MaxValueText || o.length + 4 > 4095) {
        Log::error(Channel, "the text of \"%s\" in \"%s\" is too long to write; the member is not written\n", member,
                   table);
        return false;
    }
    return true;
}

} // namespace

void AttributeTable::write_block_begin(u32 level, const char* name, OutStream* stream) {
    if (!stream)
        return;
    char indent[IndentSize];
    indentation(indent, 4 * level);
    stream->printf("%s%s\n%s{\n", indent, safe(name), indent);
}

void AttributeTable::write_block_end(u32 level, OutStream* stream) {
    if (!stream)
        return;
    char indent[IndentSize];
    stream->printf("%s}\n", indentation(indent, 4 * level));
}

namespace {

// "%.6f" cut to 13 characters; an uncut text loses its trailing zeros and then a trailing '.'. A value
// whose integer digits alone exceed 13 characters is written whole without decimals instead (such a
// float is an integer), since cutting would change its magnitude.
void format_float_text(char (&buffer)[64], f32 value) {
    char full[64];
    StringUtil::format(full, sizeof(full), "%.6f", f64(value));
    const char* dot = std::strchr(full, '.');
    if (dot && dot - full > 13) {
        StringUtil::format(buffer, sizeof(buffer), "%.0f", f64(value));
        return;
    }
    char cut[14];
    const int n = StringUtil::format(cut, sizeof(cut), "%.6f", f64(value));
    std::memcpy(buffer, cut, sizeof(cut));
    if (n == int(sizeof(cut)))
        return;
    size_t length = std::strlen(buffer);
    if (std::strchr(buffer, '.')) {
        while (length > 0 && buffer[length - 1] == '0')
            buffer[--length] = 0;
        if (length > 0 && buffer[length - 1] == '.')
            buffer[--length] = 0;
    }
}

// One line "<indent>    <name>:<letter> = <open><body><close>\n", the body written as it is.
void write_text_line(OutStream* s, const char* indent, const char* name, char letter, const char* open,
                     const char* body, const char* close) {
    s->printf("%s    %s:%c = %s", indent, name, letter, open);
    s->write(body, u32(std::strlen(body)));
    s->printf("%s\n", close);
}

} // namespace

bool AttributeTable::write_text(void* object, u32 level, OutStream* stream) const {
    if (!object || !stream)
        return false;
    u8* base = static_cast<u8*>(object);
    char indent[IndentSize];
    indentation(indent, 4 * level);
    bool ok = true;
    for (const AttributeRecord& r : _records) {
        u8* p = base + r.offset;
        const char* n = r.name();
        switch (r.kind) {
        case attrInt:
            stream->printf("%s    %s:n = %i\n", indent, n, read_int(p));
            break;
        case attrFloat:
            if (r.is_binary()) {
                stream->printf("%s    %s:f = 0x%08X /* %.4f  */\n", indent, n, streambytes::float_bits(read_float(p)),
                               f64(read_float(p)));
            } else {
                char text[64];
                format_float_text(text, read_float(p));
                stream->printf("%s    %s:n = %s\n", indent, n, text);
            }
            break;
        case attrBool:
            stream->printf("%s    %s:b = %s\n", indent, n, read_bool(p) ? "true" : "false");
            break;
        case attrColor: {
            const u32 w = read_color(p);
            stream->printf("%s    %s:c = #%02X%02X%02X%02X\n", indent, n, (w >> 16) & 0xFFu, (w >> 8) & 0xFFu,
                           w & 0xFFu, (w >> 24) & 0xFFu);
            break;
        }
        case attrString:
        case attrLongString:
        case attrName:
        case attrTagSet: {
            const char* text = r.kind == attrString       ? read_string(p)
                               : r.kind == attrLongString ? read_long_string(p)
                               : r.kind == attrName       ? read_name(p).text()
                                                          : nullptr;
            TagSet::Text tags;
            if (r.kind == attrTagSet) {
                tags = read_tag_set(p).to_text();
                text = tags.c_str();
            }
            char escaped[4 * 256 + 16];
            TextOut o(escaped, sizeof(escaped));
            escape_config_text(text, o);
            if (writable_body(o, name(), n))
                write_text_line(stream, indent, n, 's', "\"", escaped, "\"");
            else
                ok = false;
            break;
        }
        case attrDate: {
            char text[64];
            read_date(p).to_string(sizeof(text), text);
            stream->printf("%s    %s:d = \"%s\"\n", indent, n, text);
            break;
        }
        case attrTimespan: {
            char text[64];
            read_timespan(p).to_string(sizeof(text), text);
            const size_t length = std::strlen(text);
            if (length > 0 && text[length - 1] == '\n')
                text[length - 1] = 0;
            stream->printf("%s    %s:t = \"%s\"\n", indent, n, text);
            break;
        }
        case attrWString:
        case attrLongWString: {
            const bool longer = r.kind == attrLongWString;
            // Room for the UTF-8 form of a full member: at most three bytes per UTF-16 unit.
            char utf8[3 * 2048 + 4];
            StringUtil::utf16_to_utf8(longer ? read_long_wstring(p) : read_wstring(p), longer ? 3 * 2048 : 3 * 256,
                                      utf8);
            char escaped[4 * 2048 + 16];
            TextOut o(escaped, sizeof(escaped));
            escape_config_wide_text(utf8, o);
            if (writable_body(o, name(), n))
                write_text_line(stream, indent, n, 'w', "[[", escaped, "]]");
            else
                ok = false;
            break;
        }
        case attrEnum:
            stream->printf("%s    %s:s = %s\n", indent, n, read_enum(p).name());
            break;
        case attrStruct:
            stream->printf("\n");
            if (r.structure && !r.structure->write_text(base, level + 1, stream))
                ok = false;
            break;
        case attrStructArray:
            stream->printf("\n");
            if (r.array && !r.array->write_text(base, level + 1, stream))
                ok = false;
            break;
        default:
            break;
        }
    }
    return ok;
}

void AttributeTable::print(void* object, u32 level) const {
    if (!object)
        return;
    u8* base = static_cast<u8*>(object);
    char indent[IndentSize];
    indentation(indent, 2 * level);
    for (const AttributeRecord& r : _records) {
        u8* p = base + r.offset;
        const char* n = r.name();
        switch (r.kind) {
        case attrInt:
            Log::write("%s%s = %i\n", indent, n, read_int(p));
            break;
        case attrFloat:
            Log::write("%s%s = %f\n", indent, n, f64(read_float(p)));
            break;
        case attrBool:
            Log::write("%s%s = %s\n", indent, n, read_bool(p) ? "true" : "false");
            break;
        case attrColor:
            Log::write("%s%s = %08X\n", indent, n, read_color(p));
            break;
        case attrString:
            Log::write("%s%s = \"%s\"\n", indent, n, read_string(p));
            break;
        case attrLongString:
            Log::write("%s%s = \"%s\"\n", indent, n, read_long_string(p));
            break;
        case attrDate: {
            char text[64];
            read_date(p).to_string(sizeof(text), text);
            Log::write("%s%s = %s\n", indent, n, text);
            break;
        }
        case attrTimespan: {
            char text[64];
            read_timespan(p).to_string(sizeof(text), text);
            Log::write("%s%s = %s\n", indent, n, text);
            break;
        }
        case attrWString:
        case attrLongWString: {
            const char16_t* text = r.kind == attrWString ? read_wstring(p) : read_long_wstring(p);
            const u32 bytes = r.kind == attrWString ? reinterpret_cast<FixedWString<256>*>(p)->byte_size()
                                                    : reinterpret_cast<FixedWString<2048>*>(p)->byte_size();
            Log::write("%s%s = (UTF16)\n", indent, n);
            Log::print("%p =\n", static_cast<const void*>(text));
            Log::hex_dump(text, bytes);
            break;
        }
        case attrName:
            Log::write("%s%s = \"%s\" [%08X]\n", indent, n, read_name(p).text(), read_name(p).hash());
            break;
        case attrEnum: {
            const Enum e = read_enum(p);
            Log::write("%s%s = %s (%u, %08X)\n", indent, n, e.name(), e.value(), e.value());
            break;
        }
        case attrTagSet: {
            const TagSet t = read_tag_set(p);
            Log::write("%s%s = %s (%08X)\n", indent, n, t.to_text().c_str(), t.mask());
            break;
        }
        case attrStruct:
            if (r.structure) {
                Log::write("%s%s :\n", indent, r.structure->type_name());
                r.structure->print(base, level + 1);
            }
            break;
        case attrStructArray:
            if (r.array) {
                Log::write("%s%s (%u) :\n", indent, r.array->type_name(), r.array->count(base));
                r.array->print(base, level + 1);
            }
            break;
        default:
            break;
        }
    }
}

// ---------------------------------------------------------------------------------------------------------------
// 7. Handlers
// ---------------------------------------------------------------------------------------------------------------

const char* StructHandler::type_name() const {
    if (_name)
        return _name;
    return _table ? _table->name() : "";
}

bool StructHandler::load(const DataTree::Node* node, void* object, const char* name) const {
    if (!node || !object || !_table)
        return node && object;
    const DataTree::Node* child = node->find_child(name ? name : type_name());
    if (child)
        _table->load(child, record(object));
    return true;
}

bool StructHandler::save(void* object, u32 node_id, DataTree* tree) const {
    return object && _table && _table->save(record(object), node_id, tree);
}

bool StructHandler::write_text(void* object, u32 level, OutStream* stream) const {
    if (!object || !_table)
        return false;
    AttributeTable::write_block_begin(level, type_name(), stream);
    const bool ok = _table->write_text(record(object), level, stream);
    AttributeTable::write_block_end(level, stream);
    return ok;
}

void StructHandler::print(void* object, u32 level) const {
    if (object && _table)
        _table->print(record(object), level);
}

void StructHandler::set_defaults(void* object) const {
    if (object && _table)
        _table->set_defaults(record(object));
}

AttributeAccessor* StructHandler::create_accessor(void* object) const {
    return object ? new RecordAccessor(object, this) : nullptr;
}

bool StructHandler::has_attribute(void* object, const char* const* parts, u32 count) const {
    return object && _table && _table->has_attribute(record(object), parts, count);
}

bool StructHandler::reset_to_default(void* object, const char* const* parts, u32 count) const {
    return object && _table && _table->reset_to_default(record(object), parts, count);
}

const char* StructArrayHandler::type_name() const {
    return _table ? _table->name() : "";
}

u32 StructArrayHandler::count(void* object) const {
    return object ? *reinterpret_cast<u32*>(static_cast<u8*>(object) + _offset) : 0;
}

void StructArrayHandler::clear(void* object) const {
    if (object)
        *reinterpret_cast<u32*>(static_cast<u8*>(object) + _offset) = 0;
}

u8* StructArrayHandler::element(void* object, u32 index) const {
    if (!object)
        return nullptr;
    if (index >= _capacity) {
        Log::warning(Channel, "index %u of \"%s\" is beyond its capacity (%u), ignored\n", index, type_name(),
                     _capacity);
        return nullptr;
    }
    return static_cast<u8*>(object) + _offset + _items_offset + index * _element_size;
}

bool StructArrayHandler::remove_element(void* object, u32 index) const {
    const u32 n = count(object);
    if (!object || index >= n)
        return false;
    u8* items = static_cast<u8*>(object) + _offset + _items_offset;
    std::memmove(items + index * _element_size, items + (index + 1) * _element_size, (n - index - 1) * _element_size);
    *reinterpret_cast<u32*>(static_cast<u8*>(object) + _offset) = n - 1;
    return true;
}

bool StructArrayHandler::insert_element(void* object, u32 index) const {
    const u32 n = count(object);
    if (!object || index > n || n >= _capacity)
        return false;
    u8* items = static_cast<u8*>(object) + _offset + _items_offset;
    std::memmove(items + (index + 1) * _element_size, items + index * _element_size, (n - index) * _element_size);
    *reinterpret_cast<u32*>(static_cast<u8*>(object) + _offset) = n + 1;
    return true;
}

bool StructArrayHandler::load(const DataTree::Node* node, void* object) const {
    if (!node || !object || !_table)
        return node && object;
    Array<DataTree::Node*> children(MemoryManager::tmp_allocator());
    u32 n = node->find_children(type_name(), children);
    if (n > _capacity)
        n = _capacity; // further elements are ignored
    *reinterpret_cast<u32*>(static_cast<u8*>(object) + _offset) = n;
    for (u32 i = 0; i < n; ++i) {
        u8* e = element(object, i);
        _table->set_defaults(e);
        _table->load(children[i], e);
    }
    return true;
}

bool StructArrayHandler::save(void* object, u32 node_id, DataTree* tree) const {
    if (!object || !_table || !tree)
        return false;
    const u32 n = count(object) < _capacity ? count(object) : _capacity;
    for (u32 i = 0; i < n; ++i) {
        const i32 child = tree->add_node(node_id, type_name());
        if (child < 0 || !_table->save(element(object, i), u32(child), tree))
            return false;
    }
    return true;
}

bool StructArrayHandler::write_text(void* object, u32 level, OutStream* stream) const {
    if (!object || !_table)
        return false;
    bool ok = true;
    const u32 n = count(object) < _capacity ? count(object) : _capacity;
    for (u32 i = 0; i < n; ++i) {
        AttributeTable::write_block_begin(level, type_name(), stream);
        ok = _table->write_text(element(object, i), level, stream);
        AttributeTable::write_block_end(level, stream);
    }
    return ok;
}

void StructArrayHandler::print(void* object, u32 level) const {
    if (!object || !_table)
        return;
    char indent[IndentSize];
    indentation(indent, 2 * level);
    const u32 n = count(object) < _capacity ? count(object) : _capacity;
    for (u32 i = 0; i < n; ++i) {
        Log::write("%s%s[%u] :\n", indent, type_name(), i);
        _table->print(element(object, i), level + 1);
    }
}

AttributeAccessor* StructArrayHandler::create_accessor(void* object, u32 index) const {
    if (!object || !element(object, index))
        return nullptr;
    return new RecordAccessor(object, this, index);
}

u8* StructArrayHandler::live_element(void* object, u32 index) const {
    if (!object)
        return nullptr;
    if (index >= _capacity)
        return element(object, index); // refused with its warning
    return index < count(object) ? element(object, index) : nullptr;
}

bool StructArrayHandler::has_attribute(void* object, u32 index, const char* const* parts, u32 count) const {
    u8* e = live_element(object, index);
    return e && _table && _table->has_attribute(e, parts, count);
}

bool StructArrayHandler::reset_to_default(void* object, u32 index, const char* const* parts, u32 count) const {
    u8* e = live_element(object, index);
    return e && _table && _table->reset_to_default(e, parts, count);
}
