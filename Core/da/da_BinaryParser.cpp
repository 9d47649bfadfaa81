// DataParser's binary reader: compiled configuration files ("TCB3"), stored plain or block-compressed.
//
// The payload is read into memory whole and walked with a bounded cursor: every count, index and length is
// checked against the bytes that remain before anything is allocated or read, and node records nest at
// most MaxDepth deep, so a damaged file fails with a logged error in bounded time and memory.
//
// Every name of the file's name table that the records use is copied into the tree's string pool and
// hashed once, the first time a record refers to it; the nodes, attributes and string values that name
// it share that copy.
#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/da/da_Parser.h"
#include "Core/da/da_Tree.h"
#include "Core/io/Compression.h"
#include "Core/io/NameTable.h"
#include "Core/io/io_Stream.h"
#include "Core/mem/MemoryManager.h"
#include "Core/str/StringUtil.h"

#include <cstdarg>
#include <cstring>

namespace {

const char* const BinaryChannel = "DataParser::BinaryParser";
constexpr u32 HeaderSize = 16;
constexpr u32 MaxUtf8 = 1023;
// The smallest node record: name index, attribute count, child count.
constexpr u32 MinNodeRecord = 8;
constexpr u32 MinAttributeRecord = 4;

// The bytes of the payload still to read. Reads take the bytes that the caller has checked are there.
struct Cursor {
    const u8* at;
    const u8* end;

    u32 left() const { return u32(end - at); }
    bool has(u32 n) const { return n <= left(); }
    u16 u16v() {
        const u16 v = streambytes::load_le16(at);
        at += 2;
        return v;
    }
    u32 u32v() {
        const u32 v = streambytes::load_le32(at);
        at += 4;
        return v;
    }
};

} // namespace

class DataParser::BinaryParser {
public:
    static constexpr u32 MaxDepth = 256;

    explicit BinaryParser(FixedString<256>* error) : _error(error) {}

    static void* operator new(size_t size) { return MemoryManager::alloc(u32(size)); }
    static void operator delete(void* block) { MemoryManager::free(block); }

    bool parse(InStream* stream, const char* name, DataTree* tree);

private:
    // A name of the table: where it lies in the payload and its length, its copy in the tree's string
    // pool (null until a record first uses it) and, once it has named an attribute, its hash.
    struct Pooled {
        const char* source;
        u32 length;
        u32 hashed;
        const char* text;
        u32 hash;
    };

    bool read_payload(const u8* data, u32 size, DataTree* tree);
    // The name table at the start of the payload, as NameTable::read takes it, into _pooled and _count;
    // the bytes it takes, or 0 when it is damaged (logged by NameTable::read) or no memory is left.
    // The names stay in the payload, or in table when only NameTable::read takes them.
    u32 read_names(const u8* data, u32 size, NameTable& table);
    bool scan_names(const u8* area, u32 bytes, u32 count);
    bool read_node(Cursor& in, i32 id, u32 depth);
    bool read_attribute(Cursor& in, DataTree::Node* node);
    bool read_utf16(Cursor& in, DataTree::Node* node, const Pooled* name);
    // The pooled name of the index, or null (logged) for an index outside the table or no memory.
    [[gnu::always_inline]] const Pooled* name_at(u32 index) {
        if (index < _count && _pooled[index].text)
            return &_pooled[index];
        return pool_name(index);
    }
    // The same with the name's hash.
    [[gnu::always_inline]] const Pooled* hashed_name_at(u32 index) {
        if (index < _count && _pooled[index].hashed)
            return &_pooled[index];
        return hash_name(index);
    }
    const Pooled* pool_name(u32 index);
    const Pooled* hash_name(u32 index);

    bool set_error(const char* format, ...) TV_PRINTF_FORMAT(2, 3);
    bool damaged(const char* format, ...) TV_PRINTF_FORMAT(2, 3);

    FixedString<256>* _error;
    DataTree* _tree = nullptr;
    Pooled* _pooled = nullptr;
    u32 _count = 0;
};

bool DataParser::BinaryParser::set_error(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    StringUtil::vformat(text, sizeof(text), format, args);
    va_end(args);
    _error->assign(text);
    return false;
}

// Malformed contents are logged as well: the file is damaged, not merely unreadable.
bool DataParser::BinaryParser::damaged(const char* format, ...) {
    char reason[200];
    va_list args;
    va_start(args, format);
    StringUtil::vformat(reason, sizeof(reason), format, args);
    va_end(args);
    set_error("damaged binary configuration: %s\n", reason);
    Log::error(BinaryChannel, "%s", _error->text());
    return false;
}

bool DataParser::BinaryParser::parse(InStream* stream, const char*, DataTree* tree) {
    u8 sig[4] = {};
    for (u32 i = 0; i < 4 && !stream->eof(); ++i)
        sig[i] = stream->read_uint8();
    if (std::memcmp(sig, "TCB3", 4) != 0)
        return set_error("invalid signature : expected TCB3 but got %c%c%c%c", sig[0], sig[1], sig[2], sig[3]);
    if (stream->remaining() < HeaderSize - 4)
        return damaged("the header is cut short");
    const u32 method = stream->read_uint32();
    const u32 packed = stream->read_uint32();
    const u32 unpacked = stream->read_uint32();
    Allocator* tmp = MemoryManager::tmp_allocator();
    if (method == Compression::methodStored) {
        const u32 size = stream->remaining();
        u8* data = static_cast<u8*>(tmp->alloc(size ? size : 1));
        if (!data)
            return set_error("failed to read name-table");
        const bool ok = stream->read(size, data) == size && read_payload(data, size, tree);
        tmp->free(data);
        return ok;
    }
    if (packed > stream->remaining())
        return damaged("packed size %u exceeds the %u bytes left in the file", packed, stream->remaining());
    if (u64(packed) + unpacked > 0xFFFFFFFFull)
        return damaged("unpacked size %u is too large", unpacked);
    // A stream that holds its bytes in memory is decompressed from there; any other is read into the
    // front of the buffer first.
    const u8* in_place = packed ? stream->peek(packed - 1) : nullptr;
    const u32 front = in_place ? 0 : packed;
    u8* buffer = static_cast<u8*>(tmp->alloc(front + unpacked ? front + unpacked : 1));
    if (!buffer)
        return set_error("failed to alloc %u bytes buffers\n", packed);
    const u8* source = buffer;
    bool ok = true;
    if (in_place) {
        source = in_place;
        stream->skip(packed);
    } else {
        ok = stream->read(packed, buffer) == packed;
    }
    if (ok && !Compression::decompress(method, source, packed, buffer + front, unpacked)) {
        set_error("failed to decompress data\n");
        ok = false;
    } else if (ok) {
        ok = read_payload(buffer + front, unpacked, tree);
    }
    tmp->free(buffer);
    return ok;
}

bool DataParser::BinaryParser::read_payload(const u8* data, u32 size, DataTree* tree) {
    NameTable table(MemoryManager::string_allocator());
    const u32 table_size = read_names(data, size, table);
    if (!table_size) {
        MemoryManager::tmp_allocator()->free(_pooled);
        _pooled = nullptr;
        return set_error("failed to read name-table");
    }
    _tree = tree;
    Cursor in{data + table_size, data + size};
    tree->clear();
    tree->create_root();
    const bool ok = read_node(in, tree->root(), 0);
    MemoryManager::tmp_allocator()->free(_pooled);
    _pooled = nullptr;
    _count = 0;
    _tree = nullptr;
    return ok;
}

u32 DataParser::BinaryParser::read_names(const u8* data, u32 size, NameTable& names) {
    if (size >= 8) {
        const u32 bytes = streambytes::load_le32(data);
        const u32 count = streambytes::load_le32(data + 4);
        if (count <= NameTable::MaxNames && (bytes == 0) == (count == 0) && bytes <= size - 8 && bytes / 4 >= count &&
            scan_names(data + 8, bytes, count))
            return 8 + bytes;
    }
    // A damaged table: the table's own reader says why (and takes it should it find it sound).
    InMemStream stream(data, size);
    if (!names.read(stream))
        return 0;
    Allocator* tmp = MemoryManager::tmp_allocator();
    tmp->free(_pooled);
    _pooled = static_cast<Pooled*>(tmp->alloc((names.count() ? names.count() : 1) * u32(sizeof(Pooled))));
    if (!_pooled)
        return 0;
    for (u32 i = 0; i < names.count(); ++i)
        _pooled[i] = Pooled{names.name(i), u32(std::strlen(names.name(i))), 0, nullptr, 0};
    _count = names.count();
    return stream.position();
}

// The checks of NameTable::read: every name terminated inside the area, its padding too, and the
// names filling the area exactly.
bool DataParser::BinaryParser::scan_names(const u8* area, u32 bytes, u32 count) {
    Allocator* tmp = MemoryManager::tmp_allocator();
    _pooled = static_cast<Pooled*>(tmp->alloc((count ? count : 1) * u32(sizeof(Pooled))));
    if (!_pooled)
        return false;
    const char* text = reinterpret_cast<const char*>(area);
    u32 offset = 0;
    for (u32 i = 0; i < count; ++i) {
        const void* end = std::memchr(text + offset, 0, bytes - offset);
        if (!end)
            return false;
        const u32 length = u32(static_cast<const char*>(end) - (text + offset));
        const u32 padded = (length + 4) & ~3u;
        if (padded > bytes - offset)
            return false;
        _pooled[i] = Pooled{text + offset, length, 0, nullptr, 0};
        offset += padded;
    }
    if (offset != bytes)
        return false;
    _count = count;
    return true;
}

const DataParser::BinaryParser::Pooled* DataParser::BinaryParser::pool_name(u32 index) {
    if (index >= _count) {
        damaged("name index %u outside the table of %u names", index, _count);
        return nullptr;
    }
    Pooled& p = _pooled[index];
    if (!p.text) {
        const char* copy = _tree->_strings.store_exact(p.source, p.length);
        if (!copy)
            return nullptr;
        p.text = copy;
    }
    return &p;
}

const DataParser::BinaryParser::Pooled* DataParser::BinaryParser::hash_name(u32 index) {
    const Pooled* p = name_at(index);
    if (p && !p->hashed) {
        _pooled[index].hash = StringUtil::hash(p->text);
        _pooled[index].hashed = 1;
    }
    return p;
}

bool DataParser::BinaryParser::read_node(Cursor& in, i32 id, u32 depth) {
    if (depth >= MaxDepth)
        return damaged("nodes nested deeper than %u", MaxDepth);
    if (!in.has(4))
        return damaged("a node record is cut short");
    const u32 name_index = in.u16v();
    const u32 attributes = in.u16v();
    if (depth > 0) {
        const Pooled* name = name_at(name_index);
        if (!name)
            return name_index < _count ? damaged("cannot add the node \"%s\"", _pooled[name_index].source) : false;
        id = _tree->append_node(u32(id), name->text);
        if (id < 0)
            return damaged("cannot add the node \"%s\"", name->text);
    }
    if (u64(attributes) * MinAttributeRecord + 4 > in.left())
        return damaged("attribute count %u exceeds the bytes left", attributes);
    DataTree::Node* node = _tree->_nodes[u32(id)];
    for (u32 i = 0; i < attributes; ++i)
        if (!read_attribute(in, node))
            return false;
    if (!in.has(4))
        return damaged("a node record is cut short");
    const u32 children = in.u32v();
    if (u64(children) * MinNodeRecord > in.left())
        return damaged("child count %u exceeds the bytes left", children);
    for (u32 i = 0; i < children; ++i)
        if (!read_node(in, id, depth + 1))
            return false;
    return true;
}

[[gnu::always_inline]] inline bool DataParser::BinaryParser::read_attribute(Cursor& in, DataTree::Node* node) {
    if (!in.has(4))
        return damaged("an attribute record is cut short");
    const u32 name_index = in.u16v();
    const Pooled* name = hashed_name_at(name_index);
    if (!name)
        return name_index < _count ? damaged("cannot add the attribute \"%s\"", _pooled[name_index].source) : false;
    const u32 type = in.u16v();
    // Per type: the value's bytes and the type of the attribute made (a binary float reads as a number;
    // 5, UTF-16 text, is read apart; every type beyond the table has no value).
    struct Kind {
        u8 bytes;
        u8 made;
    };
    static constexpr Kind kinds[] = {{0, DataTree::typeNone},   {4, DataTree::typeNumber}, {4, DataTree::typeBool},
                                     {4, DataTree::typeString}, {4, DataTree::typeColor},  {4, DataTree::typeNone},
                                     {8, DataTree::typeDate},   {8, DataTree::typeTimespan}, {4, DataTree::typeNumber}};
    const Kind kind = type < sizeof(kinds) / sizeof(kinds[0]) ? kinds[type] : Kind{0, DataTree::typeNone};
    if (!in.has(kind.bytes))
        return damaged("the value of \"%s\" is cut short", name->text);
    if (type == DataTree::typeUTF16String)
        return read_utf16(in, node, name);
    // The value's bytes as one word, the types told apart with few branches: the value types of a
    // document follow each other in no order a branch could foresee.
    u64 raw = 0;
    if (in.left() >= 8)
        raw = streambytes::load_le32(in.at) | u64(streambytes::load_le32(in.at + 4)) << 32;
    else if (kind.bytes == 4)
        raw = streambytes::load_le32(in.at);
    raw &= kind.bytes == 8 ? ~u64(0) : kind.bytes == 4 ? 0xFFFFFFFFull : 0;
    in.at += kind.bytes;
    const u32 word = u32(raw);
    const u32 argb = (word & 0xFF000000u) | (word & 0xFF) << 16 | (word & 0xFF00) | (word >> 16 & 0xFF);
    raw = type == DataTree::typeBool ? u64(word != 0) : type == DataTree::typeColor ? u64(argb) : raw;
    DataTree::Attribute::Value value{};
    value.all = raw;
    i32 made = kind.made;
    bool ok = true;
    if (type == DataTree::typeString) {
        // The attribute is made with its value; a value that cannot be had leaves it without one.
        const Pooled* text = name_at(word);
        value.all = 0;
        if (text)
            value.text = text->text;
        else
            made = DataTree::typeNone;
        ok = text != nullptr;
    }
    if (!_tree->append_typed(node, name->text, name->hash, made, value))
        return damaged("cannot add the attribute \"%s\"", name->text);
    return ok;
}

bool DataParser::BinaryParser::read_utf16(Cursor& in, DataTree::Node* node, const Pooled* name) {
    DataTree::Attribute::Value value{};
    const u32 length = in.u32v();
    const bool too_long = !TV_CHECK_TEXT(length <= MaxUtf8, "utf_sz<(sizeof(utf)/sizeof(utf[0]))");
    if (too_long || !in.has(length)) {
        // The attribute stays, without a value.
        if (!_tree->append_typed(node, name->text, name->hash, DataTree::typeNone, value))
            return damaged("cannot add the attribute \"%s\"", name->text);
        if (too_long)
            return damaged("text of \"%s\" is %u bytes long, at most %u are allowed", name->text, length, MaxUtf8);
        return damaged("the text of \"%s\" is cut short", name->text);
    }
    char utf[MaxUtf8 + 1];
    std::memcpy(utf, in.at, length);
    utf[length] = 0;
    in.at += length;
    char16_t wide[MaxUtf8 + 1];
    StringUtil::utf8_to_utf16(utf, MaxUtf8 + 1, wide);
    const char16_t* copy = _tree->store_wstring(wide);
    value.wtext = copy;
    if (!_tree->append_typed(node, name->text, name->hash, copy ? DataTree::typeUTF16String : DataTree::typeNone,
                             value))
        return damaged("cannot add the attribute \"%s\"", name->text);
    return copy != nullptr;
}

bool DataParser::read_binary(InStream* stream, const char* name, DataTree* tree) {
    BinaryParser* parser = new BinaryParser(&_error);
    if (!parser) {
        _error.assign("out of memory for the binary reader\n");
        return false;
    }
    const bool ok = parser->parse(stream, name, tree);
    delete parser;
    return ok;
}
