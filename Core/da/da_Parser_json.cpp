// DataParser's JSON reader: the whole document is read as tokens, then, when it was read without an
// error, the tree is built from them in one pass. Names are copied into the tree and hashed once per
// document, values are typed as they are read, and texts are copied straight from the read buffer.
#include "Core/base/Debug.h"
#include "Core/mem/MemoryManager.h"
#include "Core/str/StringUtil.h"
#include "Core/da/da_Json.h"
#include "Core/da/da_Parser.h"
#include "Core/da/da_ReaderSupport.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_Stream.h"

#include <cstring>

namespace {


// The names of array elements ("0", "1", ...) in one tree: the first ones are copied and hashed once.
class IndexNames {
public:
    // The name of the index in the pool, with its StringUtil::hash when hashed (else 0); false when
    // no memory could be had.
    bool get(DataPool& strings, u32 index, bool hashed, const char*& text, u32& hash) {
        if (index < Cached) {
            Entry& e = _entries[index];
            if (!e.text) {
                char digits[16];
                const u32 n = format(index, digits);
                e.text = strings.store_exact(digits, n);
                if (!e.text)
                    return false;
                e.hash = StringUtil::hash(e.text);
            }
            text = e.text;
            hash = e.hash;
            return true;
        }
        char digits[16];
        const u32 n = format(index, digits);
        text = strings.store_exact(digits, n);
        hash = text && hashed ? StringUtil::hash(text) : 0;
        return text != nullptr;
    }

private:
    // The index in decimal, as "%u" writes it; returns the length.
    static u32 format(u32 index, char* out) {
        char reversed[16];
        u32 n = 0;
        do {
            reversed[n++] = char('0' + index % 10);
            index /= 10;
        } while (index);
        for (u32 i = 0; i < n; ++i)
            out[i] = reversed[n - 1 - i];
        return n;
    }
    struct Entry {
        const char* text = nullptr;
        u32 hash = 0;
    };
    static constexpr u32 Cached = 256;
    Entry _entries[Cached];
};

bool is_container(const JsonToken* t) {
    return t->kind == JsonToken::tokenArray || t->kind == JsonToken::tokenObject;
}

// Takes the tokens of the container whose start was just taken, through its end.
void skip_container(JsonTokens::Reader& in) {
    for (u32 open = 1; open;) {
        const JsonToken* t = in.next();
        if (!t)
            return;
        if (is_container(t))
            ++open;
        else if (t->kind == JsonToken::tokenEnd)
            --open;
    }
}

} // namespace

void DataParser::json_tokens_to_tree(const JsonTokens& tokens, DataTree* tree, const u8* readable_end) {
    if (!ASSERT(tree) || tree->root() < 0)
        return;
    DataPool& strings = tree->_strings;
    const char* null_text = nullptr;
    // A scalar's attribute under the node; nothing when no memory could be had.
    auto add_scalar = [&](DataTree::Node* node, const char* name, u32 hash, const JsonToken* t) {
        i32 type = DataTree::typeString;
        DataTree::Attribute::Value value;
        value.all = 0;
        switch (t->kind) {
        case JsonToken::tokenNumber:
            type = DataTree::typeNumber;
            value.number = StringUtil::to_f32(t->number);
            break;
        case JsonToken::tokenString:
            value.text = dataread::store_text(strings, t->text, t->length, readable_end);
            break;
        case JsonToken::tokenTrue:
        case JsonToken::tokenFalse:
            type = DataTree::typeBool;
            value.flag = t->kind == JsonToken::tokenTrue ? 1 : 0;
            break;
        default:
            if (!null_text)
                null_text = strings.store_exact("null", 4);
            value.text = null_text;
            break;
        }
        if (type != DataTree::typeString || value.text)
            tree->append_typed(node, name, hash, type, value);
    };

    JsonTokens::Reader in(tokens);
    const JsonToken* t = in.next();
    if (!t)
        return;
    dataread::NameCache names;
    DataTree::Node* const root = tree->_nodes[u32(tree->root())];
    const char* name = nullptr;
    u32 hash = 0;
    // A top-level scalar is an attribute with the empty name; a container's elements go under the root.
    if (!is_container(t)) {
        static const u8 empty[1] = {0};
        if (names.intern(strings, empty, 0, empty, name, hash))
            add_scalar(root, name, hash, t);
        return;
    }
    struct Open {
        DataTree::Node* node;
        bool array;
        u32 index; // of the next element
    };
    Open open[JsonMaxDepth];
    u32 depth = 0;
    open[depth++] = Open{root, t->kind == JsonToken::tokenArray, 0};
    IndexNames indices;
    const char* key = nullptr;
    u32 key_length = 0;
    while (depth && (t = in.next())) {
        if (t->kind == JsonToken::tokenKey) {
            key = t->text;
            key_length = t->length;
            continue;
        }
        if (t->kind == JsonToken::tokenEnd) {
            --depth;
            continue;
        }
        Open& o = open[depth - 1];
        const bool container = is_container(t);
        const bool named =
            o.array ? indices.get(strings, o.index++, !container, name, hash)
                    : names.intern(strings, reinterpret_cast<const u8*>(key), key_length, readable_end, name, hash);
        if (!container) {
            if (named)
                add_scalar(o.node, name, hash, t);
            continue;
        }
        // An empty container adds nothing, not even its node.
        if (in.peek() && in.peek()->kind == JsonToken::tokenEnd) {
            in.next();
            continue;
        }
        const i32 id = named ? tree->append_node(u32(o.node->id()), name) : -1;
        if (id < 0) {
            skip_container(in);
            continue;
        }
        open[depth++] = Open{tree->_nodes[u32(id)], t->kind == JsonToken::tokenArray, 0};
    }
}

bool DataParser::read_json(InStream* stream, DataTree* tree) {
    i32 code = JSON_UNKNOWN_ERROR;
    const u32 size = stream->remaining();
    if (size > 0 && size < 0xFFFFFFFFu) {
        Allocator* tmp = MemoryManager::tmp_allocator();
        // The text, its terminator and the padding the token reader may read behind it.
        const u64 bytes = u64(size) + 1 + JsonTextPadding;
        char* text = bytes <= 0xFFFFFFFFu ? static_cast<char*>(tmp->alloc(u32(bytes))) : nullptr;
        if (!text) {
            code = JSON_ALLOCATION_FAILURE;
        } else {
            const u32 got = stream->read(size, text);
            std::memset(text + got, 0, 1 + JsonTextPadding);
            JsonTokens tokens(tmp);
            char* end = nullptr;
            code = json_parse_tokens(text, &end, &tokens);
            if (code == JSON_OK && tree) {
                tree->clear();
                tree->create_root();
                json_tokens_to_tree(tokens, tree, reinterpret_cast<const u8*>(text) + got + 1 + JsonTextPadding);
            }
        }
        tmp->free(text);
    }
    if (code == JSON_OK)
        return true;
    char message[256];
    StringUtil::format(message, sizeof(message), "Json error: %s", json_error_text(code));
    _error.assign(message);
    return false;
}

void DataParser::json_to_tree(const char* name, const JsonValue& value, DataTree* tree, i32 parent) {
    if (!ASSERT(tree) || parent < 0)
        return;
    const char* attr_name = name ? name : "";
    const JsonTag tag = value.tag();
    if (tag == JSON_ARRAY || tag == JSON_OBJECT) {
        JsonNode* node = value.to_node();
        if (!node)
            return;
        const i32 id = name ? tree->add_node(u32(parent), name) : parent;
        if (id < 0)
            return;
        char index[16];
        for (u32 i = 0; node; node = node->next, ++i) {
            const char* child = node->key;
            if (tag == JSON_ARRAY) {
                StringUtil::format(index, sizeof(index), "%u", i);
                child = index;
            }
            json_to_tree(child ? child : "", node->value, tree, id);
        }
        return;
    }
    DataTree::Attribute* attr = tree->add_attribute(u32(parent), attr_name);
    if (!attr)
        return;
    switch (tag) {
    case JSON_NUMBER:
        attr->set_number(StringUtil::to_f32(value.to_number()));
        break;
    case JSON_STRING:
        attr->set_string(tree, value.to_string());
        break;
    case JSON_TRUE:
    case JSON_FALSE:
        attr->set_bool(tag == JSON_TRUE);
        break;
    default:
        attr->set_string(tree, "null");
        break;
    }
}
