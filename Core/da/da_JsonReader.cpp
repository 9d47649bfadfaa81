// DataParser's JSON reader: the whole document is parsed in memory, then converted into the tree.
#include "Core/base/Debug.h"
#include "Core/da/da_Json.h"
#include "Core/da/da_Parser.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_Stream.h"
#include "Core/mem/MemoryManager.h"
#include "Core/mem/RegionAllocator.h"
#include "Core/str/StringUtil.h"

namespace {

constexpr u32 RegionBlockSize = 4096;
} // namespace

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

bool DataParser::read_json(InStream* stream, DataTree* tree) {
    i32 code = JSON_UNKNOWN_ERROR;
    const u32 size = stream->remaining();
    if (size > 0 && size < 0xFFFFFFFFu) {
        Allocator* tmp = MemoryManager::tmp_allocator();
        char* text = static_cast<char*>(tmp->alloc(size + 1));
        RegionAllocator* region = text ? RegionAllocator::create(RegionBlockSize, RegionBlockSize) : nullptr;
        if (!text || !region) {
            code = JSON_ALLOCATION_FAILURE;
        } else {
            const u32 got = stream->read(size, text);
            text[got] = 0;
            JsonValue value;
            char* end = nullptr;
            code = json_parse(text, &end, &value, region);
            if (code == JSON_OK && tree) {
                tree->clear();
                tree->create_root();
                json_to_tree(nullptr, value, tree, tree->root());
            }
        }
        delete region;
        tmp->free(text);
    }
    if (code == JSON_OK)
        return true;
    char message[256];
    StringUtil::format(message, sizeof(message), "Json error: %s", json_error_text(code));
    _error.assign(message);
    return false;
}
