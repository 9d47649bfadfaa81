// DataParser's binary reader: compiled configuration files ("TCB3"), stored plain or block-compressed.
//
// The payload is read in memory whole (where the stream holds it, or in one buffer) and walked with a
// bounded cursor: every count, index and length is checked against the bytes that remain before anything
// is allocated or read, and node records nest at most MaxDepth deep, so a damaged file fails with a logged
// error in bounded time and memory.
//
// The file's name table is copied into the tree's string pool in one piece once it has been found sound:
// the nodes, attributes and string values that name an entry share its copy, and an attribute name is
// hashed the first time it names an attribute. Each node's attributes and list entries come from the
// tree's pools in one block of the count its record states.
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
#include <cstddef>
#include <cstring>
#include <new>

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

// Per value type: the value's bytes and the type of the attribute made (a binary float reads as a
// number; 5, UTF-16 text, is read apart; every type beyond the table has no value).
struct Kind {
    u8 bytes;
    u8 made;
};
constexpr Kind Kinds[] = {{0, DataTree::typeNone},   {4, DataTree::typeNumber},   {4, DataTree::typeBool},
                          {4, DataTree::typeString}, {4, DataTree::typeColor},    {4, DataTree::typeNone},
                          {8, DataTree::typeDate},   {8, DataTree::typeTimespan}, {4, DataTree::typeNumber}};

[[gnu::always_inline]] inline Kind kind_of(u32 type) {
    return type < sizeof(Kinds) / sizeof(Kinds[0]) ? Kinds[type] : Kind{0, DataTree::typeNone};
}

// The value word of a record whose value bytes (kind.bytes of them) are at at, with end - at bytes
// readable: the types told apart with few branches, since the value types of a document follow each
// other in no order a branch could foresee.
[[gnu::always_inline]] inline u64 value_of(const u8* at, const u8* end, u32 type, Kind kind) {
    u64 raw = 0;
    if (end - at >= 8)
        raw = streambytes::load_le32(at) | u64(streambytes::load_le32(at + 4)) << 32;
    else if (kind.bytes == 4)
        raw = streambytes::load_le32(at);
    raw &= kind.bytes == 8 ? ~u64(0) : kind.bytes == 4 ? 0xFFFFFFFFull : 0;
    const u32 word = u32(raw);
    const u32 argb = (word & 0xFF000000u) | (word & 0xFF) << 16 | (word & 0xFF00) | (word >> 16 & 0xFF);
    return type == DataTree::typeBool ? u64(word != 0) : type == DataTree::typeColor ? u64(argb) : raw;
}

} // namespace

class DataParser::BinaryParser {
public:
    static constexpr u32 MaxDepth = 256;

    explicit BinaryParser(FixedString<256>* error) : _error(error) {}

    static void* operator new(size_t size) { return MemoryManager::alloc(u32(size)); }
    static void operator delete(void* block) { MemoryManager::free(block); }

    bool parse(InStream* stream, const char* name, DataTree* tree);

private:
    // A name of the table: its offset in the name area, bit 0 set once its hash is known.
    struct Name {
        u32 offset;
        u32 hash;
    };
    // A name of a record: its text in the tree's copy of the area, and its hash when asked for.
    struct Named {
        const char* text;
        u32 hash;
    };

    bool read_payload(const u8* data, u32 size, DataTree* tree);
    // The name table at the start of the payload, as NameTable::read takes it, into _names and _count;
    // the bytes it takes, or 0 when it is damaged (logged by NameTable::read) or no memory is left.
    // _area is then the name area where it lies (or in table, when only NameTable::read takes it).
    u32 read_names(const u8* data, u32 size, NameTable& table);
    bool scan_names(const u8* area, u32 bytes, u32 count);
    // The node record of a child of at (at itself, the root, at depth 0).
    bool read_node(Cursor& in, DataTree::Node* at, u32 depth);
    // The node's attribute records into the block reserved for them, in one pass that keeps its state
    // in locals; a UTF-16 text goes through read_attribute.
    bool read_attributes(Cursor& in, DataTree::Node* node, DataTree::Attribute* slots, u32 count);
    // The attribute record at at made in slot, when at is at most whole_until (its first 12 bytes are
    // readable) and every index it holds is inside the table: the bytes it takes. 0 when read_attribute
    // must read it (a record that may be cut short, an index outside the table, a UTF-16 text).
    static u32 make_whole(const u8* at, uintptr_t whole_until, Name* names, u32 name_count, const char* copy,
                          DataTree::Attribute* slot);
    // One attribute record of the node into slot (null: appended one by one).
    bool read_attribute(Cursor& in, DataTree::Node* node, DataTree::Attribute* slot);
    bool read_utf16(Cursor& in, DataTree::Node* node, DataTree::Attribute* slot, const Named& name);
    // Makes the attribute in its slot (or through the tree) and lists it; false when no memory is left.
    bool add(DataTree::Node* node, DataTree::Attribute* slot, const Named& name, i32 type,
             DataTree::Attribute::Value value);
    // The name of the index, false (logged) for an index outside the table.
    [[gnu::always_inline]] bool name_at(u32 index, Named& out) {
        if (index >= _count)
            return damaged("name index %u outside the table of %u names", index, _count);
        out.text = _copy + (_names[index].offset & ~1u);
        return true;
    }
    // The same with the name's hash.
    [[gnu::always_inline]] bool hashed_name_at(u32 index, Named& out) {
        if (!name_at(index, out))
            return false;
        Name& n = _names[index];
        if (!(n.offset & 1)) {
            n.hash = StringUtil::hash(out.text);
            n.offset |= 1;
        }
        out.hash = n.hash;
        return true;
    }

    [[gnu::cold]] bool set_error(const char* format, ...) TV_PRINTF_FORMAT(2, 3);
    [[gnu::cold]] bool damaged(const char* format, ...) TV_PRINTF_FORMAT(2, 3);

    FixedString<256>* _error;
    DataTree* _tree = nullptr;
    Name* _names = nullptr;
    u32 _count = 0;
    const char* _area = nullptr;
    u32 _area_bytes = 0;
    const char* _copy = nullptr;
    // The last address at which an attribute record's first 12 bytes are readable (see make_whole).
    uintptr_t _whole_until = 0;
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

bool DataParser::BinaryParser::damaged(const char* format, ...) {
    char reason[200];
    va_list args;
    va_start(args, format);
    StringUtil::vformat(reason, sizeof(reason), format, args);
    va_end(args);
    set_error("damaged binary configuration: %s\n", reason);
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
        // Read where the stream holds the bytes, else from a copy.
        const u32 size = stream->remaining();
        if (const u8* in_place = size ? stream->peek(size - 1) : nullptr) {
            stream->skip(size);
            return read_payload(in_place, size, tree);
        }
        u8* data = static_cast<u8*>(tmp->alloc(size ? size : 1));
        if (!data)
            return set_error("failed to read name-table");
        const bool ok = stream->read(size, data) == size && read_payload(data, size, tree);
        tmp->free(data);
        return ok;
    }
    if (packed > stream->remaining())
        return damaged("packed size %u exceeds the %u bytes left in the file", packed, stream->remaining());
    // A block that cannot decode (an unknown method, no packed bytes) fails as the decoder would, before
    // anything is allocated for it.
    const u64 most = Compression::max_decoded_size(method, packed);
    if (most == 0)
        return set_error("failed to decompress data\n");
    if (u64(packed) + unpacked > 0xFFFFFFFFull || unpacked > most)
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
    bool ok = table_size != 0;
    if (!ok) {
        set_error("failed to read name-table");
    } else {
        _tree = tree;
        tree->clear();
        tree->create_root();
        // The names' copy: each name keeps its terminator, the padding behind it is copied along.
        char* copy = _area_bytes ? static_cast<char*>(tree->_strings.alloc(_area_bytes)) : nullptr;
        if (copy)
            std::memcpy(copy, _area, _area_bytes);
        _copy = copy;
        if (_area_bytes && !copy) {
            ok = set_error("failed to read name-table");
        } else {
            Cursor in{data + table_size, data + size};
            // A record is whole while its first 12 bytes are readable (the longest value ends there).
            _whole_until = size - table_size >= 12 ? uintptr_t(in.end) - 12 : 0;
            ok = read_node(in, tree->node(u32(tree->root())), 0);
        }
    }
    MemoryManager::tmp_allocator()->free(_names);
    _names = nullptr;
    _count = 0;
    _area = _copy = nullptr;
    _area_bytes = 0;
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
    tmp->free(_names);
    const u32 count = names.count();
    _names = static_cast<Name*>(tmp->alloc((count ? count : 1) * u32(sizeof(Name))));
    if (!_names)
        return 0;
    _area = count ? names.name(0) : nullptr;
    for (u32 i = 0; i < count; ++i) {
        const u32 offset = u32(names.name(i) - _area);
        _names[i] = Name{offset, 0};
        _area_bytes = offset + u32(std::strlen(names.name(i))) + 1;
    }
    _count = count;
    return stream.position();
}

// The checks of NameTable::read, without its messages (NameTable::scan); the offsets of the names
// (multiples of 4) into _names.
bool DataParser::BinaryParser::scan_names(const u8* area, u32 bytes, u32 count) {
    Allocator* tmp = MemoryManager::tmp_allocator();
    _names = static_cast<Name*>(tmp->alloc((count ? count : 1) * u32(sizeof(Name))));
    if (!_names)
        return false;
    // The offsets go straight into the records; a hash is written when it is first asked for.
    static_assert(sizeof(Name) == 2 * sizeof(u32) && offsetof(Name, offset) == 0);
    if (!NameTable::scan(area, bytes, count, &_names[0].offset, 2))
        return false;
    _count = count;
    _area = reinterpret_cast<const char*>(area);
    _area_bytes = bytes;
    return true;
}

bool DataParser::BinaryParser::read_node(Cursor& in, DataTree::Node* at, u32 depth) {
    if (depth >= MaxDepth)
        return damaged("nodes nested deeper than %u", MaxDepth);
    const u8* const end = in.end;
    if (end - in.at < 4)
        return damaged("a node record is cut short");
    // The name index, then the attribute count.
    const u32 head = streambytes::load_le32(in.at);
    const u8* const after_head = in.at += 4;
    const u32 name_index = head & 0xFFFF;
    const u32 attributes = head >> 16;
    // The attributes of the record in one block, listed as they are read (one by one through the tree
    // when the block cannot be had).
    DataTree::Attribute* slots = nullptr;
    const bool fits = u64(attributes) * MinAttributeRecord + 4 <= u64(end - after_head);
    DataTree::Node* node = at;
    if (depth > 0) {
        Named name{};
        if (!name_at(name_index, name))
            return false;
        // The block comes with the node only for a count the bytes left can hold.
        node = fits ? _tree->append_child_with(at, name.text, attributes, slots) : nullptr;
        if (!node) {
            const i32 id = _tree->append_node(u32(at->id()), name.text);
            node = id < 0 ? nullptr : _tree->node(u32(id));
        }
        if (!node)
            return damaged("cannot add the node \"%s\"", name.text);
    }
    if (!fits)
        return damaged("attribute count %u exceeds the bytes left", attributes);
    if (depth == 0 && attributes)
        slots = _tree->reserve_attributes(node, attributes);
    if (slots && !read_attributes(in, node, slots, attributes))
        return false;
    for (u32 i = 0; !slots && i < attributes; ++i)
        if (!read_attribute(in, node, nullptr))
            return false;
    const u8* const tail = in.at;
    if (end - tail < 4)
        return damaged("a node record is cut short");
    const u32 children = streambytes::load_le32(tail);
    in.at = tail + 4;
    if (u64(children) * MinNodeRecord > u64(end - (tail + 4)))
        return damaged("child count %u exceeds the bytes left", children);
    if (children)
        _tree->reserve_children(node, children);
    for (u32 i = 0; i < children; ++i)
        if (!read_node(in, node, depth + 1))
            return false;
    return true;
}

[[gnu::always_inline]] inline bool DataParser::BinaryParser::add(DataTree::Node* node, DataTree::Attribute* slot,
                                                                 const Named& name, i32 type,
                                                                 DataTree::Attribute::Value value) {
    if (slot) {
        _tree->append_reserved(node, new (slot) DataTree::Attribute(name.text, name.hash, type, value));
        return true;
    }
    if (_tree->append_typed(node, name.text, name.hash, type, value))
        return true;
    return damaged("cannot add the attribute \"%s\"", name.text);
}

[[gnu::always_inline]] inline u32 DataParser::BinaryParser::make_whole(const u8* at, uintptr_t whole_until, Name* names,
                                                                       u32 name_count, const char* copy,
                                                                       DataTree::Attribute* slot) {
    if (uintptr_t(at) > whole_until)
        return 0;
    const u32 name_index = streambytes::load_le16(at);
    const u32 type = streambytes::load_le16(at + 2);
    const u32 word = streambytes::load_le32(at + 4);
    if (name_index >= name_count)
        return 0;
    Name& n = names[name_index];
    if (!(n.offset & 1)) {
        n.hash = StringUtil::hash(copy + n.offset);
        n.offset |= 1;
    }
    const char* const name = copy + (n.offset & ~1u);
    const u32 hash = n.hash;
    // The value as the table of value types has it (see kind_of).
    DataTree::Attribute::Value value{};
    switch (type) {
    case DataTree::typeNumber:
    case DataTree::typeBinaryFloat:
        value.word = word;
        new (slot) DataTree::Attribute(name, hash, DataTree::typeNumber, value);
        return 8;
    case DataTree::typeBool:
        value.flag = word != 0;
        new (slot) DataTree::Attribute(name, hash, DataTree::typeBool, value);
        return 8;
    case DataTree::typeString:
        if (word >= name_count)
            return 0;
        value.text = copy + (names[word].offset & ~1u);
        new (slot) DataTree::Attribute(name, hash, DataTree::typeString, value);
        return 8;
    case DataTree::typeColor:
        value.word = (word & 0xFF000000u) | (word & 0xFF) << 16 | (word & 0xFF00) | (word >> 16 & 0xFF);
        new (slot) DataTree::Attribute(name, hash, DataTree::typeColor, value);
        return 8;
    case DataTree::typeUTF16String:
        return 0;
    case DataTree::typeDate:
    case DataTree::typeTimespan:
        value.all = word | u64(streambytes::load_le32(at + 8)) << 32;
        new (slot) DataTree::Attribute(name, hash, i32(type), value);
        return 12;
    default: // no value
        new (slot) DataTree::Attribute(name, hash, DataTree::typeNone, value);
        return 4;
    }
}

bool DataParser::BinaryParser::read_attributes(Cursor& in, DataTree::Node* node, DataTree::Attribute* slots,
                                               u32 count) {
    // The node's list is empty and holds count entries: record i is made in slot i and listed as entry i.
    DataTree::Attribute** const items = DataTree::reserved_items(node);
    const u8* at = in.at;
    Name* const names = _names;
    const u32 name_count = _count;
    const char* const copy = _copy;
    const uintptr_t whole_until = _whole_until;
    for (u32 i = 0; i < count; ++i) {
        const u32 taken = make_whole(at, whole_until, names, name_count, copy, slots + i);
        if (taken) {
            at += taken;
            items[i] = slots + i;
            continue;
        }
        // Any other record goes through read_attribute, with the list and the tree's count brought up
        // to date first.
        _tree->list_reserved(node, i);
        in.at = at;
        const bool ok = read_attribute(in, node, slots + i);
        at = in.at;
        if (!ok)
            return false;
    }
    _tree->list_reserved(node, count);
    in.at = at;
    return true;
}

[[gnu::always_inline]] inline bool DataParser::BinaryParser::read_attribute(Cursor& in, DataTree::Node* node,
                                                                            DataTree::Attribute* slot) {
    if (!in.has(4))
        return damaged("an attribute record is cut short");
    const u32 name_index = in.u16v();
    Named name{};
    if (!hashed_name_at(name_index, name))
        return false;
    const u32 type = in.u16v();
    const Kind kind = kind_of(type);
    if (!in.has(kind.bytes))
        return damaged("the value of \"%s\" is cut short", name.text);
    if (type == DataTree::typeUTF16String)
        return read_utf16(in, node, slot, name);
    const u64 raw = value_of(in.at, in.end, type, kind);
    const u32 word = u32(raw);
    in.at += kind.bytes;
    DataTree::Attribute::Value value{};
    value.all = raw;
    i32 made = kind.made;
    bool ok = true;
    if (type == DataTree::typeString) {
        // The attribute is made with its value; a value that cannot be had leaves it without one.
        Named text{};
        value.all = 0;
        ok = name_at(word, text);
        if (ok)
            value.text = text.text;
        else
            made = DataTree::typeNone;
    }
    return add(node, slot, name, made, value) && ok;
}

bool DataParser::BinaryParser::read_utf16(Cursor& in, DataTree::Node* node, DataTree::Attribute* slot,
                                          const Named& name) {
    DataTree::Attribute::Value value{};
    const u32 length = in.u32v();
    const bool too_long = !ASSERT_TEXT(length <= MaxUtf8, "utf_sz<(sizeof(utf)/sizeof(utf[0]))");
    if (too_long || !in.has(length)) {
        // The attribute stays, without a value.
        if (!add(node, slot, name, DataTree::typeNone, value))
            return false;
        if (too_long)
            return damaged("text of \"%s\" is %u bytes long, at most %u are allowed", name.text, length, MaxUtf8);
        return damaged("the text of \"%s\" is cut short", name.text);
    }
    char utf[MaxUtf8 + 1];
    std::memcpy(utf, in.at, length);
    utf[length] = 0;
    in.at += length;
    char16_t wide[MaxUtf8 + 1];
    StringUtil::utf8_to_utf16(utf, MaxUtf8 + 1, wide);
    const char16_t* copy = _tree->store_wstring(wide);
    value.wtext = copy;
    return add(node, slot, name, copy ? DataTree::typeUTF16String : DataTree::typeNone, value) && copy != nullptr;
}

bool DataParser::read_binary(InStream* stream, const char* name, DataTree* tree) {
    BinaryParser* parser = new BinaryParser(&_error);
    if (!parser) {
        _error.assign("out of memory for the binary reader\n");
        return false;
    }
    const bool ok = parser->parse(stream, name, tree);
    delete parser;
    // Every failure is logged with the document's name.
    if (!ok)
        Log::error(BinaryChannel, "%s: %s%s", name, _error.text(),
                   _error.length() && _error.text()[_error.length() - 1] == '\n' ? "" : "\n");
    return ok;
}
