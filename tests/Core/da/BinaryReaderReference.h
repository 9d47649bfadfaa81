// The binary configuration reader as it was before names were pooled once per stored name: every
// record's name is copied into the tree and hashed through DataTree's public calls. The differential
// test reads generated and damaged documents with both and compares result, error text and tree.
#pragma once

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/da/da_Tree.h"
#include "Core/io/Compression.h"
#include "Core/io/NameTable.h"
#include "Core/io/io_Stream.h"
#include "Core/mem/MemoryManager.h"
#include "Core/str/StringUtil.h"

#include <cstdarg>
#include <cstring>
#include <string>

namespace test::reference {

class BinaryReader {
public:
    // DataParser's binary reading of the stream into the tree; error holds the error text.
    bool parse(InStream* stream, DataTree* tree, std::string& error) {
        _error = &error;
        error.clear();
        u8 sig[4] = {};
        for (u32 i = 0; i < 4 && !stream->eof(); ++i)
            sig[i] = stream->read_uint8();
        if (std::memcmp(sig, "TCB3", 4) != 0)
            return set_error("invalid signature : expected TCB3 but got %c%c%c%c", sig[0], sig[1], sig[2], sig[3]);
        if (stream->remaining() < 12)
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
        // A block that cannot decode (an unknown method, no packed bytes) fails as the decoder would, before
        // anything is allocated for it.
        const u64 most = Compression::max_decoded_size(method, packed);
        if (most == 0)
            return set_error("failed to decompress data\n");
        if (u64(packed) + unpacked > 0xFFFFFFFFull || unpacked > most)
            return damaged("unpacked size %u is too large", unpacked);
        u8* buffer = static_cast<u8*>(tmp->alloc(packed + unpacked));
        if (!buffer)
            return set_error("failed to alloc %u bytes buffers\n", packed);
        bool ok = stream->read(packed, buffer) == packed;
        if (ok && !Compression::decompress(method, buffer, packed, buffer + packed, unpacked)) {
            set_error("failed to decompress data\n");
            ok = false;
        } else if (ok) {
            ok = read_payload(buffer + packed, unpacked, tree);
        }
        tmp->free(buffer);
        return ok;
    }

private:
    struct Cursor {
        const u8* data;
        u32 size;
        u32 at = 0;
        u32 left() const { return size - at; }
        bool has(u32 n) const { return n <= left(); }
        u16 u16v() {
            const u16 v = u16(data[at] | data[at + 1] << 8);
            at += 2;
            return v;
        }
        u32 u32v() {
            const u32 v = u32(data[at]) | u32(data[at + 1]) << 8 | u32(data[at + 2]) << 16 | u32(data[at + 3]) << 24;
            at += 4;
            return v;
        }
    };

    bool set_error(const char* format, ...) {
        char text[256];
        va_list args;
        va_start(args, format);
        StringUtil::vformat(text, sizeof(text), format, args);
        va_end(args);
        // The parser's error text holds at most 251 characters.
        *_error = std::string(text).substr(0, 251);
        return false;
    }
    bool damaged(const char* format, ...) {
        char reason[200];
        va_list args;
        va_start(args, format);
        StringUtil::vformat(reason, sizeof(reason), format, args);
        va_end(args);
        return set_error("damaged binary configuration: %s\n", reason);
    }

    bool read_payload(const u8* data, u32 size, DataTree* tree) {
        NameTable names(MemoryManager::string_allocator());
        InMemStream table_stream(data, size);
        if (!names.read(table_stream))
            return set_error("failed to read name-table");
        _names = &names;
        _tree = tree;
        Cursor in{data, size, table_stream.position()};
        tree->clear();
        tree->create_root();
        const bool ok = read_node(in, tree->root(), 0);
        _names = nullptr;
        _tree = nullptr;
        return ok;
    }

    const char* name_at(u32 index) {
        if (index >= _names->count()) {
            damaged("name index %u outside the table of %u names", index, _names->count());
            return nullptr;
        }
        return _names->name(index);
    }

    bool read_node(Cursor& in, i32 id, u32 depth) {
        if (depth >= 256)
            return damaged("nodes nested deeper than %u", 256u);
        if (!in.has(4))
            return damaged("a node record is cut short");
        const u32 name_index = in.u16v();
        const u32 attributes = in.u16v();
        if (depth > 0) {
            const char* name = name_at(name_index);
            if (!name)
                return false;
            id = _tree->add_node(u32(id), name);
            if (id < 0)
                return damaged("cannot add the node \"%s\"", name);
        }
        if (u64(attributes) * 4 + 4 > in.left())
            return damaged("attribute count %u exceeds the bytes left", attributes);
        for (u32 i = 0; i < attributes; ++i)
            if (!read_attribute(in, id))
                return false;
        if (!in.has(4))
            return damaged("a node record is cut short");
        const u32 children = in.u32v();
        if (u64(children) * 8 > in.left())
            return damaged("child count %u exceeds the bytes left", children);
        for (u32 i = 0; i < children; ++i)
            if (!read_node(in, id, depth + 1))
                return false;
        return true;
    }

    bool read_attribute(Cursor& in, i32 node) {
        if (!in.has(4))
            return damaged("an attribute record is cut short");
        const char* name = name_at(in.u16v());
        if (!name)
            return false;
        const u32 type = in.u16v();
        static const u8 value_sizes[] = {0, 4, 4, 4, 4, 4, 8, 8, 4};
        const u32 need = type < sizeof(value_sizes) ? value_sizes[type] : 0;
        if (!in.has(need))
            return damaged("the value of \"%s\" is cut short", name);
        DataTree::Attribute* attr = _tree->add_attribute(u32(node), name);
        if (!attr)
            return damaged("cannot add the attribute \"%s\"", name);
        switch (type) {
        case DataTree::typeNumber:
        case DataTree::typeBinaryFloat: {
            const u32 bits = in.u32v();
            f32 f;
            std::memcpy(&f, &bits, sizeof(f));
            attr->set_number(f);
            return true;
        }
        case DataTree::typeBool:
            attr->set_bool(in.u32v() != 0);
            return true;
        case DataTree::typeString: {
            const char* text = name_at(in.u32v());
            return text && attr->set_string(_tree, text);
        }
        case DataTree::typeColor: {
            const u32 r = in.data[in.at], g = in.data[in.at + 1], b = in.data[in.at + 2], a = in.data[in.at + 3];
            in.at += 4;
            attr->set_color(a << 24 | r << 16 | g << 8 | b);
            return true;
        }
        case DataTree::typeUTF16String: {
            const u32 length = in.u32v();
            if (length > 1023)
                return damaged("text of \"%s\" is %u bytes long, at most %u are allowed", name, length, 1023u);
            if (!in.has(length))
                return damaged("the text of \"%s\" is cut short", name);
            char utf[1024];
            std::memcpy(utf, in.data + in.at, length);
            utf[length] = 0;
            in.at += length;
            char16_t wide[1024];
            StringUtil::utf8_to_utf16(utf, 1024, wide);
            return attr->set_wstring(_tree, wide);
        }
        case DataTree::typeDate:
        case DataTree::typeTimespan: {
            const u32 low = in.u32v();
            const u32 high = in.u32v();
            if (type == DataTree::typeDate)
                attr->set_date(Date(low, high));
            else
                attr->set_timespan(Timespan(low, high));
            return true;
        }
        default:
            return true;
        }
    }

    std::string* _error = nullptr;
    DataTree* _tree = nullptr;
    NameTable* _names = nullptr;
};

} // namespace test::reference
